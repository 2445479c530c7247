// Console reads. Every answer, name, title, file name and score typed at the
// console goes through these helpers, so that a failed read is handled the
// same way at every prompt:
//   - a line too long for a text buffer, or holding a control character
//     (an escape typed into a pipe, say), is discarded whole, never cut,
//     and the prompt asked again;
//   - something other than a number where a score is read is discarded, and
//     the prompt asked again;
//   - the end of the input, or a stop signal, is handed back as
//     CONSOLE_ENDED, to be handed on by each caller, up to the dialogue,
//     which ends the run;
//   - Ctrl-C inside a command at a terminal is handed back as
//     CONSOLE_CANCELLED, up to the menu, which cancels the command.
#ifndef CONSOLE_H
#define CONSOLE_H

#include "gradebook.h"
#include "lineeditor.h"

#include <string>

// How one console read went: read; refused, with the rest of its line
// discarded, because the line is too long, holds a control character or is
// not a number; cancelled by Ctrl-C inside a command at a terminal; or the
// input has ended (or a stop signal came).
enum ConsoleResult {
    CONSOLE_READ,
    CONSOLE_TOO_LONG,
    CONSOLE_CONTROL,
    CONSOLE_NOT_A_NUMBER,
    CONSOLE_CANCELLED,
    CONSOLE_ENDED
};

// Reads one console line into line (at most STRING_SIZE - 1 characters; the
// line end is consumed, not stored). CONSOLE_TOO_LONG or CONSOLE_CONTROL
// when the line was too long or held a control character: its whole rest
// is then discarded and line is empty. At a terminal, Tab completes what
// completion offers.
ConsoleResult readLine(Text line, const Completion &completion = COMPLETE_NOTHING);

// Writes prompt and reads one line into text; a line that is too long or
// holds a control character gets a message saying so and the prompt again.
// Returns CONSOLE_READ, CONSOLE_CANCELLED or CONSOLE_ENDED.
ConsoleResult askForText(const char *prompt, Text text,
                         const Completion &completion = COMPLETE_NOTHING);

// Writes prompt and reads answers until one is y or n, answering any other
// line with the invalid-answer message and the prompt again; sets *yes.
// Returns CONSOLE_READ or CONSOLE_ENDED.
ConsoleResult askYesOrNo(const char *prompt, bool *yes);

// Reads one number into *score. CONSOLE_NOT_A_NUMBER, after the invalid-score
// message and with the rest of the line discarded, when the input is not a
// number standing alone (or is out of the range of double); *score is then
// left as it was.
ConsoleResult readScore(double *score);

// Writes prompt and reads one score into *score, asking again while the
// answer is not a number. Returns CONSOLE_READ, CONSOLE_CANCELLED or
// CONSOLE_ENDED.
ConsoleResult askForScore(const std::string &prompt, double *score);

// Writes prompt on standard error (where that is the terminal whose lines
// are edited, as the line editor's prompt, which its redrawing keeps) and
// reads one line as the points of a column into *points: an empty line is 100; a number above 0
// standing alone is taken; anything else gets the invalid-score message on standard error and the
// prompt again. Returns CONSOLE_READ, CONSOLE_CANCELLED or CONSOLE_ENDED.
ConsoleResult askForPoints(const std::string &prompt, double *points);

// Discards the rest of the current input line after a number, through its
// line end but at most LINE_REST_LIMIT characters; after a text, that is the
// whole next line. Returns CONSOLE_CANCELLED when Ctrl-C cancelled the wait
// for it, and otherwise CONSOLE_READ: an end of the input is for the next
// read to say.
ConsoleResult discardRestOfLine();

// While cancel is true (from the start of a command to its end), Ctrl-C at
// a terminal whose lines are edited cancels the command being typed: the
// read waiting then reports CONSOLE_CANCELLED. Anywhere else Ctrl-C is a
// stop signal, as SIGTERM is.
void letCtrlCCancel(bool cancel);

// ---- The console ----

// Reads the console from here on through a wait that a stop signal ends at
// once (see signals.h). When standard input and standard output are both
// terminals, its lines are edited (see lineeditor.h); the prompt stays the
// program's own text: the console holds back what it writes after its last
// line end, and hands that to the editor to show when the next line is
// read. Lines reach the helpers above as typed, so every rule for them
// stays the same. Otherwise what goes to std::cout is gathered and written
// out in one write before each read that may wait, before anything goes to
// std::cerr, at writeConsoleOutput and at stopConsole; std::endl does not
// write it out.
void startConsole();

// Writes out what the console holds of standard output, as before a wait
// that is no read (for a lock, a durable write); false when standard
// output has failed.
bool writeConsoleOutput();

// True while the console reads a terminal whose lines are edited.
bool consoleAtTerminal();

// Puts the console streams back as they were, writes out any text still
// held back, and gives the terminal back as it was.
void stopConsole();

#endif
