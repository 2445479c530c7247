// Grade books as CSV, the language of spreadsheets and school systems: a
// header row, "Student" and the column titles, then one row per student with
// the name and the scores. Read and written with libcsv.
#ifndef CSVFILE_H
#define CSVFILE_H

#include "gradebook.h"
#include "scorefile.h"

#include <ostream>
#include <string>
#include <vector>

// Writes the tables to out as CSV: the header row, then one row per student,
// each score exactly (the shortest text that reads back as the same
// number). A field holding a comma, a semicolon, a tab, a double quote or a
// line break is quoted with its quotes doubled, and so is an empty field
// alone on its row; a name or title that a spreadsheet would run as a
// formula gets a ' before it. Every row ends with CRLF.
void writeScoresAsCsv(std::ostream &out, const Text studentNames[], const Text columnTitles[],
                      const ScoreRow scores[], int numberOfStudents, int numberOfScores);

// Writes one field, quoted when it must be: when it holds a comma, a double
// quote or a line break, or a semicolon or a tab (so that the reader, which
// counts the separators outside quotes, never takes one for the separator),
// or when it is empty and alone on its row (an empty row would be skipped on
// reading). A name or title (guarded) that a spreadsheet would run as a
// formula gets a ' before it, which spreadsheets take to mean "this is text"
// and the import takes off again.
void writeCsvField(std::ostream &out, const char *text, bool aloneOnRow, bool guarded);

// ---- A Canvas gradebook export ----

// A score column of a Canvas export.
struct CanvasColumn {
    std::string title; // without the " (id)" after it in the export
    std::string lmsId; // the id in those brackets, or empty
    double points;     // from the Points Possible row
};

// A student of a Canvas export, as Canvas knows them.
struct CanvasStudent {
    std::string name;
    std::string id;      // SIS User ID
    std::string login;   // SIS Login ID
    std::string section; // Section
};

// A cell of a Canvas export, by its student's name and its column's title.
struct CanvasCell {
    std::string student;
    std::string title;
};

// What a Canvas gradebook export holds beside the scores, by names and
// titles, which find their rows and columns again once the book is in order.
struct CanvasExport {
    bool recognised = false; // the file was a Canvas export
    std::vector<CanvasColumn> columns;
    std::vector<CanvasStudent> students;
    std::vector<std::string> leftOut; // the headers of the columns Canvas works out, read only
    std::vector<CanvasCell> blank;    // cells not graded on Canvas, taken as 0
    std::vector<CanvasCell> excused;  // cells Canvas marks EX, taken as 0
};

// ---- Reading ----

// Reads the CSV file named fileName into the tables and counts, the students
// in order of their names and the columns in order of their titles. The
// first row's first cell is any label and its other cells the titles; every
// other row is a name and one score per title. A byte order mark at the
// start and empty rows are skipped. When the file cannot be opened or does
// not have that shape (a score file, whose first line is two whole numbers,
// is named as one), the grade book is left empty and *fault tells why.
//
// Given canvas, a Canvas gradebook export is read as one (its header begins
// Student, ID, SIS User ID, SIS Login ID, Section, with an Integration ID or
// a Root Account before Section in some exports, which are not kept; its
// Points Possible row follows): the score columns are its assignments, their titles without the
// " (id)" after them; every column whose Points Possible cell is "(read
// only)", Canvas's totals and grades, is left out; a blank cell or one marked
// EX is taken as 0; and the rest goes to *canvas. Any other CSV is read as
// without it, and its blank cells are refused. A refused file leaves
// *canvas empty but for whether it was read as a Canvas export.
LoadResult readScoresFromCsv(const char *fileName, Text studentNames[], Text columnTitles[],
                             ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                             ReadFault *fault, CanvasExport *canvas = nullptr);

// True when the file named fileName looks like CSV and not like a score
// file: its first line holds a comma, a semicolon or a tab, and does not
// begin with two whole numbers. False too when it cannot be read, and for
// anything but a regular file (a FIFO, read once already, is not read again).
bool looksLikeCsv(const char *fileName);

#endif
