// Unit tests of the grade book tables: bounded copy, sorted lookup, shifts,
// renaming, removing and putting back, averages.
#include "gradebook.h"
#include "test_book.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

namespace {

using caselabel::operator<<;

// ---- Bounded copy ----

TEST(BoundedCopy, CopiesShortTextWhole)
{
    char buffer[8];
    // The result tells whether the text fitted: 0 here, where "Adams" and its NUL take 6 of the 8
    // bytes, and 1 in the next test, where the text is cut.
    EXPECT_EQ(strcpy_s(buffer, sizeof buffer, "Adams"), 0);
    EXPECT_STREQ(buffer, "Adams");
}

TEST(BoundedCopy, CutsLongTextAndNeverWritesPastTheBuffer)
{
    char guarded[12];
    std::memset(guarded, '#', sizeof guarded);
    // The copy may use bytes 2 to 6 of guarded: four characters, "Kowa", and the NUL that ends
    // them. The marks at 0 and 1 and from 7 on must outlive it.
    EXPECT_EQ(strcpy_s(guarded + 2, 5, "Kowalczyk"), 1);
    EXPECT_STREQ(guarded + 2, "Kowa");
    for (size_t i : {0u, 1u, 7u, 8u, 11u})
        EXPECT_EQ(guarded[i], '#') << "byte " << i;
}

TEST(BoundedCopy, SizeZeroWritesNothing)
{
    // With a size of zero there is no room even for a NUL. The buffer holds no NUL of its own, so
    // the check looks at a single character and not at a string.
    char buffer[2] = {'x', 'y'};
    strcpy_s(buffer, 0, "abc");
    EXPECT_EQ(buffer[0], 'x');
}

// ---- Sorted lookup ----

struct LookupCase {
    const char *label;
    std::vector<const char *> entries;
    const char *key;
    bool found;
    // The index of the entry when found is true, otherwise the index at which the key would have
    // to be inserted to keep the order: "Baker" between "Adams" and "Clark" gives 1.
    int position;
};

class SortedLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(SortedLookup, GivesFoundFlagAndPosition)
{
    const LookupCase &c = GetParam();
    Text table[MAX_STUDENTS];
    for (size_t i = 0; i < c.entries.size(); i++)
        strcpy_s(table[i], STRING_SIZE, c.entries[i]);
    // Both results start with wrong values, the opposite flag and an impossible position, so a
    // lookup that leaves either of them unset fails in every case.
    bool found = !c.found;
    int position = -7;
    findInSortedList(c.key, table, static_cast<int>(c.entries.size()), &found, &position);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(position, c.position);
}

// The order is that of the character codes: capitals come before small letters, so "adams" belongs
// after "Baker", at 2. The last case shows that the table must be sorted beforehand: "Adams" is
// smaller than "Clark", so the lookup settles on position 0 and misses the equal entry at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortedLookup,
    testing::Values(LookupCase{"EmptyTable", {}, "Adams", false, 0},
                    LookupCase{"AboveEveryEntry", {"Adams", "Baker"}, "Young", false, 2},
                    LookupCase{"BelowEveryEntry", {"Adams", "Baker"}, "Aaron", false, 0},
                    LookupCase{"EqualToFirst", {"Adams", "Baker", "Clark"}, "Adams", true, 0},
                    LookupCase{"EqualToLast", {"Adams", "Baker", "Clark"}, "Clark", true, 2},
                    LookupCase{"BetweenTwo", {"Adams", "Clark"}, "Baker", false, 1},
                    LookupCase{"UpperCaseSortsFirst", {"Adams", "adams"}, "adams", true, 1},
                    LookupCase{"OtherCaseIsAnotherKey", {"Adams", "Baker"}, "adams", false, 2},
                    LookupCase{"PrefixSortsFirst", {"Adams", "Baker"}, "Ad", false, 0},
                    LookupCase{"TrailingBlankIsAnotherKey", {"Adams", "Baker"}, "Adams ", false, 1},
                    LookupCase{"EmptyKeyMatchesEmptyFirstEntry", {"", "Adams"}, "", true, 0},
                    LookupCase{"EmptyKeyBeforeEverything", {"Adams"}, "", false, 0},
                    LookupCase{
                        "OutOfOrderEntryIsNotReached", {"Clark", "Adams"}, "Adams", false, 0}),
    CaseLabel());

TEST(SortedLookupCount, IgnoresEntriesBeyondTheCount)
{
    Text table[3] = {"Adams", "Baker", "Clark"};
    bool found = true;
    int position = -1;
    // Only the first 2 entries count, so "Clark" in the third slot is not seen. The position then
    // equals the count, which is the place for appending.
    findInSortedList("Clark", table, 2, &found, &position);
    EXPECT_FALSE(found);
    EXPECT_EQ(position, 2);
}

// ---- Shifts ----

// Three students with three columns in use, and marker values beyond them.
class Shifts : public testing::Test {
protected:
    Text names[MAX_STUDENTS] = {"Adams", "Baker", "Clark"};
    Text titles[MAX_SCORES] = {"Exam", "Lab", "Quiz"};
    ScoreRow scores[MAX_STUDENTS] = {};

    void SetUp() override
    {
        // One row and one column more than are in use get values, so that a shift that reaches too
        // far shows up. Each value tells its origin: 22 began in row 2, column 2.
        for (int row = 0; row < 4; row++)
            for (int column = 0; column < 4; column++)
                scores[row][column] = row * 10 + column;
    }
};

TEST_F(Shifts, RowsFromTheGapMoveDownWithTheirNames)
{
    // The numbers are the gap, the index of the last row in use (not the count of rows) and the
    // count of columns. Rows 1 and 2 move to 2 and 3, so the table needs a free row after the last
    // one.
    shiftRowsDown(names, scores, 1, 2, 3);
    EXPECT_STREQ(names[0], "Adams");
    // The shift copies and does not clear: "Baker" stands in both the gap and the row below it
    // until a caller fills the gap.
    EXPECT_STREQ(names[1], "Baker");
    EXPECT_STREQ(names[2], "Baker");
    EXPECT_STREQ(names[3], "Clark");
    EXPECT_EQ(scores[0][2], 2);
    EXPECT_EQ(scores[2][0], 10);
    EXPECT_EQ(scores[3][2], 22);
    EXPECT_EQ(scores[3][3], 33) << "a cell beyond the columns in use moved";
}

TEST_F(Shifts, RowGapAtTheEndMovesNothing)
{
    // A gap one past the last row, 3 against 2, is the case of appending: the range to move is
    // empty, and row 3 keeps its marker 30.
    shiftRowsDown(names, scores, 3, 2, 3);
    EXPECT_STREQ(names[2], "Clark");
    EXPECT_EQ(scores[3][0], 30);
}

TEST_F(Shifts, ColumnsFromTheGapMoveRightWithTheirTitles)
{
    // Here the last two numbers are the index of the last column in use and the count of students.
    // In row 2 the values 20, 21, 22 move from columns 0 to 2 into columns 1 to 3.
    shiftColumnsRight(titles, scores, 0, 2, 3);
    EXPECT_STREQ(titles[0], "Exam");
    EXPECT_STREQ(titles[1], "Exam");
    EXPECT_STREQ(titles[3], "Quiz");
    EXPECT_EQ(scores[2][1], 20);
    EXPECT_EQ(scores[2][3], 22);
    EXPECT_EQ(scores[3][3], 33) << "a row beyond the students in use moved";
}

TEST_F(Shifts, ColumnGapAtTheEndMovesNothing)
{
    shiftColumnsRight(titles, scores, 3, 2, 3);
    EXPECT_STREQ(titles[2], "Quiz");
    EXPECT_EQ(scores[0][3], 3);
}

// ---- Renaming, removing and putting back ----

// A book of three students and three columns whose every cell tells where
// it began: row * 10 + column.
struct SmallBook {
    Text names[MAX_STUDENTS] = {"Adams", "Baker", "Clark"};
    Text titles[MAX_SCORES] = {"Exam", "Lab", "Quiz"};
    ScoreRow scores[MAX_STUDENTS] = {};
    int students = 3;
    int columns = 3;
    SmallBook()
    {
        for (int row = 0; row < 3; row++)
            for (int column = 0; column < 3; column++)
                scores[row][column] = row * 10 + column;
    }
};

// Renaming the student of row to the name: where it lands and the order of
// the names after.
struct RenameCase {
    int row;
    const char *name;
    // Counted in the finished order, without the old row: "Adams" renamed to "Brown" leaves row 0,
    // "Baker" moves up to 0, and "Brown" lands at 1.
    int landsAt;
    // Held as std::string so that EXPECT_EQ compares the text of the names and not the addresses
    // of two character arrays.
    std::vector<std::string> order;
};

class StudentRename : public testing::TestWithParam<RenameCase> {};

TEST_P(StudentRename, KeepsItsScoresAndMovesToItsSortedPlace)
{
    const RenameCase &c = GetParam();
    SmallBook book;
    int at = renameStudentRow(book.names, book.scores, c.row, c.name, book.students, book.columns);
    EXPECT_EQ(at, c.landsAt);
    for (int row = 0; row < book.students; row++)
        EXPECT_EQ(book.names[row], c.order[static_cast<size_t>(row)]);
    // The cells still carry the number of the row they came from: "Clark", renamed to "Aaron",
    // takes 20, 21, 22 along from row 2 to row 0.
    for (int column = 0; column < book.columns; column++)
        EXPECT_EQ(book.scores[at][column], c.row * 10 + column);
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, StudentRename,
                         testing::Values(RenameCase{0, "Zeta", 2, {"Baker", "Clark", "Zeta"}},
                                         RenameCase{2, "Aaron", 0, {"Aaron", "Adams", "Baker"}},
                                         RenameCase{
                                             1, "Bakerman", 1, {"Adams", "Bakerman", "Clark"}},
                                         RenameCase{0, "Brown", 1, {"Baker", "Brown", "Clark"}}));

TEST(ColumnRename, KeepsItsScoresAndMovesToItsSortedPlace)
{
    SmallBook book;
    EXPECT_EQ(renameScoreColumn(book.titles, book.scores, 0, "Test", book.students, book.columns),
              2);
    EXPECT_STREQ(book.titles[0], "Lab");
    EXPECT_STREQ(book.titles[1], "Quiz");
    EXPECT_STREQ(book.titles[2], "Test");
    for (int row = 0; row < book.students; row++) {
        // "Exam" became "Test" and went from column 0 to column 2, so column 0 now holds the
        // scores of "Lab", which end in 1, and column 2 those that end in 0.
        EXPECT_EQ(book.scores[row][0], row * 10 + 1);
        EXPECT_EQ(book.scores[row][2], row * 10 + 0);
    }
}

// Removing each student and each column, and putting it back with the cells
// it took, gives the book it was.
TEST(RemoveAndPutBack, EveryStudentAndColumnComesBackAsItWas)
{
    for (int at = 0; at < 3; at++) {
        SmallBook book;
        const SmallBook before;
        double cells[MAX_STUDENTS];
        // The scores must be copied before the removal, because the rows below move up over the
        // removed one.
        std::copy(book.scores[at], book.scores[at] + book.columns, cells);
        removeStudentRow(book.names, book.scores, at, &book.students, book.columns);
        ASSERT_EQ(book.students, 2);
        for (int row = 0; row < book.students; row++)
            EXPECT_STRNE(book.names[row], before.names[at]);
        // No index is passed: the place is found again from the name, so the remaining names must
        // still be in order. The call also raises the count of students back to 3, which the
        // column half of the test relies on.
        EXPECT_EQ(putBackStudent(book.names, book.scores, before.names[at], cells, &book.students,
                                 book.columns),
                  at);
        for (int column = 0; column < 3; column++)
            cells[column] = book.scores[column][at];
        removeScoreColumn(book.titles, book.scores, at, book.students, &book.columns);
        ASSERT_EQ(book.columns, 2);
        // Row 2 held 20, 21, 22. Taking out column 0 or 1 leaves 22 at index 1, while taking out
        // column 2 leaves 21 there.
        EXPECT_EQ(book.scores[2][1], at == 2 ? 21 : 22) << "the columns right of it moved left";
        EXPECT_EQ(putBackColumn(book.titles, book.scores, before.titles[at], cells, book.students,
                                &book.columns),
                  at);
        for (int row = 0; row < 3; row++) {
            EXPECT_STREQ(book.names[row], before.names[row]);
            EXPECT_STREQ(book.titles[row], before.titles[row]);
            for (int column = 0; column < 3; column++)
                EXPECT_EQ(book.scores[row][column], before.scores[row][column]);
        }
    }
}

TEST(RemoveAndPutBack, TheLastStudentAndColumnLeaveAnEmptyBook)
{
    Text names[MAX_STUDENTS] = {"Solo"};
    Text titles[MAX_SCORES] = {"Only"};
    ScoreRow scores[MAX_STUDENTS] = {{7}};
    int students = 1;
    int columns = 1;
    removeScoreColumn(titles, scores, 0, students, &columns);
    removeStudentRow(names, scores, 0, &students, columns);
    EXPECT_EQ(students, 0);
    EXPECT_EQ(columns, 0);
    // With no columns in the book there are no scores to put back, but C++ allows no array of size
    // zero, so one unused element stands in.
    double none[1] = {};
    EXPECT_EQ(putBackStudent(names, scores, "Solo", none, &students, columns), 0);
    double seven[1] = {7};
    // The student went back first, so the column has one row to fill and needs exactly one cell,
    // the 7.
    EXPECT_EQ(putBackColumn(titles, scores, "Only", seven, students, &columns), 0);
    EXPECT_EQ(scores[0][0], 7);
}

// ---- Averages ----

TEST(Averages, RowAverageIsTheMeanOfTheLeadingScores)
{
    const double one[MAX_SCORES] = {73.5, 99};
    EXPECT_EQ(calculateRowAverage(one, 1), 73.5);
    // The 1000 lies beyond the count of 2 and would raise the mean far above 88.7 if it were read.
    const double two[MAX_SCORES] = {85, 92.4, 1000};
    EXPECT_EQ(calculateRowAverage(two, 2), (85 + 92.4) / 2);
    const double negative[MAX_SCORES] = {-10, 30};
    EXPECT_EQ(calculateRowAverage(negative, 2), 10);
}

TEST(Averages, ColumnAverageIsTheMeanOverTheLeadingRows)
{
    ScoreRow scores[3] = {};
    scores[0][1] = 90.25;
    scores[1][1] = 81;
    scores[2][1] = 5000;
    // (90.25 + 81) / 2 is 85.625, which a double holds exactly, so a plain comparison will do. The
    // 5000 in the third row lies outside the count.
    EXPECT_EQ(calculateColumnAverage(scores, 1, 2), 85.625);
}

TEST(Averages, NothingToAverageIsNaNWithoutEndingTheRun)
{
    const double row[MAX_SCORES] = {85, 90};
    for (int count : {0, -3})
        EXPECT_TRUE(std::isnan(calculateRowAverage(row, count))) << "count " << count;
    // No students: the table is not read at all.
    for (int count : {0, -1})
        EXPECT_TRUE(std::isnan(calculateColumnAverage(nullptr, 0, count))) << "count " << count;
}

// ---- Putting a loaded grade book in order ----

TEST(Sorting, StudentsMoveWithTheirRowsAndEqualNamesKeepTheirOrder)
{
    Text names[MAX_STUDENTS] = {"Clark", "Adams", "baker", "Adams", "Baker"};
    // The first score of each row is its wanted place counted from 1. The two "Adams" rows carry 1
    // and 2 in the order they are given, so a sort that swaps equal names fails. "baker" carries
    // 5, since small letters sort after all capitals.
    ScoreRow scores[MAX_STUDENTS] = {{4, 40}, {1, 10}, {5, 50}, {2, 20}, {3, 30}};
    scores[0][2] = 99; // beyond the columns in use: stays where it is
    sortStudentsByName(names, scores, 5, 2);
    const char *wantedNames[] = {"Adams", "Adams", "Baker", "Clark", "baker"};
    for (int row = 0; row < 5; row++) {
        EXPECT_STREQ(names[row], wantedNames[row]) << "row " << row;
        EXPECT_EQ(scores[row][0], row + 1) << "row " << row;
        EXPECT_EQ(scores[row][1], (row + 1) * 10) << "row " << row;
    }
    EXPECT_EQ(scores[0][2], 99);
}

TEST(Sorting, ColumnsMoveWithTheirScoresAndOrderedTablesStayAsTheyAre)
{
    Text titles[MAX_SCORES] = {"Quiz", "Exam", " Lab", "Exam"};
    // The top row again gives the wanted places: " Lab" comes first because a blank sorts before
    // letters, and the two "Exam" columns must stay in the order 2, 3.
    ScoreRow scores[MAX_STUDENTS] = {{4, 2, 1, 3}, {40, 20, 10, 30}};
    sortColumnsByTitle(titles, scores, 2, 4);
    const char *wanted[] = {" Lab", "Exam", "Exam", "Quiz"};
    for (int column = 0; column < 4; column++) {
        EXPECT_STREQ(titles[column], wanted[column]);
        EXPECT_EQ(scores[0][column], column + 1);
        EXPECT_EQ(scores[1][column], (column + 1) * 10);
    }
    sortColumnsByTitle(titles, scores, 2, 4);
    EXPECT_EQ(scores[1][2], 30) << "a table in order was changed";
}

// ---- Figures ----

TEST(Figures, CountMeanMedianLowestHighestAndDeviation)
{
    // The values are out of order on purpose: the median needs them sorted, and taking the middle
    // two as they stand, 1 and 3, would give 2 instead of 2.5.
    const double even[] = {4, 1, 3, 2};
    Figures figures{};
    calculateFigures(even, 4, &figures);
    EXPECT_EQ(figures.count, 4);
    EXPECT_EQ(figures.mean, 2.5);
    EXPECT_EQ(figures.median, 2.5) << "the mean of the middle two";
    EXPECT_EQ(figures.lowest, 1);
    EXPECT_EQ(figures.highest, 4);
    // The squared distances from 2.5 add up to 5 and are divided by the count, 4, giving 1.25;
    // dividing by 3, as for a sample, would fail.
    EXPECT_DOUBLE_EQ(figures.deviation, std::sqrt(1.25)) << "of the class as a whole";
    const double odd[] = {70, std::numeric_limits<double>::infinity(), 95, 60};
    calculateFigures(odd, 4, &figures);
    EXPECT_EQ(figures.count, 3) << "an infinite average is left out";
    // The finite values in order are 60, 70, 95, so the middle one is 70; with infinity counted
    // in, it would be 82.5.
    EXPECT_EQ(figures.median, 70);
    // The same figures are used again, so the call has to overwrite the results of the one before
    // even when there is nothing to count.
    calculateFigures(odd, 0, &figures);
    EXPECT_EQ(figures.count, 0);
    EXPECT_TRUE(std::isnan(figures.mean) && std::isnan(figures.median) &&
                std::isnan(figures.deviation));
}

TEST(Figures, TheBooksAverageIsTheMeanOfEveryScore)
{
    const ScoreRow scores[2] = {{70, 80}, {90, 100}};
    EXPECT_EQ(calculateBookAverage(scores, 2, 2), 85);
    EXPECT_TRUE(std::isnan(calculateBookAverage(scores, 0, 2)));
    EXPECT_TRUE(std::isnan(calculateBookAverage(scores, 2, 0)));
    double values[MAX_STUDENTS];
    // The return value is how many averages were written: 75 for the first row and 95 for the
    // second.
    ASSERT_EQ(averageValues(scores, 2, 2, values), 2);
    EXPECT_EQ(values[1], 95);
    EXPECT_EQ(averageValues(scores, 2, 0, values), 0) << "no columns, no averages";
}

} // namespace
