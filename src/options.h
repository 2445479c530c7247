// The rows of the command line's table of options and the commands they
// name: what each option is called, the arguments it takes, its line in
// --help, and the function that runs it.
#ifndef OPTIONS_H
#define OPTIONS_H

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

const int MOST_ARGUMENTS = 3;

// A command without the dialogue: runs mode with the arguments given, in
// the order of its row's arguments (nullptr where none is). Returns the exit
// status: 0 when it worked, 2, having said why on standard error, when a
// file could not be read or written or the command was refused.
typedef int CommandHandler(CommandMode mode, const char *const arguments[MOST_ARGUMENTS]);

// Whether an option works by the grading file beside its FILE, when there
// is one.
enum GradingFollowed { WITHOUT_GRADING, BY_GRADING };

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
    GradingFollowed grading;
    CommandHandler *run;
};

// The arguments option takes at the most: the words of its arguments; and
// those it needs: the words not in brackets.
int argumentsTaken(const CommandOption &option);
int argumentsNeeded(const CommandOption &option);

#endif
