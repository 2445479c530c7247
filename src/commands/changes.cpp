// The commands that change a book through the term, and its history shown.
//
// Each command that changes a book is one step on its file: the file is
// read under the lock a run holds on it, and written, with its grading file
// when that changes too, by the save transaction. Once the save has landed,
// its rows go to the history.
#include "commands/changes.h"

#include "changedfile.h"
#include "commands/commandsupport.h"
#include "grades.h"
#include "gradesreport.h"
#include "gradingedit.h"
#include "gradingfile.h"
#include "history.h"
#include "locks.h"
#include "messages.h"
#include "scorefile.h"
#include "textinput.h"
#include "transaction.h"
#include "undostack.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

// The words of the other units' flags, where this unit hands them on.
static const bool TAB_TOO = true;       // findControlCharacter: a tab counts too
static const bool LEFT_ALIGNED = false; // writeAlignedRow: every column to the left

// ---- Renaming, removing and undoing ----

// What a command that changes the book writes: the score file's new text,
// and, when it changes too, the grading file's; each with what it held when
// read; and the rows for the history.
struct BookChange {
    const char *fileName = "";
    std::string gradingName;
    OpenedFile scoreRead;
    OpenedFile gradingRead;
    bool gradingChanges = false;
    std::string gradingText;
    std::string scoreText;
    std::vector<HistoryRow> rows;
    FileIdentity oldCopy; // the grading file's old copy read for its rows, removed once saved
};

// Takes the lock that a run working on fileName holds (kept until the
// process ends) and loads the file into *book; returns false, having said
// why, when another run has it open or it does not load. *read notes what
// it held.
static bool lockAndLoad(const char *fileName, Book *book, OpenedFile *read)
{
    int otherRun = -1;
    ClassLock classLock = CLASS_NOT_LOCKABLE;
    lockWorkedFile(fileName, CLASS_LOCK_WAIT, &otherRun, &classLock);
    if (classLock == CLASS_LOCK_NOT_OWN || classLock == CLASS_HELD_BY_PROGRAM) {
        std::cerr << (classLock == CLASS_LOCK_NOT_OWN
                          ? lockNotOwnRefusal(fileName, BY_A_COMMAND)
                          : lockedByProgramRefusal(fileName, BY_A_COMMAND))
                  << "\n";
        return false;
    }
    if (otherRun >= 0) {
        std::cerr << openElsewhereRefusal(fileName, otherRun) << "\n";
        return false;
    }
    LoadDetails details;
    if (!loadOrSay(fileName, book, &details))
        return false;
    noteLoadedFile(fileName, &details.bytes, read);
    return true;
}

// How the grading file beside a book reads for a change: not there (or no
// file can have its name); read, its text in the change's gradingRead;
// refused, with *fault saying why.
enum GradingBeside { GRADING_NONE, GRADING_TEXT, GRADING_FAULT };

static GradingBeside readGradingBeside(BookChange *change, const BookView &book, Reason *fault)
{
    static Grading grading;
    change->gradingName = gradingFileName(change->fileName);
    const char *gradingName = change->gradingName.c_str();
    GradingResult result = readGradingFile(gradingName, book.names, book.titles, book.students,
                                           book.columns, &grading, fault);
    if (result == GRADING_ABSENT || result == GRADING_NAME_TOO_LONG)
        return GRADING_NONE;
    if (result == GRADING_REFUSED && fault->line == 0)
        return GRADING_FAULT;
    noteLoadedFile(gradingName, nullptr, &change->gradingRead);
    if (change->gradingRead.unread) {
        *fault = Reason{};
        return GRADING_FAULT;
    }
    result = readGradingText(change->gradingRead.bytes, gradingName, book.names, book.titles,
                             book.students, book.columns, &grading, fault);
    return result == GRADING_READ ? GRADING_TEXT : GRADING_FAULT;
}

static bool readsAfter(const std::string &text, const BookChange &change, const BookView &after,
                       Reason *fault)
{
    static Grading grading;
    return readGradingText(text, change.gradingName.c_str(), after.names, after.titles,
                           after.students, after.columns, &grading, fault) == GRADING_READ;
}

// Writes the change's files as one step; says on standard error what went
// wrong, or what is not quite as it should be (a folder not synced), and
// returns whether they stand whole; then appends the history's rows (for a
// regular file), a history that cannot be written told in a note.
static bool saveChange(BookChange *change)
{
    SaveTransaction save;
    int count = 0;
    if (change->gradingChanges) {
        save.files[count].path = change->gradingName.c_str();
        save.files[count].content = change->gradingText;
        save.files[count++].read = &change->gradingRead;
    }
    save.files[count].path = change->fileName;
    save.files[count].content = change->scoreText;
    save.files[count++].read = &change->scoreRead;
    save.count = count;
    // A device or a FIFO given as the class gets no history.
    if (change->scoreRead.regular) {
        markBookHashes(&change->rows, &change->scoreRead.bytes, change->scoreText);
        save.rows = change->rows;
    }
    TransactionResult result = saveTransaction(&save);
    if (saidTransactionRefusal(change->fileName, result, save))
        return false;
    for (int file = 0; file < count; file++) {
        const SavedFile &saved = save.files[file];
        std::string message = saveFailure(saved.path, saved.result, saved.details);
        if (!message.empty())
            std::cerr << message << "\n";
    }
    if (result == TRANSACTION_FIRST_LEFT)
        std::cerr << notPutBackRefusal(change->gradingName) << "\n";
    if (result != TRANSACTION_DONE)
        return false;
    saidHistoryFailure(change->fileName, save);
    return true;
}

// Returns false, having said why, when newName may not be the new name (a
// title, when column) among the count entries of table: too long, with a
// control character, or there already.
static bool newNameTaken(const char *fileName, bool column, const char *newName, const Text table[],
                         int count)
{
    size_t length = std::strlen(newName);
    // A tab too: a name holds none, though a line typed at the menu may.
    int control = findControlCharacter(newName, length, TAB_TOO);
    if (control >= 0 || length > static_cast<size_t>(STRING_SIZE - 1)) {
        std::cerr << newNameRefusal(column, newName, control) << "\n";
        return false;
    }
    bool found = false;
    int at = 0;
    findInSortedList(newName, table, count, &found, &at);
    if (found)
        std::cerr << alreadyThereRefusal(fileName, column, newName) << "\n";
    return !found;
}

// Gives the change the grading file rows of a rename of name to newName
// that an earlier run, cut short between its two files, left in the
// grading file already: the text before is the rename taken back, where
// renaming that again gives the grading file as it stands. Without it (a
// text that the rename does not give back), the change has no such rows.
static void recordRenameCutShort(BookChange *change, EditedKind kind, const char *name,
                                 const char *newName, const BookView &before, const BookView &after)
{
    const std::string &text = change->gradingRead.bytes;
    GradingEdit back;
    GradingEdit again;
    Reason refusal;
    if (editGradingText(text, kind, newName, name, before.names, before.titles, before.students,
                        before.columns, &back, &refusal) &&
        back.places > 0 &&
        editGradingText(back.text, kind, name, newName, after.names, after.titles, after.students,
                        after.columns, &again, &refusal) &&
        again.text == text)
        appendGradingChanges(back.text, text, &change->rows);
}

// Gives the change the grading file rows of a removal of name that an
// earlier run, cut short between its two files, left in the grading file
// already: the text before is the grading file's old copy that the killed
// save kept (transaction.h), where removing name from it gives the grading
// file as it stands, byte for byte. Without such a copy, the change has no
// such rows and the copy is left alone.
static void recordRemovalCutShort(BookChange *change, EditedKind kind, const char *name,
                                  const BookView &after)
{
    std::string before;
    FileIdentity copy;
    if (!readOldCopy(change->gradingName.c_str(), change->fileName, &before, &copy))
        return;
    GradingEdit again;
    Reason refusal;
    if (editGradingText(before, kind, name, nullptr, after.names, after.titles, after.students,
                        after.columns, &again, &refusal) &&
        again.places > 0 && again.text == change->gradingRead.bytes) {
        appendGradingChanges(before, again.text, &change->rows);
        change->oldCopy = copy;
    }
}

// Keeps the grading file of the change in step with the book after it
// (before: the book as loaded): kind's name renamed newName (nullptr:
// removed). A grading file that an earlier run of the same change, cut
// short, left as it is to be (it reads against the book after and names
// nothing of name) is kept as it is. Returns false, having said why, when
// the grading file is refused or would be after the change; *edit tells
// what changed.
static bool keepGradingInStep(BookChange *change, EditedKind kind, const char *name,
                              const char *newName, const BookView &before, const BookView &after,
                              GradingEdit *edit)
{
    Reason fault;
    GradingBeside beside = readGradingBeside(change, before, &fault);
    if (beside == GRADING_NONE)
        return true;
    const std::string &text = change->gradingRead.bytes;
    Reason refusal;
    bool haveText = beside == GRADING_TEXT || fault.line > 0;
    bool edited = haveText && editGradingText(text, kind, name, newName, after.names, after.titles,
                                              after.students, after.columns, edit, &refusal);
    if (beside == GRADING_FAULT) {
        Reason faultAfter;
        if (edited && edit->places == 0 && readsAfter(text, *change, after, &faultAfter)) {
            edit->notes.clear();
            if (newName != nullptr)
                recordRenameCutShort(change, kind, name, newName, before, after);
            else
                recordRemovalCutShort(change, kind, name, after);
            return true;
        }
        std::cerr << gradingFailure(change->gradingName, fault) << "\n";
        return false;
    }
    if (!edited && edit->takenElsewhere) {
        std::cerr << takenByPatternRefusal(edit->taker, change->gradingName) << "\n";
        return false;
    }
    if (!edited) {
        fault = refusal;
        std::cerr << gradingEditRefusal(change->gradingName, fault) << "\n";
        return false;
    }
    if (edit->places == 0) {
        if (newName == nullptr)
            recordRemovalCutShort(change, kind, name, after);
        return true;
    }
    if (!readsAfter(edit->text, *change, after, &fault)) {
        std::cerr << gradingEditRefusal(change->gradingName, fault) << "\n";
        return false;
    }
    change->gradingChanges = true;
    change->gradingText = edit->text;
    appendGradingChanges(text, edit->text, &change->rows);
    return true;
}

// Works out the grades of book into *grades by the grading file's text
// (nullptr: there is none, the defaults hold); false when it does not read.
static bool gradedBy(const std::string *text, const std::string &gradingName, const BookView &book,
                     Grading *grading, Grades *grades)
{
    Reason fault;
    if (text == nullptr)
        setDefaultGrading(grading);
    else if (readGradingText(*text, gradingName.c_str(), book.names, book.titles, book.students,
                             book.columns, grading, &fault) != GRADING_READ)
        return false;
    computeGrades(book.scores, book.students, book.columns, *grading, grades);
    return true;
}

// Returns false, having said so, when the rename of name to newName (a
// column's, when column) would change a student's final grade, or the
// percentage of a category or a period, as shown: of
// the book before by the grading file as read, of the book after by the
// grading file as it is to be. A grading file that does not read against
// the book before (a rename cut short left it) is not checked.
static bool gradesKept(const BookChange &change, bool column, const char *name, const char *newName,
                       const Book &before, const Book &after)
{
    static Grading gradingBefore, gradingAfter;
    static Grades gradesBefore, gradesAfter;
    const bool file = change.gradingRead.existed;
    const std::string *textAfter = !file                   ? nullptr
                                   : change.gradingChanges ? &change.gradingText
                                                           : &change.gradingRead.bytes;
    if (!gradedBy(file ? &change.gradingRead.bytes : nullptr, change.gradingName, viewOf(before),
                  &gradingBefore, &gradesBefore) ||
        !gradedBy(textAfter, change.gradingName, viewOf(after), &gradingAfter, &gradesAfter))
        return true;
    for (int row = 0; row < before.students; row++) {
        const char *student = before.names[row];
        int rowAfter = row;
        if (!column) {
            bool found = false;
            findInSortedList(std::strcmp(student, name) == 0 ? newName : student, after.names,
                             after.students, &found, &rowAfter);
        }
        // The final first, then each category's and each period's percentage.
        const int parts = 1 + gradingBefore.categoryCount + gradingBefore.periodCount;
        for (int part = 0; part < parts; part++) {
            const int category = part - 1, period = part - 1 - gradingBefore.categoryCount;
            auto percent = [&](const Grades &grades, int at) {
                return part == 0    ? grades.finals[at]
                       : period < 0 ? grades.categoryPercents[at][category]
                                    : grades.periodPercents[at][period];
            };
            std::string from = percentText(percent(gradesBefore, row), gradingBefore);
            std::string to = percentText(percent(gradesAfter, rowAfter), gradingAfter);
            if (from != to) {
                const char *of = part == 0    ? nullptr
                                 : period < 0 ? gradingBefore.categoryNames[category]
                                              : gradingBefore.periodNames[period];
                std::cerr << gradeChangeRefusal(name, newName, student, of, from, to) << "\n";
                return false;
            }
        }
    }
    return true;
}

// Runs --rename-student, --rename-column, --remove-student or
// --remove-column on book, loaded from fileName (read as *read): name is
// the student or column, newName the new one of a rename (nullptr for a
// removal). Returns the exit status.
static int renameOrRemove(CommandMode mode, const char *fileName, const char *name,
                          const char *newName, const OpenedFile &read, const Book &book)
{
    static BookChange change;
    change = BookChange{};
    change.fileName = fileName;
    change.scoreRead = read;
    bool column = mode == MODE_RENAME_COLUMN || mode == MODE_REMOVE_COLUMN;
    bool rename = newName != nullptr;
    const Text *table = column ? book.titles : book.names;
    int count = column ? book.columns : book.students;
    bool found = false;
    int at = 0;
    findInSortedList(name, table, count, &found, &at);
    if (!found) {
        const char *nearest = nearestName(name, table, count);
        std::cerr << (column ? noColumnRefusal(fileName, name, nearest)
                             : noStudentRefusal(fileName, name, nearest))
                  << "\n";
        return 2;
    }
    if (rename && !newNameTaken(fileName, column, newName, table, count))
        return 2;

    Book after = book;
    if (mode == MODE_RENAME_STUDENT)
        renameStudentRow(after.names, after.scores, at, newName, book.students, book.columns);
    else if (mode == MODE_RENAME_COLUMN)
        renameScoreColumn(after.titles, after.scores, at, newName, book.students, book.columns);
    else if (column)
        removeScoreColumn(after.titles, after.scores, at, book.students, &after.columns);
    else
        removeStudentRow(after.names, after.scores, at, &after.students, book.columns);
    if (rename) {
        HistoryRow row;
        row.change = column ? CHANGE_RENAME_COLUMN : CHANGE_RENAME_STUDENT;
        (column ? row.column : row.student) = newName;
        row.oldValue = name;
        row.newValue = newName;
        change.rows.push_back(row);
    } else {
        appendBookChanges(viewOf(book), viewOf(after), &change.rows);
    }
    GradingEdit edit;
    if (!keepGradingInStep(&change, column ? EDIT_COLUMN : EDIT_STUDENT, name, newName,
                           viewOf(book), viewOf(after), &edit))
        return 2;
    if (rename && !gradesKept(change, column, name, newName, book, after))
        return 2;
    change.scoreText =
        scoreFileText(after.names, after.titles, after.scores, after.students, after.columns);
    if (!saveChange(&change))
        return 2;
    if (change.oldCopy.known)
        removeOldCopy(change.gradingName.c_str(), change.oldCopy);
    for (const GradingEditNote &note : edit.notes)
        std::cerr << gradingEditNoteText(note, change.gradingName) << "\n";
    std::cout << (rename ? renamedMessage(name, newName, fileName)
                         : removedMessage(name, column ? book.students : book.columns, fileName))
              << "\n";
    if (change.gradingChanges)
        std::cout << gradingPlacesMessage(!rename, edit.places, change.gradingName) << "\n";
    return statusAfterChange(fileName);
}

static std::string stepRefusal(StepKind kind, StepResult result, const char *fileName,
                               const StepPlan &plan)
{
    bool redo = kind == STEP_REDO;
    const std::string historyName = historyFileName(fileName);
    switch (result) {
    case STEP_NO_HISTORY:
        return redo ? nothingToRedoRefusal(fileName) : nothingToUndoRefusal(historyName);
    case STEP_NOT_OWN:
        return notOwnHistoryRefusal(fileName, redo ? USE_REDO : USE_UNDO);
    case STEP_UNREADABLE:
        return unreadableHistoryRefusal(historyName, plan.reason);
    case STEP_NOTHING_TO_UNDO:
        return noSaveLeftRefusal(fileName);
    case STEP_NOTHING_TO_REDO:
        return nothingToRedoRefusal(fileName);
    case STEP_MADE_CLASS:
        return undoNewClassRefusal(fileName);
    case STEP_BOOK_CHANGED:
        return undoBookChangedRefusal(fileName, redo);
    case STEP_GRADING_CHANGED:
        return undoGradingChangedRefusal(gradingFileName(fileName), redo);
    case STEP_ROWS_DO_NOT_ADD_UP:
        return rowsDoNotAddUpRefusal(plan.time, historyName, fileName, redo);
    case STEP_GRADING_REFUSED:
        return gradingEditRefusal(gradingFileName(fileName), plan.fault);
    case STEP_READY:
        break;
    }
    return "";
}

// Runs --undo or --redo on the score file fileName (read as *read): the
// save on top of its undo stack taken back, or the one on top of its redo
// stack done again, by its history. Returns the exit status.
static int stepSave(StepKind kind, const char *fileName, const OpenedFile &read)
{
    static BookChange change;
    change = BookChange{};
    change.fileName = fileName;
    change.scoreRead = read;
    change.gradingName = gradingFileName(fileName);
    noteLoadedFile(change.gradingName.c_str(), nullptr, &change.gradingRead);
    const OpenedFile &grading = change.gradingRead;
    bool readable = grading.existed && !grading.unread && grading.regular;
    std::string text;
    Reason fault;
    if (!readable && grading.existed &&
        readGradingBytes(change.gradingName.c_str(), &text, &fault) == GRADING_REFUSED &&
        fault.line == 0) {
        std::cerr << gradingFailure(change.gradingName, fault) << "\n";
        return 2;
    }
    static StepPlan plan;
    plan = StepPlan{};
    StepResult result =
        planStep(kind, fileName, read.bytes, readable ? &grading.bytes : nullptr, &plan);
    if (result != STEP_READY) {
        std::cerr << stepRefusal(kind, result, fileName, plan) << "\n";
        return 2;
    }
    change.gradingChanges = plan.gradingChanges;
    change.gradingText = plan.gradingText;
    change.scoreText = plan.scoreText;
    change.rows = plan.rows;
    if (!saveChange(&change))
        return 2;
    std::cout << (kind == STEP_UNDO ? undoneMessage(fileName, plan.time, plan.changes)
                                    : redoneMessage(fileName, plan.time, plan.changes))
              << "\n";
    return statusAfterChange(fileName);
}

int runBookChange(CommandMode mode, const char *const arguments[MOST_ARGUMENTS])
{
    Book book;
    static OpenedFile read;
    read = OpenedFile{};
    if (!lockAndLoad(arguments[0], &book, &read))
        return 2;
    if (mode == MODE_UNDO || mode == MODE_REDO)
        return stepSave(mode == MODE_UNDO ? STEP_UNDO : STEP_REDO, arguments[0], read);
    bool rename = mode == MODE_RENAME_STUDENT || mode == MODE_RENAME_COLUMN;
    return renameOrRemove(mode, arguments[0], arguments[1], rename ? arguments[2] : nullptr, read,
                          book);
}

// ---- The history shown ----

// What --history takes from the history of one score file in its passes:
// with a name, first its renames (few, and held); then the widths of the
// columns of the rows it shows; then each of them written as it is read,
// so that a long history is never held.
struct HistoryShown {
    std::string file;
    const char *name = nullptr;
    std::vector<HistoryRow> renames;
    std::vector<NameSpan> studentNames;
    std::vector<NameSpan> columnTitles;
    std::vector<int> widths;
    bool writing = false;
    long shownRows = 0;
};

static bool takeRename(const HistoryRow &row, void *context)
{
    auto *shown = static_cast<HistoryShown *>(context);
    if (row.file == shown->file &&
        (row.change == CHANGE_RENAME_STUDENT || row.change == CHANGE_RENAME_COLUMN))
        shown->renames.push_back(row);
    return true;
}

static bool measureOrWriteRow(const HistoryRow &row, void *context)
{
    auto *shown = static_cast<HistoryShown *>(context);
    if (row.file != shown->file ||
        (shown->name != nullptr && !isRowOf(row, nameAt(shown->studentNames, row.save)) &&
         !isRowOf(row, nameAt(shown->columnTitles, row.save))))
        return true;
    if (shown->writing)
        writeAlignedRow(std::cout, historyTableCells(row), shown->widths, LEFT_ALIGNED);
    else
        widenColumns(historyTableCells(row), &shown->widths);
    shown->shownRows++;
    return !shown->writing || std::cout.good();
}

// Shows the history of the score file fileName as a table: its rows, oldest
// first, or only those of the student or column name (nullptr: every row),
// by each name it had before its renames. Returns the exit status: 2,
// having said why, when there is no history or no row of name.
static int showHistory(const char *fileName, const char *name)
{
    std::string historyName = historyFileName(fileName);
    static HistoryShown shown;
    shown = HistoryShown{};
    shown.file = historyFileCell(fileName);
    shown.name = name;
    Reason reason;
    HistoryRead read = HISTORY_READ;
    if (name != nullptr) {
        read = readHistoryRows(fileName, takeRename, &shown, &reason);
        shown.studentNames = namesBack(name, CHANGE_RENAME_STUDENT, shown.renames);
        shown.columnTitles = namesBack(name, CHANGE_RENAME_COLUMN, shown.renames);
    }
    widenColumns(historyTableHeader(), &shown.widths);
    if (read == HISTORY_READ)
        read = readHistoryRows(fileName, measureOrWriteRow, &shown, &reason);
    // A history or a grading file given for its class, by the ending of its name.
    const ForeignFile foreign =
        read == HISTORY_MISSING ? foreignFileOf(fileName, "") : FOREIGN_NONE;
    if (foreign != FOREIGN_NONE) {
        std::cerr << foreignFileFailure(fileName, foreign, false) << "\n";
        return 2;
    }
    if (read != HISTORY_READ) {
        std::cerr << (read == HISTORY_MISSING   ? noHistoryRefusal(historyName)
                      : read == HISTORY_NOT_OWN ? notOwnHistoryRefusal(fileName, USE_SHOW)
                                                : unreadableHistoryRefusal(historyName, reason))
                  << "\n";
        return 2;
    }
    if (name != nullptr && shown.shownRows == 0) {
        std::cerr << noHistoryRowRefusal(historyName, name) << "\n";
        return 2;
    }
    // The rows measured are written in a further pass; a history that
    // gained rows meanwhile is written as it reads then.
    shown.writing = true;
    writeAlignedRow(std::cout, historyTableHeader(), shown.widths, LEFT_ALIGNED);
    read = readHistoryRows(fileName, measureOrWriteRow, &shown, &reason);
    if (read != HISTORY_READ) {
        std::cerr << unreadableHistoryRefusal(historyName, reason) << "\n";
        return 2;
    }
    return statusOfOutput();
}

int runHistory(CommandMode, const char *const arguments[MOST_ARGUMENTS])
{
    return showHistory(arguments[0], arguments[1]);
}
