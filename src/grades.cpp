// Final grades: the drops chosen by Dinkelbach's ratio iteration, the
// categories, the periods and the weighted final, the rounding as shown,
// and the letter.
//
// Sums and ratios are kept in long double: no score or points a file can
// hold then overflows them (up to 50 doubles add up far below its range),
// and the last digits that binary arithmetic leaves are far below the 9
// decimals that a shown percentage is first rounded to.
#include "grades.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

// ---- Settings ----

void setDefaultGrading(Grading *grading)
{
    static const struct {
        const char *name;
        double bound;
    } scale[] = {{"A", 93}, {"A-", 90}, {"B+", 87}, {"B", 83}, {"B-", 80}, {"C+", 77},
                 {"C", 73}, {"C-", 70}, {"D+", 67}, {"D", 63}, {"D-", 60}, {"F", 0}};
    *grading = Grading{};
    grading->decimals = 1;
    grading->missingPercent = 0;
    grading->weighting = WEIGHTING_CATEGORIES;
    grading->aboveHundred = ABOVE_100_UNSAID;
    for (int column = 0; column < MAX_SCORES; column++) {
        grading->points[column] = 100;
        grading->columnCategory[column] = -1;
        grading->columnPeriod[column] = -1;
    }
    grading->categoryCount = 0;
    grading->periodCount = 0;
    grading->periodsWeighted = false;
    grading->letterCount = 0;
    for (const auto &letter : scale) {
        strcpy_s(grading->letterNames[grading->letterCount], STRING_SIZE, letter.name);
        grading->letterBounds[grading->letterCount++] = letter.bound;
    }
}

// ---- Choosing the drops ----

// How far apart two values may be and still count as the same: a few of
// long double's last digits of the terms that each was worked out from.
const long double TIE_TOLERANCE = 256 * std::numeric_limits<long double>::epsilon();

// Returns (fixedEarned + sum of earned kept) / (fixedPoints + sum of points kept).
static long double ratioKept(const long double earned[], const long double points[], int count,
                             long double fixedEarned, long double fixedPoints, const bool kept[])
{
    long double earnedKept = fixedEarned;
    long double pointsKept = fixedPoints;
    for (int item = 0; item < count; item++)
        if (kept[item]) {
            earnedKept += earned[item];
            pointsKept += points[item];
        }
    return earnedKept / pointsKept;
}

// Returns the wanted-th of the first count values in the order that beyond
// says comes first, wanted from 1 to count: the values pass once, the
// wanted first of them kept in order in best.
template <typename Beyond>
static long double wantedth(const long double values[], int count, int wanted, Beyond beyond)
{
    long double best[MAX_SCORES] = {};
    int held = 0;
    for (int item = 0; item < count; item++) {
        const long double value = values[item];
        if (held == wanted && held > 0 && !beyond(value, best[held - 1]))
            continue;
        int at = held < wanted ? held++ : held - 1;
        for (; at > 0 && beyond(value, best[at - 1]); at--)
            best[at] = best[at - 1];
        best[at] = value;
    }
    return best[wanted - 1];
}

// Keeps the keep items of largest earned - ratio * points: those clearly
// above the keep-th largest value, then, of those level with it, the
// earliest. That is the set that the ratio would rise most with, the later
// items dropped where it does not matter which. Two values are level when
// they lie within the last digits of the terms of both: of those two alone,
// so that one item of huge points leaves the others apart.
static void keepLargest(const long double earned[], const long double points[], int count, int keep,
                        long double ratio, bool kept[])
{
    long double values[MAX_SCORES];
    long double margins[MAX_SCORES] = {};
    for (int item = 0; item < count; item++) {
        const long double product = ratio * points[item];
        values[item] = earned[item] - product;
        margins[item] = TIE_TOLERANCE * (std::fabs(earned[item]) + std::fabs(product));
    }
    // The keep-th largest is the (count - keep + 1)-th smallest: whichever
    // is nearer, in one pass, or for many, by quickselect.
    const int MANY = 8;
    long double threshold = 0;
    if (keep <= MANY && keep <= count - keep + 1) {
        threshold =
            wantedth(values, count, keep, [](long double a, long double b) { return a > b; });
    } else if (count - keep + 1 <= MANY) {
        threshold = wantedth(values, count, count - keep + 1,
                             [](long double a, long double b) { return a < b; });
    } else {
        long double sorted[MAX_SCORES];
        std::copy(values, values + count, sorted);
        std::nth_element(sorted, sorted + keep - 1, sorted + count, std::greater<long double>());
        threshold = sorted[keep - 1];
    }
    long double thresholdMargin = 0;
    for (int item = 0; item < count; item++)
        if (values[item] == threshold)
            thresholdMargin = std::max(thresholdMargin, margins[item]);
    int left = keep;
    for (int item = 0; item < count; item++) {
        kept[item] = values[item] > threshold + (margins[item] + thresholdMargin);
        left -= kept[item] ? 1 : 0;
    }
    for (int item = 0; item < count && left > 0; item++)
        if (!kept[item] && values[item] >= threshold - (margins[item] + thresholdMargin)) {
            kept[item] = true;
            left--;
        }
}

void chooseKept(const long double earned[], const long double points[], int count,
                long double fixedEarned, long double fixedPoints, int drops, bool kept[])
{
    int keep = count - std::max(0, std::min(drops, count - 1));
    if (keep >= count) {
        std::fill(kept, kept + count, true);
        return;
    }
    // Dinkelbach: with ratio q, the set whose earned - q * points add up to
    // the most has a ratio of at least q, and above q unless q is already
    // the best. From the first set on, the ratio rises with every pass, so
    // no set comes twice, and it stops rising within a few passes. The
    // ratio of every item kept is a good start: its set is most often the
    // best already.
    std::fill(kept, kept + count, true);
    keepLargest(earned, points, count, keep,
                ratioKept(earned, points, count, fixedEarned, fixedPoints, kept), kept);
    long double ratio = ratioKept(earned, points, count, fixedEarned, fixedPoints, kept);
    for (;;) {
        keepLargest(earned, points, count, keep, ratio, kept);
        long double next = ratioKept(earned, points, count, fixedEarned, fixedPoints, kept);
        if (!(next > ratio))
            return;
        ratio = next;
    }
}

void chooseDrops(const long double earned[], const long double points[], int count,
                 long double fixedEarned, long double fixedPoints, int lowest, int highest,
                 bool kept[])
{
    lowest = std::max(0, std::min(lowest, count - 1));
    if (lowest + highest >= count)
        highest = 0;
    chooseKept(earned, points, count, fixedEarned, fixedPoints, lowest, kept);
    if (highest <= 0)
        return;
    // The set of the lowest ratio is the set of the highest ratio of the
    // earned points negated, over the same points.
    long double negated[MAX_SCORES] = {};
    long double keptPoints[MAX_SCORES] = {};
    int positions[MAX_SCORES];
    int left = 0;
    for (int item = 0; item < count; item++)
        if (kept[item]) {
            negated[left] = -earned[item];
            keptPoints[left] = points[item];
            positions[left++] = item;
        }
    bool stillKept[MAX_SCORES];
    chooseKept(negated, keptPoints, left, -fixedEarned, fixedPoints, highest, stillKept);
    for (int item = 0; item < left; item++)
        kept[positions[item]] = stillKept[item];
}

// ---- The computation ----

bool isLeftOut(CellMark mark)
{
    return mark == MARK_EXCUSED || mark == MARK_UNGRADED;
}

long double earnedPoints(const ScoreRow scores[], int row, int column, const Grading &grading)
{
    if (grading.marks[row][column] == MARK_MISSING)
        return static_cast<long double>(grading.missingPercent) / 100 * grading.points[column];
    return scores[row][column];
}

// What one student's columns of a category come to (or of every column,
// without categories): the points earned of those kept and of extra credit,
// and the points possible of those kept.
struct PartSums {
    long double earned = 0;
    long double possible = 0;
};

// Returns sums as a percentage: NaN when no points are possible.
static long double percentOf(const PartSums &sums)
{
    if (!(sums.possible > 0))
        return std::numeric_limits<long double>::quiet_NaN();
    return 100 * (sums.earned / sums.possible);
}

// The columns of each category, in order; without categories, every
// column is listed as category 0's.
struct ColumnLists {
    int columns[MAX_CATEGORIES][MAX_SCORES];
    int counts[MAX_CATEGORIES];
};

// Adds up one student's cells of the listed columns that are in period (or
// in any, at -1) as category counts them (at -1, every one out of its
// points): the drops chosen. Marks how each cell counted in uses, unless it
// is nullptr.
static PartSums partSums(const ScoreRow scores[], int row, const int columns[], int columnCount,
                         int period, const Grading &grading, int category, CellUse uses[])
{
    long double earned[MAX_SCORES] = {};
    long double points[MAX_SCORES] = {};
    int counted[MAX_SCORES];
    int count = 0;
    PartSums sums; // of what is kept whatever is dropped: extra credit, columns never dropped
    for (int listed = 0; listed < columnCount; listed++) {
        const int column = columns[listed];
        if (period >= 0 && grading.columnPeriod[column] != period)
            continue;
        CellUse use = CELL_KEPT;
        if (grading.marks[row][column] == MARK_EXCUSED) {
            use = CELL_EXCUSED;
        } else if (grading.marks[row][column] == MARK_UNGRADED) {
            use = CELL_UNGRADED;
        } else if (category >= 0 && grading.columnExtra[column]) {
            use = CELL_EXTRA;
            sums.earned += earnedPoints(scores, row, column, grading);
        } else if (category >= 0 && grading.columnNeverDropped[column]) {
            sums.earned += earnedPoints(scores, row, column, grading);
            sums.possible += grading.points[column];
        } else {
            earned[count] = earnedPoints(scores, row, column, grading);
            points[count] = grading.points[column];
            counted[count++] = column;
        }
        if (uses != nullptr)
            uses[column] = use;
    }
    bool kept[MAX_SCORES];
    chooseDrops(earned, points, count, sums.earned, sums.possible,
                category >= 0 ? grading.categoryDropLowest[category] : 0,
                category >= 0 ? grading.categoryDropHighest[category] : 0, kept);
    for (int item = 0; item < count; item++) {
        if (kept[item]) {
            sums.earned += earned[item];
            sums.possible += points[item];
        } else if (uses != nullptr) {
            uses[counted[item]] = CELL_DROPPED;
        }
    }
    return sums;
}

// Returns the mean of the count percents that are there, each by its
// weight: over the sum of their weights, or, where that is above 100 and
// what is above counts as extra credit, over 100; NaN when none is there.
static long double weightedMean(const long double percents[], const double weights[], int count,
                                AboveHundred aboveHundred)
{
    long double weighted = 0;
    long double sum = 0;
    for (int each = 0; each < count; each++) {
        if (std::isnan(percents[each]))
            continue;
        weighted += weights[each] * percents[each];
        sum += weights[each];
    }
    if (!(sum > 0))
        return std::numeric_limits<long double>::quiet_NaN();
    return weighted / (aboveHundred == ABOVE_100_EXTRA && sum > 100 ? 100 : sum);
}

// Works out one student's grade over the columns of period (every column
// at -1) as the final is worked out, with what each category comes to in
// sums; marks how each cell counted in uses, unless it is nullptr. Returns
// the percentage, NaN when no column counts.
static long double gradeOver(const ScoreRow scores[], int row, const ColumnLists &lists, int period,
                             const Grading &grading, PartSums sums[], CellUse uses[])
{
    if (grading.categoryCount == 0)
        return percentOf(
            partSums(scores, row, lists.columns[0], lists.counts[0], period, grading, -1, uses));
    long double percents[MAX_CATEGORIES];
    PartSums total;
    for (int category = 0; category < grading.categoryCount; category++) {
        sums[category] = partSums(scores, row, lists.columns[category], lists.counts[category],
                                  period, grading, category, uses);
        percents[category] = percentOf(sums[category]);
        total.earned += sums[category].earned;
        total.possible += sums[category].possible;
    }
    if (grading.weighting == WEIGHTING_POINTS)
        return percentOf(total);
    return weightedMean(percents, grading.categoryWeights, grading.categoryCount,
                        grading.aboveHundred);
}

void computeGrades(const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                   const Grading &grading, Grades *grades)
{
    ColumnLists lists;
    std::fill(lists.counts, lists.counts + MAX_CATEGORIES, 0);
    for (int column = 0; column < numberOfScores; column++) {
        int category = grading.categoryCount == 0 ? 0 : grading.columnCategory[column];
        if (category >= 0 && category < MAX_CATEGORIES)
            lists.columns[category][lists.counts[category]++] = column;
    }
    for (int row = 0; row < numberOfStudents; row++) {
        CellUse *uses = grades->cellUses[row];
        std::fill(uses, uses + numberOfScores, CELL_UNCOUNTED);
        PartSums sums[MAX_CATEGORIES];
        if (grading.periodsWeighted) {
            // Each period as a term of its own; a category over its parts in every period.
            for (int period = 0; period < grading.periodCount; period++) {
                PartSums parts[MAX_CATEGORIES];
                grades->periodPercents[row][period] =
                    gradeOver(scores, row, lists, period, grading, parts, uses);
                for (int category = 0; category < grading.categoryCount; category++) {
                    sums[category].earned += parts[category].earned;
                    sums[category].possible += parts[category].possible;
                }
            }
            grades->finals[row] = weightedMean(grades->periodPercents[row], grading.periodWeights,
                                               grading.periodCount, grading.aboveHundred);
        } else {
            // The periods only shown: the final as without them.
            grades->finals[row] = gradeOver(scores, row, lists, -1, grading, sums, uses);
            for (int period = 0; period < grading.periodCount; period++) {
                PartSums parts[MAX_CATEGORIES];
                grades->periodPercents[row][period] =
                    gradeOver(scores, row, lists, period, grading, parts, nullptr);
            }
        }
        for (int category = 0; category < grading.categoryCount; category++)
            grades->categoryPercents[row][category] = percentOf(sums[category]);
    }
}

// Returns the share that the index-th of count weights gives, as a
// percentage: of their sum, or, where that is above 100 and what is above
// counts as extra credit, of 100; NaN when there is no weight.
static long double shareOf(const double weights[], int count, int index, AboveHundred aboveHundred)
{
    long double sum = 0;
    for (int each = 0; each < count; each++)
        sum += weights[each];
    if (!(sum > 0))
        return std::numeric_limits<long double>::quiet_NaN();
    return 100 * weights[index] / (aboveHundred == ABOVE_100_EXTRA && sum > 100 ? 100 : sum);
}

long double weightShare(const Grading &grading, int category)
{
    return shareOf(grading.categoryWeights, grading.categoryCount, category, grading.aboveHundred);
}

long double periodShare(const Grading &grading, int period)
{
    return shareOf(grading.periodWeights, grading.periodCount, period, grading.aboveHundred);
}

long double finalWeightSum(const Grading &grading)
{
    const double *weights =
        grading.periodsWeighted ? grading.periodWeights : grading.categoryWeights;
    int count = grading.periodsWeighted ? grading.periodCount : grading.categoryCount;
    if (!grading.periodsWeighted && grading.weighting == WEIGHTING_POINTS)
        count = 0;
    long double sum = 0;
    for (int each = 0; each < count; each++)
        sum += weights[each];
    return sum;
}

// ---- As shown ----

long double roundPercentage(long double value, int decimals)
{
    static const long long powersOfTen[] = {1,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};
    if (!std::isfinite(value))
        return value;
    decimals = std::max(0, std::min(decimals, MAX_DECIMALS));
    // Below a billion, the value in billionths is a whole number that a long
    // long holds, and the second rounding is exact in whole numbers.
    const long double BILLION = 1e9L;
    long double shown = 0;
    if (std::fabs(value) < BILLION) {
        long long billionths = std::llround(value * BILLION);
        long long unit = powersOfTen[9 - decimals];
        long long whole = billionths / unit;
        long long rest = billionths % unit;
        if (2 * (rest < 0 ? -rest : rest) >= unit)
            whole += billionths < 0 ? -1 : 1;
        shown = static_cast<double>(whole) / static_cast<double>(powersOfTen[decimals]);
    } else {
        // So large that a double has no digit left at the ninth decimal.
        long double power = static_cast<long double>(powersOfTen[decimals]);
        shown = std::round(value * power) / power;
    }
    return shown == 0 ? 0.0L : shown;
}

int letterOf(long double rounded, const Grading &grading)
{
    if (std::isnan(rounded) || grading.letterCount == 0)
        return -1;
    for (int letter = 0; letter < grading.letterCount; letter++)
        if (grading.letterBounds[letter] <= rounded)
            return letter;
    return grading.letterCount - 1;
}
