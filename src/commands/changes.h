// The commands that change a book through the term, each a save of its
// own with its rows in the book's history: a student or a column renamed
// or removed, the last save undone or done again; and the history shown.
#ifndef CHANGES_H
#define CHANGES_H

#include "options.h"

// Runs --rename-student, --rename-column, --remove-student, --remove-column,
// --undo or --redo on the score file arguments[0] (arguments[1]: the name or
// title; arguments[2]: the new one of a rename). Returns the exit status.
int runBookChange(CommandMode mode, const char *const arguments[MOST_ARGUMENTS]);

// Runs --history: the history of the score file arguments[0] as a table,
// only the rows of the student or column arguments[1] when it is given.
// Returns the exit status.
int runHistory(CommandMode mode, const char *const arguments[MOST_ARGUMENTS]);

#endif
