// The console dialogue: the run's fixed sequence from the load to the save
// prompt, the command menu, and the add and change commands.
#include "dialogue.h"

#include "console.h"
#include "gradesreport.h"
#include "gradingedit.h"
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
#include <iterator>
#include <string>
#include <sys/file.h>
#include <vector>

// The words of the other units' flags, where the dialogue hands them on.
static const bool HOLD = true;           // holdStopSignals: held back, not let in
static const bool LET_IN = false;        // holdStopSignals: let in again
static const bool CANCELS = true;        // letCtrlCCancel: Ctrl-C cancels the command
static const bool STOPS = false;         // letCtrlCCancel: Ctrl-C is a stop signal again
static const bool NOT_A_COMMAND = false; // the lock's refusals: worded for the dialogue's save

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
    letCtrlCCancel(CANCELS);
    CommandResult result = command();
    letCtrlCCancel(STOPS);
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
static void keepRecoveryUpToDate(RecoveryFile *recovery, const BookView &book)
{
    Reason failure;
    writeConsoleOutput(); // before the durable write, which may take a while
    bool updated = updateRecoveryFile(recovery, book, &failure);
    sayWhenLeftAlone(recovery);
    if (updated || recovery->noted)
        return;
    std::cerr << recoveryFailureNote(failure) << std::endl;
    recovery->noted = true;
}

// Gives the points typed at A (typed, unless it is nullptr) to their
// columns of book in *grading.
static void givePointsTyped(const NewPoints *typed, const BookView &book, Grading *grading)
{
    for (int index = 0; typed != nullptr && index < typed->count; index++) {
        bool found = false;
        int column = 0;
        findInSortedList(typed->titles[index], book.titles, book.columns, &found, &column);
        if (!found)
            continue;
        grading->points[column] = typed->points[index];
        grading->pointsGiven[column] = true;
    }
}

// Says on standard error what the grading file beside the score file
// bookName (nullptr: none), read now with the book as it stands and the
// points typed at A, notes of the cells of row in column just put in (-1:
// every row, every column): of a column just added (added), that the file
// gives it no points, or puts it in no category or no weighted period; of
// each score, that it is below 0 or above its column's points. Without a
// grading file that reads, only a score below 0 is noted.
static void noteCellsPutIn(const char *bookName, const BookView &book, int row, int column,
                           bool added, const NewPoints *typed)
{
    static Grading grading;
    static Grades grades;
    Reason fault;
    const std::string gradingName = bookName == nullptr ? "" : gradingFileName(bookName);
    GradingResult reading = bookName == nullptr
                                ? GRADING_ABSENT
                                : readGradingFile(gradingName.c_str(), book.names, book.titles,
                                                  book.students, book.columns, &grading, &fault);
    if (reading != GRADING_READ)
        setDefaultGrading(&grading);
    // Without a grading file, or points typed at A, no column has points
    // given and every cell counts: only a score below 0 is noted, and the
    // book needs no grading for that.
    if (reading != GRADING_READ && (typed == nullptr || typed->count == 0)) {
        const int firstRow = row < 0 ? 0 : row, endRow = row < 0 ? book.students : row + 1;
        const int firstColumn = column < 0 ? 0 : column;
        const int endColumn = column < 0 ? book.columns : column + 1;
        for (int each = firstRow; each < endRow; each++)
            for (int of = firstColumn; of < endColumn; of++)
                if (book.scores[each][of] < 0)
                    std::cerr << gradeNoteText(GradeNote{NOTE_BELOW_ZERO, each, of}, gradingName,
                                               book, grading)
                              << std::endl;
        return;
    }
    givePointsTyped(typed, book, &grading);
    computeGrades(book.scores, book.students, book.columns, grading, &grades);
    std::vector<GradeNote> notes;
    const std::vector<GradeNote> ofGrading = gradingNotes(grading, book.columns);
    if (added && reading == GRADING_READ)
        std::copy_if(ofGrading.begin(), ofGrading.end(), std::back_inserter(notes),
                     [column](const GradeNote &note) {
                         return note.column == column &&
                                (note.kind == NOTE_NO_POINTS || note.kind == NOTE_IN_NO_CATEGORY ||
                                 note.kind == NOTE_IN_NO_PERIOD);
                     });
    const std::vector<GradeNote> odd =
        oddScoreNotes(book.scores, book.students, book.columns, grading, grades, row, column);
    notes.insert(notes.end(), odd.begin(), odd.end());
    for (const GradeNote &note : notes)
        std::cerr << gradeNoteText(note, gradingName, book, grading) << std::endl;
}

bool processMenu(Text studentNames[], Text columnTitles[], ScoreRow scores[], int *numberOfStudents,
                 int *numberOfScores, bool *bookChanged, RecoveryFile *recovery,
                 const char *bookName, NewPoints *newPoints)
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
        int row = -1;
        int column = -1;
        if (answered && isCommand(response, "D", "d")) {
            std::cout << std::endl << "Display of all scores:" << std::endl << std::endl;
            displayAllScores(studentNames, columnTitles, scores, *numberOfStudents,
                             *numberOfScores);
        } else if (answered && isCommand(response, "A", "a")) {
            result = runEditingCommand([&] {
                return addColumnOfScores(studentNames, columnTitles, scores, *numberOfStudents,
                                         numberOfScores, &column, bookName, newPoints);
            });
        } else if (answered && isCommand(response, "N", "n")) {
            result = runEditingCommand([&] {
                return addNewStudent(studentNames, columnTitles, scores, numberOfStudents,
                                     *numberOfScores, &row);
            });
        } else if (answered && isCommand(response, "C", "c")) {
            result = runEditingCommand([&] {
                return changeScore(studentNames, columnTitles, scores, numberOfStudents,
                                   *numberOfScores, &row, &column);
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
        BookView book = {studentNames, columnTitles, scores, *numberOfStudents, *numberOfScores};
        noteCellsPutIn(bookName, book, row, column, row < 0, newPoints);
        if (recovery != nullptr)
            keepRecoveryUpToDate(recovery, book);
    }
}

// ---- Commands ----
//
// Each command asks for everything it needs before it changes a table, so
// that when the input ends halfway through, the grade book is as it was.

// What a command does when a console read did not give it an answer: it
// was cancelled, or the input ended.
static CommandResult stoppedBy(ConsoleResult result)
{
    return result == CONSOLE_CANCELLED ? COMMAND_CANCELLED : COMMAND_ENDED;
}

// What the two add commands ask for, and the words they say it in.
struct NewEntry {
    const char *prompt;
    const char *unit;    // "row" or "column", as the found lines say it
    const char *entry;   // "a student" or "a column", as the full table's message says it
    const char *entries; // "students" or "score columns", likewise
    int capacity;
};

const NewEntry NEW_STUDENT = {"Enter the name of the new student: ", "row", "a student", "students",
                              MAX_STUDENTS};
const NewEntry NEW_COLUMN = {"Enter the new column title: ", "column", "a column", "score columns",
                             MAX_SCORES};

// Asks for the text of a new entry of table, which holds count, into text,
// and says where it stands or would go (*position). COMMAND_CHANGED when
// it is not there yet; COMMAND_UNCHANGED when it is, or the table is full,
// which it says.
static CommandResult askForNewEntry(const NewEntry &asked, const Text table[], int count, Text text,
                                    int *position)
{
    if (count >= asked.capacity) {
        std::cout << tableFullMessage(asked.entry, asked.capacity, asked.entries) << std::endl;
        return COMMAND_UNCHANGED;
    }
    Completion offered = {table, count, COMPLETE_ENTRIES};
    ConsoleResult answer = askForText(asked.prompt, text, offered);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    bool found = false;
    findInSortedList(text, table, count, &found, position);
    if (found) {
        std::cout << text << " found, at " << asked.unit << " " << *position << std::endl;
        return COMMAND_UNCHANGED;
    }
    std::cout << text << " NOT found would have been at " << asked.unit << " " << *position
              << std::endl;
    return COMMAND_CHANGED;
}

// Asks for the count scores of a new row or column into cells, one for
// each of the other table's entries (named in turn by promptFor), then
// discards the rest of the line. COMMAND_CHANGED when all were read.
template <typename Prompt>
static CommandResult askForNewScores(int count, Prompt promptFor, double cells[])
{
    for (int index = 0; index < count; index++) {
        ConsoleResult answer = askForScore(promptFor(index), &cells[index]);
        if (answer != CONSOLE_READ)
            return stoppedBy(answer);
    }
    return discardRestOfLine() == CONSOLE_CANCELLED ? COMMAND_CANCELLED : COMMAND_CHANGED;
}

// Says on standard error when the name (a title, when column) just put in
// among the first count of table differs from another there only by blanks
// at its ends or in letter case.
static void noteNearDuplicate(const char *name, const Text table[], int count, bool column)
{
    NearDuplicate near = findNearDuplicate(name, table, count);
    if (near.kind != NEAR_NONE)
        std::cerr << nearDuplicateNote(name, near, column) << std::endl;
}

// At a terminal, asks on standard error after a name (a title) that was not
// found among the first count of table whether the one name near it was meant.
static void askAboutNearName(const char *name, const Text table[], int count)
{
    const char *nearest = consoleAtTerminal() ? nearestName(name, table, count) : nullptr;
    if (nearest != nullptr)
        std::cerr << didYouMeanLine(nearest) << std::endl;
}

// True when the grading file beside the score file bookName reads and gives
// title, a column about to be added to the count columns of titles, no points.
static bool takesNoPoints(const char *bookName, const Text studentNames[], const Text titles[],
                          int numberOfStudents, int count, const char *title)
{
    static Grading grading;
    static Text titlesWith[MAX_SCORES];
    std::memcpy(titlesWith, titles, sizeof(Text) * static_cast<size_t>(count));
    strcpy_s(titlesWith[count], STRING_SIZE, title);
    Reason fault;
    return readGradingFile(gradingFileName(bookName).c_str(), studentNames, titlesWith,
                           numberOfStudents, count + 1, &grading, &fault) == GRADING_READ &&
           !grading.pointsGiven[count];
}

static std::string scorePrompt(const char *studentName, const char *columnTitle)
{
    return std::string("For ") + studentName + " enter a score for " + columnTitle + ": ";
}

CommandResult addNewStudent(Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                            int *numberOfStudents, int numberOfScores, int *addedRow)
{
    Text studentName;
    int row = 0;
    bool found = false;
    ScoreRow newScores;
    CommandResult result =
        askForNewEntry(NEW_STUDENT, studentNames, *numberOfStudents, studentName, &row);
    if (result == COMMAND_CHANGED)
        result = askForNewScores(
            numberOfScores,
            [&](int column) { return scorePrompt(studentName, columnTitles[column]); }, newScores);
    if (result != COMMAND_CHANGED)
        return result;
    putBackStudent(studentNames, scores, studentName, newScores, numberOfStudents, numberOfScores);
    noteNearDuplicate(studentName, studentNames, *numberOfStudents, false);
    if (addedRow != nullptr)
        findInSortedList(studentName, studentNames, *numberOfStudents, &found, addedRow);
    return COMMAND_CHANGED;
}

CommandResult addColumnOfScores(const Text studentNames[], Text columnTitles[], ScoreRow scores[],
                                int numberOfStudents, int *numberOfScores, int *addedColumn,
                                const char *bookName, NewPoints *newPoints)
{
    Text columnTitle;
    int column = 0;
    double newScores[MAX_STUDENTS];
    double points = 0;
    bool pointsAsked = false;
    CommandResult result =
        askForNewEntry(NEW_COLUMN, columnTitles, *numberOfScores, columnTitle, &column);
    if (result == COMMAND_CHANGED && newPoints != nullptr && bookName != nullptr &&
        consoleAtTerminal() &&
        takesNoPoints(bookName, studentNames, columnTitles, numberOfStudents, *numberOfScores,
                      columnTitle)) {
        ConsoleResult answer = askForPoints(pointsQuestion(columnTitle), &points);
        if (answer != CONSOLE_READ)
            return stoppedBy(answer);
        pointsAsked = true;
    }
    if (result == COMMAND_CHANGED)
        result = askForNewScores(
            numberOfStudents, [&](int row) { return scorePrompt(studentNames[row], columnTitle); },
            newScores);
    if (result != COMMAND_CHANGED)
        return result;
    column = putBackColumn(columnTitles, scores, columnTitle, newScores, numberOfStudents,
                           numberOfScores);
    noteNearDuplicate(columnTitle, columnTitles, *numberOfScores, true);
    if (addedColumn != nullptr)
        *addedColumn = column;
    if (pointsAsked) {
        strcpy_s(newPoints->titles[newPoints->count], STRING_SIZE, columnTitle);
        newPoints->points[newPoints->count++] = points;
    }
    return COMMAND_CHANGED;
}

CommandResult changeScore(const Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                          const int *numberOfStudents, int numberOfScores, int *changedRow,
                          int *changedColumn)
{
    Text studentName;
    Text columnTitle;
    bool found = false;
    int row = 0;
    int column = 0;

    Completion names = {studentNames, *numberOfStudents, COMPLETE_ENTRIES};
    ConsoleResult answer = askForText("Enter the name of the student: ", studentName, names);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    findInSortedList(studentName, studentNames, *numberOfStudents, &found, &row);
    if (!found) {
        std::cout << studentName << " NOT found, but should have been at row " << row << std::endl;
        askAboutNearName(studentName, studentNames, *numberOfStudents);
        return COMMAND_UNCHANGED;
    }
    std::cout << studentName << " found at location " << row << std::endl;

    Completion titles = {columnTitles, numberOfScores, COMPLETE_ENTRIES};
    answer = askForText("Enter the column title: ", columnTitle, titles);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    findInSortedList(columnTitle, columnTitles, numberOfScores, &found, &column);
    if (!found) {
        std::cout << columnTitle << " NOT found, but should have been at column " << column
                  << std::endl;
        askAboutNearName(columnTitle, columnTitles, numberOfScores);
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
    if (changedRow != nullptr)
        *changedRow = row;
    if (changedColumn != nullptr)
        *changedColumn = column;
    return COMMAND_CHANGED;
}

// ---- Save prompt ----

// Writes the grade book to the recovery file, for a file that a failed save
// has left damaged; it is kept then after an n, as the only copy. Returns
// the end of the message that says so.
static std::string keepInRecoveryFile(RecoveryFile *recovery, const BookView &book)
{
    std::string kept = keepBookInRecovery(recovery, book);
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
        if (refusesSave(check))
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
    if (result == TRANSACTION_CHANGED) // the class, or the grading file saved with it
        return saveRefusal(save.files[save.changedFile].path, save.check);
    if (result != TRANSACTION_NOT_LOCKED)
        return "";
    if (save.lock == CLASS_LOCK_NOT_OWN)
        return lockNotOwnRefusal(fileName, NOT_A_COMMAND);
    if (save.lock == CLASS_HELD_BY_PROGRAM)
        return lockedByProgramRefusal(fileName, NOT_A_COMMAND);
    return beingSavedRefusal(fileName);
}

// Makes the save *save of the file fileName through the one save
// transaction. Returns STEP_WRITTEN, with the save's files telling how
// each write went, or why it did not happen, with *message saying what was
// not as it should be.
static SaveStep saveAgainstOtherRuns(const char *fileName, SaveTransaction *save,
                                     std::string *message, TransactionResult *result)
{
    TransactionResult done = saveTransaction(save);
    *result = done;
    *message = transactionRefusal(fileName, done, *save);
    if (done == TRANSACTION_NOT_LOCKED && save->lock == CLASS_WAIT_STOPPED)
        return STEP_STOPPED;
    return message->empty() ? STEP_WRITTEN : STEP_REFUSED;
}

// The most bytes read of a file that a save replaces, for its history: a
// little over the largest score file.
const size_t MOST_BOOK_BYTES = MOST_BOOK_FILE_BYTES + 1;

// Sets *before to what the file fileName holds before a save there, for the
// rows of its history: for the file opened, the book loaded or last saved
// there (left unset where the run keeps that book); for another name, the
// file there. Returns false when it holds no file to compare with (a new
// one), or is the run's recovery file, which keeps no history (*keepsNone).
static bool historyBefore(const char *fileName, const RunFiles &files, bool overOpened,
                          std::string *before, bool *keepsNone)
{
    *keepsNone = !files.recovery.name.empty() && isSameFile(fileName, files.recovery.name.c_str());
    if (overOpened) {
        if (!files.openedBookKept)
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

// The grading file's part of a save of book to fileName that keeps the
// points typed at A: its name (*gradingName), what it held (*read) and its
// new text (*text), where it changes; each points that cannot be kept (no
// grading file there, or one that cannot be read or added to) gets a note
// in *notes. Points that the file gives the column already are kept as it
// gives them. Returns whether the grading file changes.
static bool pointsForSave(const char *fileName, const BookView &book, const NewPoints &typed,
                          std::string *gradingName, OpenedFile *read, std::string *text,
                          std::vector<std::string> *notes)
{
    if (typed.count == 0)
        return false;
    static Grading grading;
    Reason fault;
    *gradingName = gradingFileName(fileName);
    const char *name = gradingName->c_str();
    GradingResult reading = readGradingFile(name, book.names, book.titles, book.students,
                                            book.columns, &grading, &fault);
    bool absent = reading == GRADING_ABSENT || reading == GRADING_NAME_TOO_LONG;
    if (!absent)
        noteLoadedFile(name, nullptr, read);
    bool usable = reading == GRADING_READ && !read->unread;
    *text = read->bytes;
    const char *titles[MAX_SCORES];
    double points[MAX_SCORES];
    int count = 0;
    for (int index = 0; index < typed.count; index++) {
        bool found = false;
        int column = 0;
        findInSortedList(typed.titles[index], book.titles, book.columns, &found, &column);
        if (usable && found && grading.pointsGiven[column])
            continue;
        titles[count] = typed.titles[index];
        points[count++] = typed.points[index];
    }
    std::string edited;
    if (count == 0)
        return false;
    if (!usable || !addPointsEntries(*text, titles, points, count, &edited) ||
        readGradingText(edited, name, book.names, book.titles, book.students, book.columns,
                        &grading, &fault) != GRADING_READ) {
        for (int index = 0; index < count; index++)
            notes->push_back(pointsNotKeptNote(*gradingName, titles[index], !absent));
        return false;
    }
    *text = edited;
    return true;
}

// Writes the grade book to the file fileName, whole or not at all, through
// the one save transaction, with the stop signals held but for the wait
// for the class's lock (and the write of a device), the new file locked
// before it takes the name, and the rows of its history appended under that
// lock; notes what the file opened holds when it is that file. Sets *step
// to how it went, and returns what was not as it should be ("" when all
// was).
static std::string writeAndNote(const char *fileName, const BookView &book, RunFiles *files,
                                WriteResult *result, SaveStep *step)
{
    std::string message;
    std::string gradingName;
    static OpenedFile gradingRead;
    gradingRead = OpenedFile{};
    std::string gradingText;
    std::vector<std::string> pointsNotes;
    bool withGrading = pointsForSave(fileName, book, files->newPoints, &gradingName, &gradingRead,
                                     &gradingText, &pointsNotes);
    SaveTransaction save;
    if (withGrading) {
        save.count = 2;
        save.files[0].path = gradingName.c_str();
        save.files[0].content = gradingText;
        save.files[0].read = &gradingRead;
    }
    SavedFile *saved = &save.files[save.count - 1];
    saved->content =
        scoreFileText(book.names, book.titles, book.scores, book.students, book.columns);
    const std::string &text = saved->content;
    bool overOpened = isOpenedFile(fileName, files->opened);
    // Over the file opened as loaded, its book is at hand.
    bool beforeKept = overOpened && files->openedBookKept;
    std::string before;
    bool keepsNoHistory = false;
    bool hadFile = historyBefore(fileName, *files, overOpened, &before, &keepsNoHistory);
    // Under another name that held no book, the book opened is copied.
    static Book held;
    const OpenedFile &opened = files->opened;
    bool copied = !overOpened && opened.existed && opened.regular && !opened.unread &&
                  loadBook(opened.bytes, &held) && (!hadFile || !loadBook(before, &held));
    saved->path = fileName;
    saved->read = &files->opened;
    saved->details.lockType = LOCK_SH;
    save.holdSignals = true;
    if (!keepsNoHistory && beforeKept && hadFile)
        appendBookSaveChanges(viewOf(files->openedBook), book, text, &save.rows);
    else if (!keepsNoHistory)
        save.rows = rowsOfSave(hadFile ? &before : nullptr, text, copied ? &opened : nullptr);
    if (!keepsNoHistory && withGrading)
        appendGradingChanges(gradingRead.bytes, gradingText, &save.rows);
    TransactionResult done = TRANSACTION_DONE;
    *step = saveAgainstOtherRuns(fileName, &save, &message, &done);
    *result = saved->result;
    const SaveDetails &details = saved->details;
    if (*step != STEP_WRITTEN)
        return message;
    holdStopSignals(HOLD);
    message = withGrading
                  ? saveFailure(gradingName.c_str(), save.files[0].result, save.files[0].details)
                  : "";
    std::string classMessage = saveFailure(fileName, *result, details);
    if (done != TRANSACTION_DONE && countsAsWritten(*result))
        *result = WRITE_FAILED; // the class was not written, since its grading file was not
    else if (!classMessage.empty())
        message += (message.empty() ? "" : "\n") + classMessage;
    if (done == TRANSACTION_FIRST_LEFT)
        message += "\n" + notPutBackRefusal(gradingName);
    if (countsAsWritten(*result))
        for (const std::string &note : pointsNotes)
            std::cerr << note << std::endl;
    std::string note = historyAppendNote(fileName, save.historyOutcome, save.historyReason);
    if (!note.empty())
        std::cerr << note << std::endl;
    if (details.lockFd >= 0)
        files->locks.push_back(details.lockFd);
    if (overOpened && countsAsWritten(*result)) {
        files->openedBookKept = false;
        noteSavedFile(fileName, &text, &files->opened);
        noteClassFile(&files->recovery, files->opened);
    }
    if (*result == WRITE_NOT_PUT_BACK) {
        if (overOpened) {
            files->openedBookKept = false;
            noteSavedFile(fileName, nullptr, &files->opened);
        }
        noteClassFile(&files->recovery, files->opened);
        message += keepInRecoveryFile(&files->recovery, book);
    }
    holdStopSignals(LET_IN);
    return message;
}

// Writes the grade book to the file fileName as writeAndNote does, and says
// what was not as it should be (but for a stop signal, which ends the run).
// Returns how it went.
static SaveStep saveTo(const char *fileName, const BookView &book, RunFiles *files,
                       WriteResult *result)
{
    SaveStep step = STEP_WRITTEN;
    writeConsoleOutput(); // before the save, which may wait for a lock and the disk
    std::string message = writeAndNote(fileName, book, files, result, &step);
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
        BookView book = {studentNames, columnTitles, scores, *numberOfStudents, *numberOfScores};
        SaveStep step = saveTo(fileName, book, files, &result);
        if (step == STEP_STOPPED)
            return SAVE_INPUT_ENDED;
        if (step == STEP_REFUSED)
            continue;
        if (result == WRITE_DONE)
            return SAVE_WRITTEN;
        if (countsAsWritten(result))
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
static int endWithoutSave(const BookView &book, bool bookChanged, RecoveryFile *recovery)
{
    // What ended the run, before a Ctrl-C while the file is written can count.
    int signalNumber = stopSignal();
    // A second Ctrl-C cannot stop it: the signals wait until the run ends.
    holdStopSignals(HOLD);
    bool hadWork = bookChanged || !recovery->name.empty();
    std::string kept = hadWork ? keepBookInRecovery(recovery, book) : "";
    sayWhenLeftAlone(recovery);
    std::string message = runEndMessage(signalNumber, hadWork, kept);
    std::cout << std::endl << message << std::endl;
    if (!writeConsoleOutput())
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
        writeConsoleOutput();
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
static LoadResult loadForDialogue(const char *fileName, Book *book, LoadDetails *details)
{
    LoadResult result = loadScoresForDialogue(fileName, book->names, book->titles, book->scores,
                                              &book->students, &book->columns, details);
    const ForeignFile foreign =
        result == LOAD_REJECTED ? foreignFileOf(fileName, details->bytes) : FOREIGN_NONE;
    if (foreign != FOREIGN_NONE)
        std::cout << foreignFileFailure(fileName, foreign, true) << std::endl;
    else if (result == LOAD_REJECTED)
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
static LoadResult loadTheWork(const std::string &openedName, Book *book, RunFiles *files,
                              bool *bookChanged)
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
        loadRecoveryFile(*taken, book->names, book->titles, book->scores, &book->students,
                         &book->columns, &details) == LOAD_DONE) {
        if (details.textAfterTitles > 0)
            std::cerr << textAfterTitlesNote(taken->name.c_str(), details.textAfterTitles)
                      << std::endl;
        takeRecoveryFile(taken, &files->recovery);
        noteLoadedFile(openedName.c_str(), nullptr, &files->opened);
        *bookChanged = true;
        loaded = LOAD_DONE;
    } else {
        loaded = loadForDialogue(openedName.c_str(), book, &details);
        if (loaded == LOAD_DONE) {
            noteLoadedFile(openedName.c_str(), &details.bytes, &files->opened);
            files->openedBook = *book;
            files->openedBookKept = true;
        } else
            noteFileNotLoaded(openedName.c_str(), &files->opened);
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
    Book book;
    Text typedName = "";
    Text saveName = ""; // the name typed at the save prompt
    RunFiles files;
    bool bookChanged = false;

    if (fileToOpen == nullptr && askForScoreFileName(typedName) != CONSOLE_READ)
        return endWithoutSave(viewOf(book), bookChanged, &files.recovery);
    // The file opened, by the name given or typed: the one name that the
    // lock, the load, the recovery file beside it and the menu are handed.
    const std::string openedName = fileToOpen == nullptr ? typedName : fileToOpen;
    files.recovery.besideName = openedName;
    lockOpenedFile(openedName, &files);
    if (loadTheWork(openedName, &book, &files, &bookChanged) == LOAD_INPUT_ENDED)
        return endWithoutSave(viewOf(book), bookChanged, &files.recovery);
    displayAllScores(book.names, book.titles, book.scores, book.students, book.columns);
    SaveOutcome saved = SAVE_INPUT_ENDED;
    if (processMenu(book.names, book.titles, book.scores, &book.students, &book.columns,
                    &bookChanged, &files.recovery, openedName.c_str(), &files.newPoints))
        saved = askToSaveScores(saveName, book.names, book.titles, book.scores, &book.students,
                                &book.columns, &files);
    if (saved == SAVE_INPUT_ENDED)
        return endWithoutSave(viewOf(book), bookChanged, &files.recovery);
    endRecovery(saved, saveName, &files.recovery);
    // Kept after a save whose folder was not synced, the recovery file
    // records the class file as saved, so that it counts as no older.
    if (saved == SAVE_NOT_SYNCED && !files.recovery.name.empty()) {
        files.recovery.upToDate = false;
        keepBookInRecovery(&files.recovery, viewOf(book));
    }
    return 0;
}
