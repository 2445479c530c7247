// The grading file: how a grade book's final grades are worked out, in TOML
// beside the score file (class.txt has class.grading.toml). Read from its
// TOML's outline, every key and value checked against the grade book, and
// made anew for a book, to be edited.
#ifndef GRADINGFILE_H
#define GRADINGFILE_H

#include "gradebook.h"
#include "grades.h"
#include "reasons.h"
#include "textinput.h"
#include "tomlslips.h"
#include "tomltext.h"

#include <ostream>
#include <string>
#include <vector>

// The largest grading file read: far more than any book needs, so that an
// endless input (a FIFO, /dev/zero) is refused instead of read on and on.
const long MAX_GRADING_BYTES = 1024L * 1024;

// The tables that mark a student's cells, in the order of CellMark from
// MARK_EXCUSED on (mark's table is MARK_TABLES[mark - 1]); each name is also
// the word for its cells.
const char *const MARK_TABLES[] = {"excused", "missing", "ungraded"};

// ---- Who the learning platforms know ----

// What a learning platform knows a student or a column by (an id, a login,
// an email, a section, an assignment's id): at most IDENTIFIER_SIZE - 1
// characters and a NUL; empty where the grading file gives none.
const int IDENTIFIER_SIZE = 128;
typedef char Identifier[IDENTIFIER_SIZE];

// A student as the school's systems know them, from [students] of the
// grading file.
struct StudentIdentifiers {
    Identifier id;      // the school's student number: Canvas's SIS User ID, Moodle's ID number
    Identifier login;   // the login: Canvas's SIS Login ID
    Identifier email;   // the email address: what Moodle may match a student by
    Identifier section; // the class's section or period
};

// The keys of a student's identifiers under [students], in the order of the
// fields of StudentIdentifiers; the first three tell a student apart on a
// platform.
const char *const IDENTIFIER_KEYS[] = {"id", "login", "email", "section"};
const int IDENTIFIER_KEY_COUNT = 4;

// Returns field (an index into IDENTIFIER_KEYS) of a student's identifiers.
const char *identifierField(const StudentIdentifiers &identifiers, int field);

// Who the school's platforms know each student and each column as, beside
// the grading: [students] and [lms_ids] of the grading file, by the book's
// rows and columns.
struct PlatformIds {
    StudentIdentifiers students[MAX_STUDENTS];
    Identifier columns[MAX_SCORES]; // each column's id on the platform
};

void clearPlatformIds(PlatformIds *ids);

// ---- Reading ----

// How reading a grading file went: read; there is none (the defaults hold);
// it cannot be used (its fault says why); there is none because its name
// would be too long for the file system (the defaults hold).
enum GradingResult { GRADING_READ, GRADING_ABSENT, GRADING_REFUSED, GRADING_NAME_TOO_LONG };

// Returns the name of the grading file of the score file scoreFileName: its
// last extension replaced by .grading.toml, or .grading.toml added when it
// has none (class.txt, class and class. give class.grading.toml; a name that
// begins with its only dot, .class, has no extension).
std::string gradingFileName(const std::string &scoreFileName);

// Reads the grading file named gradingName into *grading for the grade book
// of the first numberOfStudents names and numberOfScores titles. When there
// is no such file, *grading holds the defaults and the result is
// GRADING_ABSENT, or GRADING_NAME_TOO_LONG when no file can have the name;
// when it cannot be used, GRADING_REFUSED with *fault saying where and why
// (line 0: it could not be opened). Who the platforms
// know each student and column as goes to *ids, when given (otherwise it is
// checked all the same); none when there is no file.
GradingResult readGradingFile(const char *gradingName, const Text studentNames[],
                              const Text columnTitles[], int numberOfStudents, int numberOfScores,
                              Grading *grading, Reason *fault, PlatformIds *ids = nullptr);

// Reads the bytes of the grading file named gradingName into *text, opened
// without waiting and only as a regular file: GRADING_READ, GRADING_ABSENT,
// GRADING_NAME_TOO_LONG, or GRADING_REFUSED with *fault saying why (line 0
// and the system's reason where it cannot be opened or read; a FIFO, a
// device or a folder at its name is refused at once).
GradingResult readGradingBytes(const char *gradingName, std::string *text, Reason *fault);

// Reads text, the contents of the grading file named gradingName, as
// readGradingFile does; never GRADING_ABSENT.
GradingResult readGradingText(const std::string &text, const char *gradingName,
                              const Text studentNames[], const Text columnTitles[],
                              int numberOfStudents, int numberOfScores, Grading *grading,
                              Reason *fault, PlatformIds *ids = nullptr);

// Sets *text to a new grading file for the grade book: a comment that names
// the options it is read by (readBy, as "--grades and --html"), every column
// under [points] out of 100, one category "All" naming every title, the
// usual letters, and a comment over each key saying what it does; read back, it
// grades each student by the plain average. Returns false, with the detail
// of *problem naming the first title or name that is not UTF-8 text (which
// TOML must be), when there is one.
bool newGradingText(const Text studentNames[], const Text columnTitles[], int numberOfStudents,
                    int numberOfScores, const std::string &readBy, std::string *text,
                    Reason *problem);

// ---- Writing TOML ----

// Returns value as TOML reads it back, exactly.
std::string tomlNumber(double value);

// Returns false, with *problem naming it, when text (the what, as "the
// column title") is not UTF-8, which a grading file must be.
bool isUtf8Text(const char *text, const char *what, std::string *problem);

// Returns false, with *problem naming the first, when a title or a name is
// not UTF-8.
bool isUtf8Book(const Text studentNames[], const Text columnTitles[], int numberOfStudents,
                int numberOfScores, std::string *problem);

#endif
