// The grade book tables: their capacities, the bounded text copy, the sorted
// lookup and the shifts that open a gap for a new student or score column,
// and the row and column averages.
//
// The tables are plain parallel arrays owned by main:
//   studentNames[r]  the name of student r
//   columnTitles[c]  the title of score column c
//   scores[r][c]     the score of student r in column c
// Only rows below numberOfStudents and columns below numberOfScores are in use.
// Names and titles are kept in ascending byte-wise (strcmp) order.
#ifndef GRADEBOOK_H
#define GRADEBOOK_H

#include <cstddef>

const int MAX_STUDENTS = 100;
const int MAX_SCORES = 50;
const int STRING_SIZE = 50;

// The most characters, line end included, that the rest of a line after a
// number may hold: that much is thrown away, on the console and in a file.
const int LINE_REST_LIMIT = 50;

// ---- Text ----

// Copies at most destSize - 1 characters of source into dest and always ends
// dest with a NUL; never writes past dest[destSize - 1]. Returns 0, or 1 when
// source had to be cut (or destSize is 0, when nothing is written).
int strcpy_s(char *dest, size_t destSize, const char *source);

// ---- Sorted lookup and gap opening ----

// Scans the first count entries of table from the start for the first entry
// not below key. Sets *found when that entry equals key, and *position to its
// index, or to count when every entry is below key.
void findInSortedList(const char key[], const char table[][STRING_SIZE], int count, bool *found,
                      int *position);

// Copies cells 0 .. numberOfScores - 1 of row source into row target.
void copyRow(double scores[][MAX_SCORES], int target, int source, int numberOfScores);

// Moves names and score rows gapRow .. lastRow one place down, bottom first,
// so that row gapRow can take a new student. Nothing moves when lastRow < gapRow.
void shiftRowsDown(char studentNames[][STRING_SIZE], double scores[][MAX_SCORES], int gapRow,
                   int lastRow, int numberOfScores);

// Copies column source into column target in rows 0 .. numberOfStudents - 1.
void copyColumn(double scores[][MAX_SCORES], int target, int source, int numberOfStudents);

// Moves titles and score columns gapColumn .. lastColumn one place right,
// rightmost first, so that column gapColumn can take a new title.
void shiftColumnsRight(char columnTitles[][STRING_SIZE], double scores[][MAX_SCORES], int gapColumn,
                       int lastColumn, int numberOfStudents);

// ---- Putting a loaded grade book in order ----

// Puts the first numberOfStudents names in ascending order, each row of
// scores moving with its name; equal names keep their order.
void sortStudentsByName(char studentNames[][STRING_SIZE], double scores[][MAX_SCORES],
                        int numberOfStudents, int numberOfScores);

// Puts the first numberOfScores titles in ascending order, each column of
// scores moving with its title; equal titles keep their order.
void sortColumnsByTitle(char columnTitles[][STRING_SIZE], double scores[][MAX_SCORES],
                        int numberOfStudents, int numberOfScores);

// ---- Averages ----
//
// An average over nothing has no value: both averages are then NaN, which no
// score can be, and the caller says so.

// Returns the mean of the first numberOfScores values of one student's row,
// or NaN when numberOfScores is below 1.
double calculateRowAverage(const double studentScores[], int numberOfScores);

// Returns the mean of column over the first numberOfStudents rows, or NaN
// (without reading the table) when numberOfStudents is below 1.
double calculateColumnAverage(const double scores[][MAX_SCORES], int column, int numberOfStudents);

#endif
