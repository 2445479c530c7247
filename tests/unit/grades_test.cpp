// Unit tests of the final grades: the drops chosen (against every set tried,
// and the tie rule), the categories and the weighted final, the rounding as
// shown and the letter; and the grading file's name, its reading and a new
// one read back.
#include "grades.h"
#include "gradesreport.h"
#include "gradingfile.h"
#include "messages.h"
#include "test_book.h"
#include "textinput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using caselabel::operator<<;

// ---- Choosing the drops ----

struct Item {
    long double earned;
    long double points;
};

// The items kept, as their positions.
std::vector<int> keptOf(const std::vector<Item> &items, long double extra, int drops)
{
    std::vector<long double> earned;
    std::vector<long double> points;
    for (const Item &item : items) {
        earned.push_back(item.earned);
        points.push_back(item.points);
    }
    bool kept[MAX_SCORES];
    chooseKept(earned.data(), points.data(), static_cast<int>(items.size()), extra, drops, kept);
    std::vector<int> positions;
    for (size_t item = 0; item < items.size(); item++)
        if (kept[item])
            positions.push_back(static_cast<int>(item));
    return positions;
}

struct DropCase {
    const char *label;
    std::vector<Item> items;
    long double extra;
    int drops;
    std::vector<int> kept;
};

class Drops : public testing::TestWithParam<DropCase> {};

TEST_P(Drops, KeepTheSetWithTheHighestPercentageAndDropTheLaterOfEqualOnes)
{
    EXPECT_EQ(keptOf(GetParam().items, GetParam().extra, GetParam().drops), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Drops,
    testing::Values(
        // Not simply the lowest score: 65/100 weighs most, and dropping it leaves 62/74.
        DropCase{"NotTheLowestScore", {{50, 50}, {65, 100}, {12, 24}}, 0, 1, {0, 2}},
        DropCase{"TheWorkedExample", {{50, 50}, {65, 100}, {12, 24}, {0, 20}}, 0, 2, {0, 2}},
        // Extra credit counts in the percentage the drops leave: with 30 on
        // top, 10/10 (4.0) beats 90/100 (1.2).
        DropCase{"ExtraCreditCountsInTheChoice", {{10, 10}, {90, 100}}, 30, 1, {0}},
        DropCase{"TheSameScoreTwiceDropsTheLater", {{8, 10}, {8, 10}, {9, 10}}, 0, 1, {0, 2}},
        DropCase{"TheSamePercentageDropsTheLater", {{4, 5}, {8, 10}}, 0, 1, {0}},
        DropCase{"EqualSetsDropTheLaterTitles", {{1, 2}, {1, 2}, {1, 2}, {9, 10}}, 0, 2, {0, 3}},
        // 14/20 and 21/30 are both 70 %: the later of 6/10 and 13/20 is dropped.
        DropCase{"TiedSetsOfOtherPointsDropTheLater", {{8, 10}, {6, 10}, {13, 20}}, 0, 1, {0, 1}},
        DropCase{"AtLeastOneIsKept", {{3, 10}, {7, 10}, {5, 10}}, 0, 5, {1}},
        DropCase{"NoDrops", {{3, 10}, {7, 10}}, 0, 0, {0, 1}},
        DropCase{"NegativeScores", {{-5, 10}, {2, 10}, {-1, 10}}, 0, 1, {1, 2}}),
    CaseLabel());

// Returns the best ratio over every set of keep items, by trying them all.
long double bestByTryingEverySet(const std::vector<Item> &items, long double extra, int keep)
{
    long double best = -std::numeric_limits<long double>::infinity();
    int count = static_cast<int>(items.size());
    for (unsigned set = 0; set < (1u << count); set++) {
        if (__builtin_popcount(set) != keep)
            continue;
        long double earned = extra;
        long double points = 0;
        for (int item = 0; item < count; item++)
            if ((set >> item) & 1u) {
                earned += items[item].earned;
                points += items[item].points;
            }
        best = std::max(best, earned / points);
    }
    return best;
}

TEST(Drops, LeaveTheBestRatioOfEverySetOnRandomCategories)
{
    std::mt19937 random(26);
    std::uniform_int_distribution<int> counts(1, 12);
    std::uniform_int_distribution<int> tenths(0, 1200);
    std::uniform_int_distribution<int> pointsOf(1, 120);
    for (int round = 0; round < 3000; round++) {
        std::vector<Item> items(static_cast<size_t>(counts(random)));
        for (Item &item : items) {
            item.points = pointsOf(random) / 2.0L;
            item.earned = std::fmod(tenths(random) / 10.0L, item.points * 1.2L);
        }
        int count = static_cast<int>(items.size());
        int drops = std::uniform_int_distribution<int>(0, count)(random);
        long double extra = round % 3 == 0 ? tenths(random) / 100.0L : 0;
        std::vector<int> kept = keptOf(items, extra, drops);
        long double earned = extra;
        long double points = 0;
        for (int item : kept) {
            earned += items[item].earned;
            points += items[item].points;
        }
        int keep = count - std::min(drops, count - 1);
        ASSERT_EQ(static_cast<int>(kept.size()), keep);
        long double best = bestByTryingEverySet(items, extra, keep);
        ASSERT_NEAR(static_cast<double>(earned / points), static_cast<double>(best), 1e-15)
            << "round " << round;
    }
}

// ---- The computation ----

// A grade book and its grading, the defaults until a test changes them.
struct GradedBook {
    TestBook book;
    std::unique_ptr<Grading> grading = std::make_unique<Grading>();
    std::unique_ptr<Grades> grades = std::make_unique<Grades>();

    GradedBook() { setDefaultGrading(grading.get()); }

    void compute()
    {
        computeGrades(book.scores, book.students, book.columns, *grading, grades.get());
    }

    // Adds a category of columns (and extra credit), given by position.
    void addCategory(const char *name, double weight, int drops, const std::vector<int> &columns,
                     const std::vector<int> &extra = {})
    {
        int category = grading->categoryCount++;
        strcpy_s(grading->categoryNames[category], STRING_SIZE, name);
        grading->categoryWeights[category] = weight;
        grading->categoryDrops[category] = drops;
        for (int column : columns)
            grading->columnCategory[column] = category;
        for (int column : extra) {
            grading->columnCategory[column] = category;
            grading->columnExtra[column] = true;
        }
    }
};

TEST(Grades, WithoutAGradingFileTheFinalIsThePlainAverage)
{
    GradedBook graded;
    graded.book.addTitles({"Essay", "Final", "Quiz"});
    graded.book.addStudent("Adams", {88, 92.5, 79});
    graded.book.addStudent("Nobody", {});
    graded.book.columns = 3;
    graded.compute();
    EXPECT_DOUBLE_EQ(static_cast<double>(graded.grades->finals[0]), (88 + 92.5 + 79) / 3);
}

TEST(Grades, TheWorkedExample)
{
    GradedBook graded;
    // Bonus, Exam 1, Exam 2, HW1 .. HW5, in the order of their titles.
    graded.book.addTitles({"Bonus", "Exam 1", "Exam 2", "HW1", "HW2", "HW3", "HW4", "HW5"});
    graded.book.addStudent("Adams, Ann", {5, 84, 90, 50, 65, 12, 0, 20});
    Grading &grading = *graded.grading;
    grading.decimals = 2;
    const double points[] = {5, 100, 100, 50, 100, 24, 30, 20};
    std::copy(points, points + 8, grading.points);
    graded.addCategory("Homework", 30, 2, {3, 4, 5, 6, 7});
    graded.addCategory("Exams", 70, 0, {1, 2}, {0});
    grading.marks[0][6] = MARK_EXCUSED;
    grading.marks[0][7] = MARK_MISSING;
    graded.compute();
    const Grades &grades = *graded.grades;
    EXPECT_EQ(roundPercentage(grades.categoryPercents[0][0], 2), 83.78);
    EXPECT_EQ(roundPercentage(grades.categoryPercents[0][1], 2), 89.5);
    EXPECT_EQ(roundPercentage(grades.finals[0], 2), 87.79);
    EXPECT_EQ(std::string(grading.letterNames[letterOf(87.79, grading)]), "B+");
    const CellUse uses[] = {CELL_EXTRA,   CELL_KEPT, CELL_KEPT,    CELL_KEPT,
                            CELL_DROPPED, CELL_KEPT, CELL_EXCUSED, CELL_DROPPED};
    for (int column = 0; column < 8; column++)
        EXPECT_EQ(grades.cellUses[0][column], uses[column]) << graded.book.titles[column];

    // Before any exam column, Exams has no percentage: the final is Homework's alone.
    graded.book.columns = 8;
    grading.columnCategory[1] = grading.columnCategory[2] = grading.columnCategory[0] = -1;
    graded.compute();
    EXPECT_TRUE(std::isnan(grades.categoryPercents[0][1]));
    EXPECT_EQ(grades.finals[0], grades.categoryPercents[0][0]);
}

TEST(Grades, MissingCountsItsShareWhateverTheScoreAndExcusedLeavesNoColumn)
{
    GradedBook graded;
    graded.book.addTitles({"A", "B"});
    graded.book.addStudent("Adams", {90, 100});
    graded.book.addStudent("Baker", {50, 60});
    Grading &grading = *graded.grading;
    grading.missingPercent = 50;
    grading.points[1] = 200;
    grading.marks[0][1] = MARK_MISSING; // 100 of 200 earned, not the 100 the file holds
    grading.marks[1][0] = MARK_EXCUSED;
    grading.marks[1][1] = MARK_EXCUSED;
    graded.compute();
    EXPECT_DOUBLE_EQ(static_cast<double>(graded.grades->finals[0]), 100.0 * 190 / 300);
    EXPECT_TRUE(std::isnan(graded.grades->finals[1]));
}

// Names of wide East Asian letters and of a combining accent: each row of
// the same grades takes the same columns on a terminal.
TEST(Grades, TheTableLinesUpByTheColumnsATerminalShows)
{
    GradedBook graded;
    graded.book.addTitles({"Quiz"});
    for (const char *name : {"Adams, Ann", "Chloe\xCC\x81 Li", "\xE6\x9D\x8E, \xE6\x98\x8E"})
        graded.book.addStudent(name, {80});
    graded.compute();
    std::ostringstream table;
    writeGradesTable(table, "c.grading.toml", false, graded.book.names, graded.book.students,
                     *graded.grading, *graded.grades);
    std::istringstream lines(table.str());
    std::string line;
    std::vector<int> widths;
    while (std::getline(lines, line) && line.rfind("Class:", 0) != 0)
        if (line.find("80.0") != std::string::npos)
            widths.push_back(displayWidth(line));
    ASSERT_EQ(widths.size(), 3u) << table.str();
    EXPECT_EQ(widths[1], widths[0]) << table.str();
    EXPECT_EQ(widths[2], widths[0]) << table.str();
}

TEST(Grades, ScoresBeyondEveryDoubleSumStayFinite)
{
    GradedBook graded;
    graded.book.addTitles({"A", "B", "C"});
    graded.book.addStudent("Huge", {1.7e308, 1.7e308, -1.7e308});
    graded.grading->points[0] = 1e-300;
    graded.addCategory("All", 1e308, 1, {0, 1, 2});
    graded.addCategory("Other", 1e308, 0, {});
    graded.compute();
    EXPECT_FALSE(std::isnan(graded.grades->finals[0]));
}

// ---- As shown ----

struct RoundCase {
    const char *label;
    long double value;
    int decimals;
    const char *shown;
};

class Rounding : public testing::TestWithParam<RoundCase> {};

TEST_P(Rounding, NineDecimalsThenTheDecimalsAskedForHalfAwayFromZero)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", GetParam().decimals,
                  roundPercentage(GetParam().value, GetParam().decimals));
    EXPECT_STREQ(text, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rounding,
    testing::Values(
        // 87.785 in binary lies just below 87.785; the 9 decimals mend that.
        RoundCase{"BinaryNoiseHidden", 87.785L, 2, "87.79"},
        RoundCase{"ANoisySum", 0.3L * 83.78378378378378L + 0.7L * 89.5L, 2, "87.79"},
        RoundCase{"HalfUp", 2.5L, 0, "3"}, RoundCase{"HalfAwayBelowZero", -2.5L, 0, "-3"},
        RoundCase{"NeverMinusZero", -0.004L, 2, "0.00"},
        RoundCase{"MinusZeroItself", -0.0L, 1, "0.0"},
        RoundCase{"BelowHalf", 83.7837837L, 2, "83.78"},
        RoundCase{"FourDecimals", 66.66666666666L, 4, "66.6667"},
        RoundCase{"TenthDecimalDoesNotCount", 1.00049999999L, 3, "1.001"},
        RoundCase{"Large", 12345678901.25L, 1, "12345678901.3"}),
    CaseLabel());

TEST(Letters, TheHighestBoundNotAboveOrTheLowestLetter)
{
    Grading grading;
    setDefaultGrading(&grading);
    auto letter = [&](double rounded) {
        return std::string(grading.letterNames[letterOf(rounded, grading)]);
    };
    EXPECT_EQ(letter(93), "A");
    EXPECT_EQ(letter(92.99), "A-");
    EXPECT_EQ(letter(120), "A");
    EXPECT_EQ(letter(0), "F");
    EXPECT_EQ(letter(-5), "F");
    EXPECT_EQ(letterOf(NAN, grading), -1);
}

// ---- The grading file ----

TEST(GradingFile, ItsNameIsTheScoreFileWithItsLastExtensionReplaced)
{
    EXPECT_EQ(gradingFileName("class.txt"), "class.grading.toml");
    EXPECT_EQ(gradingFileName("term1"), "term1.grading.toml");
    EXPECT_EQ(gradingFileName("dir.v2/class"), "dir.v2/class.grading.toml");
    EXPECT_EQ(gradingFileName("a/b.c.txt"), "a/b.c.grading.toml");
    EXPECT_EQ(gradingFileName(".class"), ".class.grading.toml");
    EXPECT_EQ(gradingFileName("class."), "class.grading.toml");
}

// A book of two students and the columns HW 1, HW 2, Quiz and Star*.
struct ReadCase {
    const char *label;
    const char *text;
    const char *message; // empty: read
};

class Reading : public testing::TestWithParam<ReadCase> {};

TEST_P(Reading, RefusesWhatCannotBeUsedAtItsLine)
{
    TestBook book;
    book.addTitles({"HW 1", "HW 2", "Quiz", "Star*"});
    book.addStudent("Adams", {1, 2, 3, 4});
    book.addStudent("Baker", {1, 2, 3, 4});
    auto grading = std::make_unique<Grading>();
    ReadFault fault;
    GradingResult result = readGradingText(GetParam().text, "g.toml", book.names, book.titles,
                                           book.students, book.columns, grading.get(), &fault);
    std::string message = gradingFailure("g.toml", fault);
    if (GetParam().message[0] == '\0') {
        EXPECT_EQ(result, GRADING_READ) << message;
    } else {
        // toml++'s own words after "not valid TOML: " are not pinned.
        std::string wanted =
            std::string("Error reading grading file <g.toml>: ") + GetParam().message;
        EXPECT_EQ(result, GRADING_REFUSED);
        if (wanted.size() >= 6 && wanted.compare(wanted.size() - 6, 6, "TOML: ") == 0)
            EXPECT_EQ(message.rfind(wanted, 0), 0u) << message;
        else
            EXPECT_EQ(message, wanted);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reading,
    testing::Values(
        ReadCase{"EveryKeyIsOptional", "", ""},
        ReadCase{"APatternMayMatchNothingYet", "[[category]]\ncolumns = [\"Exam*\"]\n", ""},
        ReadCase{"ATitleEndingInAStarIsReachedByAPattern",
                 "[[category]]\ncolumns = [\"Star*\", \"HW 1\"]\n", ""},
        ReadCase{"TheSameColumnTwiceInOneList", "[[category]]\ncolumns = [\"HW*\", \"HW 1\"]\n",
                 ""},
        ReadCase{"TheEarliestLineIsReported", "[points]\nQuiz = 0\n[[category]]\nwieght = 1\n",
                 "line 2: the points of \"Quiz\" must be a finite number above 0"},
        ReadCase{"AWholeNumberForDecimals", "decimals = 2.0\n",
                 "line 1: decimals must be a whole number from 0 to 4"},
        ReadCase{"APatternAgainstAnExactTitle",
                 "[[category]]\nname = \"A\"\ncolumns = [\"HW 2\"]\n"
                 "[[category]]\nname = \"B\"\ncolumns = [\"HW*\"]\n",
                 "line 6: the column \"HW 2\" is in two categories, \"A\" and \"B\""},
        ReadCase{"NotAStudentNorAColumnInExcused", "[excused]\nAdams = [\"Exam\"]\n",
                 "line 2: the book has no column \"Exam\""},
        ReadCase{"AnEscapeInAnUnknownName", "[excused]\n\"Ad\\u001bms\" = [\"Quiz\"]\n",
                 "line 2: the book has no student \"Ad\\x1Bms\""},
        ReadCase{"CategoryMustBeTables", "category = 3\n",
                 "line 1: category must be a list of tables, each [[category]]"},
        ReadCase{"ALetterWithoutANumber", "[letters]\nA = \"90\"\n",
                 "line 2: the bound of the letter \"A\" must be a finite number"},
        // toml++ 3.3 on its own reaches undefined behaviour for this letter.
        ReadCase{"AnAccentedLetterOutsideAString",
                 "Pr\xC3\xBC"
                 "fung = 10\n",
                 "line 1: not valid TOML: "},
        ReadCase{"InvalidUtf8", "decimals = 1 # caf\xE9\n", "line 1: not valid TOML: "},
        ReadCase{"TheStudentsIdentifiers",
                 "[students.Adams]\nid = 17\nlogin = \"ann\"\nemail = \"a@b\"\n"
                 "section = \"2\"\n[students]\nBaker = { id = \"S 2\", section = \"2\" }\n"
                 "[lms_ids]\n\"HW 1\" = 4711\n\"Star*\" = \"x-1\"\n",
                 ""},
        ReadCase{"AStudentTheBookDoesNotHold", "[students.Zed]\nid = \"1\"\n",
                 "line 1: the book has no student \"Zed\""},
        ReadCase{"AnUnknownKeyOfAStudent", "[students.Adams]\nmail = \"a@b\"\n",
                 "line 2: unknown key \"mail\""},
        ReadCase{"AStudentIsATable", "[students]\nAdams = \"17\"\n",
                 "line 2: \"Adams\" must be a table of id, login, email and section"},
        ReadCase{"AnIdentifierThatIsNoText", "[students.Adams]\nlogin = 1.5\n",
                 "line 2: the login of \"Adams\" must be a text in double quotes"},
        ReadCase{"AnIdentifierWithAControlCharacter", "[students.Baker]\nemail = \"b\\nc\"\n",
                 "line 2: the email of \"Baker\" holds a control character: line feed (0x0A)"},
        ReadCase{"AnIdentifierTooLong",
                 "[lms_ids]\nQuiz = \"12345678901234567890123456789012345678901234567890123456789"
                 "0123456789012345678901234567890123456789012345678901234567890123456789\"\n",
                 "line 2: the id of \"Quiz\" longer than 127 characters"},
        ReadCase{"TheSameLoginForTwoStudents",
                 "[students.Baker]\nlogin = \"ab\"\n[students.Adams]\nid = \"1\"\n"
                 "login = \"ab\"\n",
                 "line 5: the login \"ab\" is given to both \"Adams\" and \"Baker\""},
        ReadCase{"TheSameSectionForTwoStudents",
                 "[students.Baker]\nsection = \"2\"\n[students.Adams]\nsection = \"2\"\n", ""},
        ReadCase{"AnLmsIdOfAColumnTheBookDoesNotHold", "[lms_ids]\nExam = 1\n",
                 "line 2: the book has no column \"Exam\""},
        ReadCase{"LmsIdsIsATable", "lms_ids = [1]\n",
                 "line 1: lms_ids must be a table of titles and ids"}),
    CaseLabel());

TEST(Reading, TheTomlErrorNamesItsLine)
{
    TestBook book;
    auto grading = std::make_unique<Grading>();
    ReadFault fault;
    EXPECT_EQ(readGradingText("decimals = 1\n\nweight = = 3\n", "g.toml", book.names, book.titles,
                              0, 0, grading.get(), &fault),
              GRADING_REFUSED);
    EXPECT_EQ(fault.line, 3);
    EXPECT_EQ(fault.reason.rfind("not valid TOML: ", 0), 0u) << fault.reason;
}

TEST(NewGrading, ReadBackGivesEachStudentThePlainAverage)
{
    TestBook book;
    book.fill([](int row, int column) { return (row * 7 + column * 13) % 101 + 0.5; });
    strcpy_s(book.titles[3], STRING_SIZE, "Quote \" and \\ and\ttab");
    std::string text;
    std::string problem;
    ASSERT_TRUE(newGradingText(book.names, book.titles, book.students, book.columns, "--grades",
                               &text, &problem));
    auto grading = std::make_unique<Grading>();
    auto grades = std::make_unique<Grades>();
    ReadFault fault;
    ASSERT_EQ(readGradingText(text, "g.toml", book.names, book.titles, book.students, book.columns,
                              grading.get(), &fault),
              GRADING_READ)
        << fault.reason;
    computeGrades(book.scores, book.students, book.columns, *grading, grades.get());
    for (int row = 0; row < book.students; row++)
        EXPECT_EQ(roundPercentage(grades->finals[row], 9),
                  roundPercentage(calculateRowAverage(book.scores[row], book.columns), 9));
}

TEST(NewGrading, RefusesTextThatIsNotUtf8NamingIt)
{
    TestBook book;
    book.addTitles({"Caf\xC3\xA9", "Overlong \xC0\xAF"});
    std::string text;
    std::string problem;
    EXPECT_FALSE(newGradingText(book.names, book.titles, 0, 2, "--grades", &text, &problem));
    EXPECT_EQ(problem, "the column title \"Overlong \\xC0\\xAF\" is not UTF-8 text, which a "
                       "grading file must be");
}

} // namespace
