// Final grades as a school works them out: each column out of its points
// possible, excused and missing cells, weighted categories that drop their
// lowest scores and take extra credit, the final percentage rounded as it is
// shown, and its letter. The settings come from a grading file (or are the
// defaults); the computation works over the grade book's fixed tables.
#ifndef GRADES_H
#define GRADES_H

#include "gradebook.h"

const int MAX_CATEGORIES = 50;
const int MAX_LETTERS = 50;
const int MAX_DECIMALS = 4;

// What the grading file says of one student's cell.
enum CellMark : unsigned char {
    MARK_NONE,
    MARK_EXCUSED, // left out of the grade, score and points
    MARK_MISSING  // counted as missing_percent of its points, whatever its score
};

// How a grade book is graded: every setting of a grading file, as plain
// tables that follow the grade book's columns and rows.
struct Grading {
    int decimals;              // of every percentage shown, 0 to MAX_DECIMALS
    double missingPercent;     // the share of its points a missing cell earns, 0 to 100
    double points[MAX_SCORES]; // points possible of each column, above 0
    // The categories, in the order they are shown; none: every column counts.
    int categoryCount;
    Text categoryNames[MAX_CATEGORIES];
    double categoryWeights[MAX_CATEGORIES]; // above 0
    int categoryDrops[MAX_CATEGORIES];      // drop_lowest, at most MAX_SCORES
    int columnCategory[MAX_SCORES];         // the category of each column, or -1
    bool columnExtra[MAX_SCORES];           // the column is extra credit in its category
    // The letter scale, highest bound first; the bound is inclusive.
    int letterCount;
    Text letterNames[MAX_LETTERS];
    double letterBounds[MAX_LETTERS];
    CellMark marks[MAX_STUDENTS][MAX_SCORES];
};

// How one cell went into its student's grade.
enum CellUse : unsigned char {
    CELL_KEPT,     // counted
    CELL_DROPPED,  // one of its category's lowest, dropped
    CELL_EXTRA,    // extra credit: its earned points count, its points do not
    CELL_EXCUSED,  // left out
    CELL_UNCOUNTED // in no category
};

// The grades of every student. A percentage that is not there (a category
// with no column left for the student, a final with no category) is NaN.
struct Grades {
    long double categoryPercents[MAX_STUDENTS][MAX_CATEGORIES];
    long double finals[MAX_STUDENTS];
    CellUse cellUses[MAX_STUDENTS][MAX_SCORES];
};

// ---- Settings ----

// Fills *grading with the defaults: one decimal, a missing cell earns nothing, every column out of
// 100, no category, the usual letter scale (A from 93 down to F from 0), no mark.
void setDefaultGrading(Grading *grading);

// ---- The computation ----

// Chooses which of count items to keep when drops of them are dropped (but
// at least one is kept): the set that leaves the highest ratio
// (extra + sum of earned kept) / (sum of points kept), each points above 0;
// of sets with the same ratio, the one that drops the later items. Exact,
// in a few passes of Dinkelbach's iteration, not by trying every set. Sets
// kept[0 .. count - 1].
void chooseKept(const long double earned[], const long double points[], int count,
                long double extra, int drops, bool kept[]);

// Returns what the cell of row in column earns: its score, or, when it is
// marked missing, missing_percent of its points.
long double earnedPoints(const ScoreRow scores[], int row, int column, const Grading &grading);

// Works out every student's category percentages and final percentage, and
// how each cell counted, from the first numberOfStudents rows and
// numberOfScores columns.
void computeGrades(const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                   const Grading &grading, Grades *grades);

// Returns the share of the final grade that category's weight gives it, as
// a percentage of the weights of every category.
long double weightShare(const Grading &grading, int category);

// ---- As shown ----

// Returns value as it is shown with decimals decimals (0 to MAX_DECIMALS):
// rounded first to 9 decimals, which hides binary arithmetic's last digits,
// then to decimals, both half away from zero; never -0. NaN stays NaN.
// Written with fixed notation and decimals digits, it gives that text.
double roundPercentage(long double value, int decimals);

// Returns the letter, as an index into the scale, of a rounded percentage:
// that of the highest bound not above it, or the lowest letter when it is
// below every bound; -1 for NaN or an empty scale.
int letterOf(double rounded, const Grading &grading);

#endif
