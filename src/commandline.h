// The command line: what the arguments ask for, and the commands that run
// without the dialogue (a report, CSV out and in, the page, the grades,
// help, version).
#ifndef COMMANDLINE_H
#define COMMANDLINE_H

// What the command line asks for.
enum CommandMode {
    MODE_DIALOGUE,    // the dialogue, with the file to open or none
    MODE_REPORT,      // --report FILE
    MODE_CSV,         // --csv FILE
    MODE_IMPORT,      // --import CSV FILE
    MODE_HTML,        // --html FILE
    MODE_STATS,       // --stats FILE
    MODE_GRADES,      // --grades FILE
    MODE_GRADES_CSV,  // --grades-csv FILE
    MODE_NEW_GRADING, // --new-grading FILE
    MODE_HELP,        // --help
    MODE_VERSION,     // --version
    MODE_USAGE        // anything else: what is wrong with it, status 2
};

#include <string>

// Reads the arguments: at most one option, anywhere, and the file names it
// takes; "--" ends the options, and -h is --help. Sets *firstFile and
// *secondFile to the file names given (nullptr where none is). Returns
// MODE_USAGE when the arguments do not make one of the commands, with
// *problem saying what is wrong: an unknown option, a second option, a file
// name missing or one too many.
CommandMode readCommandLine(int argc, char *argv[], const char **firstFile, const char **secondFile,
                            std::string *problem);

// Runs a command other than the dialogue; returns the exit status: 0 when it
// worked, 2 when a file could not be read or written or the command line was
// wrong (problem, for MODE_USAGE, with a pointer to --help, on standard error).
int runCommand(CommandMode mode, const char *firstFile, const char *secondFile,
               const std::string &problem);

#endif
