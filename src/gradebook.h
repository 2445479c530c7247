// The grade book tables: their capacities, the bounded text copy, the sorted
// lookup and the shifts that open a gap for a new student or score column,
// putting a loaded book in order, the row and column averages, and the
// figures of a set of scores.
//
// The tables are plain parallel arrays (studentNames[r], columnTitles[c],
// scores[r][c]), names and titles in ascending strcmp order. How they are
// owned and passed, how the units stand on each other and how a failure
// travels: docs/architecture.md.
#ifndef GRADEBOOK_H
#define GRADEBOOK_H

#include <cstddef>

const int MAX_STUDENTS = 100;
const int MAX_SCORES = 50;
const int STRING_SIZE = 50;

// A name, a title, a file name or a typed answer: at most STRING_SIZE - 1
// characters and a NUL.
typedef char Text[STRING_SIZE];

// One student's scores, a cell for each possible column.
typedef double ScoreRow[MAX_SCORES];

// A whole grade book in tables of its own, for every book a unit holds
// (the book before a save, after an undo, read from a CSV or a history).
struct Book {
    Text names[MAX_STUDENTS];
    Text titles[MAX_SCORES];
    ScoreRow scores[MAX_STUDENTS];
    int students = 0;
    int columns = 0;
};

// The same fields as pointers into tables held elsewhere (the dialogue's
// own, or a Book), handed on without a copy.
struct BookView {
    const Text *names;
    const Text *titles;
    const ScoreRow *scores;
    int students;
    int columns;
};

inline BookView viewOf(const Book &book)
{
    return BookView{book.names, book.titles, book.scores, book.students, book.columns};
}

// ---- Text ----

// Copies at most destSize - 1 characters of source into dest and always ends
// dest with a NUL; never writes past dest[destSize - 1]. Returns 0, or 1 when
// source had to be cut (or destSize is 0, when nothing is written).
int strcpy_s(char *dest, size_t destSize, const char *source);

// ---- Sorted lookup and gap opening ----

// Scans the first count entries of table from the start for the first entry
// not below key. Sets *found when that entry equals key, and *position to its
// index, or to count when every entry is below key.
void findInSortedList(const char key[], const Text table[], int count, bool *found, int *position);

// Returns the index of key among the first count entries of table, or -1
// when it is not there.
int placeInSortedList(const char key[], const Text table[], int count);

// Copies cells 0 .. numberOfScores - 1 of row source into row target.
void copyRow(ScoreRow scores[], int target, int source, int numberOfScores);

// Moves names and score rows gapRow .. lastRow one place down, bottom first,
// so that row gapRow can take a new student. Nothing moves when lastRow < gapRow.
void shiftRowsDown(Text studentNames[], ScoreRow scores[], int gapRow, int lastRow,
                   int numberOfScores);

// Copies column source into column target in rows 0 .. numberOfStudents - 1.
void copyColumn(ScoreRow scores[], int target, int source, int numberOfStudents);

// Moves titles and score columns gapColumn .. lastColumn one place right,
// rightmost first, so that column gapColumn can take a new title.
void shiftColumnsRight(Text columnTitles[], ScoreRow scores[], int gapColumn, int lastColumn,
                       int numberOfStudents);

// ---- Renaming, removing and putting back ----
//
// What the commands that rename and remove do to the tables, and what
// --undo does to take that back: a student or a column leaves with every
// cell of it, or comes in at its sorted place with the cells it had.

// Removes row from the tables: the rows below it move one place up, and
// *numberOfStudents drops by one.
void removeStudentRow(Text studentNames[], ScoreRow scores[], int row, int *numberOfStudents,
                      int numberOfScores);

// Removes column from the tables: the columns right of it move one place
// left, and *numberOfScores drops by one.
void removeScoreColumn(Text columnTitles[], ScoreRow scores[], int column, int numberOfStudents,
                       int *numberOfScores);

// Puts the student name in at its sorted place with the scores cells (one
// per column); returns its row. The name must not be there, and the table
// must have room.
int putBackStudent(Text studentNames[], ScoreRow scores[], const char name[], const double cells[],
                   int *numberOfStudents, int numberOfScores);

// Puts the column title in at its sorted place with the scores cells (one
// per student); returns its column. The title must not be there, and the
// table must have room.
int putBackColumn(Text columnTitles[], ScoreRow scores[], const char title[], const double cells[],
                  int numberOfStudents, int *numberOfScores);

// Renames the student of row to newName, which must not be there: the row
// keeps its scores and moves to its sorted place, which is returned.
int renameStudentRow(Text studentNames[], ScoreRow scores[], int row, const char newName[],
                     int numberOfStudents, int numberOfScores);

// Renames column to newTitle, which must not be there: the column keeps its
// scores and moves to its sorted place, which is returned.
int renameScoreColumn(Text columnTitles[], ScoreRow scores[], int column, const char newTitle[],
                      int numberOfStudents, int numberOfScores);

// ---- Putting a loaded grade book in order ----

// Puts the first numberOfStudents names in ascending order, each row of
// scores moving with its name; equal names keep their order.
void sortStudentsByName(Text studentNames[], ScoreRow scores[], int numberOfStudents,
                        int numberOfScores);

// Puts the first numberOfScores titles in ascending order, each column of
// scores moving with its title; equal titles keep their order.
void sortColumnsByTitle(Text columnTitles[], ScoreRow scores[], int numberOfStudents,
                        int numberOfScores);

// ---- Averages ----
//
// An average over nothing has no value: both averages are then NaN, which no
// score can be, and the caller says so. The row and column averages are
// the dialogue's report's own, in doubles; every other output of ours adds
// up in long double (meanOfValues, the book's average, the figures), which
// no finite score overflows.

// Returns the mean of the first numberOfScores values of one student's row,
// or NaN when numberOfScores is below 1.
double calculateRowAverage(const double studentScores[], int numberOfScores);

// Returns the mean of column over the first numberOfStudents rows, or NaN
// (without reading the table) when numberOfStudents is below 1.
double calculateColumnAverage(const ScoreRow scores[], int column, int numberOfStudents);

// Returns the mean of every score in the first numberOfStudents rows and
// numberOfScores columns, or NaN when there is none.
double calculateBookAverage(const ScoreRow scores[], int numberOfStudents, int numberOfScores);

// Returns the mean of the first count values, or NaN when count is below 1.
double meanOfValues(const double values[], int count);

// ---- The figures of a set of scores ----

// What teachers look for first in a column of scores, or in the students'
// averages.
struct Figures {
    int count;             // the values counted: those that are finite
    long double mean;      // the average
    long double median;    // the middle value, or the mean of the middle two
    long double lowest;    // the lowest value
    long double highest;   // the highest value
    long double deviation; // the standard deviation of the class as a whole (over the count)
};

// Fills *figures for the finite values among the first count of values
// (an infinite average is left out); every figure but the count is NaN
// when there are none. In long double, so that a percentage beyond every
// double (of points near 0) counts too.
void calculateFigures(const long double values[], int count, Figures *figures);

// The same for values that are doubles.
void calculateFigures(const double values[], int count, Figures *figures);

// Fills values with the scores of column in the first numberOfStudents rows;
// returns how many it filled.
int columnValues(const ScoreRow scores[], int column, int numberOfStudents,
                 double values[MAX_STUDENTS]);

// Fills values with the students' averages that are finite, in row order;
// returns how many it filled (none when there are no columns).
int averageValues(const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                  double values[MAX_STUDENTS]);

#endif
