// The words: every sentence that the dialogue and the command line show,
// built from what the units below them hand up (a result, and its reason:
// a line, an errno, the file or the name it concerns). Nothing here writes;
// the dialogue and the command line write each sentence where it goes, as
// one of three kinds of line:
//   - an error of reading or writing a file, told as it stands: "Error
//     opening file <class.txt> for writing!", "<class.txt> exists: not
//     replaced";
//   - a refusal of the command line, of what it was asked to do, after
//     "gradebook: " (refusalLine);
//   - a note, something to know that stops nothing, after "Note: "
//     (noteLine).
// The load's prompt, and its message of a file that cannot be opened, stay
// with the score file, the report's lines with the report, and the
// console's answers to a line it cannot take with the console.
#ifndef MESSAGES_H
#define MESSAGES_H

#include "reasons.h"

#include <string>
#include <vector>

// What the units below hand up beside a reason, each told of in its own
// header.
struct BookView;
struct CanvasExport;
struct FoundRecovery;
struct GradeNote;
struct Grading;
struct GradingEditNote;
struct NearDuplicate;
struct SaveDetails;

// ---- The kinds of line ----

// Returns sentence as a refusal of the command line: "gradebook: ..." .
std::string refusalLine(const std::string &sentence);

// Returns sentence as a note: "Note: ...".
std::string noteLine(const std::string &sentence);

// Returns a file's name as every message names it: in angle brackets, its
// control characters written out ("<class.txt>").
std::string fileInMessage(const std::string &name);

// ---- Saving ----

// Returns what a save to path that ended with result tells (details as
// saveWholeFile filled them), without a line end; "" for WRITE_DONE.
std::string saveFailure(const char *path, WriteResult result, const SaveDetails &details);

// Returns why a save to path is refused by check (see refusesSave).
std::string saveRefusal(const char *path, SaveCheck check);

// Returns why a save to path is refused while another run saves it.
std::string beingSavedRefusal(const char *path);

// Returns why a save to path, or a command that changes it (command: as the
// commands' refusal), is refused when the file at its lock file's name is
// not the class's own.
std::string lockNotOwnRefusal(const char *path, bool command);

// Returns why a save to path, or a command that changes it (command), is
// refused while a program that is no gradebook run holds its lock.
std::string lockedByProgramRefusal(const char *path, bool command);

// Returns the warning, at the open of name, before the wait for its lock
// that a program that is no gradebook run holds.
std::string lockedByProgramWarning(const std::string &name);

// Returns the question before a save replaces another file at path.
std::string replaceQuestion(const char *path);

// Returns what follows the message of a save in place that could not put
// the old file back: where the grade book is kept instead (kept, the
// recovery file's name, or "" when none could be written).
std::string keptInstead(const std::string &kept);

// Returns the refusal of a command that makes only new files (option, as
// "--import") when existsMessage (saveFailure's WRITE_EXISTS) says the name
// is taken, and on the next line what it never does (what, "a file") and
// what to do instead (instead): two lines, without a line end after them.
std::string newOnlyRefusal(const std::string &existsMessage, const char *option, const char *what,
                           const char *instead);

// ---- The dialogue ----

// The line after a command that Ctrl-C cancelled.
std::string cancelledMessage();

// Returns why a command cannot add another entry (entry "a student"),
// when the table holds capacity of them (entries "students").
std::string tableFullMessage(const char *entry, int capacity, const char *entries);

// Returns the question after a name that the dialogue did not find, of the
// one name near it.
std::string didYouMeanLine(const char *nearest);

// Returns the note on a name (a title, when column) just put in that
// differs from one already there only as near says.
std::string nearDuplicateNote(const char *typed, const NearDuplicate &near, bool column);

// Returns the warning that the file name is open in another run, the
// process otherRun (0 when its number cannot be found).
std::string openElsewhereWarning(const std::string &name, int otherRun);

// Returns the line that lists a recovery file found at the start of a run
// that opens openedName; one whose record tells that openedName was changed
// since its run loaded it is marked older, with openedName's time.
std::string recoveryListLine(const FoundRecovery &recovery, const std::string &openedName);

// Returns the question that offers the recovery file instead of the file
// openedName: an older one says what taking it loses.
std::string recoveryOffer(const FoundRecovery &recovery, const std::string &openedName);

// Returns the note that the file name, at a recovery file's name, is not
// the user's own recovery file of the class, so it is not offered.
std::string notOfferedNote(const std::string &name);

// Returns the question after a recovery file named name was not taken.
std::string removeQuestion(const std::string &name);

// Returns the note that the recovery file leftAlone is no longer this run's,
// whose recovery file is now the one named now.
std::string leftAloneNote(const std::string &leftAlone, const std::string &now);

// Returns the note that the recovery file could not be brought up to date,
// for failure (its file, its errno).
std::string recoveryFailureNote(const Reason &failure);

// Returns the note of an append to the history of the class file fileName
// that did not record the save, by appendHistory's outcome and reason; ""
// for one that did.
std::string historyAppendNote(const char *fileName, HistoryAppend outcome, const Reason &reason);

// Returns the note that the score file fileName goes on after its last
// title, at line.
std::string textAfterTitlesNote(const char *fileName, int line);

// Returns the line that ends a run without a save: what ended it (the
// stop signal signalNumber, or 0 for the end of the input), and where the
// work is: nowhere to keep (hadWork false), in the recovery file kept, or
// lost when kept is "".
std::string runEndMessage(int signalNumber, bool hadWork, const std::string &kept);

// ---- The command line ----

// The problems of a command line that makes no command, and the line
// after them.
// An unknown option asks, when nearest is not nullptr, whether that one
// (without its dashes) was meant.
std::string unknownOptionProblem(const std::string &argument, const char *nearest = nullptr);
std::string secondOptionProblem(const std::string &first, const std::string &second);
std::string fileNameTooManyProblem(const std::string &name);
std::string fileNameMissingProblem(const std::string &option, const char *needs);
std::string helpHint();

// Returns the error of a standard output that could not be written; where
// it failed after the file fileName was changed (made: was made), that it
// was all the same, with the system's reason error.
std::string outputFailure();
std::string outputFailureAfterChange(const std::string &fileName, bool made, int error);

// Returns the load's error for the file fileName that could not be opened
// (LOAD_OPEN_FAILED) or was refused for fault (LOAD_REJECTED), without a
// line end: the words of every refused score file or CSV file.
std::string loadFailureMessage(const char *fileName, LoadResult result, const Reason &fault);

std::string looksLikeCsvFailure(const char *fileName);

// The message of a grading file or a history (kind) fileName given where a
// score file is wanted, with the class to give in its place (to open, in
// the dialogue).
std::string foreignFileFailure(const char *fileName, ForeignFile kind, bool inDialogue);

// Returns the error of the grading file gradingName refused for fault (line
// 0: it could not be opened).
std::string gradingFailure(const std::string &gradingName, const Reason &fault);

// Returns the note that no grading file can have the name gradingName,
// which would be too long for the file system.
std::string gradingNameTooLongNote(const std::string &gradingName);

// Returns the error of the grading file gradingName that cannot be made,
// for problem.
std::string gradingMakingFailure(const std::string &gradingName, const Reason &problem);

// Returns the refusal of an import from csvName whose grading file would
// be refused for fault.
std::string importGradingRefusal(const char *csvName, const Reason &fault);

// Returns the refusal that the grading file gradingName, made by an import
// that failed, could not be removed again.
std::string importLeftoverRefusal(const std::string &gradingName);

std::string madeFromCanvasMessage(const char *fileName, const std::string &gradingName,
                                  const char *csvName);

// Returns the notes of a book made from a Canvas export into the grading
// file gradingName.
std::vector<std::string> canvasNotes(const CanvasExport &canvas, const std::string &gradingName);

// Returns what --new-grading made for the score file scoreFileName.
std::string madeGradingMessage(const std::string &gradingName, const char *scoreFileName);

// Returns the note of a column that the platform's import passes over.
std::string skippedColumnNote(const char *title);

// Returns the refusal of a platform's CSV when count students, the first
// named firstName, cannot be matched; gradingRead says whether the grading
// file gradingName is there to give them.
std::string unmatchedRefusal(Platform platform, const char *firstName, int count,
                             const std::string &gradingName, bool gradingRead);

// Returns the refusal of a column whose title Canvas would read as its
// assignment id, without an id in the grading file gradingName.
std::string misreadTitleRefusal(const char *title, const std::string &id,
                                const std::string &gradingName);

// Returns the refusal of a SOURCE_DATE_EPOCH that is no date.
std::string badEpochRefusal(const std::string &epoch);

// Returns the refusal of --history or --undo where there is no history
// historyName.
std::string noHistoryRefusal(const std::string &historyName);

// Returns the refusal of --history NAME where the history historyName has
// no row of name.
std::string noHistoryRowRefusal(const std::string &historyName, const char *name);

// Returns the refusal of a history historyName that is there but could not
// be read, for reason (its errno).
std::string unreadableHistoryRefusal(const std::string &historyName, const Reason &reason);

// What a refusal of a history that is not the class's own keeps from
// happening.
enum HistoryUse { USE_UNDO, USE_REDO, USE_SHOW };

// Returns the refusal of the history of the class file fileName that is not
// the class's own (HISTORY_NOT_OWN), by what it was to be used for.
std::string notOwnHistoryRefusal(const char *fileName, HistoryUse use);

// Returns the refusal of a student name that the score file fileName lacks;
// with the one name near it (nearest, when not nullptr) asked about.
std::string noStudentRefusal(const char *fileName, const char *name, const char *nearest = nullptr);

// ---- Renaming, removing and undoing ----

// Returns the refusal of a command that changes the file name while another
// run, the process otherRun (0 when its number cannot be found), has it open.
std::string openElsewhereRefusal(const std::string &name, int otherRun);

// Returns the refusal of a column title that the score file fileName lacks.
std::string noColumnRefusal(const char *fileName, const char *title, const char *nearest = nullptr);

// Returns the refusal of a new name (a title, when column) that the score
// file fileName has already.
std::string alreadyThereRefusal(const char *fileName, bool column, const char *name);

// Returns the refusal of a new name (a title, when column) that is too long
// (control -1) or holds the control character control.
std::string newNameRefusal(bool column, const char *name, int control);

// Returns the refusal of a grading file that the change would leave
// refused (fault) or that cannot be edited (fault.line 0, its reason).
std::string gradingEditRefusal(const std::string &gradingName, const Reason &fault);

// Returns the refusal of a change whose file path was changed by another
// program since it was read.
std::string changedSinceReadRefusal(const char *path);

// Returns the refusal of a change whose file could not be read, for reason,
// to see whether another program changed it.
std::string uncheckedRefusal(const Reason &reason);

// Returns the refusal of a change while another run saves fileName.
std::string folderBusyRefusal(const char *fileName);

// Returns the refusal that the grading file gradingName, replaced before its
// score file could not be, could not be put back as it was either.
std::string notPutBackRefusal(const std::string &gradingName);

// Returns what a rename (of a column, when column) or a removal (newName
// nullptr, with the count of scores it took) did to the score file fileName.
std::string renamedMessage(const char *oldName, const char *newName, const char *fileName);
std::string removedMessage(const char *name, int scores, const char *fileName);

// Returns the second line of a rename or a removal that changed places
// entries of the grading file gradingName.
std::string gradingPlacesMessage(bool removed, int places, const std::string &gradingName);

// Returns the note of what the change left in the grading file gradingName
// that the teacher should look at.
std::string gradingEditNoteText(const GradingEditNote &note, const std::string &gradingName);

// Returns the refusal of a rename whose new title the pattern of taker, of
// another category or period, would take.
std::string takenByPatternRefusal(const GradingEditNote &taker, const std::string &gradingName);

// Returns the refusal of a rename of oldName to newName that would change
// the final grade of student (or the grade in the category or period of, not
// nullptr) from one grade to another, as shown (empty: none).
std::string gradeChangeRefusal(const char *oldName, const char *newName, const char *student,
                               const char *of, const std::string &from, const std::string &to);

// Returns what --undo did: the score file fileName put back as it was before
// its save of time, changes changes undone.
std::string undoneMessage(const char *fileName, const std::string &time, int changes);

// Returns what --redo did: the save of time of the score file fileName,
// with its changes, done again.
std::string redoneMessage(const char *fileName, const std::string &time, int changes);

// The refusals of --undo, and of --redo where redo says so: the score file
// or the grading file is not as the save left it (or, for --redo, as it
// was before it), the save to undo made the class, there is no history (or
// no row in it), no save is left to undo, none undone to do again.
std::string undoBookChangedRefusal(const char *fileName, bool redo);
std::string undoGradingChangedRefusal(const std::string &gradingName, bool redo);
std::string undoNewClassRefusal(const char *fileName);
std::string nothingToUndoRefusal(const std::string &historyName);
std::string noSaveLeftRefusal(const char *fileName);
std::string nothingToRedoRefusal(const char *fileName);

// Returns the refusal of --undo (--redo where redo says so) of the save of
// time, whose rows in the history historyName do not give back the score
// file fileName as it was before it (after it).
std::string rowsDoNotAddUpRefusal(const std::string &time, const std::string &historyName,
                                  const char *fileName, bool redo);

// The question of the points of a new column: "Points possible for "Quiz 2"
// (Enter for 100): ".
std::string pointsQuestion(const char *title);

// The note that the points typed for title are not kept, since the save's
// class has no grading file gradingName to keep them in; or (notRead) its
// grading file could not be read, or takes no new line in its [points].
std::string pointsNotKeptNote(const std::string &gradingName, const char *title, bool notRead);

// Returns the words of one note of the grades of book (see gradeNotes).
std::string gradeNoteText(const GradeNote &note, const std::string &gradingName,
                          const BookView &book, const Grading &grading);

#endif
