// The score file: the plain-text form of a grade book between runs.
//
//   <numberOfStudents> <numberOfScores>
//   then for each student: a name line, and a line of that student's scores,
//     each followed by one blank
//   then one title line for each score column
#ifndef SCOREFILE_H
#define SCOREFILE_H

#include "gradebook.h"

// How a save went: written whole, not opened, or opened but not written whole.
enum WriteResult { WRITE_DONE, WRITE_OPEN_FAILED, WRITE_FAILED };

// Asks at the console for the name of a score file, puts it in fileName and
// loads that file into the tables and counts. When the file cannot be opened,
// or does not follow the layout, it says so and leaves the grade book empty
// (both counts 0).
void readScoresFromFile(char fileName[STRING_SIZE], char studentNames[][STRING_SIZE],
                        char columnTitles[][STRING_SIZE], double scores[][MAX_SCORES],
                        int *numberOfStudents, int *numberOfScores);

// Writes the tables to the file named fileName, replacing any file of that
// name, and tells whether the whole file was written.
WriteResult writeScoresToFile(const char fileName[STRING_SIZE],
                              const char studentNames[][STRING_SIZE],
                              const char columnTitles[][STRING_SIZE],
                              const double scores[][MAX_SCORES], const int *numberOfStudents,
                              const int *numberOfScores);

#endif
