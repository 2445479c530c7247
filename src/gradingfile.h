// The grading file: how a grade book's final grades are worked out, in TOML
// beside the score file (class.txt has class.grading.toml). Read with
// toml++, every key and value checked against the grade book, and made
// anew for a book, to be edited.
#ifndef GRADINGFILE_H
#define GRADINGFILE_H

#include "gradebook.h"
#include "grades.h"
#include "textinput.h"

#include <string>

// The largest grading file read: far more than any book needs, so that an
// endless input (a FIFO, /dev/zero) is refused instead of read on and on.
const long MAX_GRADING_BYTES = 1024L * 1024;

// How reading a grading file went: read; there is none (the defaults hold);
// it cannot be used (its fault says why).
enum GradingResult { GRADING_READ, GRADING_ABSENT, GRADING_REFUSED };

// Returns the name of the grading file of the score file scoreFileName: its
// last extension replaced by .grading.toml, or .grading.toml added when it
// has none (class.txt, class and class. give class.grading.toml; a name that
// begins with its only dot, .class, has no extension).
std::string gradingFileName(const std::string &scoreFileName);

// Reads the grading file named gradingName into *grading for the grade book
// of the first numberOfStudents names and numberOfScores titles. When there
// is no such file, *grading holds the defaults and the result is
// GRADING_ABSENT; when it cannot be used, GRADING_REFUSED with *fault
// saying where and why (line 0: it could not be opened).
GradingResult readGradingFile(const char *gradingName, const Text studentNames[],
                              const Text columnTitles[], int numberOfStudents, int numberOfScores,
                              Grading *grading, ReadFault *fault);

// Reads text, the contents of the grading file named gradingName, as
// readGradingFile does; never GRADING_ABSENT.
GradingResult readGradingText(const std::string &text, const char *gradingName,
                              const Text studentNames[], const Text columnTitles[],
                              int numberOfStudents, int numberOfScores, Grading *grading,
                              ReadFault *fault);

// Sets *text to a new grading file for the grade book: every column under
// [points] out of 100, one category "All" naming every title, the usual
// letters, and a comment over each key saying what it does; read back, it
// grades each student by the plain average. Returns false, with *problem
// naming the first title or name that is not UTF-8 text (which TOML must be),
// when there is one.
bool newGradingText(const Text studentNames[], const Text columnTitles[], int numberOfStudents,
                    int numberOfScores, std::string *text, std::string *problem);

// Sets *text to the grading file of a book made from a Canvas gradebook
// export, from grading: [points] of every column, [lms_ids] of each column
// with an id, [students] with the identifiers of each student that has any,
// [excused] and [missing] of the cells marked so; every column counts, each
// out of its points. Returns false, with *problem naming the first title,
// name or identifier that is not UTF-8, when there is one.
bool importedGradingText(const Text studentNames[], const Text columnTitles[], int numberOfStudents,
                         int numberOfScores, const Grading &grading, std::string *text,
                         std::string *problem);

#endif
