// Unit tests of the score report: its exact text, and the console number
// format that it leaves behind for the rest of the run.
#include "report.h"
#include "test_book.h"
#include "textinput.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A grade book to report on, with the console captured and set back to the
// format it has at the start of a run.
class Report : public testing::Test, protected TestBook {
protected:
    std::ostringstream output;
    std::streambuf *savedBuffer = nullptr;

    void SetUp() override
    {
        std::cout.flags(std::ios_base::dec | std::ios_base::skipws);
        std::cout.precision(6);
        savedBuffer = std::cout.rdbuf(output.rdbuf());
    }

    void TearDown() override
    {
        std::cout.rdbuf(savedBuffer);
        std::cout.flags(std::ios_base::dec | std::ios_base::skipws);
        std::cout.precision(6);
    }

    std::string shown; // the figures table that figuresLines built
    size_t figuresLines();

    std::string report()
    {
        output.str("");
        displayAllScores(names, titles, scores, students, columns);
        return output.str();
    }

    // The console's number format: its notation and precision.
    static std::string numberFormat()
    {
        std::ostringstream shown;
        shown << ((std::cout.flags() & std::ios_base::fixed) ? "fixed" : "default") << " "
              << std::cout.precision();
        return shown.str();
    }
};

TEST_F(Report, FirstAndLaterReportsOfTheWorkedExample)
{
    addTitles({"Exam", "Quiz"});
    addStudent("Adams", {85, 92.4});
    addStudent("Baker", {72, 81});
    const std::string first = "There are 2 students with 2 scores.\n"
                              "\n"
                              "Student Names      Exam   Quiz \n"
                              "Adams          :     85   92.4 Average Score = 88.7\n"
                              "Baker          :   72.0   81.0 Average Score = 76.5\n"
                              "Column Averages    78.5   86.7 \n"
                              "\n";
    EXPECT_EQ(report(), first);
    std::string later = first;
    later.replace(later.find(":     85 "), 9, ":   85.0 ");
    EXPECT_EQ(report(), later);
}

TEST_F(Report, EmptyGradeBookIsFiveLinesAndLeavesTheDefaultNotation)
{
    EXPECT_EQ(report(), "There are 0 students with 0 scores.\n"
                        "\n"
                        "Student Names    \n"
                        "Column Averages  \n"
                        "\n");
    std::cout << 85.0;
    EXPECT_EQ(output.str().substr(output.str().size() - 2), "85");
}

TEST_F(Report, WideItemsAreWrittenWholeAndPushTheRowRight)
{
    addTitles({"Final exam", "Q"});
    addStudent("Fifteen chars!!", {99.1234567, 100});
    addStudent("A name longer than fifteen", {1000, -1234.5});
    addStudent("Top", {100, 100});
    EXPECT_EQ(report(), "There are 3 students with 2 scores.\n"
                        "\n"
                        "Student Names    Final exam      Q \n"
                        "Fifteen chars!!: 99.1235    100 Average Score = 99.6\n"
                        "A name longer than fifteen: 1000.0 -1234.5 Average Score = -117.2\n"
                        "Top            :  100.0  100.0 Average Score = 100.0\n"
                        "Column Averages   399.7 -344.8 \n"
                        "\n");
}

TEST_F(Report, MissingColumnsStopTheReportAtTheFirstStudentsAverage)
{
    addStudent("Adams", {});
    addStudent("Baker", {});
    EXPECT_EQ(report(),
              "There are 2 students with 0 scores.\n\nStudent Names    \nAdams          : "
              "Error: To calculate the average, you must have one or more scores!\n");
    EXPECT_EQ(numberFormat(), "default 6") << "no row average was written";
}

TEST_F(Report, MissingStudentsStopTheReportAtTheFirstColumnAverage)
{
    addTitles({"Exam", "Quiz"});
    EXPECT_EQ(report(),
              "There are 0 students with 2 scores.\n\nStudent Names      Exam   Quiz \n"
              "Column Averages  Error: To calculate the average, you must have one or more "
              "scores!\n");
    EXPECT_EQ(numberFormat(), "default 6");
}

TEST_F(Report, AStoppedReportLeavesTheFormatOfAnEarlierOne)
{
    addTitles({"Exam"});
    addStudent("Adams", {85});
    report();
    columns = 0;
    report();
    EXPECT_EQ(numberFormat(), "fixed 1");
}

// Titles of wide East Asian letters, a combining accent and a byte of an old
// Latin-1 file: each row of the figures takes the same columns on a terminal.
TEST_F(Report, TheFiguresLineUpByTheColumnsATerminalShows)
{
    addTitles({"Chloe\xCC\x81", "Chlo\xC3\xA9", "Caf\xE9", "\xE6\x9D\x8E, \xE6\x98\x8E", "Quiz"});
    addStudent("Adams", {80, 80, 80, 80, 80});
    EXPECT_EQ(figuresLines(), 6u);
}

// Scores at the ends of the doubles: their sums overflow nothing, no
// figure is wider than 12 characters, and the table lines up all the same.
TEST_F(Report, FiguresOfHugeScoresAreNoInfinityAndAtMostTwelveWide)
{
    addTitles({"A", "B"});
    addStudent("Adams", {1.7e308, -1.7e308});
    addStudent("Baker", {1.6e308, 123456789012.25});
    addStudent("Chen", {1.5e308, 5});
    EXPECT_EQ(figuresLines(), 3u);
    EXPECT_EQ(shown.find("inf"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("nan"), std::string::npos) << shown;
    EXPECT_EQ(shown,
              "Figures of 3 students in 2 columns\n\n"
              "Column               Count      Mean    Median    Lowest   Highest   Std dev\n"
              "A                        3  1.6e+308  1.6e+308  1.5e+308  1.7e+308  8.2e+306\n"
              "B                        3 -5.7e+307       5.0 -1.7e+308   1.2e+11  8.0e+307\n"
              "Students' averages       3  5.2e+307  7.5e+307       0.0  8.0e+307  3.7e+307\n");
}

// The students' averages in a row of their own.
TEST_F(Report, TheStudentsAveragesHaveARowOfTheirOwn)
{
    addTitles({"Exam", "Quiz"});
    addStudent("Adams", {80, 9});
    addStudent("Baker", {70, 7});
    EXPECT_EQ(figuresLines(), 3u);
    EXPECT_EQ(shown, "Figures of 2 students in 2 columns\n\n"
                     "Column               Count     Mean   Median   Lowest  Highest  Std dev\n"
                     "Exam                     2     75.0     75.0     70.0     80.0      5.0\n"
                     "Quiz                     2      8.0      8.0      7.0      9.0      1.0\n"
                     "Students' averages       2     41.5     41.5     38.5     44.5      3.0\n");
}

// Builds the figures table of the book, with the students' averages, into
// shown; returns how many of its rows hold figures, after checking that
// they all take the same columns on a terminal.
size_t Report::figuresLines()
{
    Figures figures[MAX_SCORES];
    double values[MAX_STUDENTS];
    for (int column = 0; column < columns; column++)
        calculateFigures(values, columnValues(scores, column, students, values), &figures[column]);
    Figures averages{};
    calculateFigures(values, averageValues(scores, students, columns, values), &averages);
    std::ostringstream table;
    displayStatistics(table, titles, students, columns, figures, &averages);
    shown = table.str();
    std::istringstream lines(table.str());
    std::string line;
    std::vector<int> widths;
    while (std::getline(lines, line))
        if (line.find("Count") == std::string::npos &&
            line.find(" students in ") == std::string::npos && !line.empty())
            widths.push_back(displayWidth(line));
    for (int width : widths)
        EXPECT_EQ(width, widths[0]) << table.str();
    return widths.size();
}

} // namespace
