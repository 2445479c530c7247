// Console reads. Every answer, name, title, file name and score typed at the
// console goes through these helpers, so that a failed read is handled the
// same way at every prompt:
//   - a line too long for a text buffer, or holding a control character
//     (an arrow key's escape sequence, say), is discarded whole, never cut,
//     and the prompt asked again;
//   - something other than a number where a score is read is discarded, and
//     the prompt asked again;
//   - the end of the input is handed back as CONSOLE_ENDED (or false), to be
//     handed on by each caller, up to the dialogue, which ends the run.
#ifndef CONSOLE_H
#define CONSOLE_H

#include "gradebook.h"

#include <string>

// How one console read went: read; refused, with the rest of its line
// discarded, because the line is too long, holds a control character or is
// not a number; or the input has ended.
enum ConsoleResult {
    CONSOLE_READ,
    CONSOLE_TOO_LONG,
    CONSOLE_CONTROL,
    CONSOLE_NOT_A_NUMBER,
    CONSOLE_ENDED
};

// Reads one console line into line (at most STRING_SIZE - 1 characters; the
// line end is consumed, not stored). CONSOLE_TOO_LONG or CONSOLE_CONTROL
// when the line was too long or held a control character: its whole rest
// is then discarded and line is empty.
ConsoleResult readLine(Text line);

// Writes prompt and reads one line into text; a line that is too long or
// holds a control character gets a message saying so and the prompt again.
// Returns false when the input ended first.
bool askForText(const char *prompt, Text text);

// Reads one number into *score. CONSOLE_NOT_A_NUMBER, after the invalid-score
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

// ---- Signals that stop the run ----
//
// Ctrl-C (SIGINT), a closed terminal (SIGHUP) and SIGTERM do not end the
// process where it stands: the signal is recorded, a read waiting at a
// prompt returns, and every console read from then on reports CONSOLE_ENDED,
// so that the dialogue ends the run the way it ends at the end of the input.

// Catches the three stop signals, without restarting an interrupted read.
void catchStopSignals();

// The stop signal that arrived, or 0 while none has.
int stopSignal();

// Holds the stop signals back (hold true) while a file is written, so that
// none cuts a save short, and lets them in again (false): one that arrived
// meanwhile is recorded then.
void holdStopSignals(bool hold);

// ---- Line editing on a terminal ----

// When standard input and standard output are both terminals, reads every
// console line from here on through libedit: the arrow keys move along the
// line and edit it, up and down recall the lines typed in this run. The
// prompt stays the program's own text: the console holds back what it
// writes after its last line end, and hands that to libedit to show when
// the next line is read. Lines reach the helpers above as typed, so every
// rule for them stays the same. Does nothing on anything but a terminal.
void startLineEditing();

// Puts the console streams back as they were and writes out any text still
// held back.
void stopLineEditing();

#endif
