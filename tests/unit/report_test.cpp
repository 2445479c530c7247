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
    std::ostringstream table;
    displayStatistics(table, titles, scores, students, columns);
    std::istringstream lines(table.str());
    std::string line;
    std::vector<int> widths;
    while (std::getline(lines, line))
        if (line.find("80.0") != std::string::npos)
            widths.push_back(displayWidth(line));
    ASSERT_EQ(widths.size(), 6u) << table.str();
    for (int width : widths)
        EXPECT_EQ(width, widths[0]) << table.str();
}

} // namespace
