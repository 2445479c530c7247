// The undo and redo stacks of a score file, kept from its history in one
// pass, and the step on top of one planned in a second: its rows taken back
// or done again on the book and the grading file as they stand, and checked
// against the hashes they record.
#include "undostack.h"

#include "gradingfile.h"
#include "scorefile.h"
#include "wholefile.h"

#include <algorithm>
#include <memory>

// ---- The two stacks ----

void pushSave(SaveStack *stack, long save)
{
    // A save that lies one step past the end of the top run lengthens that run instead of starting
    // another: with step 1, pushing 4, 5, 6 and 9 leaves two runs, 4 to 6 and 9 to 9.
    if (!stack->runs.empty() && stack->runs.back().last + stack->step == save)
        stack->runs.back().last = save;
    else
        stack->runs.push_back(SaveRun{save, save});
}

long topSave(const SaveStack &stack)
{
    // Zero stands for an empty stack, so no save may bear the number 0; planStep reads it as
    // nothing to undo or redo.
    return stack.runs.empty() ? 0 : stack.runs.back().last;
}

void popSave(SaveStack *stack)
{
    if (stack->runs.empty())
        return;
    // Reverses pushSave: a run of one save goes whole, a longer one loses its end, so that with
    // step 1 the run 4 to 6 becomes 4 to 5 and topSave gives 5.
    SaveRun &top = stack->runs.back();
    if (top.first == top.last)
        stack->runs.pop_back();
    else
        top.last -= stack->step;
}

// Replays the history, oldest row first, into the two stacks. After saves 1 and 2 the undo stack
// holds both; an undo row of 2 moves 2 to the redo stack, and a redo row of 2 moves it back.
void stackRow(const HistoryRow &row, SaveStacks *stacks)
{
    if (row.file != stacks->file)
        return;
    // Stands before the test for a save already taken, so that the hash of the file's latest book
    // row is the one kept; planStep needs it to redo rows that hold no Before.
    if (row.change != CHANGE_GRADING_FILE)
        stacks->lastBook = row.book;
    // Only the save taken last is remembered, so the rows of one save of this file must follow
    // each other; a save that came up again later would be stacked twice.
    if (stacks->any && row.save == stacks->seen)
        return; // a later row of a save already taken
    stacks->any = true;
    stacks->seen = row.save;
    switch (row.action) {
    case ACTION_SAVE:
        pushSave(&stacks->undo, row.save);
        // What was undone was recorded against a book that this save has now replaced, so none of
        // it can be done again.
        stacks->redo.runs.clear();
        break;
    case ACTION_UNDO:
        // The test for 0 is needed because topSave gives 0 for an empty stack too: without it, a
        // row that names no save would push save 0 on the redo stack. A row that names a save not
        // on top moves nothing.
        if (row.of != 0 && topSave(stacks->undo) == row.of) {
            popSave(&stacks->undo);
            pushSave(&stacks->redo, row.of);
        }
        break;
    case ACTION_REDO:
        if (row.of != 0 && topSave(stacks->redo) == row.of) {
            popSave(&stacks->redo);
            pushSave(&stacks->undo, row.of);
        }
        break;
    }
}

// ---- Rows applied to a book ----

// 0 for a cell that is no score.
static double cellScore(const std::string &cell)
{
    double score = 0;
    return readHistoryScore(cell, &score) ? score : 0;
}

// True when name can be a name or a title of a book (an empty one too).
static bool fitsTable(const std::string &name)
{
    // Strictly less, which leaves room for the zero that ends the string in the table.
    return name.size() < static_cast<size_t>(STRING_SIZE);
}

// Does one row on the book, or takes it back by turning adding into removing and swapping the old
// and new values. A row that does not fit the book (a name missing, taken or too long, a full
// table) is passed over without a word; planStep notices by the hash of the result.
static void applyRow(const HistoryRow &row, bool backwards, Book *book)
{
    static const double noCells[MAX_STUDENTS] = {};
    HistoryChange effect = row.change;
    if (backwards && effect == CHANGE_ADD_STUDENT)
        effect = CHANGE_REMOVE_STUDENT;
    else if (backwards && effect == CHANGE_REMOVE_STUDENT)
        effect = CHANGE_ADD_STUDENT;
    else if (backwards && effect == CHANGE_ADD_COLUMN)
        effect = CHANGE_REMOVE_COLUMN;
    else if (backwards && effect == CHANGE_REMOVE_COLUMN)
        effect = CHANGE_ADD_COLUMN;
    const std::string &value = backwards ? row.oldValue : row.newValue;
    const std::string &from = backwards ? row.newValue : row.oldValue;
    // A place below 0 means the name is not in the book. Adding moves places in the sorted list,
    // so the cases below take the new place from the call that adds.
    int student = placeInSortedList(row.student.c_str(), book->names, book->students);
    int column = placeInSortedList(row.column.c_str(), book->titles, book->columns);
    switch (effect) {
    case CHANGE_ADD_STUDENT:
        // Several rows may add the same student, one for each score: the first puts in the row
        // with zeros, the later ones find it there, and each goes on to write its own cell at the
        // end.
        if (student < 0 && fitsTable(row.student) && book->students < MAX_STUDENTS)
            student = putBackStudent(book->names, book->scores, row.student.c_str(), noCells,
                                     &book->students, book->columns);
        break;
    case CHANGE_ADD_COLUMN:
        if (column < 0 && fitsTable(row.column) && book->columns < MAX_SCORES)
            column = putBackColumn(book->titles, book->scores, row.column.c_str(), noCells,
                                   book->students, &book->columns);
        break;
    case CHANGE_REMOVE_STUDENT:
        // When a save holds several rows for one removed student, the first removes the row and
        // the others find nothing to do.
        if (student >= 0)
            removeStudentRow(book->names, book->scores, student, &book->students, book->columns);
        return;
    case CHANGE_REMOVE_COLUMN:
        if (column >= 0)
            removeScoreColumn(book->titles, book->scores, column, book->students, &book->columns);
        return;
    case CHANGE_SCORE:
        break;
    case CHANGE_RENAME_STUDENT:
        // A rename is looked up by the value it starts from, not by the row's student cell, so the
        // same code serves both directions. A name already in the book is not taken again, which
        // would leave two students alike.
        student = placeInSortedList(from.c_str(), book->names, book->students);
        if (student >= 0 && fitsTable(value) &&
            placeInSortedList(value.c_str(), book->names, book->students) < 0)
            renameStudentRow(book->names, book->scores, student, value.c_str(), book->students,
                             book->columns);
        return;
    case CHANGE_RENAME_COLUMN:
        column = placeInSortedList(from.c_str(), book->titles, book->columns);
        if (column >= 0 && fitsTable(value) &&
            placeInSortedList(value.c_str(), book->titles, book->columns) < 0)
            renameScoreColumn(book->titles, book->scores, column, value.c_str(), book->students,
                              book->columns);
        return;
    case CHANGE_NEW_CLASS:
    case CHANGE_COPY:
    case CHANGE_GRADING_FILE:
        return;
    }
    // Reached by score rows and by added students and columns. Taking back a removal restores the
    // old score here, since value is then the row's old value.
    if (student >= 0 && column >= 0)
        book->scores[student][column] = cellScore(value);
}

void applySaveRows(const std::vector<HistoryRow> &rows, bool backwards, Book *book)
{
    // Later rows build on earlier ones, so they are taken back last first: after a rename from Ben
    // to Benjamin and a score for Benjamin, the score must go back while the book still says
    // Benjamin.
    if (backwards)
        for (size_t at = rows.size(); at-- > 0;)
            applyRow(rows[at], true, book);
    else
        for (const HistoryRow &row : rows)
            applyRow(row, false, book);
}

// Turns the rows of a save into those that record the step. The change itself stays as it was, so
// an undone CHANGE_ADD_STUDENT keeps that name and only its action tells that the student went.
std::vector<HistoryRow> stepRows(StepKind kind, const std::vector<HistoryRow> &saveRows, long save)
{
    std::vector<HistoryRow> rows;
    rows.reserve(saveRows.size());
    for (const HistoryRow &row : saveRows) {
        HistoryRow step = row;
        step.time.clear();
        step.file.clear();
        step.save = 0;
        // This is what stackRow matches against the top of a stack when the history is next read.
        step.of = save;
        step.action = kind == STEP_UNDO ? ACTION_UNDO : ACTION_REDO;
        if (kind == STEP_UNDO) {
            std::swap(step.oldValue, step.newValue);
            std::swap(step.hasOld, step.hasNew);
            // The cell names the student as the step leaves them: Ben renamed to Benjamin, undone,
            // is recorded with the old value Benjamin, the new value Ben and the student Ben.
            if (row.change == CHANGE_RENAME_STUDENT)
                step.student = row.oldValue;
            if (row.change == CHANGE_RENAME_COLUMN)
                step.column = row.oldValue;
        }
        rows.push_back(step);
    }
    if (kind == STEP_UNDO)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

// ---- A name back through its renames ----

std::vector<NameSpan> namesBack(const std::string &name, HistoryChange change,
                                const std::vector<HistoryRow> &renames)
{
    std::vector<NameSpan> spans{NameSpan{name, 0}};
    // Walks from the newest rename to the oldest, following the name each one replaced. With A to
    // B in save 3 and B to C in save 7, C gives the spans C since 7, B since 3 and A since 0.
    for (size_t at = renames.size(); at-- > 0;) {
        const HistoryRow &row = renames[at];
        if (row.change != change || row.newValue != spans.back().name ||
            row.oldValue == row.newValue)
            continue;
        spans.back().since = row.save;
        spans.push_back(NameSpan{row.oldValue, 0});
    }
    return spans;
}

std::string nameAt(const std::vector<NameSpan> &spans, long save)
{
    // The spans run from newest to oldest, so the first that had begun by then is the right one:
    // in the example of namesBack, save 5 gives B and save 7 already gives C.
    auto span = std::find_if(spans.begin(), spans.end(),
                             [save](const NameSpan &each) { return save >= each.since; });
    return span == spans.end() ? "" : span->name;
}

// ---- Planning a step ----

static bool onFirstPass(const HistoryRow &row, void *context)
{
    stackRow(row, static_cast<SaveStacks *>(context));
    return true;
}

// What the second pass takes: the rows of one save of one file.
struct SaveRows {
    std::string file;
    long save = 0;
    std::vector<HistoryRow> book;
    std::vector<HistoryRow> grading;
};

static bool onSecondPass(const HistoryRow &row, void *context)
{
    auto *wanted = static_cast<SaveRows *>(context);
    // Ends the reading early, which relies on save numbers that never fall from one row to the
    // next.
    if (row.save > wanted->save)
        return false;
    // Only the rows of the save itself are taken, for a redo as well: planStep applies them
    // forwards again rather than reversing the undo's rows.
    if (row.save == wanted->save && row.file == wanted->file && row.action == ACTION_SAVE)
        (row.change == CHANGE_GRADING_FILE ? wanted->grading : wanted->book).push_back(row);
    return true;
}

static StepResult refusalOfRead(HistoryRead read)
{
    switch (read) {
    case HISTORY_NOT_OWN:
        return STEP_NOT_OWN;
    case HISTORY_UNREADABLE:
        return STEP_UNREADABLE;
    case HISTORY_MISSING:
    case HISTORY_READ:
        break;
    }
    return STEP_NO_HISTORY;
}

static bool sameHashes(const std::vector<HistoryRow> &rows)
{
    // Each row of a save carries the hashes of the whole file before and after that save, so rows
    // that differ cannot belong to one change.
    return std::all_of(rows.begin(), rows.end(), [&rows](const HistoryRow &row) {
        return row.before == rows.front().before && row.book == rows.front().book;
    });
}

// Plans the grading file's part of a step over the rows of its save, from
// the text current (nullptr: none there), for the book the step leaves.
static StepResult planGrading(StepKind kind, const std::vector<HistoryRow> &rows,
                              const std::string *current, const char *fileName, const Book &book,
                              long save, StepPlan *plan)
{
    if (current == nullptr)
        return STEP_GRADING_CHANGED;
    bool undo = kind == STEP_UNDO;
    const HistoryRow &first = rows.front();
    std::string now = bytesHash(*current);
    std::string from;
    std::string to;
    if (first.before.empty()) {
        // A grading file row of 1.3.0: the whole text before, and the hash
        // of the text after; it is undone as 1.3.0 undid it, and nothing of
        // it can be done again.
        std::string before;
        if (!undo || rows.size() != 1 || !readEscapedLineEnds(first.oldValue, &before))
            return STEP_ROWS_DO_NOT_ADD_UP;
        // The text may be the one the save left or already the one before it; in the second case
        // there is nothing to write and gradingChanges is false.
        if (*current != before && now != first.book)
            return STEP_GRADING_CHANGED;
        from = *current;
        to = before;
        plan->gradingChanges = *current != before;
    } else {
        if (!sameHashes(rows))
            return STEP_ROWS_DO_NOT_ADD_UP;
        const std::string &stepFrom = undo ? first.book : first.before;
        const std::string &stepTo = undo ? first.before : first.book;
        if (now == stepFrom) {
            // The rows are applied to a copy, and the result counts only when its hash is the one
            // recorded for the far side of the step.
            from = *current;
            if (!applyGradingRows(from, rows, undo ? ROWS_BACKWARDS : ROWS_FORWARDS, &to) ||
                bytesHash(to) != stepTo)
                return STEP_ROWS_DO_NOT_ADD_UP;
            plan->gradingChanges = true;
        } else if (now == stepTo) {
            // A step cut short between its two files: the grading file is
            // as the step leaves it, and only the score file is left to write.
            to = *current;
            // The rows are run the other way to rebuild the text the step started from, which the
            // history lines below need for their comparison.
            if (!applyGradingRows(to, rows, undo ? ROWS_FORWARDS : ROWS_BACKWARDS, &from) ||
                bytesHash(from) != stepFrom)
                return STEP_ROWS_DO_NOT_ADD_UP;
        } else {
            return STEP_GRADING_CHANGED;
        }
    }
    // Filled only to learn whether the new text reads well against the names and titles of the
    // book the step leaves. Being static, it is shared by all calls.
    static Grading grading;
    std::string gradingName = gradingFileName(fileName);
    if (readGradingText(to, gradingName.c_str(), book.names, book.titles, book.students,
                        book.columns, &grading, &plan->fault) != GRADING_READ)
        return STEP_GRADING_REFUSED;
    plan->gradingText = to;
    std::vector<HistoryRow> lines;
    appendGradingChanges(from, to, &lines);
    for (HistoryRow &line : lines) {
        line.action = undo ? ACTION_UNDO : ACTION_REDO;
        line.of = save;
        plan->rows.push_back(line);
    }
    return STEP_READY;
}

// Reads the history twice, first for the number of the save on top, then for its rows, and works
// out both files in memory without writing either. On a refusal the plan may be partly filled, so
// only STEP_READY makes it usable.
StepResult planStep(StepKind kind, const char *fileName, const std::string &bookBytes,
                    const std::string *gradingText, StepPlan *plan)
{
    bool undo = kind == STEP_UNDO;
    SaveStacks stacks;
    stacks.file = historyFileCell(fileName);
    HistoryRead read = readHistoryRows(fileName, onFirstPass, &stacks, &plan->reason);
    if (read != HISTORY_READ)
        return refusalOfRead(read);
    long save = topSave(undo ? stacks.undo : stacks.redo);
    if (save == 0)
        return undo ? STEP_NOTHING_TO_UNDO : STEP_NOTHING_TO_REDO;
    SaveRows rows;
    rows.file = stacks.file;
    rows.save = save;
    read = readHistoryRows(fileName, onSecondPass, &rows, &plan->reason);
    if (read != HISTORY_READ)
        return refusalOfRead(read);
    // Set before the checks, so that a refusal further down can still tell the time of the save.
    if (!rows.book.empty())
        plan->time = rows.book.front().time;
    else if (!rows.grading.empty())
        plan->time = rows.grading.front().time;
    if (rows.book.empty() || !sameHashes(rows.book))
        return STEP_ROWS_DO_NOT_ADD_UP;
    const HistoryRow &first = rows.book.front();
    if (std::any_of(rows.book.begin(), rows.book.end(), [](const HistoryRow &row) {
            return row.change == CHANGE_NEW_CLASS || row.change == CHANGE_COPY;
        }))
        return undo ? STEP_MADE_CLASS : STEP_ROWS_DO_NOT_ADD_UP;
    // 1.3.0's rows hold no Before: they are undone unchecked, as 1.3.0 did.
    bool checked = !first.before.empty();
    std::string now = bytesHash(bookBytes);
    // An undo must start from the book the save left, a redo from the book before it. Where no
    // Before was recorded, a redo starts from the book that the file's latest book row left.
    if (undo ? first.book != now : checked ? first.before != now : stacks.lastBook != now)
        return STEP_BOOK_CHANGED;

    std::unique_ptr<Book> book(new Book);
    if (!loadBook(bookBytes, book.get()))
        return STEP_BOOK_CHANGED;
    applySaveRows(rows.book, undo, book.get());
    plan->scoreText =
        scoreFileText(book->names, book->titles, book->scores, book->students, book->columns);
    // Only an undo without a recorded Before goes unchecked, having no hash to compare with; a
    // redo can always be held against the hash the save left.
    if ((checked || !undo) && bytesHash(plan->scoreText) != (undo ? first.before : first.book))
        return STEP_ROWS_DO_NOT_ADD_UP;
    // Names that rows put in must make a book that loads (no line end in one).
    std::unique_ptr<Book> readBack(new Book);
    if (!loadBook(plan->scoreText, readBack.get()))
        return STEP_ROWS_DO_NOT_ADD_UP;

    plan->rows = stepRows(kind, rows.book, save);
    std::string after = bytesHash(plan->scoreText);
    // Must run before planGrading adds its lines to plan->rows, or these would be given the score
    // file's hashes in place of their own.
    for (HistoryRow &row : plan->rows) {
        row.before = now;
        row.book = after;
    }
    if (!rows.grading.empty()) {
        StepResult grading =
            planGrading(kind, rows.grading, gradingText, fileName, *book, save, plan);
        if (grading != STEP_READY)
            return grading;
    }
    plan->save = save;
    plan->time = first.time;
    plan->changes = static_cast<int>(rows.book.size());
    return STEP_READY;
}
