// The commands that show a book on standard output: its report, its CSV,
// the figures of each column, the final grades as a table or CSV, the
// printable page and the progress reports.
#ifndef PAGES_H
#define PAGES_H

#include "options.h"

// Runs --report, --csv, --html, --stats, --grades, --grades-csv or
// --progress on the book of the score file arguments[0] (arguments[1]:
// --progress's NAME, or nullptr). Returns the exit status.
int runShownBook(CommandMode mode, const char *const arguments[MOST_ARGUMENTS]);

#endif
