// The console dialogue: the run's fixed sequence from the load to the save
// prompt, the command menu, and the add and change commands.
#include "dialogue.h"

#include "console.h"
#include "gradesreport.h"
#include "gradingfile.h"
#include "history.h"
#include "locks.h"
#include "messages.h"
#include "numbers.h"
#include "report.h"
#include "scorefile.h"
#include "signals.h"
#include "transaction.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/file.h>
#include <vector>

// ---- Command menu ----

void displayMenu()
{
    std::cout << std::endl
              << "Grade Book Menu" << std::endl
              << std::endl
              << "(D)isplay all scores" << std::endl
              << "(A)dd column of scores " << std::endl
              << "(N)ew student" << std::endl
              << "(C)hange a score" << std::endl
              << "(Q)uit program" << std::endl;
}

// True when response is exactly the one-letter command, upper case checked first.
static bool isCommand(const char response[], const char *upperCase, const char *lowerCase)
{
    return std::strcmp(response, upperCase) == 0 || std::strcmp(response, lowerCase) == 0;
}

// Runs one of the commands that change the grade book, letting Ctrl-C at a
// terminal cancel it while it asks; says so when it was cancelled.
template <typename Command> static CommandResult runEditingCommand(Command command)
{
    letCtrlCCancel(true);
    CommandResult result = command();
    letCtrlCCancel(false);
    if (result == COMMAND_CANCELLED)
        std::cout << std::endl << cancelledMessage() << std::endl;
    return result;
}

// Says on standard error, once, that the recovery file moved on to another
// name since something else took the one it had.
static void sayWhenLeftAlone(RecoveryFile *recovery)
{
    if (recovery->leftAlone.empty())
        return;
    std::cerr << leftAloneNote(recovery->leftAlone, recovery->name) << std::endl;
    recovery->leftAlone.clear();
}

// Brings the recovery file up to date after a command changed the grade
// book; says on standard error, once a run, when it cannot be, and when it
// moved on to another name.
static void keepRecoveryUpToDate(RecoveryFile *recovery, const Text studentNames[],
                                 const Text columnTitles[], const ScoreRow scores[],
                                 int numberOfStudents, int numberOfScores)
{
    Reason failure;
    bool updated = updateRecoveryFile(
        recovery, BookView{studentNames, columnTitles, scores, numberOfStudents, numberOfScores},
        &failure);
    sayWhenLeftAlone(recovery);
    if (updated || recovery->noted)
        return;
    std::cerr << recoveryFailureNote(failure) << std::endl;
    recovery->noted = true;
}

// Says on standard error what the grading file beside the score file
// bookName, read now with the book as it stands, notes of column, just
// added: that it gives the column no points, or puts it in no category or
// no weighted period. A grading file that is not there or cannot be read
// says nothing.
static void noteAddedColumn(const char *bookName, const Text studentNames[],
                            const Text columnTitles[], const ScoreRow scores[],
                            int numberOfStudents, int numberOfScores, int column)
{
    static Grading grading;
    Reason fault;
    const std::string gradingName = gradingFileName(bookName);
    if (readGradingFile(gradingName.c_str(), studentNames, columnTitles, numberOfStudents,
                        numberOfScores, &grading, &fault) != GRADING_READ)
        return;
    for (const GradeNote &note : gradingNotes(grading, numberOfScores))
        if (note.column == column &&
            (note.kind == NOTE_NO_POINTS || note.kind == NOTE_IN_NO_CATEGORY ||
             note.kind == NOTE_IN_NO_PERIOD))
            std::cerr << gradeNoteText(note, gradingName,
                                       BookView{studentNames, columnTitles, scores,
                                                numberOfStudents, numberOfScores},
                                       grading)
                      << std::endl;
}

bool processMenu(Text studentNames[], Text columnTitles[], ScoreRow scores[], int *numberOfStudents,
                 int *numberOfScores, bool *bookChanged, RecoveryFile *recovery,
                 const char *bookName)
{
    Text response;
    for (;;) {
        displayMenu();
        std::cout << std::endl << "Enter your choice: ";
        ConsoleResult answer = readLine(response);
        if (answer == CONSOLE_ENDED)
            return false;
        bool answered = answer == CONSOLE_READ;
        CommandResult result = COMMAND_UNCHANGED;
        int addedColumn = -1;
        if (answered && isCommand(response, "D", "d")) {
            std::cout << std::endl << "Display of all scores:" << std::endl << std::endl;
            displayAllScores(studentNames, columnTitles, scores, *numberOfStudents,
                             *numberOfScores);
        } else if (answered && isCommand(response, "A", "a")) {
            result = runEditingCommand([&] {
                return addColumnOfScores(studentNames, columnTitles, scores, *numberOfStudents,
                                         numberOfScores, &addedColumn);
            });
        } else if (answered && isCommand(response, "N", "n")) {
            result = runEditingCommand([&] {
                return addNewStudent(studentNames, columnTitles, scores, numberOfStudents,
                                     *numberOfScores);
            });
        } else if (answered && isCommand(response, "C", "c")) {
            result = runEditingCommand([&] {
                return changeScore(studentNames, columnTitles, scores, numberOfStudents,
                                   *numberOfScores);
            });
        } else if (answered && isCommand(response, "Q", "q")) {
            return true;
        } else {
            std::cout << "Invalid response!  Please select from the following." << std::endl
                      << std::endl;
        }
        if (result == COMMAND_ENDED)
            return false;
        if (result != COMMAND_CHANGED)
            continue;
        *bookChanged = true;
        if (addedColumn >= 0 && bookName != nullptr)
            noteAddedColumn(bookName, studentNames, columnTitles, scores, *numberOfStudents,
                            *numberOfScores, addedColumn);
        if (recovery != nullptr)
            keepRecoveryUpToDate(recovery, studentNames, columnTitles, scores, *numberOfStudents,
                                 *numberOfScores);
    }
}

// ---- Commands ----
//
// Each command asks for everything it needs before it changes a table, so
// that when the input ends halfway through, the grade book is as it was.

// Looks text up among the first count entries of table and says where it
// stands or would go (unit is "row" or "column"); returns whether it is there.
static bool reportInsertPosition(const char text[], const Text table[], int count, const char *unit,
                                 int *position)
{
    bool found = false;
    findInSortedList(text, table, count, &found, position);
    if (found)
        std::cout << text << " found, at " << unit << " " << *position << std::endl;
    else
        std::cout << text << " NOT found would have been at " << unit << " " << *position
                  << std::endl;
    return found;
}

// What a command does when a console read did not give it an answer: it
// was cancelled, or the input ended.
static CommandResult stoppedBy(ConsoleResult result)
{
    return result == CONSOLE_CANCELLED ? COMMAND_CANCELLED : COMMAND_ENDED;
}

// Says so and returns true when a table already holds capacity
// entries, so that nothing is written past it; entry is "a student" or "a
// column", entries "students" or "score columns".
static bool refuseWhenFull(int count, int capacity, const char *entry, const char *entries)
{
    if (count < capacity)
        return false;
    std::cout << tableFullMessage(entry, capacity, entries) << std::endl;
    return true;
}

// The prompt for the score of one new cell.
static std::string scorePrompt(const char *studentName, const char *columnTitle)
{
    return std::string("For ") + studentName + " enter a score for " + columnTitle + ": ";
}

CommandResult addNewStudent(Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                            int *numberOfStudents, int numberOfScores)
{
    if (refuseWhenFull(*numberOfStudents, MAX_STUDENTS, "a student", "students"))
        return COMMAND_UNCHANGED;
    Text studentName;
    int row = 0;
    Completion names = {studentNames, *numberOfStudents, false};
    ConsoleResult answer = askForText("Enter the name of the new student: ", studentName, names);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    if (reportInsertPosition(studentName, studentNames, *numberOfStudents, "row", &row))
        return COMMAND_UNCHANGED;
    ScoreRow newScores;
    for (int column = 0; column < numberOfScores; column++) {
        answer = askForScore(scorePrompt(studentName, columnTitles[column]), &newScores[column]);
        if (answer != CONSOLE_READ)
            return stoppedBy(answer);
    }
    if (discardRestOfLine() == CONSOLE_CANCELLED)
        return COMMAND_CANCELLED;
    putBackStudent(studentNames, scores, studentName, newScores, numberOfStudents, numberOfScores);
    return COMMAND_CHANGED;
}

CommandResult addColumnOfScores(const Text studentNames[], Text columnTitles[], ScoreRow scores[],
                                int numberOfStudents, int *numberOfScores, int *addedColumn)
{
    if (refuseWhenFull(*numberOfScores, MAX_SCORES, "a column", "score columns"))
        return COMMAND_UNCHANGED;
    Text columnTitle;
    int column = 0;
    Completion titles = {columnTitles, *numberOfScores, false};
    ConsoleResult answer = askForText("Enter the new column title: ", columnTitle, titles);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    if (reportInsertPosition(columnTitle, columnTitles, *numberOfScores, "column", &column))
        return COMMAND_UNCHANGED;
    double newScores[MAX_STUDENTS];
    for (int row = 0; row < numberOfStudents; row++) {
        answer = askForScore(scorePrompt(studentNames[row], columnTitle), &newScores[row]);
        if (answer != CONSOLE_READ)
            return stoppedBy(answer);
    }
    if (discardRestOfLine() == CONSOLE_CANCELLED)
        return COMMAND_CANCELLED;
    column = putBackColumn(columnTitles, scores, columnTitle, newScores, numberOfStudents,
                           numberOfScores);
    if (addedColumn != nullptr)
        *addedColumn = column;
    return COMMAND_CHANGED;
}

CommandResult changeScore(const Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                          const int *numberOfStudents, int numberOfScores)
{
    Text studentName;
    Text columnTitle;
    bool found = false;
    int row = 0;
    int column = 0;

    Completion names = {studentNames, *numberOfStudents, false};
    ConsoleResult answer = askForText("Enter the name of the student: ", studentName, names);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    findInSortedList(studentName, studentNames, *numberOfStudents, &found, &row);
    if (!found) {
        std::cout << studentName << " NOT found, but should have been at row " << row << std::endl;
        return COMMAND_UNCHANGED;
    }
    std::cout << studentName << " found at location " << row << std::endl;

    Completion titles = {columnTitles, numberOfScores, false};
    answer = askForText("Enter the column title: ", columnTitle, titles);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    findInSortedList(columnTitle, columnTitles, numberOfScores, &found, &column);
    if (!found) {
        std::cout << columnTitle << " NOT found, but should have been at column " << column
                  << std::endl;
        return COMMAND_UNCHANGED;
    }
    std::cout << columnTitle << " found at location " << column << std::endl;

    writeNumber(std::cout << "The OLD score to be changed is ", scores[row][column]) << std::endl;
    double newScore = scores[row][column];
    answer = askForScore("What would you like to change it to? ", &newScore);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    if (discardRestOfLine() == CONSOLE_CANCELLED)
        return COMMAND_CANCELLED;
    scores[row][column] = newScore;
    return COMMAND_CHANGED;
}

// ---- Save prompt ----

// Writes the grade book to the recovery file, for a file that a failed save
// has left damaged; it is kept then after an n, as the only copy. Returns
// the end of the message that says so.
static std::string keepInRecoveryFile(RecoveryFile *recovery, const Text studentNames[],
                                      const Text columnTitles[], const ScoreRow scores[],
                                      int numberOfStudents, int numberOfScores)
{
    std::string kept = keepBookInRecovery(
        recovery, BookView{studentNames, columnTitles, scores, numberOfStudents, numberOfScores});
    if (!kept.empty())
        recovery->onlyCopy = true;
    return keptInstead(kept);
}

// Asks for the name to save under, into fileName, until it is one that a
// save may go to: another file that is there only once the teacher says y
// (n asks for the name again). Sets *refusal to why a save there is refused
// (the file opened could not be read, or another program changed it), or
// leaves it empty. Returns CONSOLE_READ, or CONSOLE_ENDED.
static ConsoleResult askForSaveName(Text fileName, const OpenedFile &opened, std::string *refusal)
{
    for (;;) {
        if (askForText("Enter the file name where you want the scores saved: ", fileName,
                       COMPLETE_FILE_NAMES) != CONSOLE_READ)
            return CONSOLE_ENDED;
        SaveCheck check = checkSave(fileName, opened);
        if (keepsFile(check))
            *refusal = saveRefusal(fileName, check);
        if (check != SAVE_ASKS_FIRST)
            return CONSOLE_READ;
        bool replace = false;
        if (askYesOrNo(replaceQuestion(fileName).c_str(), &replace) != CONSOLE_READ)
            return CONSOLE_ENDED;
        if (replace)
            return CONSOLE_READ;
    }
}

// How a save to a name ended, beyond how its write went: a refusal to keep
// the file opened (another run saved it since, or is saving it), or a stop
// signal during the wait for another run's save.
enum SaveStep { STEP_WRITTEN, STEP_REFUSED, STEP_STOPPED };

// Why a save that the transaction refused is refused, in the dialogue's
// words; "" for one that went ahead.
static std::string transactionRefusal(const char *fileName, TransactionResult result,
                                      const SaveTransaction &save)
{
    if (result == TRANSACTION_CHANGED)
        return saveRefusal(fileName, save.check);
    if (result != TRANSACTION_NOT_LOCKED)
        return "";
    if (save.lock == CLASS_LOCK_NOT_OWN)
        return lockNotOwnRefusal(fileName, false);
    if (save.lock == CLASS_HELD_BY_PROGRAM)
        return lockedByProgramRefusal(fileName, false);
    return beingSavedRefusal(fileName);
}

// Writes text to the file fileName, whole or not at all, through the one
// save transaction, with the stop signals held but for the wait for the
// class's lock (and the write of a device), and the rows of its history
// appended under that lock. Returns STEP_WRITTEN with *result how the write
// went, or why it did not happen, with *message saying what was not as it
// should be.
static SaveStep saveAgainstOtherRuns(const char *fileName, const std::string &text,
                                     const RunFiles *files, std::vector<HistoryRow> rows,
                                     WriteResult *result, SaveDetails *details,
                                     std::string *message, HistoryAppend *historyOutcome,
                                     Reason *historyReason)
{
    SaveTransaction save;
    save.files[0].path = fileName;
    save.files[0].content = text;
    save.files[0].read = &files->opened;
    save.files[0].details = *details;
    save.holdSignals = true;
    save.rows = std::move(rows);
    TransactionResult done = saveTransaction(&save);
    *details = save.files[0].details;
    *result = save.files[0].result;
    *historyOutcome = save.historyOutcome;
    *historyReason = save.historyReason;
    *message = transactionRefusal(fileName, done, save);
    if (done == TRANSACTION_NOT_LOCKED && save.lock == CLASS_WAIT_STOPPED)
        return STEP_STOPPED;
    return message->empty() ? STEP_WRITTEN : STEP_REFUSED;
}

// The most bytes read of a file that a save replaces, for its history: a
// little over the largest score file.
const size_t MOST_BOOK_BYTES = MOST_BOOK_FILE_BYTES + 1;

// Sets *before to what the file fileName holds before a save there, for the
// rows of its history: for the file opened, the book loaded or last saved
// there; for another name, the file there. Returns false when it holds no
// file to compare with (a new one), or is the run's recovery file, which
// keeps no history (*keepsNone).
static bool historyBefore(const char *fileName, const RunFiles &files, bool overOpened,
                          std::string *before, bool *keepsNone)
{
    *keepsNone = !files.recovery.name.empty() && isSameFile(fileName, files.recovery.name.c_str());
    if (overOpened) {
        *before = files.opened.bytes;
        return files.opened.existed && files.opened.regular && !files.opened.unread;
    }
    return readBytes(fileName, MOST_BOOK_BYTES, before);
}

// Returns the rows of the history of a save that leaves text at fileName,
// against before (nullptr: the save makes the file); a save that makes the
// file from the book of another (copyOf, when not nullptr) is one copy row
// that names that file's whole path and hashes its bytes as loaded.
static std::vector<HistoryRow> rowsOfSave(const std::string *before, const std::string &text,
                                          const OpenedFile *copyOf)
{
    std::vector<HistoryRow> rows;
    if (copyOf == nullptr) {
        appendSaveChanges(before, text, &rows);
        return rows;
    }
    rows.resize(1);
    rows[0].change = CHANGE_COPY;
    rows[0].oldValue = copyOf->place.empty() ? copyOf->name : copyOf->place;
    markBookHashes(&rows, &copyOf->bytes, text);
    rows[0].before = bytesHash(copyOf->bytes);
    return rows;
}

// Writes the grade book to the file fileName, as saveAgainstOtherRuns does,
// with the new file locked before it takes the name; notes what the file
// opened holds when it is that file, and records the save in its history.
// Sets *step to how it went, and
// returns what was not as it should be ("" when all was).
static std::string writeAndNote(const char *fileName, const Text studentNames[],
                                const Text columnTitles[], const ScoreRow scores[],
                                int numberOfStudents, int numberOfScores, RunFiles *files,
                                WriteResult *result, SaveStep *step)
{
    std::string message;
    std::string text =
        scoreFileText(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
    bool overOpened = isOpenedFile(fileName, files->opened);
    std::string before;
    bool keepsNoHistory = false;
    bool hadFile = historyBefore(fileName, *files, overOpened, &before, &keepsNoHistory);
    // Under another name that held no book, the book opened is copied.
    static Book held;
    const OpenedFile &opened = files->opened;
    bool copied = !overOpened && opened.existed && opened.regular && !opened.unread &&
                  loadBook(opened.bytes, &held) && (!hadFile || !loadBook(before, &held));
    std::vector<HistoryRow> rows;
    if (!keepsNoHistory)
        rows = rowsOfSave(hadFile ? &before : nullptr, text, copied ? &opened : nullptr);
    SaveDetails details;
    details.lockType = LOCK_SH;
    HistoryAppend historyOutcome = APPEND_DONE;
    Reason historyReason;
    *step = saveAgainstOtherRuns(fileName, text, files, std::move(rows), result, &details, &message,
                                 &historyOutcome, &historyReason);
    if (*step != STEP_WRITTEN)
        return message;
    holdStopSignals(true);
    message = saveFailure(fileName, *result, details);
    std::string note = historyAppendNote(fileName, historyOutcome, historyReason);
    if (!note.empty())
        std::cerr << note << std::endl;
    if (details.lockFd >= 0)
        files->locks.push_back(details.lockFd);
    if (overOpened && isWrittenWhole(*result)) {
        noteSavedFile(fileName, &text, &files->opened);
        noteClassFile(&files->recovery, files->opened);
    }
    if (*result == WRITE_NOT_PUT_BACK) {
        if (overOpened)
            noteSavedFile(fileName, nullptr, &files->opened);
        noteClassFile(&files->recovery, files->opened);
        message += keepInRecoveryFile(&files->recovery, studentNames, columnTitles, scores,
                                      numberOfStudents, numberOfScores);
    }
    holdStopSignals(false);
    return message;
}

// Writes the grade book to the file fileName, as saveAgainstOtherRuns does,
// with the new file locked before it takes the name; notes what the file
// opened holds when it is that file, and says what was not as it should be
// (but for a stop signal, which ends the run). Returns how it went.
static SaveStep saveTo(const char *fileName, const Text studentNames[], const Text columnTitles[],
                       const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                       RunFiles *files, WriteResult *result)
{
    SaveStep step = STEP_WRITTEN;
    std::string message = writeAndNote(fileName, studentNames, columnTitles, scores,
                                       numberOfStudents, numberOfScores, files, result, &step);
    if (step != STEP_STOPPED && !message.empty())
        std::cout << message << std::endl;
    return step;
}

SaveOutcome askToSaveScores(Text fileName, const Text studentNames[], const Text columnTitles[],
                            const ScoreRow scores[], const int *numberOfStudents,
                            const int *numberOfScores, RunFiles *files)
{
    for (;;) {
        bool yes = false;
        if (askYesOrNo("Would you like to save the scores to a file (y or n)?: ", &yes) !=
            CONSOLE_READ)
            return SAVE_INPUT_ENDED;
        if (!yes) {
            std::cout << "Scores not saved" << std::endl;
            return SAVE_DECLINED;
        }
        std::string refusal;
        if (askForSaveName(fileName, files->opened, &refusal) != CONSOLE_READ)
            return SAVE_INPUT_ENDED;
        if (!refusal.empty()) {
            std::cout << refusal << std::endl;
            continue;
        }
        WriteResult result = WRITE_FAILED;
        SaveStep step = saveTo(fileName, studentNames, columnTitles, scores, *numberOfStudents,
                               *numberOfScores, files, &result);
        if (step == STEP_STOPPED)
            return SAVE_INPUT_ENDED;
        if (step == STEP_REFUSED)
            continue;
        if (result == WRITE_DONE)
            return SAVE_WRITTEN;
        if (isWrittenWhole(result))
            return SAVE_NOT_SYNCED;
    }
}

// ---- The run ----

// Ends the run when the console has nothing more to read, or a stop signal
// came: a grade book changed since the load is in the recovery file, which
// is brought up to date where it is not, and the teacher is told which,
// after a line end for the pending prompt, on the console or, when that is
// gone, on standard error. Returns the exit status: 1 at the end of the
// input, 128 plus the signal's number after a signal.
static int endWithoutSave(bool bookChanged, const Text studentNames[], const Text columnTitles[],
                          const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                          RecoveryFile *recovery)
{
    // What ended the run, before a Ctrl-C while the file is written can count.
    int signalNumber = stopSignal();
    // A second Ctrl-C cannot stop it: the signals wait until the run ends.
    holdStopSignals(true);
    bool hadWork = bookChanged || !recovery->name.empty();
    std::string kept =
        hadWork ? keepBookInRecovery(recovery, BookView{studentNames, columnTitles, scores,
                                                        numberOfStudents, numberOfScores})
                : "";
    sayWhenLeftAlone(recovery);
    std::string message = runEndMessage(signalNumber, hadWork, kept);
    std::cout << std::endl << message << std::endl;
    if (!std::cout)
        std::cerr << message << std::endl;
    return signalNumber != 0 ? 128 + signalNumber : 1;
}

// Takes the lock on the file openedName that a run working on it holds, and
// says on the console when another run has it open too; where another
// program holds the class's lock, says so before it waits for it.
static void lockOpenedFile(const std::string &openedName, RunFiles *files)
{
    int otherRun = -1;
    ClassLock classLock = CLASS_NOT_LOCKABLE;
    int lockFd = lockWorkedFile(openedName.c_str(), 0, &otherRun, &classLock);
    if (classLock == CLASS_BUSY || classLock == CLASS_HELD_BY_PROGRAM) {
        if (classLock == CLASS_HELD_BY_PROGRAM)
            std::cout << lockedByProgramWarning(openedName) << std::endl;
        lockFd = lockWorkedFile(openedName.c_str(), CLASS_LOCK_WAIT, &otherRun, &classLock);
    }
    if (lockFd >= 0)
        files->locks.push_back(lockFd);
    if (otherRun >= 0)
        std::cout << openElsewhereWarning(openedName, otherRun) << std::endl;
}

// Loads the score file fileName as the dialogue does: why a file is refused
// is said on the console, text that it ignores after its last title in a
// note on standard error.
static LoadResult loadForDialogue(const char *fileName, Text studentNames[], Text columnTitles[],
                                  ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                                  LoadDetails *details)
{
    LoadResult result = loadScoresForDialogue(fileName, studentNames, columnTitles, scores,
                                              numberOfStudents, numberOfScores, details);
    if (result == LOAD_REJECTED)
        std::cout << loadFailureMessage(fileName, result, details->fault) << std::endl;
    else if (result == LOAD_DONE && details->textAfterTitles > 0)
        std::cerr << textAfterTitlesNote(fileName, details->textAfterTitles) << std::endl;
    return result;
}

// Offers each recovery file found that loads, newest first, until one is
// taken; after each n asks whether to remove it for good. Returns the one
// taken (nullptr for none), or sets *ended when the input ended first.
static FoundRecovery *offerRecoveryFiles(const std::string &openedName,
                                         std::vector<FoundRecovery> *found, bool *ended)
{
    *ended = false;
    for (FoundRecovery &recovery : *found) {
        if (!recovery.loads)
            continue;
        bool take = false;
        bool remove = false;
        if (askYesOrNo(recoveryOffer(recovery, openedName).c_str(), &take) != CONSOLE_READ ||
            (!take && askYesOrNo(removeQuestion(recovery.name).c_str(), &remove) != CONSOLE_READ)) {
            *ended = true;
            return nullptr;
        }
        if (take)
            return &recovery;
        if (remove)
            removeFoundRecovery(&recovery);
    }
    return nullptr;
}

// Lists the recovery files that earlier runs left for openedName, offers
// them in turn in place of the file, and loads the one chosen: a recovery
// file taken up becomes the run's, with the grade book counted as changed
// (*bookChanged). Either way the run counts as having loaded openedName,
// and the recovery file records it so. Returns how the load went,
// LOAD_INPUT_ENDED when the input ended at a question.
static LoadResult loadTheWork(const std::string &openedName, Text studentNames[],
                              Text columnTitles[], ScoreRow scores[], int *numberOfStudents,
                              int *numberOfScores, RunFiles *files, bool *bookChanged)
{
    std::vector<std::string> notOffered;
    std::vector<FoundRecovery> found = findRecoveryFiles(openedName, &notOffered);
    for (const std::string &name : notOffered)
        std::cerr << notOfferedNote(name) << std::endl;
    for (const FoundRecovery &recovery : found)
        std::cerr << recoveryListLine(recovery, openedName) << std::endl;
    bool ended = false;
    FoundRecovery *taken = offerRecoveryFiles(openedName, &found, &ended);
    if (ended) {
        releaseRecoveryFiles(&found);
        return LOAD_INPUT_ENDED;
    }
    LoadDetails details;
    LoadResult loaded = LOAD_OPEN_FAILED;
    if (taken != nullptr &&
        loadRecoveryFile(*taken, studentNames, columnTitles, scores, numberOfStudents,
                         numberOfScores, &details) == LOAD_DONE) {
        if (details.textAfterTitles > 0)
            std::cerr << textAfterTitlesNote(taken->name.c_str(), details.textAfterTitles)
                      << std::endl;
        takeRecoveryFile(taken, &files->recovery);
        noteOpenedFile(openedName.c_str(), true, nullptr, &files->opened);
        *bookChanged = true;
        loaded = LOAD_DONE;
    } else {
        loaded = loadForDialogue(openedName.c_str(), studentNames, columnTitles, scores,
                                 numberOfStudents, numberOfScores, &details);
        noteOpenedFile(openedName.c_str(), loaded == LOAD_DONE, &details.bytes, &files->opened);
    }
    releaseRecoveryFiles(&found);
    noteClassFile(&files->recovery, files->opened);
    return loaded;
}

// Ends a run whose save prompt was answered: the recovery file is removed
// once the grade book is written and flushed to the disk (unless it was
// saved as the recovery file itself), or when saving was declined, unless
// it may be the only copy of the work.
static void endRecovery(SaveOutcome saved, const char *fileName, RecoveryFile *recovery)
{
    bool savedAsRecovery = saved == SAVE_WRITTEN && !recovery->name.empty() &&
                           isSameFile(fileName, recovery->name.c_str());
    if ((saved == SAVE_WRITTEN && !savedAsRecovery) ||
        (saved == SAVE_DECLINED && !recovery->onlyCopy))
        removeRecoveryFile(recovery);
}

int runDialogue(const char *fileToOpen)
{
    Text studentNames[MAX_STUDENTS];
    Text columnTitles[MAX_SCORES];
    ScoreRow scores[MAX_STUDENTS];
    int numberOfStudents = 0;
    int numberOfScores = 0;
    Text typedName = "";
    Text saveName = ""; // the name typed at the save prompt
    RunFiles files;
    bool bookChanged = false;

    if (fileToOpen == nullptr && askForScoreFileName(typedName) != CONSOLE_READ)
        return endWithoutSave(false, studentNames, columnTitles, scores, 0, 0, &files.recovery);
    // The file opened, by the name given or typed: the one name that the
    // lock, the load, the recovery file beside it and the menu are handed.
    const std::string openedName = fileToOpen == nullptr ? typedName : fileToOpen;
    files.recovery.besideName = openedName;
    lockOpenedFile(openedName, &files);
    if (loadTheWork(openedName, studentNames, columnTitles, scores, &numberOfStudents,
                    &numberOfScores, &files, &bookChanged) == LOAD_INPUT_ENDED)
        return endWithoutSave(false, studentNames, columnTitles, scores, 0, 0, &files.recovery);
    displayAllScores(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
    SaveOutcome saved = SAVE_INPUT_ENDED;
    if (processMenu(studentNames, columnTitles, scores, &numberOfStudents, &numberOfScores,
                    &bookChanged, &files.recovery, openedName.c_str()))
        saved = askToSaveScores(saveName, studentNames, columnTitles, scores, &numberOfStudents,
                                &numberOfScores, &files);
    if (saved == SAVE_INPUT_ENDED)
        return endWithoutSave(bookChanged, studentNames, columnTitles, scores, numberOfStudents,
                              numberOfScores, &files.recovery);
    endRecovery(saved, saveName, &files.recovery);
    // Kept after a save whose folder was not synced, the recovery file
    // records the class file as saved, so that it counts as no older.
    if (saved == SAVE_NOT_SYNCED && !files.recovery.name.empty()) {
        files.recovery.upToDate = false;
        keepBookInRecovery(&files.recovery, BookView{studentNames, columnTitles, scores,
                                                     numberOfStudents, numberOfScores});
    }
    return 0;
}
