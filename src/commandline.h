// The command line: what the arguments ask for, read from one table of
// options, and the commands that run without the dialogue (a report, the
// figures, CSV out and in, the page, the grades, the learning platforms'
// CSV, help, version).
#ifndef COMMANDLINE_H
#define COMMANDLINE_H

// What the command line asks for. Every switch over it names each mode, so
// that the compiler says where a new one is forgotten.
enum CommandMode {
    MODE_DIALOGUE,       // the dialogue, with the file to open or none
    MODE_REPORT,         // --report FILE
    MODE_CSV,            // --csv FILE
    MODE_IMPORT,         // --import CSV FILE
    MODE_HTML,           // --html FILE
    MODE_PROGRESS,       // --progress FILE [NAME]
    MODE_STATS,          // --stats FILE
    MODE_GRADES,         // --grades FILE
    MODE_GRADES_CSV,     // --grades-csv FILE
    MODE_NEW_GRADING,    // --new-grading FILE
    MODE_CANVAS,         // --canvas FILE
    MODE_MOODLE,         // --moodle FILE
    MODE_RENAME_STUDENT, // --rename-student FILE OLD NEW
    MODE_RENAME_COLUMN,  // --rename-column FILE OLD NEW
    MODE_REMOVE_STUDENT, // --remove-student FILE NAME
    MODE_REMOVE_COLUMN,  // --remove-column FILE TITLE
    MODE_UNDO,           // --undo FILE
    MODE_REDO,           // --redo FILE
    MODE_HISTORY,        // --history FILE [NAME]
    MODE_HELP,           // --help
    MODE_VERSION,        // --version
    MODE_USAGE           // anything else: what is wrong with it, status 2
};

#include <string>

// One option of the command line: a row of the table that the arguments are
// read by and --help is written from. The manual page's synopsis and the
// bash completion name the same options, which a test checks.
struct CommandOption {
    const char *name;      // the long name, without its dashes: "report"
    const char *shortName; // the one-letter name, "h", or ""
    const char *arguments; // what it takes, as the usage shows them: "CSV FILE", "FILE OLD NEW",
                           // ""; one in brackets may be left out: "FILE [NAME]"; FILE and CSV
                           // are file names, the other words names or titles
    const char *needs;     // what a command line without them lacks: "a file name"
    const char *help;      // its line in --help
    CommandMode mode;
    bool followsGrading; // it works by the grading file beside FILE, when there is one
};

// The table of options, in the order --help shows them; sets *count.
const CommandOption *commandOptions(int *count);

// The most arguments an option takes.
const int MOST_ARGUMENTS = 3;

// Returns how many arguments option takes at the most: the words of its
// arguments.
int argumentsTaken(const CommandOption &option);

// Returns how many arguments option needs: the words of its arguments that
// are not in brackets.
int argumentsNeeded(const CommandOption &option);

// Returns the options that follow the grading file, as a sentence lists
// them: "--stats, --html, ... and --moodle".
std::string gradingOptions();

// Reads the arguments with getopt_long: at most one option, anywhere, and
// the arguments it takes, in the order given; a long option's first
// argument may be joined to it with = (--report=FILE). "--" ends the
// options. An option is only ever its whole name: an abbreviation is
// unknown. Sets arguments[0 .. MOST_ARGUMENTS - 1] to the arguments given
// (nullptr where none is). Returns MODE_USAGE when the arguments do not make
// one of the commands, with *problem saying what is wrong: an unknown option
// (an argument that begins with - before "--" is one), a second option, an
// argument missing or one too many.
CommandMode readCommandLine(int argc, char *argv[], const char *arguments[MOST_ARGUMENTS],
                            std::string *problem);

// Runs a command other than the dialogue with its arguments; returns the
// exit status: 0 when it worked, 2 when a file could not be read or written,
// the command was refused, or the command line was wrong (problem, for
// MODE_USAGE, with a pointer to --help, on standard error).
int runCommand(CommandMode mode, const char *const arguments[MOST_ARGUMENTS],
               const std::string &problem);

#endif
