// The console dialogue: the closing save prompt, the command menu and the
// commands it runs. main, beside them, drives the run.
#ifndef DIALOGUE_H
#define DIALOGUE_H

#include "gradebook.h"

// Asks whether to save until the answer is y or n; on y asks for a file name
// (into fileName) and writes the grade book there, asking the question again
// when the file cannot be written.
void askToSaveScores(char fileName[STRING_SIZE], const char studentNames[][STRING_SIZE],
                     const char columnTitles[][STRING_SIZE], const double scores[][MAX_SCORES],
                     const int *numberOfStudents, const int *numberOfScores);

#endif
