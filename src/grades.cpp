// Final grades: the drops chosen by Dinkelbach's ratio iteration, the
// categories and the weighted final, the rounding as shown, and the letter.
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
    for (int column = 0; column < MAX_SCORES; column++) {
        grading->points[column] = 100;
        grading->columnCategory[column] = -1;
    }
    grading->categoryCount = 0;
    grading->letterCount = 0;
    for (const auto &letter : scale) {
        strcpy_s(grading->letterNames[grading->letterCount], STRING_SIZE, letter.name);
        grading->letterBounds[grading->letterCount++] = letter.bound;
    }
}

// ---- Choosing the drops ----

// How far apart two values may be and still count as the same: a few of
// long double's last digits of the larger terms they were worked out from.
const long double TIE_TOLERANCE = 256 * std::numeric_limits<long double>::epsilon();

// Returns (extra + sum of earned kept) / (sum of points kept).
static long double ratioKept(const long double earned[], const long double points[], int count,
                             long double extra, const bool kept[])
{
    long double earnedKept = extra;
    long double pointsKept = 0;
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
// items dropped where it does not matter which.
static void keepLargest(const long double earned[], const long double points[], int count, int keep,
                        long double ratio, bool kept[])
{
    long double values[MAX_SCORES];
    long double scale = 0;
    for (int item = 0; item < count; item++) {
        const long double product = ratio * points[item];
        values[item] = earned[item] - product;
        scale = std::max(scale, std::fabs(earned[item]) + std::fabs(product));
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
    const long double tolerance = TIE_TOLERANCE * scale;
    const long double above = threshold + tolerance;
    const long double level = threshold - tolerance;
    int left = keep;
    for (int item = 0; item < count; item++) {
        kept[item] = values[item] > above;
        left -= kept[item] ? 1 : 0;
    }
    for (int item = 0; item < count && left > 0; item++)
        if (!kept[item] && values[item] >= level) {
            kept[item] = true;
            left--;
        }
}

void chooseKept(const long double earned[], const long double points[], int count,
                long double extra, int drops, bool kept[])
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
    keepLargest(earned, points, count, keep, ratioKept(earned, points, count, extra, kept), kept);
    long double ratio = ratioKept(earned, points, count, extra, kept);
    for (;;) {
        keepLargest(earned, points, count, keep, ratio, kept);
        long double next = ratioKept(earned, points, count, extra, kept);
        if (!(next > ratio))
            return;
        ratio = next;
    }
}

// ---- The computation ----

long double earnedPoints(const ScoreRow scores[], int row, int column, const Grading &grading)
{
    if (grading.marks[row][column] == MARK_MISSING)
        return static_cast<long double>(grading.missingPercent) / 100 * grading.points[column];
    return scores[row][column];
}

// Works out one student's percentage in a category (or over every column,
// at -1) of the listed columns, marking how each of its cells counted; NaN
// when no column is left.
static long double categoryPercent(const ScoreRow scores[], int row, const int columns[],
                                   int columnCount, const Grading &grading, int category,
                                   Grades *grades)
{
    long double earned[MAX_SCORES];
    long double points[MAX_SCORES];
    int counted[MAX_SCORES];
    int count = 0;
    long double extra = 0;
    for (int listed = 0; listed < columnCount; listed++) {
        const int column = columns[listed];
        CellUse &use = grades->cellUses[row][column];
        if (grading.marks[row][column] == MARK_EXCUSED) {
            use = CELL_EXCUSED;
        } else if (category >= 0 && grading.columnExtra[column]) {
            use = CELL_EXTRA;
            extra += earnedPoints(scores, row, column, grading);
        } else {
            use = CELL_KEPT;
            earned[count] = earnedPoints(scores, row, column, grading);
            points[count] = grading.points[column];
            counted[count++] = column;
        }
    }
    if (count == 0)
        return std::numeric_limits<long double>::quiet_NaN();
    bool kept[MAX_SCORES];
    chooseKept(earned, points, count, extra, category >= 0 ? grading.categoryDrops[category] : 0,
               kept);
    for (int item = 0; item < count; item++)
        if (!kept[item])
            grades->cellUses[row][counted[item]] = CELL_DROPPED;
    return 100 * ratioKept(earned, points, count, extra, kept);
}

void computeGrades(const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                   const Grading &grading, Grades *grades)
{
    const long double none = std::numeric_limits<long double>::quiet_NaN();
    // The columns of each category, in order; without categories, every one.
    int columns[MAX_CATEGORIES][MAX_SCORES] = {};
    int columnCounts[MAX_CATEGORIES] = {};
    for (int column = 0; column < numberOfScores; column++) {
        int category = grading.categoryCount == 0 ? 0 : grading.columnCategory[column];
        if (category >= 0 && category < MAX_CATEGORIES)
            columns[category][columnCounts[category]++] = column;
    }
    for (int row = 0; row < numberOfStudents; row++) {
        for (int column = 0; column < numberOfScores; column++)
            grades->cellUses[row][column] = CELL_UNCOUNTED;
        if (grading.categoryCount == 0) {
            grades->finals[row] =
                categoryPercent(scores, row, columns[0], columnCounts[0], grading, -1, grades);
            continue;
        }
        long double weighted = 0;
        long double weights = 0;
        for (int category = 0; category < grading.categoryCount; category++) {
            long double percent = categoryPercent(
                scores, row, columns[category], columnCounts[category], grading, category, grades);
            grades->categoryPercents[row][category] = percent;
            if (std::isnan(percent))
                continue;
            weighted += grading.categoryWeights[category] * percent;
            weights += grading.categoryWeights[category];
        }
        grades->finals[row] = weights > 0 ? weighted / weights : none;
    }
}

long double weightShare(const Grading &grading, int category)
{
    long double weights = 0;
    for (int each = 0; each < grading.categoryCount; each++)
        weights += grading.categoryWeights[each];
    return 100 * grading.categoryWeights[category] / weights;
}

// ---- As shown ----

double roundPercentage(long double value, int decimals)
{
    static const long long powersOfTen[] = {1,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};
    if (!std::isfinite(value))
        return static_cast<double>(value);
    decimals = std::max(0, std::min(decimals, MAX_DECIMALS));
    // Below a billion, the value in billionths is a whole number that a long
    // long holds, and the second rounding is exact in whole numbers.
    const long double BILLION = 1e9L;
    double shown = 0;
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
        shown = static_cast<double>(std::round(value * power) / power);
    }
    return shown == 0 ? 0.0 : shown;
}

int letterOf(double rounded, const Grading &grading)
{
    if (std::isnan(rounded) || grading.letterCount == 0)
        return -1;
    for (int letter = 0; letter < grading.letterCount; letter++)
        if (grading.letterBounds[letter] <= rounded)
            return letter;
    return grading.letterCount - 1;
}
