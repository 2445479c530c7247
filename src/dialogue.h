// The console dialogue: the run from the load to the save prompt, the
// command menu, the commands it runs and the closing save prompt.
//
// Every function here that reads the console says so when the input ended
// (or a stop signal arrived) before it was done, and then leaves the grade
// book as it was; the caller hands that on, up to runDialogue, which ends the
// run. What was typed is never lost: after every command that changed the
// grade book, the run's recovery file is brought up to date.
#ifndef DIALOGUE_H
#define DIALOGUE_H

#include "changedfile.h"
#include "gradebook.h"
#include "recovery.h"
#include "wholefile.h"

#include <string>
#include <vector>

// The points typed at A for new columns, for the grading file's [points]
// at the save.
struct NewPoints {
    Text titles[MAX_SCORES];
    double points[MAX_SCORES];
    int count = 0;
};

struct RunFiles {
    OpenedFile opened; // the file opened at the start, which a save may not replace unasked
    RecoveryFile recovery;
    bool openedBookKept = false; // openedBook is the book the opened file's bytes load as
    Book openedBook;
    std::vector<int> locks; // the descriptors holding the locks on the files worked on
    NewPoints newPoints;    // kept until the save puts them in the grading file
};

// ---- Command menu ----

// Begins with an empty line.
void displayMenu();

// Shows the menu and runs the chosen command, again and again, until the
// answer is Q or q (true) or the input ends (false). A command cancelled
// by Ctrl-C says so, and the menu comes again. Sets *bookChanged once a
// command has changed the grade book, and then brings *recovery (unless it
// is nullptr) up to date. After A adds a column, the grading file beside
// the score file bookName (unless it is nullptr) is read, and what it notes
// of the new column is said on standard error: that it gives the column no
// points, or puts it in no category or no weighted period. After A, N and C,
// each score put in that is below 0, or above its column's points, is noted
// there too. At a terminal, A asks the points of a new column that the
// grading file gives none, into *newPoints (unless it is nullptr).
bool processMenu(Text studentNames[], Text columnTitles[], ScoreRow scores[], int *numberOfStudents,
                 int *numberOfScores, bool *bookChanged, RecoveryFile *recovery,
                 const char *bookName = nullptr, NewPoints *newPoints = nullptr);

// ---- Commands ----

// What a command did: changed the grade book; left it as it was (the name
// was there already, the table was full, nothing was found); was cancelled
// by Ctrl-C at a terminal, leaving it as it was; or stopped because the
// input ended, leaving it as it was.
enum CommandResult { COMMAND_CHANGED, COMMAND_UNCHANGED, COMMAND_CANCELLED, COMMAND_ENDED };

// Asks for a new student's name and, unless it is already there, inserts it
// at its sorted row with one typed score per column; raises *numberOfStudents
// and sets *addedRow, when given, to the new row.
CommandResult addNewStudent(Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                            int *numberOfStudents, int numberOfScores, int *addedRow = nullptr);

// Asks for a new column title and, unless it is already there, inserts it at
// its sorted column with one typed score per student; raises *numberOfScores
// and sets *addedColumn, when given, to the new column. At a terminal, when
// the grading file beside the score file bookName gives the new title no
// points, they are asked on standard error after the line that says where
// the column goes, and kept in *newPoints (both must be given for that).
CommandResult addColumnOfScores(const Text studentNames[], Text columnTitles[], ScoreRow scores[],
                                int numberOfStudents, int *numberOfScores,
                                int *addedColumn = nullptr, const char *bookName = nullptr,
                                NewPoints *newPoints = nullptr);

// Asks for a student and a column title and replaces that one score with a
// typed number; *numberOfStudents is only read. Sets *changedRow and
// *changedColumn, when given, to the cell changed.
CommandResult changeScore(const Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                          const int *numberOfStudents, int numberOfScores,
                          int *changedRow = nullptr, int *changedColumn = nullptr);

// ---- Save prompt ----

// How the save prompt ended: the grade book written and flushed to the
// disk; written whole and in place, but its folder could not be synced, so
// that a power cut could still lose it (the recovery file stays); the save
// declined (n); or the input ended first, or a stop signal came while a
// save waited for another run's.
enum SaveOutcome { SAVE_WRITTEN, SAVE_NOT_SYNCED, SAVE_DECLINED, SAVE_INPUT_ENDED };

// Asks whether to save until the answer is y or n; on y asks for a file name
// (into fileName) and writes the grade book there. Another regular file
// that is there is replaced only once the teacher says so (n asks for the
// name again). The question is asked again when the file cannot be written,
// or is the file opened at the start (files->opened) and could not be read
// or was changed by another program since (which a save over it checks
// again under the class's lock, the one every run's save takes, right
// before it replaces it), or another run or program holds that lock for 10
// seconds, or the lock file is not the class's own. A save in place that failed
// and could not put the old file back first writes the grade book to the recovery file, and the
// message names it. A file written whole with something not quite as it should be (its folder not
// synced) is told so and counts as saved, but not as on the disk.
SaveOutcome askToSaveScores(Text fileName, const Text studentNames[], const Text columnTitles[],
                            const ScoreRow scores[], const int *numberOfStudents,
                            const int *numberOfScores, RunFiles *files);

// ---- The run ----

// Runs the dialogue: takes the lock on the score file fileToOpen, or, when
// it is nullptr, on the one whose name is typed, and says when another run
// has it open; offers each of its recovery files in turn instead (asking
// after each n whether to remove it), and loads the one chosen; then the report, the menu and the
// save prompt. When the input ends or a stop signal arrives first, the recovery file keeps a grade
// book changed since the load. Returns the exit status: 0 once saved or declined, 1 when the input
// ended first, 128 plus the signal's number after a stop signal.
int runDialogue(const char *fileToOpen);

#endif
