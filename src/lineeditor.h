// Line editing on a terminal, with libedit: the arrow keys, Home, End and
// Delete move along a line and edit it, up and down recall the lines typed
// in this run, and Tab completes a name, a title or a file name.
//
// Any name must work here: the editor reads in the character set of the
// environment's LC_CTYPE (C.UTF-8 where that is plain ASCII), a prompt it
// could not show as it is is shown byte for byte and its line read without
// editing, and the keys that a terminal sends as escape sequences but that
// edit nothing (F1 to F12, Insert, Page Up, pasted text's markers) put
// nothing into the line.
#ifndef LINEEDITOR_H
#define LINEEDITOR_H

#include "gradebook.h"

#include <string>

// ---- What Tab completes ----

// The texts that Tab completes the typed beginning of a line to: the
// entries of a table (names or titles), file names as a shell completes
// them, or nothing.
enum CompletedTexts { COMPLETE_ENTRIES, COMPLETE_FILES };

struct Completion {
    const Text *entries; // the table, or nullptr
    int count;           // entries in use
    CompletedTexts texts;
};

const Completion COMPLETE_NOTHING = {nullptr, 0, COMPLETE_ENTRIES};
const Completion COMPLETE_FILE_NAMES = {nullptr, 0, COMPLETE_FILES};

// ---- Editing a line ----

// Starts editing the lines of the terminal that standard input and standard
// output are. Returns false, and changes nothing, when libedit cannot start.
bool startLineEditor();

// Gives the terminal back as it was at the start.
void stopLineEditor();

// *line without its line end; Tab completes what completion offers. False
// when no line was read: the input ended (Ctrl-D, or the terminal is gone),
// or a stop signal or Ctrl-C came, which signals.h tells.
bool editLine(const std::string &prompt, const Completion &completion, std::string *line);

#endif
