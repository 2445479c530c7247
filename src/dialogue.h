// The console dialogue: the run from the load to the save prompt, the
// command menu, the commands it runs and the closing save prompt.
//
// Every function here that reads the console says so when the input ended
// (or a stop signal arrived) before it was done, and then leaves the grade
// book as it was; the caller hands that on, up to runDialogue, which ends the
// run and keeps what was typed in a recovery file.
#ifndef DIALOGUE_H
#define DIALOGUE_H

#include "gradebook.h"
#include "wholefile.h"

#include <string>

// ---- Command menu ----

// Writes the menu block, beginning with an empty line.
void displayMenu();

// Shows the menu and runs the chosen command, again and again, until the
// answer is Q or q (true) or the input ends (false). A command cancelled
// by Ctrl-C says so, and the menu comes again. Sets *bookChanged once a
// command has changed the grade book.
bool processMenu(Text studentNames[], Text columnTitles[], ScoreRow scores[], int *numberOfStudents,
                 int *numberOfScores, bool *bookChanged);

// ---- Commands ----

// What a command did: changed the grade book; left it as it was (the name
// was there already, the table was full, nothing was found); was cancelled
// by Ctrl-C at a terminal, leaving it as it was; or stopped because the
// input ended, leaving it as it was.
enum CommandResult { COMMAND_CHANGED, COMMAND_UNCHANGED, COMMAND_CANCELLED, COMMAND_ENDED };

// Asks for a new student's name and, unless it is already there, inserts it
// at its sorted row with one typed score per column; raises *numberOfStudents.
CommandResult addNewStudent(Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                            int *numberOfStudents, int numberOfScores);

// Asks for a new column title and, unless it is already there, inserts it at
// its sorted column with one typed score per student; raises *numberOfScores.
CommandResult addColumnOfScores(const Text studentNames[], Text columnTitles[], ScoreRow scores[],
                                int numberOfStudents, int *numberOfScores);

// Asks for a student and a column title and replaces that one score with a
// typed number; *numberOfStudents is only read.
CommandResult changeScore(const Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                          const int *numberOfStudents, int numberOfScores);

// ---- Save prompt ----

// Asks whether to save until the answer is y or n; on y asks for a file name
// (into fileName) and writes the grade book there, asking the question again
// when the file cannot be written or is the file this run could not read
// (unreadFile). A file written whole with something not quite as it should
// be (its folder not synced) is told so and counts as saved. A save in place
// that failed and could not put the old file back first writes the grade
// book to a recovery file, and the message names it. Returns false when the
// input ended first.
bool askToSaveScores(Text fileName, const Text studentNames[], const Text columnTitles[],
                     const ScoreRow scores[], const int *numberOfStudents,
                     const int *numberOfScores, const KeptFile &unreadFile);

// ---- The run ----

// Runs the dialogue: loads the score file fileToOpen, or, when it is nullptr,
// the one whose name is typed; then the report, the menu and the save prompt.
// When the input ends or a stop signal arrives first, a grade book changed
// since the load goes to a recovery file. Returns the exit status: 0 once
// saved or declined, 1 when the input ended first, 128 plus the signal's
// number after a stop signal.
int runDialogue(const char *fileToOpen);

// Writes the grade book to a new recovery file, never in the place of
// another: FILE.save beside the file opened (openedName, which may be
// empty), or FILE.save.1, FILE.save.2 and so on where that is taken; where
// nothing can be written there, gradebook.save in the current folder, then
// in the home folder. Returns the name written, or an empty text; sets
// *note (when given) to what the save adds about a file written whole but
// not quite as it should be, or leaves it.
std::string writeRecoveryFile(const std::string &openedName, const Text studentNames[],
                              const Text columnTitles[], const ScoreRow scores[],
                              int numberOfStudents, int numberOfScores,
                              std::string *note = nullptr);

#endif
