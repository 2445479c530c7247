// The final grades of a grade book, by the grading file beside its score
// file: worked out with the notes a teacher should see, shown as an aligned
// table or written as CSV, their figures, and a new grading file to start from.
#ifndef GRADESREPORT_H
#define GRADESREPORT_H

#include "gradebook.h"
#include "grades.h"
#include "gradingfile.h"

#include <ostream>
#include <string>

// Reads the grading file beside the score file scoreFileName (its name goes
// to *gradingName) and works out the grades of the book's first
// numberOfStudents rows and numberOfScores columns into *grades; without a
// grading file, by the defaults. A refused file is said on standard error,
// and *grades is then not filled. Returns how the reading went.
GradingResult gradeBook(const char *scoreFileName, const Text studentNames[],
                        const Text columnTitles[], const ScoreRow scores[], int numberOfStudents,
                        int numberOfScores, Grading *grading, Grades *grades,
                        std::string *gradingName);

// Writes to out, one "Note: " line each, what a teacher should know before
// handing the grades in: each column that no category takes (it does not
// count), and each score that counts but is below 0 or above its points (of
// the student of onlyRow alone, unless it is -1).
void writeGradeNotes(std::ostream &out, const std::string &gradingName, const Text studentNames[],
                     const Text columnTitles[], const ScoreRow scores[], int numberOfStudents,
                     int numberOfScores, const Grading &grading, const Grades &grades,
                     int onlyRow = -1);

// Returns a percentage as it is shown, with the grading's decimals, or
// empty when there is none (NaN).
std::string percentText(long double percent, const Grading &grading);

// Returns the letter of a final percentage as it is shown, or empty when
// there is none.
std::string letterText(long double final, const Grading &grading);

// Fills *figures with the figures of the finals of the first
// numberOfStudents students that have one, each rounded as a percentage is
// shown.
void finalFigures(const Grades &grades, int numberOfStudents, const Grading &grading,
                  Figures *figures);

// Fills counts[letter] with how many of the first numberOfStudents students
// have each letter of the scale.
void countLetters(const Grades &grades, int numberOfStudents, const Grading &grading,
                  int counts[MAX_LETTERS]);

// Writes the grades as an aligned table: a line naming how they are worked
// out (by gradingName, or by the defaults when read is false), a row per
// student with each category's percentage, the final and the letter (a dash
// where there is none); then the count, mean and median of the finals and
// how many students have each letter.
void writeGradesTable(std::ostream &out, const std::string &gradingName, bool read,
                      const Text studentNames[], int numberOfStudents, const Grading &grading,
                      const Grades &grades);

// Writes the grades as CSV: the header Student, the category names, Final
// and Letter, then a row per student, with an empty cell where there is no
// percentage; names guarded against formulas as the CSV of scores is.
void writeGradesCsv(std::ostream &out, const Text studentNames[], int numberOfStudents,
                    const Grading &grading, const Grades &grades);

// Writes the new grading file of the score file scoreFileName for its
// book, never over one that is there; says on standard output what it made,
// or on standard error why not (a file in place whose folder could not be
// synced is told, and made all the same). Returns the exit status, 0 or 2.
int makeNewGrading(const char *scoreFileName, const Text studentNames[], const Text columnTitles[],
                   int numberOfStudents, int numberOfScores);

#endif
