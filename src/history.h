// The history beside a class: class.history.csv, one row for each change
// that a save of the book made, appended once the save has landed; read
// back for --history and --undo. The one file the program appends to
// instead of writing it whole.
#ifndef HISTORY_H
#define HISTORY_H

#include "gradebook.h"
#include "wholefile.h"

#include <ostream>
#include <string>
#include <vector>

// What one row of the history records.
enum HistoryChange {
    CHANGE_ADD_STUDENT,
    CHANGE_ADD_COLUMN,
    CHANGE_SCORE,
    CHANGE_RENAME_STUDENT,
    CHANGE_RENAME_COLUMN,
    CHANGE_REMOVE_STUDENT,
    CHANGE_REMOVE_COLUMN,
    CHANGE_NEW_CLASS,
    CHANGE_GRADING_FILE
};

// One row: Time,Change,Student,Column,Old,New,Book. Scores stand in
// oldValue and newValue as --csv writes them; time and book are filled in
// by appendHistory, the same in every row of one save.
struct HistoryRow {
    std::string time;
    bool undo = false;
    HistoryChange change = CHANGE_SCORE;
    std::string student;
    std::string column;
    std::string oldValue;
    std::string newValue;
    std::string book;
};

// Returns the history's name for the score file scoreFileName, made as the
// grading file's is: "term1.history.csv" for "term1" or "term1.txt".
std::string historyFileName(const std::string &scoreFileName);

// Returns the words of a row's Change cell: "change score",
// "undo remove student".
std::string changeWords(const HistoryRow &row);

// Appends to *rows the rows that turn the book before into the book after:
// a changed score, and each student or column added or removed with a row
// per cell it brought or took away. Renames are not told apart from a
// removal and an addition here: the command that renames says so itself.
void appendBookChanges(const Text namesBefore[], const Text titlesBefore[],
                       const ScoreRow scoresBefore[], int studentsBefore, int columnsBefore,
                       const Text namesAfter[], const Text titlesAfter[],
                       const ScoreRow scoresAfter[], int studentsAfter, int columnsAfter,
                       std::vector<HistoryRow> *rows);

// Appends to *rows the rows of a save that wrote the score file text after
// over the text before: the changes between the two books, or one new class
// row where before is nullptr or no book (the save made the class).
void appendSaveChanges(const std::string *before, const std::string &after,
                       std::vector<HistoryRow> *rows);

// A score as the history writes it, and back.
std::string historyScore(double score);
bool readHistoryScore(const std::string &cell, double *score);

// The Book cell, and the grading file's text after a change, are
// bytesHash (wholefile.h) of the bytes.

// Appends rows, as one write to the end of the history of scoreFileName,
// once a save of that file has landed with the bytes savedBytes: each row
// gets the time now and the hash of savedBytes. A history that is not there
// is made as a recovery file is, with the class file's group, mode and
// access ACL and never more. Nothing is written when rows is empty, nor
// for a score file that is no regular file (a device keeps no history).
// Returns "" or the system's reason why it could not be written (the score
// file could not be looked up, or the history not written).
std::string appendHistory(const char *scoreFileName, const std::string &savedBytes,
                          std::vector<HistoryRow> rows);

// Records a save of the score file scoreFileName that left it holding
// savedBytes over what before held (nullptr: no file, or none that was
// read): appends the rows of appendSaveChanges. Returns as appendHistory.
std::string recordSave(const char *scoreFileName, const std::string *before,
                       const std::string &savedBytes);

// ---- The parts of the text, for the tests ----

// Returns the time now as a row gives it, 2026-12-21T14:03:12+01:00: local
// time in the zone TZ sets, from SOURCE_DATE_EPOCH when that is a whole
// number of seconds, otherwise from the clock.
std::string historyTime();

// Returns rows as CSV, each ending with CRLF: names and texts with the
// formula guard, scores as they stand.
std::string historyRowsText(const std::vector<HistoryRow> &rows);

// Returns what goes before the rows appended to a history holding existing:
// the header for an empty one; a line end where its last row was cut short
// (first a closing quote where that stopped inside a quoted cell), so that
// the cut row reads as one bad row and the new rows begin on their own line.
std::string historyJoint(const std::string &existing);

// Reads the rows of a history's text into *rows, as readHistory does.
void readHistoryText(const std::string &text, std::vector<HistoryRow> *rows);

enum HistoryRead { HISTORY_READ, HISTORY_MISSING, HISTORY_UNREADABLE };

// Reads every whole row of the history of scoreFileName, oldest first,
// passing over a last row cut short and rows that are not rows of ours;
// *reason says why a history that is there could not be read.
HistoryRead readHistory(const char *scoreFileName, std::vector<HistoryRow> *rows,
                        std::string *reason);

// True when row is one of the student or column name: its Student or
// Column, or, for a rename, its Old or New name.
bool isRowOf(const HistoryRow &row, const std::string &name);

// Writes rows as a table aligned by display columns under the header
// Time, Change, Student, Column, Old, New, Book; a grading file row without
// its texts (Old and New empty), which take many lines.
void writeHistoryTable(std::ostream &out, const std::vector<HistoryRow> &rows);

// Returns the index of the first row of the last recorded save in rows (the
// rows at the end that share its Time and Book), or rows.size() when there
// are none.
size_t lastSaveStart(const std::vector<HistoryRow> &rows);

#endif
