// Console reads. Every answer, name, title, file name and score typed at the
// console goes through these helpers, so that a failed read is handled the
// same way at every prompt:
//   - end of input ends the run at once, with a message and status 1;
//   - a line too long for a text buffer is discarded whole, never cut;
//   - something other than a number where a score is read is discarded.
// The text-line reader and the check that a number stands alone serve the
// score file too, so that a typed line and a line in a file follow one rule.
#ifndef CONSOLE_H
#define CONSOLE_H

#include "gradebook.h"

#include <istream>

// ---- Lines and numbers from any stream ----

// How reading one text line went.
enum TextLineResult { TEXT_LINE_READ, TEXT_LINE_TOO_LONG, TEXT_LINE_MISSING };

// Reads one line from in into text. The line end (a newline or the end of
// the input, and any carriage returns right before it) is consumed, not stored.
// TEXT_LINE_TOO_LONG when more than STRING_SIZE - 1 characters stand before
// the line end: text is then cut, and in is failed when part of the line is
// still unread. TEXT_LINE_MISSING when the input has ended.
TextLineResult readTextLine(std::istream &in, char text[STRING_SIZE]);

// True when the number just extracted from in stands alone: white space or
// the end of the input follows it. Clears the failure that looking past the
// end of the input sets, so that the number read stays good.
bool numberStandsAlone(std::istream &in);

// ---- The console ----

// Reads one console line into line (at most STRING_SIZE - 1 characters; the
// line end is consumed, not stored). Returns false when the line was too long:
// its whole rest is then discarded and line holds nothing useful.
bool readLine(char line[STRING_SIZE]);

// Writes prompt and reads one line into text; a line that is too long gets the
// too-long message and the prompt again.
void askForText(const char *prompt, char text[STRING_SIZE]);

// Reads one number into *score. Returns false, after the invalid-score message
// and with the rest of the line discarded, when the input is not a number
// standing alone (or is out of the range of double); *score is then left as
// it was.
bool readScore(double *score);

// Discards the rest of the current input line after a number, through its
// line end but at most LINE_REST_LIMIT characters.
void discardRestOfLine();

#endif
