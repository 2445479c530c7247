// The command line: what the arguments ask for, read from one table of
// options, --help and --version, and the command each option names.
#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include "options.h"

#include <string>

// The table of options, in the order --help shows them; sets *count.
const CommandOption *commandOptions(int *count);

// As a sentence lists them: "--stats, --html, ... and --moodle".
std::string gradingOptions();

// Reads the arguments (with getopt_long only where one begins with -): at
// most one option, anywhere, and the arguments it takes, in the order given; a long option's first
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
