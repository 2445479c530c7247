// Console reads. Every answer, name, title, file name and score typed at the
// console goes through these helpers, so that a failed read is handled the
// same way at every prompt:
//   - end of input ends the run at once, with a message and status 1;
//   - a line too long for a text buffer is discarded whole, never cut;
//   - something other than a number where a score is read is discarded.
#ifndef CONSOLE_H
#define CONSOLE_H

#include "gradebook.h"

// Reads one console line into line (at most STRING_SIZE - 1 characters; the
// line end is consumed, not stored). Returns false when the line was too long:
// its whole rest is then discarded and line holds nothing useful.
bool readLine(char line[STRING_SIZE]);

// Writes prompt and reads one line into text; a line that is too long gets the
// too-long message and the prompt again.
void askForText(const char *prompt, char text[STRING_SIZE]);

// Reads one number into *score. Returns false, after the invalid-score message
// and with the rest of the line discarded, when the input is not a number (or
// is out of the range of double); *score is then left as it was.
bool readScore(double *score);

// Discards the rest of the current input line after a number, through its
// line end but at most LINE_REST_LIMIT characters.
void discardRestOfLine();

#endif
