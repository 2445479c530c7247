// The final grades of a grade book, by the grading file beside its score
// file: worked out with the notes a teacher should see, shown as an aligned
// table or written as CSV, and their figures.
#ifndef GRADESREPORT_H
#define GRADESREPORT_H

#include "gradebook.h"
#include "grades.h"
#include "gradingfile.h"
#include "reasons.h"

#include <ostream>
#include <string>
#include <vector>

// Reads the grading file beside the score file scoreFileName (its name goes
// to *gradingName) and works out the grades of book into *grades; without a
// grading file, by the defaults. A refused file gives GRADING_REFUSED, with
// *fault saying where and why, and *grades is then not filled. Who the
// platforms know each student and column as goes to *ids, when given.
// Returns how the reading went.
GradingResult gradeBook(const char *scoreFileName, const BookView &book, Grading *grading,
                        Grades *grades, std::string *gradingName, Reason *fault,
                        PlatformIds *ids = nullptr);

// What a teacher should know before handing the grades in: a column that a
// [points] table gives no points (it counts out of 100); weights that add
// up to more than 100 where the grading file does not say what that counts
// for (each counts its share, where Canvas counts what is above as extra
// credit), or to less than 100 where each gives one (each counts its
// share all the same); a letter whose bound is above 100 (only extra credit reaches
// it); a column that no category takes, or with weighted periods no period
// (it does not count); a score that counts but is below 0 or above its
// column's points (it counts as it stands). In that order.
enum GradeNoteKind {
    NOTE_NO_POINTS,
    NOTE_WEIGHTS_ABOVE_100,
    NOTE_WEIGHTS_BELOW_100,
    NOTE_LETTER_ABOVE_100,
    NOTE_IN_NO_CATEGORY,
    NOTE_IN_NO_PERIOD,
    NOTE_BELOW_ZERO,
    NOTE_ABOVE_POINTS
};

// One of those, of row's cell in column (row -1 for a note of the column,
// and column -1 too for a note of the grading file or of a letter).
struct GradeNote {
    GradeNoteKind kind;
    int row;
    int column;
    int letter = -1; // the letter of the scale a note of a letter is of
};

// Returns the notes of the grading alone, of the first numberOfScores
// columns: each column that a [points] table gives no points, the weights
// above 100, each letter above 100, each column that no category takes,
// each column in no weighted period.
std::vector<GradeNote> gradingNotes(const Grading &grading, int numberOfScores);

// Returns the notes of the grades: those of the grading, then each score
// that counts but is below 0 or above its points, row by row (of the
// student of onlyRow alone, unless it is -1).
std::vector<GradeNote> gradeNotes(const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                                  const Grading &grading, const Grades &grades, int onlyRow = -1);

// Returns the notes of the scores as they go in, of row's cells in column
// (-1: every row, every column): each that counts but is below 0, or above
// the points that the grading file gives its column. A column that the file
// gives no points (or a book without one) has no points to be above.
std::vector<GradeNote> oddScoreNotes(const ScoreRow scores[], int numberOfStudents,
                                     int numberOfScores, const Grading &grading,
                                     const Grades &grades, int row, int column);

// ---- The class's figures ----

// Fills values with what each of the first numberOfStudents cells of column
// counts for in the class's figures of the column: nothing for an excused
// or ungraded cell, what a missing one earns, the score otherwise; returns
// how many.
int countedValues(const ScoreRow scores[], int numberOfStudents, int column, const Grading &grading,
                  double values[MAX_STUDENTS]);

// Fills figures[column] with the figures of the counted values of each of
// the first numberOfScores columns.
void columnFigures(const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                   const Grading &grading, Figures figures[MAX_SCORES]);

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
// out (by gradingName where it was read, else by the defaults), a row per
// student with each category's percentage, each period's, the final and the
// letter (a dash where there is none); then the count, mean and median of
// the finals and how many students have each letter.
void writeGradesTable(std::ostream &out, const std::string &gradingName, GradingResult reading,
                      const Text studentNames[], int numberOfStudents, const Grading &grading,
                      const Grades &grades);

// Writes the grades as CSV: the header Student, the category names, the
// period names, Final and Letter, then a row per student, with an empty cell
// where there is no percentage; names guarded against formulas as the CSV
// of scores is.
void writeGradesCsv(std::ostream &out, const Text studentNames[], int numberOfStudents,
                    const Grading &grading, const Grades &grades);

#endif
