// The command line: reading the arguments, and the commands that print a
// report, move a grade book to and from CSV, write its printable page, or
// tell how to use the program.
#include "commandline.h"

#include "csvfile.h"
#include "htmlreport.h"
#include "report.h"
#include "scorefile.h"

#include <cstring>
#include <iostream>

// ---- Reading the arguments ----

// The mode an option asks for, or MODE_USAGE for an unknown option.
static CommandMode optionMode(const char *option)
{
    static const struct {
        const char *name;
        CommandMode mode;
    } options[] = {{"--report", MODE_REPORT},  {"--csv", MODE_CSV},     {"--import", MODE_IMPORT},
                   {"--html", MODE_HTML},      {"--stats", MODE_STATS}, {"--help", MODE_HELP},
                   {"--version", MODE_VERSION}};
    for (const auto &known : options)
        if (std::strcmp(option, known.name) == 0)
            return known.mode;
    return MODE_USAGE;
}

// True when count file names are what mode takes.
static bool takesFiles(CommandMode mode, int count)
{
    switch (mode) {
    case MODE_DIALOGUE:
        return count <= 1;
    case MODE_REPORT:
    case MODE_CSV:
    case MODE_HTML:
    case MODE_STATS:
        return count == 1;
    case MODE_IMPORT:
        return count == 2;
    default:
        return count == 0;
    }
}

CommandMode readCommandLine(int argc, char *argv[], const char **firstFile, const char **secondFile)
{
    CommandMode mode = MODE_DIALOGUE;
    bool optionGiven = false;
    bool optionsEnded = false;
    const char *files[2] = {nullptr, nullptr};
    int fileCount = 0;
    for (int index = 1; index < argc; index++) {
        const char *argument = argv[index];
        if (!optionsEnded && std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (optionGiven)
                return MODE_USAGE;
            mode = optionMode(argument);
            optionGiven = true;
            if (mode == MODE_USAGE)
                return MODE_USAGE;
        } else {
            if (fileCount == 2)
                return MODE_USAGE;
            files[fileCount++] = argument;
        }
    }
    if (!takesFiles(mode, fileCount))
        return MODE_USAGE;
    *firstFile = files[0];
    *secondFile = files[1];
    return mode;
}

// ---- The commands ----

const char USAGE_LINE[] =
    "Usage: gradebook [FILE] | --report FILE | --stats FILE | --csv FILE | --import CSV FILE | "
    "--html FILE | "
    "--help | --version";

// Writes the usage on standard output.
static void printHelp()
{
    std::cout << "Usage: gradebook [FILE]\n"
                 "       gradebook --report FILE\n"
                 "       gradebook --csv FILE\n"
                 "       gradebook --import CSV FILE\n"
                 "       gradebook --html FILE\n"
                 "       gradebook --stats FILE\n"
                 "       gradebook --help | --version\n"
                 "\n"
                 "An interactive grade book. Without FILE it asks for the score file to open;\n"
                 "with FILE it opens that one. The other commands read nothing typed:\n"
                 "\n"
                 "  --report FILE       print FILE's report, as shown after loading\n"
                 "  --csv FILE          write FILE as CSV on standard output\n"
                 "  --import CSV FILE   make the new score file FILE from the CSV file CSV\n"
                 "  --html FILE         write FILE as a printable HTML page, with charts\n"
                 "  --stats FILE        print the figures of each column and of the averages\n"
                 "  --help              show this help\n"
                 "  --version           show the version\n"
                 "  --                  end of the options: what follows is a file name\n"
                 "\n"
                 "Exit status: 0 done; 1 the input of the dialogue ended, nothing saved;\n"
                 "2 a file could not be read or written, or the command line was wrong.\n";
}

// Says on standard error that standard output could not be written, unless
// it was; returns the exit status.
static int statusOfOutput()
{
    if (std::cout.flush())
        return 0;
    std::cerr << "Error writing standard output!\n";
    return 2;
}

// Loads the score file named fileName, or says on standard error why it
// cannot; returns whether it loaded.
static bool loadOrSay(const char *fileName, Text studentNames[], Text columnTitles[],
                      ScoreRow scores[], int *numberOfStudents, int *numberOfScores)
{
    std::string message;
    bool loaded = loadScoreFile(fileName, studentNames, columnTitles, scores, numberOfStudents,
                                numberOfScores, &message) == LOAD_DONE;
    if (!message.empty())
        std::cerr << message << "\n";
    return loaded;
}

// Makes the new score file fileName from the CSV file csvName.
static int importCsv(const char *csvName, const char *fileName, Text studentNames[],
                     Text columnTitles[], ScoreRow scores[])
{
    int numberOfStudents = 0;
    int numberOfScores = 0;
    std::string message;
    if (readScoresFromCsv(csvName, studentNames, columnTitles, scores, &numberOfStudents,
                          &numberOfScores, &message) != LOAD_DONE) {
        std::cerr << message << "\n";
        return 2;
    }
    if (writeScoresToFile(fileName, studentNames, columnTitles, scores, &numberOfStudents,
                          &numberOfScores, SAVE_NEW_ONLY, &message) == WRITE_DONE)
        return 0;
    std::cerr << message << "\n";
    return 2;
}

int runCommand(CommandMode mode, const char *firstFile, const char *secondFile)
{
    Text studentNames[MAX_STUDENTS];
    Text columnTitles[MAX_SCORES];
    ScoreRow scores[MAX_STUDENTS];
    int numberOfStudents = 0;
    int numberOfScores = 0;
    switch (mode) {
    case MODE_HELP:
        printHelp();
        return statusOfOutput();
    case MODE_VERSION:
        std::cout << "gradebook " << GRADEBOOK_VERSION << "\n";
        return statusOfOutput();
    case MODE_REPORT:
    case MODE_CSV:
    case MODE_HTML:
    case MODE_STATS:
        if (!loadOrSay(firstFile, studentNames, columnTitles, scores, &numberOfStudents,
                       &numberOfScores))
            return 2;
        if (mode == MODE_REPORT)
            displayAllScores(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
        else if (mode == MODE_STATS)
            displayStatistics(columnTitles, scores, numberOfStudents, numberOfScores);
        else if (mode == MODE_CSV)
            writeScoresAsCsv(std::cout, studentNames, columnTitles, scores, numberOfStudents,
                             numberOfScores);
        else
            writeHtmlReport(std::cout, firstFile, studentNames, columnTitles, scores,
                            numberOfStudents, numberOfScores);
        return statusOfOutput();
    case MODE_IMPORT:
        return importCsv(firstFile, secondFile, studentNames, columnTitles, scores);
    default:
        std::cerr << USAGE_LINE << "\n";
        return 2;
    }
}
