// The console dialogue: the command menu, the commands it runs and the
// closing save prompt. main, beside them, drives the run.
#ifndef DIALOGUE_H
#define DIALOGUE_H

#include "gradebook.h"
#include "wholefile.h"

// ---- Command menu ----

// Writes the menu block, beginning with an empty line.
void displayMenu();

// Shows the menu and runs the chosen command, again and again, until the
// answer is Q or q.
void processMenu(char studentNames[][STRING_SIZE], char columnTitles[][STRING_SIZE],
                 double scores[][MAX_SCORES], int *numberOfStudents, int *numberOfScores);

// ---- Commands ----

// Asks for a new student's name and, unless it is already there, inserts it
// at its sorted row with one typed score per column; raises *numberOfStudents.
void addNewStudent(char studentNames[][STRING_SIZE], const char columnTitles[][STRING_SIZE],
                   double scores[][MAX_SCORES], int *numberOfStudents, int numberOfScores);

// Asks for a new column title and, unless it is already there, inserts it at
// its sorted column with one typed score per student; raises *numberOfScores.
void addColumnOfScores(const char studentNames[][STRING_SIZE], char columnTitles[][STRING_SIZE],
                       double scores[][MAX_SCORES], int numberOfStudents, int *numberOfScores);

// Asks for a student and a column title and replaces that one score with a
// typed number; *numberOfStudents is only read.
void changeScore(const char studentNames[][STRING_SIZE], const char columnTitles[][STRING_SIZE],
                 double scores[][MAX_SCORES], const int *numberOfStudents, int numberOfScores);

// ---- The run ----

// Runs the dialogue: loads the score file fileToOpen, or, when it is nullptr,
// the one whose name is typed; then the report, the menu and the save prompt.
// Returns the exit status, 0 once saved or declined.
int runDialogue(const char *fileToOpen);

// ---- Save prompt ----

// Asks whether to save until the answer is y or n; on y asks for a file name
// (into fileName) and writes the grade book there, asking the question again
// when the file cannot be written or is the file this run could not read
// (unreadFile).
void askToSaveScores(char fileName[STRING_SIZE], const char studentNames[][STRING_SIZE],
                     const char columnTitles[][STRING_SIZE], const double scores[][MAX_SCORES],
                     const int *numberOfStudents, const int *numberOfScores,
                     const KeptFile &unreadFile);

#endif
