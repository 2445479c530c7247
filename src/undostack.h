// The saves of one score file that --undo and --redo step through, read
// from its history as two stacks, and the check that a step's rows really
// give back the files they claim to, before anything is written.
//
// Read in order, the rows of FILE move its saves between the stacks:
//
//              a save (pushes itself, empties redo)
//                   |
//                   v
//   [undo stack] --undo (Of = top)--> [redo stack]
//        ^                                 |
//        `-------redo (Of = top)-----------'
//
// A step is planned in two passes over the history: the first keeps the
// stacks (as runs of save numbers, not rows), the second takes the rows of
// the one save on top. Nothing here prints: a step gives a result that the
// command line puts in words.
#ifndef UNDOSTACK_H
#define UNDOSTACK_H

#include "gradebook.h"
#include "history.h"
#include "reasons.h"

#include <string>
#include <vector>

// ---- The two stacks ----

// Saves first, first + step, ..., last on a stack, the last on top.
struct SaveRun {
    long first = 0;
    long last = 0;
};

// A stack of save numbers, kept as runs: the undo stack goes up (step 1)
// and the redo stack down (step -1) as they are used, so that a history of
// a million saves and few undos takes a few runs.
struct SaveStack {
    std::vector<SaveRun> runs;
    long step = 1;
};

void pushSave(SaveStack *stack, long save);
// 0 for none.
long topSave(const SaveStack &stack);
void popSave(SaveStack *stack);

// The two stacks of one score file, and what its newest save left.
struct SaveStacks {
    std::string file; // the File cell of its rows
    SaveStack undo{{}, 1};
    SaveStack redo{{}, -1};
    long seen = 0;        // the save of the last row taken
    bool any = false;     // a row of the file was taken
    std::string lastBook; // the Book of its newest save's rows of the book
};

// Takes one row of the history, in order, into the stacks (rows of other
// files are passed over): a save pushes itself and empties the redo stack,
// an undo of the save on top of the undo stack moves it to the redo stack,
// a redo of the one on top of the redo stack moves it back. An undo or redo
// of any other save moves nothing.
void stackRow(const HistoryRow &row, SaveStacks *stacks);

// ---- A step ----

enum StepKind { STEP_UNDO, STEP_REDO };

// How planning a step went: ready, with the files and rows to write; or
// refused, with nothing written, since the history is not there
// (STEP_NO_HISTORY), it is not the class's own or
// could not be read, there is no save to undo or to do again, the save to
// undo made the class (a new class or a copy), the score file or the
// grading file is not as that save left it (or, for a redo, as it was
// before it), the save's rows do not give back the hashes they record, or
// the grading file they give back does not read as one of the book they
// give back.
enum StepResult {
    STEP_READY,
    STEP_NO_HISTORY,
    STEP_NOT_OWN,
    STEP_UNREADABLE,
    STEP_NOTHING_TO_UNDO,
    STEP_NOTHING_TO_REDO,
    STEP_MADE_CLASS,
    STEP_BOOK_CHANGED,
    STEP_GRADING_CHANGED,
    STEP_ROWS_DO_NOT_ADD_UP,
    STEP_GRADING_REFUSED
};

struct StepPlan {
    long save = 0; // the save undone or done again
    std::string time;
    int changes = 0;       // its rows of the book
    std::string scoreText; // the score file to write
    bool gradingChanges = false;
    std::string gradingText;      // the grading file to write, when it changes
    std::vector<HistoryRow> rows; // the rows for the history: "undo ..." or "redo ..."
    Reason fault;                 // STEP_GRADING_REFUSED: why the grading file does not read
    Reason reason;                // STEP_UNREADABLE: why the history could not be read
};

// Plans an undo or a redo of the score file fileName, which holds bookBytes
// now, beside the grading file text gradingText (nullptr: none there), by
// its history: the save on top of the stack, its rows taken back (last
// first) or done again. The rows give the hashes they record, or the step
// is refused; a 1.3.0 save (no Before) is undone unchecked, as 1.3.0 did.
// An undo or redo cut short between its two files (the grading file
// already as the step leaves it) writes the score file alone, with every
// row the step has.
StepResult planStep(StepKind kind, const char *fileName, const std::string &bookBytes,
                    const std::string *gradingText, StepPlan *plan);

// ---- A name back through its renames ----

// A name that a student or a column had in the saves from since on (until
// the next newer span's since).
struct NameSpan {
    std::string name;
    long since = 0;
};

// Returns the names that the student or column called name had, newest
// first, walking back through the rows of renames into it (those of
// change: CHANGE_RENAME_STUDENT or CHANGE_RENAME_COLUMN, in the history's
// order; each renames Old to New, an undo's too). A rename away from the
// name is not followed: the rows of that name before it stay the name's.
std::vector<NameSpan> namesBack(const std::string &name, HistoryChange change,
                                const std::vector<HistoryRow> &renames);

// "" for none.
std::string nameAt(const std::vector<NameSpan> &spans, long save);

// ---- The parts, for the tests ----

// Applies the rows of one save's book (its grading file rows passed over)
// to *book: forwards, in order, as the save did; backwards, last first,
// taking each back. A row that does not fit the book does what it can (a
// cell that is no score counts as 0), as 1.3.0 did; the hashes then tell.
void applySaveRows(const std::vector<HistoryRow> &rows, bool backwards, Book *book);

// Returns the rows that record taking back (undo) or doing again (redo) the
// rows of save of a book, in the order they are done, Of save: an undo's
// with Old and New the other way round.
std::vector<HistoryRow> stepRows(StepKind kind, const std::vector<HistoryRow> &saveRows, long save);

#endif
