// Console reads. Every answer, name, title, file name and score typed at the
// console goes through these helpers, so that a failed read is handled the
// same way at every prompt:
//   - a line too long for a text buffer is discarded whole, never cut, and
//     the prompt asked again;
//   - something other than a number where a score is read is discarded, and
//     the prompt asked again;
//   - the end of the input is handed back as CONSOLE_ENDED (or false), to be
//     handed on by each caller, up to the dialogue, which ends the run.
#ifndef CONSOLE_H
#define CONSOLE_H

#include "gradebook.h"

#include <string>

// How one console read went: read; refused (too long, or not a number), the
// rest of its line discarded; or the input has ended.
enum ConsoleResult { CONSOLE_READ, CONSOLE_REFUSED, CONSOLE_ENDED };

// Reads one console line into line (at most STRING_SIZE - 1 characters; the
// line end is consumed, not stored). CONSOLE_REFUSED when the line was too
// long: its whole rest is then discarded and line is empty.
ConsoleResult readLine(Text line);

// Writes prompt and reads one line into text; a line that is too long gets
// the too-long message and the prompt again. Returns false when the input
// ended first.
bool askForText(const char *prompt, Text text);

// Reads one number into *score. CONSOLE_REFUSED, after the invalid-score
// message and with the rest of the line discarded, when the input is not a
// number standing alone (or is out of the range of double); *score is then
// left as it was.
ConsoleResult readScore(double *score);

// Writes prompt and reads one score into *score, asking again while the
// answer is not a number. Returns false when the input ended first.
bool askForScore(const std::string &prompt, double *score);

// Discards the rest of the current input line after a number, through its
// line end but at most LINE_REST_LIMIT characters.
void discardRestOfLine();

#endif
