// Final grades as a school works them out: each column out of its points
// possible, excused, missing and ungraded cells, categories that drop their
// lowest and highest scores and take extra credit, weighted or adding up
// their points, grading periods, the final percentage rounded as it is
// shown, and its letter. The settings come from a grading file (or are the defaults);
// the computation works over the grade book's fixed tables.
#ifndef GRADES_H
#define GRADES_H

#include "gradebook.h"

const int MAX_CATEGORIES = 50;
const int MAX_PERIODS = 50;
const int MAX_LETTERS = 50;
const int MAX_DECIMALS = 4;

// What the grading file says of one student's cell.
enum CellMark : unsigned char {
    MARK_NONE,
    MARK_EXCUSED, // left out of the grade, score and points
    MARK_MISSING, // counted as missing_percent of its points, whatever its score
    MARK_UNGRADED // not graded yet (blank on Canvas): left out as an excused cell is
};

// How the categories make the final grade (weighting).
enum Weighting : unsigned char {
    WEIGHTING_CATEGORIES, // the mean of the category percentages, each by its weight
    WEIGHTING_POINTS      // the points of every category added up; categories only drop
};

// What weights that add up to more than 100 count for (weights_above_100).
enum AboveHundred : unsigned char {
    ABOVE_100_UNSAID, // as ABOVE_100_SHARE, but the file does not say so: a note tells
    ABOVE_100_SHARE,  // each weight its share of their sum
    ABOVE_100_EXTRA   // each weight / 100: what is above 100 is extra credit
};

// How a grade book is graded: every setting of a grading file, as plain
// tables that follow the grade book's columns and rows.
struct Grading {
    int decimals;                 // of every percentage shown, 0 to MAX_DECIMALS
    double missingPercent;        // the share of its points a missing cell earns, 0 to 100
    double points[MAX_SCORES];    // points possible of each column, above 0
    bool pointsListed;            // the grading file has a [points] table
    bool pointsGiven[MAX_SCORES]; // [points] gives the column its points, exactly or by a pattern
    Weighting weighting;
    AboveHundred aboveHundred;
    // The categories, in the order they are shown; none: every column counts.
    int categoryCount;
    Text categoryNames[MAX_CATEGORIES];
    double categoryWeights[MAX_CATEGORIES];  // above 0; unused when weighting by points
    int categoryDropLowest[MAX_CATEGORIES];  // drop_lowest, at most MAX_SCORES
    int categoryDropHighest[MAX_CATEGORIES]; // drop_highest, at most MAX_SCORES
    int columnCategory[MAX_SCORES];          // the category of each column, or -1
    bool columnExtra[MAX_SCORES];            // the column is extra credit in its category
    bool columnNeverDropped[MAX_SCORES];     // its category's never_drop takes the column
    // The grading periods, in the order they are shown; none: the whole term.
    int periodCount;
    Text periodNames[MAX_PERIODS];
    bool periodsWeighted;              // every period has a weight, or none has
    double periodWeights[MAX_PERIODS]; // above 0 when periodsWeighted
    int columnPeriod[MAX_SCORES];      // the period of each column, or -1
    // The letter scale, highest bound first; the bound is inclusive.
    int letterCount;
    Text letterNames[MAX_LETTERS];
    double letterBounds[MAX_LETTERS];
    CellMark marks[MAX_STUDENTS][MAX_SCORES];
};

// How one cell went into its student's grade.
enum CellUse : unsigned char {
    CELL_KEPT,     // counted
    CELL_DROPPED,  // one of its category's lowest or highest, dropped
    CELL_EXTRA,    // extra credit: its earned points count, its points do not
    CELL_EXCUSED,  // left out
    CELL_UNGRADED, // left out: not graded yet
    CELL_UNCOUNTED // in no category, or with weighted periods in no period
};

// The grades of every student. A percentage that is not there (a category
// or a period with no column left for the student, a final with none) is
// NaN.
struct Grades {
    long double categoryPercents[MAX_STUDENTS][MAX_CATEGORIES];
    long double periodPercents[MAX_STUDENTS][MAX_PERIODS];
    long double finals[MAX_STUDENTS];
    CellUse cellUses[MAX_STUDENTS][MAX_SCORES];
};

// ---- Settings ----

// Fills *grading with the defaults: one decimal, a missing cell earns nothing, every column out of
// 100, categories by weight, weights above 100 sharing, no category, no period, the usual letter
// scale (A from 93 down to F from 0), no mark.
void setDefaultGrading(Grading *grading);

// ---- The computation ----

// Chooses which of count items to keep when drops of them are dropped (but
// at least one is kept): the set that leaves the highest ratio
// (fixedEarned + sum of earned kept) / (fixedPoints + sum of points kept),
// each points above 0 and fixedPoints 0 or more: what is kept whatever is
// dropped, as extra credit and columns never dropped. Of sets with the same
// ratio, the one that drops the later items. Found in a few passes of
// Dinkelbach's iteration, not by trying every set, each comparison of two
// items within a few last digits of the values they are worked out from,
// so that an item of huge points makes no other two look alike. Sets
// kept[0 .. count - 1].
void chooseKept(const long double earned[], const long double points[], int count,
                long double fixedEarned, long double fixedPoints, int drops, bool kept[]);

// Chooses the drops of a category for one student from its count droppable
// items, in the order of their titles: lowest of them (at most count - 1)
// are dropped first, as chooseKept drops them; then, unless lowest +
// highest reaches count, highest of those kept: the set that leaves the
// lowest ratio, of equal ones the one that drops the later items. fixedEarned
// and fixedPoints are as for chooseKept. Sets kept[0 .. count - 1].
void chooseDrops(const long double earned[], const long double points[], int count,
                 long double fixedEarned, long double fixedPoints, int lowest, int highest,
                 bool kept[]);

// True for a mark that leaves its cell out of the grade, score and points:
// excused, or not graded yet.
bool isLeftOut(CellMark mark);

// Returns what the cell of row in column earns: its score, or, when it is
// marked missing, missing_percent of its points.
long double earnedPoints(const ScoreRow scores[], int row, int column, const Grading &grading);

// Works out every student's category percentages and final percentage, and
// how each cell counted, from the first numberOfStudents rows and
// numberOfScores columns.
void computeGrades(const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                   const Grading &grading, Grades *grades);

// Returns the share of a period's grade (or, without weighted periods, of
// the final) that category's weight gives it: as a percentage of the
// weights of every category, or the weight itself where they add up to more
// than 100 and what is above counts as extra credit.
long double weightShare(const Grading &grading, int category);

// Returns the share of the final grade that a weighted period's weight gives
// it, as weightShare does for a category.
long double periodShare(const Grading &grading, int period);

// Returns the sum of the weights the final grade is a mean by: of every
// period when they are weighted, otherwise of every category (0 when the
// grading adds up points).
long double finalWeightSum(const Grading &grading);

// ---- As shown ----

// Returns value as it is shown with decimals decimals (0 to MAX_DECIMALS):
// rounded first to 9 decimals, which hides binary arithmetic's last digits,
// then to decimals, both half away from zero; never -0. NaN stays NaN.
// Written with fixed notation and decimals digits, it gives that text. Below
// a billion it is the double nearest that text; above, a long double, which
// holds even a percentage beyond every double (of points near 0).
long double roundPercentage(long double value, int decimals);

// Returns the letter, as an index into the scale, of a rounded percentage:
// that of the highest bound not above it, or the lowest letter when it is
// below every bound; -1 for NaN or an empty scale.
int letterOf(long double rounded, const Grading &grading);

#endif
