// The school's learning platforms: a grade book as the CSV that Canvas's
// gradebook import and Moodle's grade import take, each student known by the
// identifiers of the grading file ([students]) and each Canvas column by its
// id ([lms_ids]); and the grading of a book read from a Canvas export.
#ifndef LMSFILE_H
#define LMSFILE_H

#include "csvfile.h"
#include "gradebook.h"
#include "grades.h"

#include <ostream>
#include <string>

// The platforms a grade book is written for.
enum Platform { PLATFORM_CANVAS, PLATFORM_MOODLE };

// Returns whether the platform can match every one of the first
// numberOfStudents students to its own: Canvas by an id or a login, Moodle by
// an id or an email. When it cannot, *message names the first student it
// could not match and how many others, without a line end; gradingName is the
// grading file that would give them, and gradingRead says whether there is one.
bool platformMatchesEveryone(Platform platform, const Text studentNames[], int numberOfStudents,
                             const Grading &grading, const std::string &gradingName,
                             bool gradingRead, std::string *message);

// Writes the grade book as the platform's import takes it. Canvas: the
// header Student, ID, SIS User ID, SIS Login ID, Section and a column per
// score column ("Title (id)" where [lms_ids] gives one), a Points Possible
// row, then a row per student; Canvas's own ID is left empty. Moodle: the
// header ID number, Email address and a column per score column, then a row
// per student. An excused cell is empty, a missing one the score that counts
// for it; no totals. Texts are guarded against formulas as --csv does; rows
// end with CRLF.
void writePlatformCsv(std::ostream &out, Platform platform, const Text studentNames[],
                      const Text columnTitles[], const ScoreRow scores[], int numberOfStudents,
                      int numberOfScores, const Grading &grading);

// True when title holds the word "final", in any case, as a whole word: a
// column Canvas's import passes over without a word.
bool holdsFinalAsAWord(const char *title);

// Writes to out a note for each column that the platform's import will pass
// over (for Canvas, a title holding the word "final").
void writePlatformNotes(std::ostream &out, Platform platform, const Text columnTitles[],
                        int numberOfScores);

// ---- From a Canvas export ----

// Fills *grading, for the book read from a Canvas gradebook export and put
// in order, with what the export held beside the scores: the points of each
// column and its id, who Canvas knows each student as, the cells marked EX
// as excused and the blank ones as missing; the rest as the defaults.
void canvasGrading(const CanvasExport &canvas, const Text studentNames[], const Text columnTitles[],
                   int numberOfStudents, int numberOfScores, Grading *grading);

// Writes to out the notes of a book made from a Canvas export into the
// grading file gradingName: the columns left out, as Canvas works them out
// itself, the blank cells taken as 0 and listed as missing, and the cells
// marked EX listed as excused.
void writeCanvasNotes(std::ostream &out, const CanvasExport &canvas,
                      const std::string &gradingName);

#endif
