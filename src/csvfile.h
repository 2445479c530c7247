// Grade books as CSV, the language of spreadsheets and school systems: a
// header row, "Student" and the column titles, then one row per student with
// the name and the scores. Read and written with libcsv.
#ifndef CSVFILE_H
#define CSVFILE_H

#include "gradebook.h"
#include "reasons.h"
#include "scorefile.h"

#include <ostream>
#include <string>
#include <vector>

// Each score exactly (the shortest text that reads back as the same number),
// each field as writeCsvField writes it; every row ends with CRLF.
void writeScoresAsCsv(std::ostream &out, const Text studentNames[], const Text columnTitles[],
                      const ScoreRow scores[], int numberOfStudents, int numberOfScores);

// What a field holds: a name or title, guarded against formulas, or other
// text written as it stands (a label, a time, a hash).
enum CsvFieldKind { FIELD_PLAIN, FIELD_NAME };

// Where a field stands: an empty one alone on its row must be quoted.
enum CsvFieldPlace { AMONG_OTHERS, ALONE_ON_ROW };

// Writes one field, quoted when it must be: when it holds a comma, a double
// quote or a line break, or a semicolon or a tab (so that the reader, which
// counts the separators outside quotes, never takes one for the separator),
// or when it is empty and alone on its row (an empty row would be skipped on
// reading). A name or title that a spreadsheet would run as a formula gets
// a ' before it, which spreadsheets take to mean "this is text" and the
// import takes off again.
void writeCsvField(std::ostream &out, const char *text, CsvFieldKind kind,
                   CsvFieldPlace place = AMONG_OTHERS);

// The space function that a libcsv parser of ours is given
// (csv_set_space_func): no character is a blank to trim, since blanks are
// part of a cell, as names and titles keep them in a score file.
int noBlanksTrimmed(unsigned char character);

// ---- Cells ----
//
// What a reader of CSV takes from each cell; the reader of another layout
// (see below) takes its cells by the same rules.

bool isBlank(const std::string &text);

std::string trimmed(const std::string &text);

// Takes a name or title (or, of size bytes, an identifier) from its cell:
// without the one ' that marks it as text (a spreadsheet or the export
// writes one before a name a spreadsheet would take for a formula). Returns
// false, with *fault, when it cannot be one.
bool takeText(const std::string &cell, const char *what, std::string *text, std::string *fault,
              int size = STRING_SIZE);

bool isAmong(const std::string &text, const Text table[], int count);

// Reads a cell as a score by the score file's rule: blanks, a number that
// stands alone, blanks. Beside a semicolon or a tab, the decimal separator
// may be a comma (8,5); thousands separators are never read. Returns false,
// leaving *score, when it is not one.
bool readCellScore(const std::string &cell, char separator, double *score);

// The words for a column in a message: its title, or what it lacks.
std::string columnName(const std::string &title);

// *fault names the column when there is none or it is not a number
// (then quoting the cell, and where it has a decimal comma beside commas,
// saying how a spreadsheet can write it).
bool takeScore(const std::string &cell, const std::string &title, char separator, double *score,
               std::string *fault);

// ---- Another layout ----

// A layout of CSV beside the plain one (a Canvas gradebook export): the
// file is of this layout when its header, its first row that is not empty,
// is this layout's; then every row from there on goes to the layout, and
// reading CSV itself (the separator, the limits, the lines, empty rows) stays
// the same.
struct CsvLayout {
    bool (*isHeader)(const std::vector<std::string> &cells);
    // Takes one row, the header first, which began on line, into *book as
    // far as the layout has filled it; separator is the file's, on which a
    // decimal comma depends. Returns false, with *fault, to refuse the file
    // at that row (or, where fault->line is set, at the line where the fault
    // stands, as a cell of the header).
    bool (*takeRow)(const std::vector<std::string> &cells, int line, char separator, Book *book,
                    void *data, Reason *fault);
    // Once every row is read: returns false, with *fault (its line where
    // the row should stand), when the file lacks a row it must have.
    bool (*finish)(void *data, Reason *fault);
    void *data;
};

// ---- Reading ----

// Reads the CSV file named fileName into *book, the students
// in order of their names and the columns in order of their titles. The
// first row's first cell is any label and its other cells the titles; every
// other row is a name and one score per title. A byte order mark at the
// start and empty rows are skipped. When the file cannot be opened or does
// not have that shape (a score file, whose first line is two whole numbers,
// is named as one), the grade book is left empty and *fault tells why.
// Given other, a file whose header is of that layout is read by it instead
// (*otherRead, when given, tells whether it was).
LoadResult readScoresFromCsv(const char *fileName, Book *book, Reason *fault,
                             const CsvLayout *other = nullptr, bool *otherRead = nullptr);

// True when the file named fileName looks like CSV and not like a score
// file: its first line holds a comma, a semicolon or a tab, and does not
// begin with two whole numbers. False too when it cannot be read, and for
// anything but a regular file (a FIFO, read once already, is not read again).
bool looksLikeCsv(const char *fileName);

#endif
