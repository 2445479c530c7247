// Reading text from any stream: one line into a text buffer, and the check
// that a number stands alone. The console and every file reader use these,
// so that a typed line and a line in a file follow one rule.
#ifndef TEXTINPUT_H
#define TEXTINPUT_H

#include "gradebook.h"

#include <istream>

// The most characters, line end included, that the rest of a line after a
// number may hold: that much is thrown away, on the console and in a file.
const int LINE_REST_LIMIT = 50;

// How reading one text line went.
enum TextLineResult { TEXT_LINE_READ, TEXT_LINE_TOO_LONG, TEXT_LINE_MISSING };

// Reads one line from in into text. The line end (a newline or the end of
// the input, and any carriage returns right before it) is consumed, not stored.
// TEXT_LINE_TOO_LONG when more than STRING_SIZE - 1 characters stand before
// the line end: text is then cut, and in is failed when part of the line is
// still unread. TEXT_LINE_MISSING when the input has ended.
TextLineResult readTextLine(std::istream &in, Text text);

// True when the number just extracted from in stands alone: white space or
// the end of the input follows it. Clears the failure that looking past the
// end of the input sets, so that the number read stays good.
bool numberStandsAlone(std::istream &in);

#endif
