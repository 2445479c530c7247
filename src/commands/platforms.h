// The commands of the learning platforms and of a book's files made new:
// the CSV that Canvas and Moodle import, a score file made from CSV (with
// its grading file, from a Canvas export), and a new grading file.
#ifndef PLATFORMS_H
#define PLATFORMS_H

#include "options.h"

#include <string>

// Runs --canvas or --moodle on the book of the score file arguments[0], by
// its grading file. Returns the exit status.
int runPlatformCsv(CommandMode mode, const char *const arguments[MOST_ARGUMENTS]);

// Runs --import: makes the new score file arguments[1] from the CSV file
// arguments[0]. Returns the exit status.
int runImport(CommandMode mode, const char *const arguments[MOST_ARGUMENTS]);

// Runs --new-grading on the score file fileName: its new grading file,
// which names followingGrading as the options that follow it. Returns the
// exit status.
int makeNewGrading(const char *fileName, const std::string &followingGrading);

#endif
