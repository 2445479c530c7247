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

// Returns how many of the first numberOfStudents students the platform
// cannot match to its own (Canvas matches by an id or a login, Moodle by an
// id or an email), with *first the row of the first of them (-1: none).
int unmatchedStudents(Platform platform, int numberOfStudents, const Grading &grading, int *first);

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

// True when the platform's import passes over the column title without a
// word (for Canvas, a title holding the word "final"), which a note says.
bool platformSkipsColumn(Platform platform, const char *title);

// ---- From a Canvas export ----

// Fills *grading, for the book read from a Canvas gradebook export and put
// in order, with what the export held beside the scores: the points of each
// column and its id, who Canvas knows each student as, the cells marked EX
// as excused and the blank ones as missing; the rest as the defaults.
void canvasGrading(const CanvasExport &canvas, const Text studentNames[], const Text columnTitles[],
                   int numberOfStudents, int numberOfScores, Grading *grading);

#endif
