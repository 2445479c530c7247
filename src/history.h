// The history beside a class: class.history.csv, one row for each change
// that a save of the book made, each row one line, appended under a lock
// once the save has landed; read back as a stream for --history and --undo.
// The one file the program appends to instead of writing it whole.
//
// Its text: a UTF-8 byte order mark, the header
//   Time,Change,Student,Column,Old,New,File,Save,Of,Before,Book
// and rows ending in CRLF, no cell holding a line end. A history of 1.3.0
// (seven columns, Time,Change,Student,Column,Old,New,Book, cells across
// lines) is read as it stands and rewritten whole into this shape at its
// first append.
#ifndef HISTORY_H
#define HISTORY_H

#include "gradebook.h"
#include "reasons.h"
#include "wholefile.h"

#include <ostream>
#include <string>
#include <vector>

enum HistoryChange {
    CHANGE_ADD_STUDENT,
    CHANGE_ADD_COLUMN,
    CHANGE_SCORE,
    CHANGE_RENAME_STUDENT,
    CHANGE_RENAME_COLUMN,
    CHANGE_REMOVE_STUDENT,
    CHANGE_REMOVE_COLUMN,
    CHANGE_NEW_CLASS,
    CHANGE_GRADING_FILE,
    CHANGE_COPY
};

// Whether a row is of a save, of an undo of one or of a redo of one: its
// Change cell begins with nothing, "undo " or "redo ".
enum HistoryAction { ACTION_SAVE, ACTION_UNDO, ACTION_REDO };

// One row. Scores stand in oldValue and newValue as --csv writes them;
// names and texts as they are, without the formula guard. A grading file
// row is one line of the grading file: column "line N", oldValue the line
// before (hasOld false where it was put in), newValue the line after
// (hasNew false where it was taken out); before and book then hash the
// grading file's text. A grading file row of 1.3.0 holds the whole text
// before in oldValue, its line ends written as escapedLineEnds writes them,
// and the hash of the text after in newValue and book.
struct HistoryRow {
    std::string time;
    HistoryAction action = ACTION_SAVE;
    HistoryChange change = CHANGE_SCORE;
    std::string student;
    std::string column;
    std::string oldValue;
    std::string newValue;
    bool hasOld = true; // grading file line rows: a line before stands in oldValue
    bool hasNew = true; // grading file line rows: a line after stands in newValue
    std::string file;   // the score file's last name component
    long save = 0;
    long of = 0;        // undo and redo rows: the save undone or done again; else 0
    std::string before; // the hash before the save ("" for none): see above
    std::string book;   // the hash after
};

// Made as the grading file's is: "term1.history.csv" for "term1" or
// "term1.txt".
std::string historyFileName(const std::string &scoreFileName);

// scoreFileName's last component.
std::string historyFileCell(const std::string &scoreFileName);

// "change score", "undo remove student", "redo grading file".
std::string changeWords(const HistoryRow &row);

// ---- The rows of a save ----

// A row for a changed score, and for each student or column added or removed
// a row per cell it brought or took away. Renames are not told apart from a
// removal and an addition here: the command that renames says so itself.
void appendBookChanges(const BookView &before, const BookView &after,
                       std::vector<HistoryRow> *rows);

// Appends to *rows the rows of a save that wrote the score file text after
// over the text before: the changes between the two books, or one new class
// row where before is nullptr or no book (the save made the class). Their
// hashes are filled in as markBookHashes does.
void appendSaveChanges(const std::string *before, const std::string &after,
                       std::vector<HistoryRow> *rows);

// Gives every row of *rows but the grading file's the hashes of the score
// file before (nullptr: none, Before stays empty) and after: before as a
// save writes its book (textAsSaved), which is what an undo gives back,
// also of a file written by hand; after as its bytes.
void markBookHashes(std::vector<HistoryRow> *rows, const std::string *before,
                    const std::string &after);

// The grading file's change as rows: one grading file row for each line
// replaced, taken out or put in, as a unified diff without context lists
// them, with the hashes of the two texts. The texts are split at each line
// feed, so that the lines joined by line feeds give each text back byte for
// byte (a text that ends in one has an empty last line).
void appendGradingChanges(const std::string &textBefore, const std::string &textAfter,
                          std::vector<HistoryRow> *rows);

enum RowsDirection { ROWS_FORWARDS, ROWS_BACKWARDS };

// rows: the grading file line rows of one save, in the order
// appendGradingChanges gives them. False, *result unset, when they do not
// fit the text (a line is not the one a row names, or not where it says).
bool applyGradingRows(const std::string &text, const std::vector<HistoryRow> &rows,
                      RowsDirection direction, std::string *result);

// A 1.3.0 grading file row's text in one line: each backslash written \\,
// each line feed \n and each carriage return \r; and back (false for a
// backslash that begins none of those).
std::string escapedLineEnds(const std::string &text);
bool readEscapedLineEnds(const std::string &cell, std::string *text);

std::string historyScore(double score);
bool readHistoryScore(const std::string &cell, double *score);

// ---- Appending ----

// The largest history that is appended to: 256 MiB, more than any class's
// history needs.
const long long MOST_HISTORY_BYTES = 268435456LL;

const long TAIL_BYTES = 64L * 1024;

// In milliseconds.
const int HISTORY_LOCK_WAIT = 10000;

// One write flushed to the disk, under an exclusive flock on the history
// itself (waiting at most HISTORY_LOCK_WAIT; a stop signal ends the wait).
// Reads at most the history's header and its last TAIL_BYTES: to know whether
// its last row was cut short and which Save is the highest. Each row gets the
// time now, the file's name and the next Save; the caller fills in the
// action, the change, the cells, of, before and book. A history of 1.3.0 is
// first rewritten whole into the new shape with saveWholeFile. A history that
// is not there is made as a recovery file is, with the class file's group,
// mode and access ACL and never more; one that is there is used only when it
// is the class's own, its bits narrowed to the class's where it gives more
// and the user who runs owns it. Nothing is written when rows is empty, nor
// for a score file that is no regular file (a device keeps no history).
// *outcome says how it went; for APPEND_FAILED the reason returned holds the
// errno of the call that failed (for the others, none).
Reason appendHistory(const char *scoreFileName, std::vector<HistoryRow> rows,
                     HistoryAppend *outcome);

// before: nullptr for no file, or none that was read. Appends the rows of
// appendSaveChanges; returns as appendHistory.
Reason recordSave(const char *scoreFileName, const std::string *before,
                  const std::string &savedBytes, HistoryAppend *outcome);

// ---- Reading ----

enum HistoryRead {
    HISTORY_READ,       // read to its end, or as far as the caller asked
    HISTORY_MISSING,    // no history there
    HISTORY_UNREADABLE, // there, but it could not be read: *reason holds the errno
    HISTORY_NOT_OWN     // there, but not the class's own history (ownfile)
};

// Streams the whole rows of the history of scoreFileName, oldest first, to
// onRow until it returns false: every File's rows, a 1.3.0 history's too,
// given the fields its rewrite would give them. Passes over a byte order
// mark, a row cut short and rows that are not rows of ours; holds no copy
// of the file, only a row at a time. *reason says why a history that is
// there could not be read.
HistoryRead readHistoryRows(const char *scoreFileName,
                            bool (*onRow)(const HistoryRow &row, void *context), void *context,
                            Reason *reason);

HistoryRead readHistory(const char *scoreFileName, std::vector<HistoryRow> *rows, Reason *reason);

// True when row is one of the student or column name: its Student or
// Column, or, for a rename, its Old or New name.
bool isRowOf(const HistoryRow &row, const std::string &name);

// The cells of the table that --history writes, aligned by display
// columns (writeAlignedRow): its header, Time, Change, Student, Column, Old,
// New, Book; and those of one row, a 1.3.0 grading file row without its
// text (Old and New empty), which takes many lines.
std::vector<std::string> historyTableHeader();
std::vector<std::string> historyTableCells(const HistoryRow &row);

// ---- The parts of the text, for the tests ----

// 2026-12-21T14:03:12+01:00: local time in the zone TZ sets, from
// SOURCE_DATE_EPOCH when that is a whole number of seconds, otherwise from
// the clock.
std::string historyTime();

// The byte order mark and the header.
extern const char HISTORY_START[];

// Lines ending with CRLF: names and texts with the formula guard, scores as
// they stand.
std::string historyRowsText(const std::vector<HistoryRow> &rows);

// What an append learns from a history's end: whether its last row was cut
// short, and the highest Save there.
struct HistoryTail {
    bool cut = false;      // the text does not end with a line end
    bool inQuotes = false; // and the cut row stopped inside a quoted cell
    long highestSave = 0;
    bool saveFound = false; // a whole row with a Save is in the tail
};

// How much of a history a tail is: all of it, or its end, whose first line
// may be the rest of a row before it, and is passed over.
enum TailExtent { WHOLE_HISTORY, END_OF_HISTORY };

HistoryTail readHistoryTail(const std::string &tail, TailExtent extent);

// What goes before the rows appended: where the last row was cut short, a
// comma and a line end (first a closing quote where it stopped inside a
// quoted cell), so that the cut row reads as one row that is none of ours,
// its last cell empty where a Book must stand (even where only its line end
// was cut off), and the new rows begin on their own line.
std::string historyJoint(const HistoryTail &tail);

// file: the File cell that 1.3.0 rows get.
std::string rewrittenHistory(const std::string &text, const std::string &file);

// Streams the rows of a history's text to onRow, as readHistoryRows does,
// handing it over in pieces of chunk bytes (as a file is read); file is the
// File cell that 1.3.0 rows get.
void readHistoryText(const std::string &text, const std::string &file, size_t chunk,
                     bool (*onRow)(const HistoryRow &row, void *context), void *context);

#endif
