// Reading text from any stream: one line into a text buffer, and the check
// that a number stands alone. The console and every file reader use these,
// so that a typed line and a line in a file follow one rule. Also UTF-8:
// its checks, the byte order mark, and the columns a text takes.
#ifndef TEXTINPUT_H
#define TEXTINPUT_H

#include "gradebook.h"

#include <ctime>
#include <istream>

// The most characters, line end included, that the rest of a line after a
// number may hold: that much is thrown away, on the console and in a file.
const int LINE_REST_LIMIT = 50;

// Larger than any grade book's file, a score file however its numbers are
// spread over lines or a CSV with the empty rows and columns a spreadsheet
// adds, so that an endless input (a FIFO, /dev/zero) is refused instead of
// read on and on: 16 MiB.
const long MOST_BOOK_FILE_BYTES = 16L * 1024 * 1024;

#include <string>
#include <vector>

// How reading one text line went.
enum TextLineResult { TEXT_LINE_READ, TEXT_LINE_TOO_LONG, TEXT_LINE_CONTROL, TEXT_LINE_MISSING };

// Reads one line from in into text. The line end (a newline or the end of
// the input, and any carriage returns right before it) is consumed, not stored.
// TEXT_LINE_TOO_LONG when more than STRING_SIZE - 1 characters stand before
// the line end: text is then cut, and in is failed when part of the line is
// still unread. TEXT_LINE_CONTROL when the line holds a control character
// (see below), which *controlCharacter (when given) is set to; text then
// holds nothing useful. TEXT_LINE_MISSING when the input has ended.
TextLineResult readTextLine(std::istream &in, Text text, int *controlCharacter = nullptr);

// ---- Control characters ----
//
// No name or title may hold a control character: bytes 0 to 31 and 127, the
// tab aside. A terminal would act on one when it is shown (an escape
// sequence can clear the screen), and a line break or a carriage return
// would not come back whole from a file.

// Returns the first control character among the first length bytes of
// text, or -1 when there is none; a tab counts as one only when tabToo.
int findControlCharacter(const char *text, size_t length, bool tabToo = false);

// Names a control character for a message: "escape (0x1B)", "0x07".
std::string describeControlCharacter(int character);

// True for the white space that separates numbers, in any locale: a
// blank, a tab, a line end, a carriage return, a vertical tab or a form feed.
bool isWhiteSpace(int character);

// Returns a file name as messages and pages show it: every control
// character but the tab as \xHH (two lower-case hex digits), every other
// byte, a backslash included, as it is. A file name may hold any byte but
// NUL and '/', so one given on the command line can hold an escape sequence
// that must not reach the terminal.
std::string shownFileName(const std::string &name);

// Returns the name of a file that goes with the file fileName: its last
// extension replaced by ending, or ending added when it has none (class.txt,
// class and class. give class.grading.toml for ".grading.toml"; a name that
// begins with its only dot, .class, has no extension).
std::string nameBeside(const std::string &fileName, const char *ending);

// ---- UTF-8 ----

// Returns how many bytes the UTF-8 character at text[at] takes, or 0 when
// the bytes there are not one (a stray continuation byte, an overlong form,
// a surrogate, beyond U+10FFFF, cut short).
size_t utf8Length(const std::string &text, size_t at);

// True when text is UTF-8 through and through.
bool isUtf8(const std::string &text);

// Takes a UTF-8 byte order mark off the start of *text, where some editors
// put one: it is no part of what the file holds, and nothing writes it back.
void dropByteOrderMark(std::string *text);

// Returns how many columns text takes on a terminal, whatever the locale:
// its UTF-8 characters where they are well-formed, a wide East Asian one
// two columns, a combining mark or a zero-width character none, a control
// character one; a byte that is not part of well-formed UTF-8 one column.
int displayWidth(const std::string &text);

// Returns text as a message shows it: a control character (a tab too, and
// one of the C1 range) or a byte that is not part of well-formed UTF-8 as
// \xHH, so that a message never makes the terminal act; at most
// mostCharacters characters of it (all of them when negative), and
// *cutShort, when given, says whether more stood there.
std::string escapedForMessage(const std::string &text, int mostCharacters = -1,
                              bool *cutShort = nullptr);

// Returns count and noun for a message, the noun in the plural (with an s)
// unless count is 1: "1 student", "2 students".
std::string counted(long count, const char *noun);

// Returns text as lines of at most width bytes, each beginning with prefix
// and ending with a line end, broken at blanks (a word longer than a line
// stands alone on its own).
std::string wrappedLines(const std::string &text, size_t width, const std::string &prefix = "");

// The most characters of a text that a message quotes.
const int QUOTED_TEXT_LIMIT = 40;

// Returns text as a message quotes it: escaped as above, in double quotes,
// its first QUOTED_TEXT_LIMIT characters, with "..." after the closing quote
// when there is more.
std::string quotedForMessage(const std::string &text);

// True when the number just extracted from in stands alone: white space or
// the end of the input follows it. Clears the failure that looking past the
// end of the input sets, so that the number read stays good.
bool numberStandsAlone(std::istream &in);

// ---- Near names ----

// How many edits apart a name may be from the one it is taken for.
const int NEAR_NAME_EDITS = 2;

// Returns how many edits of characters turn one text into the other, each
// a character put in, taken out or replaced, or two neighbours swapped;
// characters are UTF-8 code points, and a byte that is not part of one
// counts alone. Past most it stops counting and returns most + 1.
int editDistance(const std::string &one, const std::string &other, int most);

// Returns the index of the one name, text itself aside, that is at most
// NEAR_NAME_EDITS edits from text; -1 when none is, or more than one. The
// same for the first count entries of table, giving the entry or nullptr.
int nearestName(const std::string &text, const std::vector<std::string> &names);
const char *nearestName(const char *text, const Text table[], int count);

// An entry that a text differs from only by blanks (blanks and tabs) at its
// ends, with how many blanks more or fewer at its start and at its end, or
// only in letter case, as utf8proc folds it.
enum NearKind { NEAR_NONE, NEAR_BLANKS, NEAR_CASE };
struct NearDuplicate {
    NearKind kind = NEAR_NONE;
    std::string entry;
    size_t startBlanks = 0;
    size_t endBlanks = 0;
};

// Returns the first entry among the first count of table that text differs
// from only by blanks at its ends, or else the first only in letter case.
NearDuplicate findNearDuplicate(const char *text, const Text table[], int count);

// ---- Aligned tables ----

// Writes rows of cells as a table aligned by display columns, two blanks
// between columns, each row on a line of its own: the first column to the
// left, the ones between it and the last to the right when middleRight is
// set (figures) or else to the left, the last unpadded.
void writeAlignedTable(std::ostream &out, const std::vector<std::vector<std::string>> &rows,
                       bool middleRight);

// The two halves of writeAlignedTable, for a table too long to hold: widens
// widths (one a column) to hold the cells of one row; writes one row of a
// table of those widths.
void widenColumns(const std::vector<std::string> &cells, std::vector<int> *widths);
void writeAlignedRow(std::ostream &out, const std::vector<std::string> &cells,
                     const std::vector<int> &widths, bool middleRight);

// ---- The time a run takes as now ----

// How the environment's SOURCE_DATE_EPOCH stands: not set; a whole number
// of seconds since 1970 (in UTC), from 0 up to the end of year 9999, so
// that a test or a reproducible build gets the same dates; or anything
// else.
enum EpochSetting { EPOCH_UNSET, EPOCH_GIVEN, EPOCH_BAD };

// Reads SOURCE_DATE_EPOCH: *seconds gets the seconds it gives (EPOCH_GIVEN),
// *value the text it holds when it is set.
EpochSetting sourceDateEpoch(std::time_t *seconds, std::string *value);

#endif
