// The console dialogue: the run from the load to the save prompt, the
// command menu, the commands it runs and the closing save prompt.
//
// Every function here that reads the console returns false when the input
// ended before it was done, and then leaves the grade book as it was; the
// caller hands that on, up to runDialogue, which ends the run.
#ifndef DIALOGUE_H
#define DIALOGUE_H

#include "gradebook.h"
#include "wholefile.h"

// ---- Command menu ----

// Writes the menu block, beginning with an empty line.
void displayMenu();

// Shows the menu and runs the chosen command, again and again, until the
// answer is Q or q (true) or the input ends (false).
bool processMenu(Text studentNames[], Text columnTitles[], ScoreRow scores[], int *numberOfStudents,
                 int *numberOfScores);

// ---- Commands ----

// Asks for a new student's name and, unless it is already there, inserts it
// at its sorted row with one typed score per column; raises *numberOfStudents.
bool addNewStudent(Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                   int *numberOfStudents, int numberOfScores);

// Asks for a new column title and, unless it is already there, inserts it at
// its sorted column with one typed score per student; raises *numberOfScores.
bool addColumnOfScores(const Text studentNames[], Text columnTitles[], ScoreRow scores[],
                       int numberOfStudents, int *numberOfScores);

// Asks for a student and a column title and replaces that one score with a
// typed number; *numberOfStudents is only read.
bool changeScore(const Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                 const int *numberOfStudents, int numberOfScores);

// ---- Save prompt ----

// Asks whether to save until the answer is y or n; on y asks for a file name
// (into fileName) and writes the grade book there, asking the question again
// when the file cannot be written or is the file this run could not read
// (unreadFile).
bool askToSaveScores(Text fileName, const Text studentNames[], const Text columnTitles[],
                     const ScoreRow scores[], const int *numberOfStudents,
                     const int *numberOfScores, const KeptFile &unreadFile);

// ---- The run ----

// Runs the dialogue: loads the score file fileToOpen, or, when it is nullptr,
// the one whose name is typed; then the report, the menu and the save prompt.
// Returns the exit status: 0 once saved or declined, 1 when the input ended
// first.
int runDialogue(const char *fileToOpen);

#endif
