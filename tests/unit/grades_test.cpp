// Unit tests of the final grades: the drops chosen, lowest and highest
// (against every set tried, and the tie rule), the categories, the periods
// and the weighted final, the notes, the rounding as shown and the letter;
// and the grading file's name, its reading and a new one read back.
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
    // The score reached. It may be below zero, as in the case NegativeScores, or above points, as
    // randomItems can draw it.
    long double earned;
    // What the score is out of. Each item here has more than zero, so the ratio of a set that
    // keeps at least one item is defined.
    long double points;
};

// The items that chooseDrops keeps, as their positions.
std::vector<int> keptByDrops(const std::vector<Item> &items, long double fixedEarned,
                             long double fixedPoints, int lowest, int highest)
{
    // chooseDrops takes the scores and the points as two parallel arrays, so each item is split
    // over the same position of both.
    std::vector<long double> earned;
    std::vector<long double> points;
    for (const Item &item : items) {
        earned.push_back(item.earned);
        points.push_back(item.points);
    }
    // The array starts without values: the loop below relies on chooseDrops setting an entry for
    // each item. Its size also bounds the list, which must not hold more than MAX_SCORES items.
    bool kept[MAX_SCORES];
    // An empty list, as in the case NothingToDrop, passes a count of 0, and data() may then be a
    // null pointer.
    chooseDrops(earned.data(), points.data(), static_cast<int>(items.size()), fixedEarned,
                fixedPoints, lowest, highest, kept);
    // The positions are gathered in ascending order, so they compare directly with the lists in
    // the cases and with those of bestSetByTrying, which ascend too.
    std::vector<int> positions;
    for (size_t item = 0; item < items.size(); item++)
        if (kept[item])
            positions.push_back(static_cast<int>(item));
    return positions;
}

// One choice of drops from the low end alone. The test hands the parts to keptByDrops and compares
// the positions that come back.
struct DropCase {
    const char *label;
    std::vector<Item> items;
    // Earned on top of the items without adding points: it is passed as fixedEarned, with
    // fixedPoints 0.
    long double extra;
    // How many to drop, which may be more than there are items: AtLeastOneIsKept asks for 5 of 3
    // and still keeps one.
    int drops;
    // The positions expected to stay, counted from 0 and in ascending order.
    std::vector<int> kept;
};

class Drops : public testing::TestWithParam<DropCase> {};

TEST_P(Drops, KeepTheSetWithTheHighestPercentageAndDropTheLaterOfEqualOnes)
{
    // The last argument, 0, leaves the highest alone, so these cases see the choice of the lowest
    // by itself.
    EXPECT_EQ(keptByDrops(GetParam().items, GetParam().extra, 0, GetParam().drops, 0),
              GetParam().kept);
}

// In TheWorkedExample two of four go. Keeping 50/50 and 12/24 leaves 62/74, about 83.8 %, while
// keeping 50/50 and 65/100 leaves 115/150, about 76.7 %, so positions 0 and 2 stay. In
// NegativeScores dropping -5/10 leaves 1/20, the one set with a ratio above zero. In
// EqualSetsDropTheLaterTitles 9/10 stays with one of three equal 1/2, and the tie rule picks the
// first of them.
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
        DropCase{"NegativeScores", {{-5, 10}, {2, 10}, {-1, 10}}, 0, 1, {1, 2}},
        // One column of huge points makes no other two look alike: keeping
        // A and C leaves 1/2, A and B only 1/3.
        DropCase{
            "HugePointsLeaveTheOthersApart", {{1, 1}, {0, 2}, {0, 1}, {0, 1e17L}}, 0, 2, {0, 2}},
        DropCase{"TinyPointsLeaveTheOthersApart",
                 {{1e-12L, 1e-12L}, {0, 2e-12L}, {0, 1e-12L}, {0, 1e5L}},
                 0,
                 2,
                 {0, 2}}),
    CaseLabel());

// ---- Dropping the lowest, then the highest ----

struct DropsCase {
    // Tells the cases apart when one fails; the names say which rule a case is for.
    const char *label;
    std::vector<Item> items;
    // Counted in the ratio of each set that is compared, whichever items are dropped.
    long double fixedEarned; // extra credit and columns never dropped
    // The points that go with fixedEarned. It stays 0 for pure extra credit, which adds to what is
    // earned but not to what it is out of.
    long double fixedPoints;
    // Dropped in the first step, and cut so that one item stays.
    int lowest;
    // Dropped in the second step, from what the first one left; the number is ignored when it and
    // the cut lowest together reach the count of items.
    int highest;
    // The positions left after both steps, in ascending order.
    std::vector<int> kept;
};

class LowestThenHighest : public testing::TestWithParam<DropsCase> {};

TEST_P(LowestThenHighest, DropTheLowestFirstThenOfThoseKeptTheSetThatLeavesTheLeast)
{
    const DropsCase &drops = GetParam();
    // Both steps happen in a single call, so a case fails alike whether the first choice, the
    // second one or the rule on their numbers is wrong.
    EXPECT_EQ(
        keptByDrops(drops.items, drops.fixedEarned, drops.fixedPoints, drops.lowest, drops.highest),
        drops.kept);
}

// OneOfEach shows the two steps: of 90, 50, 70 and 80 the 50 goes first, then the 90, and
// positions 2 and 3 stay. In LowestCappedFirst 5 is cut to 2, which keeps 9/10; 2 + 1 reaches the
// 3 items, so the highest drop is ignored and 9/10 stays. In HighestAlone 0 + 2 is below 3, so
// both 9/10 and 6/10 go.
INSTANTIATE_TEST_SUITE_P(
    Cases, LowestThenHighest,
    testing::Values(
        DropsCase{"OneOfEach", {{90, 100}, {50, 100}, {70, 100}, {80, 100}}, 0, 0, 1, 1, {2, 3}},
        // Not simply the highest score: without 95/100 the rest leave 60/110.
        DropsCase{"NotSimplyTheHighestScore", {{10, 10}, {95, 100}, {50, 100}}, 0, 0, 0, 1, {0, 2}},
        DropsCase{
            "TheSameScoreTwiceDropsTheLater", {{8, 10}, {8, 10}, {5, 10}}, 0, 0, 0, 1, {0, 2}},
        // Reaching their number, the highest are not dropped: only the lowest.
        DropsCase{
            "HighestIgnoredWhenBothReachTheCount", {{3, 10}, {9, 10}, {6, 10}}, 0, 0, 1, 2, {1, 2}},
        // drop_lowest is first cut to 2 of 3, which with one more reaches 3.
        DropsCase{"LowestCappedFirst", {{3, 10}, {9, 10}, {6, 10}}, 0, 0, 5, 1, {1}},
        DropsCase{"HighestAlone", {{3, 10}, {9, 10}, {6, 10}}, 0, 0, 0, 2, {0}},
        // A column never dropped of 0/100 counts in the choice: keeping 30/100
        // leaves 30/200, keeping 10/10 only 10/110.
        DropsCase{"NeverDroppedCountInTheChoice", {{10, 10}, {30, 100}}, 0, 100, 1, 0, {1}},
        // Extra credit of 20 counts in the choice of the highest too: without
        // 9/10 the rest leave (20 + 1) / 20, without 1/10 (20 + 9) / 10.
        DropsCase{"ExtraCreditCountsInTheHighest", {{9, 10}, {1, 10}, {0, 10}}, 20, 0, 1, 1, {1}},
        DropsCase{"NothingToDrop", {}, 5, 10, 2, 2, {}}),
    CaseLabel());

// The positions of the keep items whose set has the best ratio, highest or
// (when lowest is set) lowest, of equal ones the set that keeps the earlier
// items, by trying every set; ratios compared exactly by cross products,
// which half points keep exact.
std::vector<int> bestSetByTrying(const std::vector<Item> &items, const std::vector<int> &among,
                                 long double fixedEarned, long double fixedPoints, int keep,
                                 bool lowest)
{
    // Each item takes one bit of an unsigned number, so the list must be shorter than the bits of
    // that type. The tests pass 12 items at most, which makes 4096 sets.
    int count = static_cast<int>(among.size());
    std::vector<int> best;
    // These two have no say until a set has been taken: best.empty() lets the first set of the
    // right size win whatever its ratio, even one below zero.
    long double bestEarned = 0;
    long double bestPoints = 1;
    // Bit n of set stands for the item at among[n], so counting up to 2 to the power of count goes
    // through each combination once.
    for (unsigned set = 0; set < (1u << count); set++) {
        // The builtin counts the bits that are set, which is the number of items the combination
        // keeps.
        if (__builtin_popcount(set) != keep)
            continue;
        // The bits are read from the lowest up, so kept ascends as long as among does. The
        // comparison of equal sets below needs that order.
        std::vector<int> kept;
        long double earned = fixedEarned;
        long double points = fixedPoints;
        for (int item = 0; item < count; item++)
            if ((set >> item) & 1u) {
                // The bit is an index into among, not into items. The second step of the test
                // searches what the first one left, where the two differ: with among {0, 2}, bit 1
                // means item 2.
                kept.push_back(among[item]);
                earned += items[among[item]].earned;
                points += items[among[item]].points;
            }
        // With points above zero, a/b is greater than c/d just when a * d is greater than c * b,
        // so no division has to be rounded. For 62/74 against 115/150 that is 9300 against 8510,
        // and the first is higher.
        long double mine = earned * bestPoints;
        long double theirs = bestEarned * points;
        // The lists must be compared, since the order of the loop does not settle ties: {1, 2} is
        // the number 6 and comes before {0, 3}, the number 9, yet {0, 3} keeps the earlier item
        // and has to win. best.empty() can stand for "none yet" because the callers keep at least
        // one item.
        bool better = best.empty() || (lowest ? mine < theirs : mine > theirs) ||
                      (mine == theirs && kept < best);
        if (better) {
            // The three change together, since the cross products of the next round must belong to
            // the set held in best.
            best = kept;
            bestEarned = earned;
            bestPoints = points;
        }
    }
    return best;
}

// Returns 1 to most random items, each of 1 to pointSteps times pointStep
// points and 0 to scoreSteps times scoreStep earned.
std::vector<Item> randomItems(std::mt19937 &random, int most, int pointSteps, long double pointStep,
                              int scoreSteps, long double scoreStep)
{
    // The count is drawn first, then points and score item by item. Another order of the draws
    // would give other categories for the same seed.
    std::vector<Item> items(
        static_cast<size_t>(std::uniform_int_distribution<int>(1, most)(random)));
    for (Item &item : items) {
        // Drawn from 1 and not from 0, so that no set has zero points and the ratios stay defined.
        item.points = std::uniform_int_distribution<int>(1, pointSteps)(random) * pointStep;
        // Drawn without regard to the points, so a score may lie above them: the first random test
        // can give 20 earned of 2.5 points.
        item.earned = std::uniform_int_distribution<int>(0, scoreSteps)(random) * scoreStep;
    }
    return items;
}

// Returns the positions 0 to count - 1.
std::vector<int> positionsTo(int count)
{
    // An ascending list, as bestSetByTrying needs for its tie rule.
    std::vector<int> positions(static_cast<size_t>(count));
    for (int item = 0; item < count; item++)
        positions[static_cast<size_t>(item)] = item;
    return positions;
}

// Checks the exact set and not just its ratio, which is possible because the numbers drawn are
// exact in binary: the two ways must agree on ties as well.
TEST(LowestThenHighest, KeepTheSetsFoundByTryingEveryOneOnRandomCategories)
{
    // A fixed seed, so that a round that fails can be run again with the same library.
    std::mt19937 random(33);
    for (int round = 0; round < 4000; round++) {
        // Few values, so that equal percentages, and so the tie rule, come
        // often; halves, which binary sums and products hold exactly.
        std::vector<Item> items = randomItems(random, 10, 8, 2.5L, 40, 0.5L);
        int count = static_cast<int>(items.size());
        // Goes one beyond the count of items, so that the cut to count - 1 is put to the test too.
        int lowest = std::uniform_int_distribution<int>(0, count + 1)(random);
        int highest = std::uniform_int_distribution<int>(0, count)(random);
        // Every fourth round adds points that are never dropped, 5 for each item, so that the
        // fixed part is tried both present and absent.
        long double fixedPoints = round % 4 == 0 ? count * 5 : 0;
        // Every third round adds a fixed score. Multiples of 1.5 are halves too, so the cross
        // products stay exact.
        long double fixedEarned = round % 3 == 0 ? lowest * 1.5L : 0;
        std::vector<int> every = positionsTo(count);
        // One item must stay: of 3 items with 4 to drop, 2 are dropped. The cut comes before the
        // next line, which works with the number already cut.
        int cappedLowest = std::min(lowest, count - 1);
        // When both numbers together reach the count, the highest are not dropped at all, rather
        // than fewer of them. With 5 items, 2 lowest and 3 highest, usedHighest is 0; with 2
        // highest it stays 2, and one item is left.
        int usedHighest = cappedLowest + highest >= count ? 0 : highest;
        // The first step keeps the set with the highest ratio, which is what dropping the lowest
        // means here.
        std::vector<int> afterLowest =
            bestSetByTrying(items, every, fixedEarned, fixedPoints, count - cappedLowest, false);
        // The second step looks among the survivors alone and keeps the set with the lowest ratio.
        // If no highest are dropped, the set to keep has the size of afterLowest, so the same
        // positions come back.
        std::vector<int> wanted = bestSetByTrying(items, afterLowest, fixedEarned, fixedPoints,
                                                  count - cappedLowest - usedHighest, true);
        // An ASSERT ends the test at the first round that differs, and the round's number is
        // enough to find its items again.
        ASSERT_EQ(keptByDrops(items, fixedEarned, fixedPoints, lowest, highest), wanted)
            << "round " << round;
    }
}

// Compares the ratios and not the sets: tenths have no exact binary form, so two sets that tie on
// paper may come out a hair apart, and either choice is then a good one.
TEST(Drops, LeaveTheBestRatioOfEverySetOnRandomCategories)
{
    std::mt19937 random(26);
    for (int round = 0; round < 3000; round++) {
        // Up to 12 items with up to 60 points and up to 72 earned, so that there are many
        // different ratios and ties are rarer than in the test above.
        std::vector<Item> items = randomItems(random, 12, 120, 0.5L, 720, 0.1L);
        int count = static_cast<int>(items.size());
        // May equal the count, in which case one item still stays, as keep below expects.
        int drops = std::uniform_int_distribution<int>(0, count)(random);
        // Extra credit in every third round. The + 1 keeps it above zero even when nothing is
        // dropped.
        long double extra = round % 3 == 0 ? (drops + 1) * 0.37L : 0;
        std::vector<int> kept = keptByDrops(items, extra, 0, drops, 0);
        // The ratio is worked out again from the positions, extra credit included, so the check
        // does not depend on sums made inside chooseDrops.
        long double earned = extra;
        long double points = 0;
        for (int item : kept) {
            earned += items[item].earned;
            points += items[item].points;
        }
        // Never below 1, so points and bestPoints are above zero when they divide below.
        int keep = count - std::min(drops, count - 1);
        // The size is checked by itself, since a set of the wrong size could happen to have a good
        // ratio.
        ASSERT_EQ(static_cast<int>(kept.size()), keep);
        // The same sum for the set found by trying them all, begun with the same extra credit so
        // that the two ratios can be compared.
        long double bestEarned = extra;
        long double bestPoints = 0;
        for (int item : bestSetByTrying(items, positionsTo(count), extra, 0, keep, false)) {
            bestEarned += items[item].earned;
            bestPoints += items[item].points;
        }
        // The tolerance leaves room for the rounding of sums taken in tenths; a choice that is
        // really worse differs by far more in most rounds.
        ASSERT_NEAR(static_cast<double>(earned / points),
                    static_cast<double>(bestEarned / bestPoints), 1e-15)
            << "round " << round;
    }
}

// ---- The computation ----

// A grade book and its grading, the defaults until a test changes them.
struct GradedBook {
    // Filled by the tests with addTitles and addStudent before compute is called.
    TestBook book;
    std::unique_ptr<Grading> grading = std::make_unique<Grading>();
    std::unique_ptr<Grades> grades = std::make_unique<Grades>();

    // The defaults go in first, so a test has to set no more than what it is about.
    GradedBook() { setDefaultGrading(grading.get()); }

    void compute()
    {
        // Reads the book and the grading as they stand now and writes into the same Grades, so a
        // test may change the grading and call it again, as TheWorkedExample does.
        computeGrades(book.scores, book.students, book.columns, *grading, grades.get());
    }

    // Adds a category of columns (and extra credit), given by position.
    void addCategory(const char *name, double weight, int drops, const std::vector<int> &columns,
                     const std::vector<int> &extra = {})
    {
        // The old count is the new category's position, so categories are numbered in the order
        // they are added: the first call makes category 0, and the tests find its percentage at
        // index 0.
        int category = grading->categoryCount++;
        strcpy_s(grading->categoryNames[category], STRING_SIZE, name);
        grading->categoryWeights[category] = weight;
        grading->categoryDropLowest[category] = drops;
        // A column holds one category number, so listing it in a second call would move it there
        // and not count it twice.
        for (int column : columns)
            grading->columnCategory[column] = category;
        // An extra credit column needs both: the category it adds to, and the mark that its points
        // do not count in what the category is out of.
        for (int column : extra) {
            grading->columnCategory[column] = category;
            grading->columnExtra[column] = true;
        }
    }
};

// With the default grading, points are 100 for each column and there is no category, so scores act
// as percentages and weigh the same.
TEST(Grades, WithoutAGradingFileTheFinalIsThePlainAverage)
{
    GradedBook graded;
    graded.book.addTitles({"Essay", "Final", "Quiz"});
    graded.book.addStudent("Adams", {88, 92.5, 79});
    graded.book.addStudent("Nobody", {});
    graded.book.columns = 3;
    graded.compute();
    // The three scores add up to 259.5, so 86.5 is expected. The row without scores is in the book
    // but is not compared.
    EXPECT_DOUBLE_EQ(static_cast<double>(graded.grades->finals[0]), (88 + 92.5 + 79) / 3);
}

// Follows one student from scores to letter, with extra credit, drops, an excused and a missing
// cell together, then takes a category's columns away.
TEST(Grades, TheWorkedExample)
{
    GradedBook graded;
    // Bonus, Exam 1, Exam 2, HW1 .. HW5, in the order of their titles.
    graded.book.addTitles({"Bonus", "Exam 1", "Exam 2", "HW1", "HW2", "HW3", "HW4", "HW5"});
    graded.book.addStudent("Adams, Ann", {5, 84, 90, 50, 65, 12, 0, 20});
    Grading &grading = *graded.grading;
    grading.decimals = 2;
    // In the order of the titles: the bonus, two exams, then HW1 to HW5. The scores mean little
    // without them: HW2's 65 is of 100, HW3's 12 of 24.
    const double points[] = {5, 100, 100, 50, 100, 24, 30, 20};
    std::copy(points, points + 8, grading.points);
    graded.addCategory("Homework", 30, 2, {3, 4, 5, 6, 7});
    graded.addCategory("Exams", 70, 0, {1, 2}, {0});
    // HW4 is excused and leaves the choice, so the two drops are taken from the other four
    // homeworks.
    grading.marks[0][6] = MARK_EXCUSED;
    // The book holds 20 of 20 for HW5. As a missing cell it counts by the mark and not by that
    // score, which is why it is among the dropped ones below.
    grading.marks[0][7] = MARK_MISSING;
    graded.compute();
    // A reference to the object the pointer owns. The second compute writes into that same object,
    // so the checks at the end see the new results through it.
    const Grades &grades = *graded.grades;
    // HW2 and HW5 are dropped and HW4 is excused, which leaves (50 + 12) / (50 + 24), or 62/74.
    EXPECT_EQ(roundPercentage(grades.categoryPercents[0][0], 2), 83.78);
    // The bonus adds to the earned side alone: (84 + 90 + 5) / 200 is 89.5 %.
    EXPECT_EQ(roundPercentage(grades.categoryPercents[0][1], 2), 89.5);
    // 0.3 * 83.7838 + 0.7 * 89.5 is about 87.7851, shown as 87.79. It is computed from the
    // unrounded homework percentage.
    EXPECT_EQ(roundPercentage(grades.finals[0], 2), 87.79);
    EXPECT_EQ(std::string(grading.letterNames[letterOf(87.79, grading)]), "B+");
    // One entry for each column in the order of the titles, not of the categories.
    const CellUse uses[] = {CELL_EXTRA,   CELL_KEPT, CELL_KEPT,    CELL_KEPT,
                            CELL_DROPPED, CELL_KEPT, CELL_EXCUSED, CELL_DROPPED};
    for (int column = 0; column < 8; column++)
        EXPECT_EQ(grades.cellUses[0][column], uses[column]) << graded.book.titles[column];

    // Before any exam column, Exams has no percentage: the final is Homework's alone.
    graded.book.columns = 8;
    // -1 puts a column in no category, so Exams keeps its weight of 70 but has nothing to count.
    grading.columnCategory[1] = grading.columnCategory[2] = grading.columnCategory[0] = -1;
    graded.compute();
    // NaN stands for "no percentage", which differs from 0: a 0 would pull the final down by the
    // weight of Exams.
    EXPECT_TRUE(std::isnan(grades.categoryPercents[0][1]));
    // Compared without a tolerance: with one category left, its weight must cancel out and leave
    // the percentage as it was.
    EXPECT_EQ(grades.finals[0], grades.categoryPercents[0][0]);
}

// Three students show the three marks apart: a missing cell for Adams, nothing but excused cells
// for Baker, and an ungraded one for Chen.
TEST(Grades, MissingCountsItsShareWhateverTheScoreAndExcusedLeavesNoColumn)
{
    GradedBook graded;
    graded.book.addTitles({"A", "B"});
    graded.book.addStudent("Adams", {90, 100});
    graded.book.addStudent("Baker", {50, 60});
    graded.book.addStudent("Chen", {0, 60});
    Grading &grading = *graded.grading;
    // A missing cell earns this percentage of the column's points, here half.
    grading.missingPercent = 50;
    // Unlike the first column, which keeps the default of 100, so that a mark treated as plain
    // percentages would give another final.
    grading.points[1] = 200;
    grading.marks[0][1] = MARK_MISSING; // 100 of 200 earned, not the 100 the file holds
    grading.marks[1][0] = MARK_EXCUSED;
    grading.marks[1][1] = MARK_EXCUSED;
    grading.marks[2][0] = MARK_UNGRADED; // not graded yet: left out, not a 0 of 100
    graded.compute();
    // 90 of 100 and half of 200 make 190 of 300, about 63.33. With the 100 in the book the sum
    // would be the same, so it is the rule on the points that is pinned down here.
    EXPECT_DOUBLE_EQ(static_cast<double>(graded.grades->finals[0]), 100.0 * 190 / 300);
    // With both columns excused nothing is left to divide by, and the final is NaN rather than 0.
    EXPECT_TRUE(std::isnan(graded.grades->finals[1]));
    // 60 of 200 is 30. Had the ungraded 0 counted out of 100, the final would be 60 of 300, or 20.
    EXPECT_DOUBLE_EQ(static_cast<double>(graded.grades->finals[2]), 100.0 * 60 / 200);
    EXPECT_EQ(graded.grades->cellUses[2][0], CELL_UNGRADED);
}

// Not graded yet, a cell is not among those its category drops from: of
// 0 (ungraded), 5 and 9 out of 10, dropping the lowest drops the 5.
TEST(Grades, AnUngradedCellIsNotDropped)
{
    GradedBook graded;
    graded.book.addTitles({"Q1", "Q2", "Q3"});
    graded.book.addStudent("Adams", {0, 5, 9});
    Grading &grading = *graded.grading;
    // All three quizzes are out of 10, so the choice of the drop depends on the scores alone.
    std::fill(grading.points, grading.points + 3, 10);
    graded.addCategory("Quizzes", 100, 1, {0, 1, 2});
    grading.marks[0][0] = MARK_UNGRADED;
    graded.compute();
    // 9 of 10 is left. If the ungraded 0 took the drop, 5 and 9 would stay and give 14 of 20, or
    // 70.
    EXPECT_DOUBLE_EQ(static_cast<double>(graded.grades->finals[0]), 90.0);
    // Shows that the drop was really used on the 5, and not saved because one cell had already
    // gone.
    EXPECT_EQ(graded.grades->cellUses[0][1], CELL_DROPPED);
}

// Names of wide East Asian letters and of a combining accent: each row of
// the same grades takes the same columns on a terminal.
TEST(Grades, TheTableLinesUpByTheColumnsATerminalShows)
{
    GradedBook graded;
    graded.book.addTitles({"Quiz"});
    // The names differ in their number of bytes as well as in the columns they take, so padding by
    // bytes would shift the grades that follow them.
    for (const char *name : {"Adams, Ann", "Chloe\xCC\x81 Li", "\xE6\x9D\x8E, \xE6\x98\x8E"})
        graded.book.addStudent(name, {80});
    graded.compute();
    std::ostringstream table;
    writeGradesTable(table, "c.grading.toml", GRADING_ABSENT, graded.book.names,
                     graded.book.students, *graded.grading, *graded.grades);
    std::istringstream lines(table.str());
    std::string line;
    std::vector<int> widths;
    // Reading stops at the line of the class, whose own 80.0 would otherwise be counted as a
    // fourth row. Lines without the grade, such as the headings, are passed over.
    while (std::getline(lines, line) && line.rfind("Class:", 0) != 0)
        if (line.find("80.0") != std::string::npos)
            widths.push_back(displayWidth(line));
    // An ASSERT, since the next lines index the vector and need all three rows to be there.
    ASSERT_EQ(widths.size(), 3u) << table.str();
    EXPECT_EQ(widths[1], widths[0]) << table.str();
    EXPECT_EQ(widths[2], widths[0]) << table.str();
}

// Uses numbers at the edge of what a double holds, so that a sum kept in doubles would overflow.
TEST(Grades, ScoresBeyondEveryDoubleSumStayFinite)
{
    GradedBook graded;
    graded.book.addTitles({"A", "B", "C"});
    // The first two scores add up to 3.4e308, above the largest double of about 1.8e308, though
    // each fits by itself.
    graded.book.addStudent("Huge", {1.7e308, 1.7e308, -1.7e308});
    // Dividing 1.7e308 by 1e-300 gives a ratio far beyond the range of a double as well.
    graded.grading->points[0] = 1e-300;
    // Each weight fits in a double but the two together, 2e308, do not.
    graded.addCategory("All", 1e308, 1, {0, 1, 2});
    // A category without columns has a weight but no percentage, so that case is mixed in with the
    // huge numbers.
    graded.addCategory("Other", 1e308, 0, {});
    graded.compute();
    // Overflow shows up as NaN once an infinity is subtracted from or divided by another one.
    EXPECT_FALSE(std::isnan(graded.grades->finals[0]));
}

// The grades of a book by the grading file text, which must be read.
struct GradedByFile {
    // Both are filled by the constructor, so a test can go straight to the texts below and still
    // look into the grading or the grades themselves.
    std::unique_ptr<Grading> grading = std::make_unique<Grading>();
    std::unique_ptr<Grades> grades = std::make_unique<Grades>();

    // The book must be complete by now: the titles and names in the text are looked up in it, and
    // patterns are matched against its columns.
    GradedByFile(const TestBook &book, const std::string &text)
    {
        Reason fault;
        // An EXPECT and not an ASSERT, because an ASSERT returns from the function, which a
        // constructor does not allow. The fault's own words go into the message.
        EXPECT_EQ(readGradingText(text, "g.toml", book.names, book.titles, book.students,
                                  book.columns, grading.get(), &fault),
                  GRADING_READ)
            << fault.detail;
        computeGrades(book.scores, book.students, book.columns, *grading, grades.get());
    }

    // A percentage as --grades shows it with two decimals, "-" for none.
    static std::string shown(long double percent)
    {
        // Asked first, because NaN stands for "no percentage" and printf would write it as a word.
        if (std::isnan(percent))
            return "-";
        char text[32];
        // The value is rounded before it is printed: printf alone rounds exact ties to even. The L
        // in the format is needed for a long double.
        std::snprintf(text, sizeof text, "%.2Lf", roundPercentage(percent, 2));
        return text;
    }
    std::string final(int row) const { return shown(grades->finals[row]); }
    std::string category(int row, int category) const
    {
        return shown(grades->categoryPercents[row][category]);
    }
    std::string period(int row, int period) const
    {
        return shown(grades->periodPercents[row][period]);
    }
};

// With weighting = "points" the categories carry no weight: what is left after their drops goes
// into one sum over all columns.
TEST(Grades, ByPointsEveryCategoryAddsUpAndOnlyDrops)
{
    TestBook book;
    book.addTitles({"Bonus", "Exam", "HW 1", "HW 2", "HW 3"});
    // In the order of the titles: 5 bonus points, 70 in the exam, then 2, 9 and 8 in the homework.
    book.addStudent("Adams", {5, 70, 2, 9, 8});
    book.addStudent("Baker", {0, 0, 0, 0, 0});
    GradedByFile graded(book, "weighting = \"points\"\n[points]\n\"HW 1\" = 10\n"
                              "\"HW 2\" = 10\n\"HW 3\" = 10\nBonus = 5\n"
                              "[[category]]\ncolumns = [\"HW*\"]\ndrop_lowest = 1\n"
                              "[[category]]\ncolumns = [\"Exam\"]\n"
                              "[[category]]\nextra = [\"Bonus\"]\n"
                              "[excused]\nBaker = [\"Exam\", \"HW 1\", \"HW 2\", \"HW 3\"]\n");
    // HW 1 dropped: (9 + 8 + 70 + 5) / (10 + 10 + 100); extra credit alone
    // has no percentage of its own, but counts in the sum.
    EXPECT_EQ(graded.final(0), "76.67");
    // 17 of 20 after the drop of HW 1. With the 2 kept it would be 19 of 30, or 63.33.
    EXPECT_EQ(graded.category(0, 0), "85.00");
    EXPECT_EQ(graded.category(0, 1), "70.00");
    EXPECT_EQ(graded.category(0, 2), "-");
    // Baker is excused from all but the bonus. Extra credit brings no points to divide by, so
    // there is no final.
    EXPECT_EQ(graded.final(1), "-");
}

TEST(Grades, NeverDroppedColumnsStayAndCountInTheChoice)
{
    TestBook book;
    book.addTitles({"Final exam", "Quiz 1", "Quiz 2", "Unit 1", "Unit 2"});
    book.addStudent("Adams", {0, 10, 30, 10, 0});
    // The pattern * takes in all five columns, and three of them are then protected. Two quizzes
    // are left to drop from, so drop_lowest = 2 is cut to 1. "Nothing*" matches no column and is
    // accepted.
    GradedByFile graded(book, "[points]\n\"Quiz 1\" = 10\n"
                              "[[category]]\ncolumns = [\"*\"]\ndrop_lowest = 2\n"
                              "never_drop = [\"Final exam\", \"Unit*\", \"Nothing*\"]\n");
    // Of Quiz 1 10/10 and Quiz 2 30/100 one stays; with 0 + 10 + 0 of 300
    // never dropped, keeping Quiz 2 leaves 40/400, Quiz 1 only 20/310.
    EXPECT_EQ(graded.category(0, 0), "10.00");
    EXPECT_EQ(graded.grades->cellUses[0][0], CELL_KEPT);
    // Quiz 1 is dropped although it has full marks: its 10 points weigh less against the 300 fixed
    // ones than the 30 earned in Quiz 2.
    EXPECT_EQ(graded.grades->cellUses[0][1], CELL_DROPPED);
    EXPECT_EQ(graded.grades->cellUses[0][2], CELL_KEPT);
}

// Each weighted period is graded as a small term, with its own drops and category weights, and the
// final is the weighted mean of the periods.
TEST(Grades, WeightedPeriodsAreTermsOfTheirOwn)
{
    TestBook book;
    book.addTitles({"Exam 1", "Exam 2", "HW 1", "HW 2", "HW 3", "Lab 1"});
    book.addStudent("Adams", {80, 60, 10, 0, 4, 100});
    book.addStudent("Baker", {90, 0, 10, 10, 10, 0});
    // The weights 1 and 3 add up to 4, so Q1 counts a quarter and Q2 three quarters. Lab 1 is in a
    // category but is left out of both periods on purpose.
    GradedByFile graded(
        book, "[points]\n\"HW 1\" = 10\n\"HW 2\" = 10\n\"HW 3\" = 10\n"
              "[[category]]\nname = \"Homework\"\nweight = 40\ncolumns = [\"HW*\"]\n"
              "drop_lowest = 1\n"
              "[[category]]\nname = \"Exams\"\nweight = 60\ncolumns = [\"Exam*\", \"Lab 1\"]\n"
              "[[period]]\nname = \"Q1\"\nweight = 1\ncolumns = [\"HW 1\", \"HW 2\", \"Exam 1\"]\n"
              "[[period]]\nname = \"Q2\"\nweight = 3\ncolumns = [\"HW 3\", \"Exam 2\"]\n"
              "[excused]\nBaker = [\"HW 3\", \"Exam 2\"]\n");
    // Q1: HW 2 dropped within it, 0.4 * 100 + 0.6 * 80 = 88; Q2: HW 3 alone
    // is kept, 0.4 * 40 + 0.6 * 60 = 52; the final 0.25 * 88 + 0.75 * 52.
    EXPECT_EQ(graded.period(0, 0), "88.00");
    // drop_lowest = 1 has no effect in Q2, where HW 3 is the one homework and one must stay.
    EXPECT_EQ(graded.period(0, 1), "52.00");
    // 0.25 * 88 is 22 and 0.75 * 52 is 39.
    EXPECT_EQ(graded.final(0), "61.00");
    // A category over its parts in every period: (10 + 4) / 20, (80 + 60) / 200.
    EXPECT_EQ(graded.category(0, 0), "70.00");
    // Lab 1 belongs to this category too, but its 100 is not in the sum, since it is in no period.
    EXPECT_EQ(graded.category(0, 1), "70.00");
    // Lab 1 is in no period: it does not count.
    EXPECT_EQ(graded.grades->cellUses[0][5], CELL_UNCOUNTED);
    // Nothing left in Q2: the final is Q1's alone.
    EXPECT_EQ(graded.period(1, 1), "-");
    // Q1's weight of 1 is the whole of what is left, so its percentage comes through unchanged:
    // 0.4 * 100 + 0.6 * 90 is 94.
    EXPECT_EQ(graded.final(1), graded.period(1, 0));
}

// Without weights the periods have no part in the final, so a column outside them, here HW 4,
// still counts in its category.
TEST(Grades, PeriodsWithoutWeightsAreOnlyShown)
{
    TestBook book;
    book.addTitles({"HW 1", "HW 2", "HW 3", "HW 4"});
    book.addStudent("Adams", {100, 50, 80, 20});
    GradedByFile graded(book, "[[category]]\ncolumns = [\"HW*\"]\ndrop_lowest = 1\n"
                              "[[period]]\ncolumns = [\"HW 1\", \"HW 2\"]\n"
                              "[[period]]\ncolumns = [\"HW 3\"]\n");
    // The final drops HW 4 over every column; each period drops within it.
    EXPECT_EQ(graded.final(0), "76.67");
    // Within the first period the 50 is the lowest and goes, though the final keeps it.
    EXPECT_EQ(graded.period(0, 0), "100.00");
    // HW 3 is alone in its period and stays in spite of the drop.
    EXPECT_EQ(graded.period(0, 1), "80.00");
    // A period without a name is called by its position counted from 1, so index 1 gives 2.
    EXPECT_EQ(std::string(graded.grading->periodNames[1]), "Period 2");
    // The use of a cell tells what the final did with it: HW 4 is dropped, not left uncounted for
    // being in no period.
    EXPECT_EQ(graded.grades->cellUses[0][3], CELL_DROPPED);
}

TEST(Grades, WeightsAbove100AsExtraCreditOrAsShares)
{
    TestBook book;
    book.addTitles({"A", "B"});
    book.addStudent("Adams", {50, 80});
    // One category of 110 with a score of 50 %, and one of 20 that has no columns. B is in
    // neither.
    const std::string categories = "[[category]]\nweight = 110\ncolumns = [\"A\"]\n"
                                   "[[category]]\nweight = 20\ncolumns = [\"Nothing yet*\"]\n";
    // The same categories and book are read twice and differ in the one key, so the two finals
    // show what it changes.
    GradedByFile extra(book, "weights_above_100 = \"extra credit\"\n" + categories);
    GradedByFile share(book, categories);
    // Only the weights of the categories that have a percentage add up: 110.
    EXPECT_EQ(extra.final(0), "55.00");
    // As a share, 110 of 110 leaves the 50 % as it is; as extra credit it is 50 * 110 / 100, or
    // 55.
    EXPECT_EQ(share.final(0), "50.00");
    // weightShare gives the weight as it counts in percent. The weights add up to 130, yet the
    // first keeps its full 110 when what is above 100 is extra credit.
    EXPECT_EQ(static_cast<double>(weightShare(*extra.grading, 0)), 110);
    // Below 100 both scale up alike.
    GradedByFile below(book, "weights_above_100 = \"extra credit\"\n[[category]]\nweight = 40\n"
                             "columns = [\"A\"]\n[[category]]\nweight = 40\ncolumns = [\"B\"]\n");
    // 40 and 40 scale up to 50 each: 0.5 * 50 + 0.5 * 80 is 65.
    EXPECT_EQ(below.final(0), "65.00");
    // With weighted periods, the periods' weights.
    GradedByFile periods(book, "weights_above_100 = \"extra credit\"\n"
                               "[[period]]\nweight = 60\ncolumns = [\"A\"]\n"
                               "[[period]]\nweight = 60\ncolumns = [\"B\"]\n");
    // 60 and 60 are not scaled down to halves: 0.6 * 50 + 0.6 * 80 is 78, where shares would give
    // 65.
    EXPECT_EQ(periods.final(0), "78.00");
}

TEST(Grades, TheNotesComeInTheirOrderWithTheirWords)
{
    TestBook book;
    book.addTitles({"HW 1", "Lab 1", "Quiz"});
    // Each score is there for one note: 120 is above its 100 points, 5 is in a column without a
    // category, and -1 is in one without a period.
    book.addStudent("Adams", {120, 5, -1});
    // The weights are 80.5 + 30 = 110.5 for the categories and 60 + 50.25 = 110.25 for the
    // periods, so the number in the note tells which were added up.
    GradedByFile graded(book, "[[category]]\nweight = 80.5\ncolumns = [\"HW*\", \"Quiz\"]\n"
                              "[[category]]\nweight = 30\ncolumns = [\"Nothing yet*\"]\n"
                              "[[period]]\nweight = 60\ncolumns = [\"HW*\", \"Lab 1\"]\n"
                              "[[period]]\nweight = 50.25\ncolumns = [\"Nothing yet*\"]\n");
    std::vector<std::string> words;
    // The texts are gathered in the order gradeNotes gives them, as that order is part of what is
    // compared.
    for (const GradeNote &note :
         gradeNotes(book.scores, book.students, book.columns, *graded.grading, *graded.grades))
        words.push_back(gradeNoteText(note, "g.toml", book.view(), *graded.grading));
    // The periods' weights, not the categories'; Quiz is in no period, so
    // its score below 0 does not count.
    EXPECT_EQ(words, (std::vector<std::string>{
                         "Note: the weights in <g.toml> add up to 110.25: each counts its share "
                         "of 110.25; Canvas counts what is above 100 as extra credit "
                         "(weights_above_100 = \"extra credit\")",
                         "Note: <g.toml> puts the column \"Lab 1\" in no category: it does not "
                         "count",
                         "Note: <g.toml> puts the column \"Quiz\" in no period: it does not count",
                         "Note: \"Adams\" has 120 in \"HW 1\", which is out of 100: it counts as "
                         "it stands"}));
    // Saying what weights above 100 count for, even what they count for
    // without it, leaves the note out.
    GradedByFile said(book, "weights_above_100 = \"share\"\n[[category]]\nweight = 101\n"
                            "columns = [\"*\"]\n");
    // Looks for the absence of one kind, so other notes on this book may still come without
    // failing the test.
    for (const GradeNote &note :
         gradeNotes(book.scores, book.students, book.columns, *said.grading, *said.grades))
        EXPECT_NE(note.kind, NOTE_WEIGHTS_ABOVE_100);
}

// ---- As shown ----

struct RoundCase {
    const char *label;
    // A long double, so that the cases can hold values as they come out of the computation, with
    // their noise.
    long double value;
    int decimals;
    // Compared as text, since -0.0 and 0.0 are equal as numbers and a minus sign would go unseen.
    const char *shown;
};

class Rounding : public testing::TestWithParam<RoundCase> {};

TEST_P(Rounding, NineDecimalsThenTheDecimalsAskedForHalfAwayFromZero)
{
    char text[64];
    // The * takes the number of decimals from the argument before the value. Printing the
    // unrounded 17.25 with one decimal would give the even 17.2; rounded first, it gives 17.3.
    std::snprintf(text, sizeof text, "%.*Lf", GetParam().decimals,
                  roundPercentage(GetParam().value, GetParam().decimals));
    EXPECT_STREQ(text, GetParam().shown);
}

// TenthDecimalDoesNotCount shows the two steps: 1.00049999999 becomes 1.000500000 at nine
// decimals, and that half then goes up to 1.001. Rounded to three decimals at once, it would be
// 1.000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rounding,
    testing::Values(
        // 87.785 in binary lies just below 87.785; the 9 decimals mend that.
        RoundCase{"BinaryNoiseHidden", 87.785L, 2, "87.79"},
        RoundCase{"ANoisySum", 0.3L * 83.78378378378378L + 0.7L * 89.5L, 2, "87.79"},
        RoundCase{"HalfUp", 2.5L, 0, "3"}, RoundCase{"HalfAwayBelowZero", -2.5L, 0, "-3"},
        // Exact ties in binary, which the report and --stats round to even.
        RoundCase{"ExactTieAway", 17.25L, 1, "17.3"},
        RoundCase{"ExactTieOfAnEighth", 0.125L, 2, "0.13"},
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
    // Looks up the name by the position letterOf returns, so it must be given a real number: for
    // NaN the position is -1, which the last check asks for directly.
    auto letter = [&](double rounded) {
        return std::string(grading.letterNames[letterOf(rounded, grading)]);
    };
    EXPECT_EQ(letter(93), "A");
    // The bounds are not rounded towards: 92.99 stays below the 93 of an A.
    EXPECT_EQ(letter(92.99), "A-");
    // Values beyond either end still get a letter, the highest for 120 and the lowest for -5.
    EXPECT_EQ(letter(120), "A");
    EXPECT_EQ(letter(0), "F");
    EXPECT_EQ(letter(-5), "F");
    // No percentage, no letter: callers have to look for -1 before they index the names.
    EXPECT_EQ(letterOf(NAN, grading), -1);
}

// ---- The grading file ----

TEST(GradingFile, ItsNameIsTheScoreFileWithItsLastExtensionReplaced)
{
    // The extension is replaced and not added to, so the result is not class.txt.grading.toml.
    EXPECT_EQ(gradingFileName("class.txt"), "class.grading.toml");
    EXPECT_EQ(gradingFileName("term1"), "term1.grading.toml");
    // A dot in a folder's name starts no extension; taking the last dot of the whole path would
    // cut the name down to "dir".
    EXPECT_EQ(gradingFileName("dir.v2/class"), "dir.v2/class.grading.toml");
    // Just the last extension goes, so names that differ before it keep separate grading files.
    EXPECT_EQ(gradingFileName("a/b.c.txt"), "a/b.c.grading.toml");
    // A dot at the very start belongs to the name, since nothing would be left in front of it.
    EXPECT_EQ(gradingFileName(".class"), ".class.grading.toml");
    // A dot at the end counts as an empty extension and does not leave two dots in a row.
    EXPECT_EQ(gradingFileName("class."), "class.grading.toml");
}

// A name too long for the file system is no grading file, not one that
// cannot be opened.
TEST(GradingFile, ANameTooLongForTheFileSystemIsNone)
{
    TestBook book;
    auto grading = std::make_unique<Grading>();
    Reason fault;
    // 252 letters and ".grading.toml" make 265 characters, beyond the 255 bytes that common Linux
    // file systems allow for one name.
    std::string name = gradingFileName(std::string(252, 'c') + ".txt");
    EXPECT_EQ(readGradingFile(name.c_str(), book.names, book.titles, 0, 0, grading.get(), &fault),
              GRADING_NAME_TOO_LONG);
    // A folder that does not exist gives the same answer as a file that does not: there is no
    // grading file.
    EXPECT_EQ(readGradingFile("no such folder/c.grading.toml", book.names, book.titles, 0, 0,
                              grading.get(), &fault),
              GRADING_ABSENT);
}

// A book of two students and the columns HW 1, HW 2, Quiz and Star*.
struct ReadCase {
    const char *label;
    const char *text;
    // Without the opening words that name the file, which the test puts in front.
    const char *message; // empty: read
};

class Reading : public testing::TestWithParam<ReadCase> {};

TEST_P(Reading, RefusesWhatCannotBeUsedAtItsLine)
{
    TestBook book;
    // The last title really ends in a star, so that it can be told from a pattern.
    book.addTitles({"HW 1", "HW 2", "Quiz", "Star*"});
    book.addStudent("Adams", {1, 2, 3, 4});
    book.addStudent("Baker", {1, 2, 3, 4});
    auto grading = std::make_unique<Grading>();
    Reason fault;
    GradingResult result = readGradingText(GetParam().text, "g.toml", book.names, book.titles,
                                           book.students, book.columns, grading.get(), &fault);
    // Asked for even when the reading went well, so that a case that should be read shows the
    // reason if it is refused.
    std::string message = gradingFailure("g.toml", fault);
    if (GetParam().message[0] == '\0') {
        EXPECT_EQ(result, GRADING_READ) << message;
    } else {
        // The result and the message are checked apart, so a refusal with the wrong words and a
        // text wrongly accepted look different.
        EXPECT_EQ(result, GRADING_REFUSED);
        EXPECT_EQ(message,
                  std::string("Error reading grading file <g.toml>: ") + GetParam().message);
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
        ReadCase{"NotAColumnInUngraded", "[ungraded]\nAdams = [\"Exam\"]\n",
                 "line 2: the book has no column \"Exam\""},
        ReadCase{"UngradedAndExcused",
                 "[ungraded]\nAdams = [\"HW 2\"]\n[excused]\nAdams = [\"HW 2\"]\n",
                 "line 4: \"Adams\" is both excused and ungraded in \"HW 2\""},
        ReadCase{"MissingAndUngraded",
                 "[missing]\nAdams = [\"Quiz\"]\n\n[ungraded]\nAdams = [\"Quiz\"]\n",
                 "line 5: \"Adams\" is both missing and ungraded in \"Quiz\""},
        ReadCase{"UngradedMustBeATable", "ungraded = [\"Quiz\"]\n",
                 "line 1: ungraded must be a table of names and titles"},
        ReadCase{"AnEscapeInAnUnknownName", "[excused]\n\"Ad\\u001bms\" = [\"Quiz\"]\n",
                 "line 2: the book has no student \"Ad\\x1Bms\""},
        ReadCase{"CategoryMustBeTables", "category = 3\n",
                 "line 1: category must be a list of tables, each [[category]]"},
        ReadCase{"ALetterWithoutANumber", "[letters]\nA = true\n",
                 "line 2: the bound of the letter \"A\" must be a finite number"},
        // toml++ 3.3 on its own reaches undefined behaviour for this letter.
        ReadCase{"AnAccentedLetterOutsideAString",
                 "Pr\xC3\xBC"
                 "fung = 10\n",
                 "line 1: a name with letters other than A to Z, a to z, digits, - and _ goes in "
                 "double quotes: \"Pr\xC3\xBC"
                 "fung\" = \xE2\x80\xA6"},
        ReadCase{"InvalidUtf8", "decimals = 1 # caf\xE9\n",
                 "line 1: the file is not UTF-8 text, which a grading file must be: save it as "
                 "UTF-8"},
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
        ReadCase{"TheSameIdForTwoColumns",
                 "[lms_ids]\n\"HW 2\" = 4711\nQuiz = 1\n\"HW 1\" = \"4711\"\n",
                 "line 4: the id \"4711\" is given to both \"HW 1\" and \"HW 2\""},
        ReadCase{"AnLmsIdOfAColumnTheBookDoesNotHold", "[lms_ids]\nExam = 1\n",
                 "line 2: the book has no column \"Exam\""},
        ReadCase{"LmsIdsIsATable", "lms_ids = [1]\n",
                 "line 1: lms_ids must be a table of titles and ids"},
        ReadCase{"EveryKeyOfCanvasWays",
                 "weighting = \"points\"\nweights_above_100 = \"extra credit\"\n"
                 "[[category]]\ncolumns = [\"HW*\"]\ndrop_lowest = 1\ndrop_highest = 1\n"
                 "never_drop = [\"HW 2\", \"Quiz\", \"Nothing*\"]\n"
                 "[[period]]\nname = \"Q1\"\nweight = 25.5\ncolumns = [\"HW 1\", \"Star*\"]\n"
                 "[[period]]\nweight = 1\ncolumns = [\"HW 2\", \"HW 2\", \"Nothing*\"]\n",
                 ""},
        ReadCase{"DropHighestIsAWholeNumber", "[[category]]\ndrop_highest = 1.5\n",
                 "line 2: drop_highest must be a whole number of 0 or more"},
        ReadCase{"NeverDropOfNoColumn", "[[category]]\nnever_drop = [\"Exam\"]\n",
                 "line 2: the book has no column \"Exam\""},
        ReadCase{"NeverDropIsAList", "[[category]]\nnever_drop = \"Quiz\"\n",
                 "line 2: never_drop must be a list of titles"},
        ReadCase{"WeightingOfAnotherWord", "weighting = \"weights\"\n",
                 "line 1: weighting must be \"categories\" or \"points\""},
        ReadCase{"WeightingIsAText", "weighting = 1\n",
                 "line 1: weighting must be \"categories\" or \"points\""},
        ReadCase{"AWeightWhenThePointsAddUp",
                 "weighting = \"points\"\n[[category]]\nname = \"A\"\n\n[[category]]\n"
                 "weight = 30\n",
                 "line 6: weight has no use with weighting = \"points\": take it out"},
        ReadCase{"AWeightWhenTheCategoriesAreWeighted",
                 "weighting = \"categories\"\n[[category]]\nweight = 30\n", ""},
        ReadCase{"WeightsAbove100OfAnotherWord", "weights_above_100 = \"extra\"\n",
                 "line 1: weights_above_100 must be \"share\" or \"extra credit\""},
        ReadCase{"TwoPeriodsNamedAlike", "[[period]]\nname = \"Q1\"\n[[period]]\nname = \"Q1\"\n",
                 "line 4: two periods are named \"Q1\""},
        ReadCase{"APeriodNamedAsACategory",
                 "[[category]]\nname = \"Homework\"\n[[period]]\nname = \"Homework\"\n",
                 "line 4: a period and a category are both named \"Homework\""},
        ReadCase{"ACategoryNamedAsAPeriodLater",
                 "[[period]]\nname = \"Homework\"\n\n[[category]]\nname = \"Homework\"\n",
                 "line 5: a period and a category are both named \"Homework\""},
        ReadCase{"APeriodNamedByDefaultAsACategory",
                 "[[category]]\nname = \"Period 1\"\n[[period]]\n",
                 "line 3: a period and a category are both named \"Period 1\""},
        ReadCase{"AColumnInTwoPeriods",
                 "[[period]]\nname = \"Q1\"\ncolumns = [\"HW*\"]\n[[period]]\nname = \"Q2\"\n"
                 "columns = [\"Quiz\", \"HW 2\"]\n",
                 "line 6: the column \"HW 2\" is in two periods, \"Q1\" and \"Q2\""},
        ReadCase{"AColumnInAPeriodAndACategory",
                 "[[period]]\ncolumns = [\"HW*\"]\n[[category]]\ncolumns = [\"HW*\"]\n", ""},
        ReadCase{"APeriodWithoutAWeightAmongWeighted",
                 "[[period]]\nweight = 1\n[[period]]\n\n[[period]]\nweight = 2\n",
                 "line 3: either every period has a weight or none has"},
        ReadCase{"APeriodWithAWeightAmongUnweighted", "[[period]]\n[[period]]\nweight = 2\n",
                 "line 2: either every period has a weight or none has"},
        ReadCase{"APeriodOfWeightZero", "[[period]]\nweight = 0\n",
                 "line 2: weight must be a finite number above 0"},
        ReadCase{"AnUnknownKeyOfAPeriod", "[[period]]\ndrop_lowest = 1\n",
                 "line 2: unknown key \"drop_lowest\""},
        ReadCase{"PeriodMustBeTables", "period = 1\n",
                 "line 1: period must be a list of tables, each [[period]]"},
        ReadCase{"APeriodOfNoColumn", "[[period]]\ncolumns = [\"Exam\"]\n",
                 "line 2: the book has no column \"Exam\""},
        ReadCase{"APeriodNameTooLong",
                 "[[period]]\nname = \"12345678901234567890123456789012345678901234567890\"\n",
                 "line 2: the period name longer than 49 characters"}),
    CaseLabel());

TEST(Reading, AtMost50Periods)
{
    TestBook book;
    std::string text;
    for (int period = 0; period <= MAX_PERIODS; period++)
        text += "[[period]]\n";
    auto grading = std::make_unique<Grading>();
    Reason fault;
    // No students and no columns are needed, as an empty [[period]] refers to none.
    EXPECT_EQ(readGradingText(text, "g.toml", book.names, book.titles, 0, 0, grading.get(), &fault),
              GRADING_REFUSED);
    EXPECT_EQ(gradingFailure("g.toml", fault),
              "Error reading grading file <g.toml>: line 51: more than 50 periods");
}

TEST(Reading, TheTomlErrorNamesItsLine)
{
    TestBook book;
    auto grading = std::make_unique<Grading>();
    Reason fault;
    EXPECT_EQ(readGradingText("decimals = 1\n\nweight = = 3\n", "g.toml", book.names, book.titles,
                              0, 0, grading.get(), &fault),
              GRADING_REFUSED);
    EXPECT_EQ(fault.line, 3);
    EXPECT_EQ(fault.detail, "\"= 3\" is no value: after an = comes a number, a text in double "
                            "quotes or a list in brackets");
}

// Takes a new grading file the whole way round: written from a book, read back against the same
// book and used to compute.
TEST(NewGrading, ReadBackGivesEachStudentThePlainAverage)
{
    TestBook book;
    // The scores run from 0.5 to 100.5 and change with row and column, so a column mixed up with
    // another would change the averages.
    book.fill([](int row, int column) { return (row * 7 + column * 13) % 101 + 0.5; });
    // A title with the characters that a TOML string must escape. If one were written as it
    // stands, the text could not be read back or would name another title.
    strcpy_s(book.titles[3], STRING_SIZE, "Quote \" and \\ and\ttab");
    std::string text;
    Reason problem;
    // An ASSERT, because without a text the rest would be about nothing.
    ASSERT_TRUE(newGradingText(book.names, book.titles, book.students, book.columns, "--grades",
                               &text, &problem));
    auto grading = std::make_unique<Grading>();
    auto grades = std::make_unique<Grades>();
    Reason fault;
    ASSERT_EQ(readGradingText(text, "g.toml", book.names, book.titles, book.students, book.columns,
                              grading.get(), &fault),
              GRADING_READ)
        << fault.detail;
    computeGrades(book.scores, book.students, book.columns, *grading, grades.get());
    for (int row = 0; row < book.students; row++)
        EXPECT_EQ(roundPercentage(grades->finals[row], 9),
                  roundPercentage(calculateRowAverage(book.scores[row], book.columns), 9));
}

TEST(NewGrading, RefusesTextThatIsNotUtf8NamingIt)
{
    TestBook book;
    // The first title has an accent in proper UTF-8 and must pass; the second holds a sequence
    // longer than its character needs, which UTF-8 forbids.
    book.addTitles({"Caf\xC3\xA9", "Overlong \xC0\xAF"});
    std::string text;
    Reason problem;
    EXPECT_FALSE(newGradingText(book.names, book.titles, 0, 2, "--grades", &text, &problem));
    // The bytes are shown as escapes, so the message itself stays readable text while it names the
    // title at fault.
    EXPECT_EQ(problem.detail, "the column title \"Overlong \\xC0\\xAF\" is not UTF-8 text, which a "
                              "grading file must be");
}

} // namespace
