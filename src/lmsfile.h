// The school's learning platforms: a grade book as the CSV that Canvas's
// gradebook import and Moodle's grade import take, each student known by the
// identifiers of the grading file ([students]) and each Canvas column by its
// id ([lms_ids]); and a Canvas gradebook export read, with what it holds
// beside the scores, and the grading file made of it.
#ifndef LMSFILE_H
#define LMSFILE_H

#include "csvfile.h"
#include "gradebook.h"
#include "grades.h"
#include "gradingfile.h"
#include "reasons.h"
#include "scorefile.h"

#include <ostream>
#include <string>

// Returns how many of the first numberOfStudents students the platform
// cannot match to its own (Canvas matches by an id or a login, Moodle by an
// id or an email), with *first the row of the first of them (-1: none).
int unmatchedStudents(Platform platform, int numberOfStudents, const PlatformIds &ids, int *first);

// Writes the grade book as the platform's import takes it. Canvas: the
// header Student, ID, SIS User ID, SIS Login ID, Section and a column per
// score column ("Title (id)" where ids give one), a Points Possible
// row, then a row per student; Canvas's own ID is left empty. Moodle: the
// header ID number, Email address and a column per score column, then a row
// per student. An excused cell is EX for Canvas and empty for Moodle, an
// ungraded one empty, a missing one the score that counts for it; no
// totals. Texts are guarded against formulas as --csv does; rows end with
// CRLF.
void writePlatformCsv(std::ostream &out, Platform platform, const BookView &book,
                      const Grading &grading, const PlatformIds &ids);

// Returns the first of the first numberOfScores columns whose title Canvas
// would read as the id of an assignment, as "Week (3)": a title that ends in
// a blank and a number in brackets, of a column without an id of its own;
// -1 when there is none. *id is the number Canvas would read.
int misreadColumn(const Text columnTitles[], int numberOfScores, const PlatformIds &ids,
                  std::string *id);

// True when title holds the word "final", in any case, as a whole word: a
// column Canvas's import passes over without a word.
bool holdsFinalAsAWord(const char *title);

// True when the platform's import passes over the column title without a
// word (for Canvas, a title holding the word "final"), which a note says.
bool platformSkipsColumn(Platform platform, const char *title);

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

// Reads the CSV file named fileName into *book as --import reads it: a Canvas gradebook
// export as one (its header begins Student, ID, SIS User ID, SIS Login ID,
// Section, with an Integration ID or a Root Account before Section in some
// exports, which are not kept; its Points Possible row follows), with what
// it holds beside the scores in *canvas; any other CSV as
// readScoresFromCsv reads it, with *canvas left empty. Of an export, the
// score columns are its assignments, their titles without the " (id)" after
// them; every column whose Points Possible cell is "(read only)", Canvas's
// totals and grades, is left out; a blank cell or one marked EX is taken as
// 0. A refused file leaves *canvas empty but for whether it was read as a
// Canvas export.
LoadResult readCsvForImport(const char *fileName, Book *book, Reason *fault, CanvasExport *canvas);

// Fills *grading and *ids, for the book read from a Canvas gradebook export
// and put in order, with what the export held beside the scores: the points
// of each column and its id, who Canvas knows each student as, the cells
// marked EX as excused and the blank ones as ungraded; the rest as the
// defaults.
void canvasGrading(const CanvasExport &canvas, const BookView &book, Grading *grading,
                   PlatformIds *ids);

// Sets *text to the grading file of a book made from a Canvas gradebook
// export, from grading and ids: [points] of every column, [lms_ids] of each
// column with an id, [students] with the identifiers of each student that
// has any, [excused] and [ungraded] of the cells marked so; every column
// counts, each out of its points. Returns false, with the detail of
// *problem naming the first title, name or identifier that is not UTF-8,
// when there is one.
bool importedGradingText(const BookView &book, const Grading &grading, const PlatformIds &ids,
                         std::string *text, Reason *problem);

#endif
