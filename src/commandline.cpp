// The command line: reading the arguments, and the commands that print a
// report, move a grade book to and from CSV, write its printable page, or
// tell how to use the program.
#include "commandline.h"

#include "csvfile.h"
#include "gradesreport.h"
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
    } options[] = {{"-h", MODE_HELP},
                   {"--report", MODE_REPORT},
                   {"--csv", MODE_CSV},
                   {"--import", MODE_IMPORT},
                   {"--html", MODE_HTML},
                   {"--stats", MODE_STATS},
                   {"--help", MODE_HELP},
                   {"--version", MODE_VERSION},
                   {"--grades", MODE_GRADES},
                   {"--grades-csv", MODE_GRADES_CSV},
                   {"--new-grading", MODE_NEW_GRADING}};
    for (const auto &known : options)
        if (std::strcmp(option, known.name) == 0)
            return known.mode;
    return MODE_USAGE;
}

// The most file names mode takes, and the fewest.
static void filesTaken(CommandMode mode, int *most, int *fewest)
{
    switch (mode) {
    case MODE_DIALOGUE:
        *most = 1;
        *fewest = 0;
        return;
    case MODE_REPORT:
    case MODE_CSV:
    case MODE_HTML:
    case MODE_STATS:
    case MODE_GRADES:
    case MODE_GRADES_CSV:
    case MODE_NEW_GRADING:
        *most = *fewest = 1;
        return;
    case MODE_IMPORT:
        *most = *fewest = 2;
        return;
    default:
        *most = *fewest = 0;
    }
}

// Sets *problem to why and returns MODE_USAGE: the command line is wrong.
static CommandMode wrongCommandLine(const std::string &why, std::string *problem)
{
    *problem = "gradebook: " + why;
    return MODE_USAGE;
}

CommandMode readCommandLine(int argc, char *argv[], const char **firstFile, const char **secondFile,
                            std::string *problem)
{
    CommandMode mode = MODE_DIALOGUE;
    const char *option = nullptr;
    bool optionsEnded = false;
    const char *files[3] = {nullptr, nullptr, nullptr};
    int fileCount = 0;
    for (int index = 1; index < argc; index++) {
        const char *argument = argv[index];
        if (!optionsEnded && std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (optionMode(argument) == MODE_USAGE)
                return wrongCommandLine(std::string("unknown option '") + argument + "'", problem);
            if (option != nullptr)
                return wrongCommandLine(std::string("one option at a time, not both '") + option +
                                            "' and '" + argument + "'",
                                        problem);
            option = argument;
            mode = optionMode(argument);
        } else if (fileCount < 3) {
            files[fileCount++] = argument;
        }
    }
    int most = 0;
    int fewest = 0;
    filesTaken(mode, &most, &fewest);
    if (fileCount > most)
        return wrongCommandLine(std::string("a file name too many: '") + files[most] + "'",
                                problem);
    if (fileCount < fewest)
        return wrongCommandLine(std::string(option) +
                                    (mode == MODE_IMPORT
                                         ? " needs two file names: the CSV file to read "
                                           "and the score file to make"
                                         : " needs a file name"),
                                problem);
    *firstFile = files[0];
    *secondFile = files[1];
    return mode;
}

// ---- The commands ----

// Writes the usage on standard output.
static void printHelp()
{
    std::cout << "Usage: gradebook [FILE]\n"
                 "       gradebook --report FILE | --stats FILE | --csv FILE | --html FILE\n"
                 "       gradebook --import CSV FILE\n"
                 "       gradebook --grades FILE | --grades-csv FILE | --new-grading FILE\n"
                 "       gradebook -h | --help | --version\n"
                 "\n"
                 "An interactive grade book. Without FILE it asks for the score file to open;\n"
                 "with FILE it opens that one (a FILE that is not there yet starts a new class).\n"
                 "\n"
                 "These read nothing typed, and write to standard output:\n"
                 "  --report FILE       FILE's report, as shown after loading\n"
                 "  --stats FILE        the figures of each column and of the students' averages\n"
                 "  --csv FILE          FILE as CSV, for a spreadsheet\n"
                 "  --html FILE         FILE as a printable HTML page, with charts\n"
                 "  --grades FILE       the final grades: categories, final percentage, letter\n"
                 "  --grades-csv FILE   the final grades as CSV\n"
                 "The grades, and --html and --stats, follow FILE's grading file when there is\n"
                 "one: its name with .grading.toml for its extension (class.grading.toml).\n"
                 "These read nothing typed, and write a file, never over one that is there:\n"
                 "  --import CSV FILE   the new score file FILE, made from the CSV file CSV\n"
                 "  --new-grading FILE  FILE's grading file, to edit: its points, categories,\n"
                 "                      drops, extra credit, excused and missing, letters\n"
                 "And:\n"
                 "  -h, --help          this help\n"
                 "  --version           the version\n"
                 "  --                  the end of the options: what follows is a file name\n"
                 "\n"
                 "Send what a command writes to a file with >, for example:\n"
                 "  gradebook --html class.txt > class.html\n"
                 "  gradebook --csv class.txt > class.csv\n"
                 "  gradebook --grades-csv class.txt > grades.csv\n"
                 "\n"
                 "Exit status: 0 done; 1 the input of the dialogue ended first (a changed\n"
                 "grade book is in the recovery file it names); 129, 130 or 143 the dialogue\n"
                 "was ended by SIGHUP, SIGINT or SIGTERM (the same); 2 a file could not be\n"
                 "read or written, or the command line was wrong.\n";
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

// Runs --grades, --grades-csv, --html or --stats on the loaded book of the
// score file fileName, by its grading file (the last two as without one
// when there is none); returns the exit status.
static int gradingCommand(CommandMode mode, const char *fileName, const Text studentNames[],
                          const Text columnTitles[], const ScoreRow scores[], int numberOfStudents,
                          int numberOfScores)
{
    static Grading grading;
    static Grades grades;
    std::string gradingName;
    GradingResult result = gradeBook(fileName, studentNames, columnTitles, scores, numberOfStudents,
                                     numberOfScores, &grading, &grades, &gradingName);
    if (result == GRADING_REFUSED)
        return 2;
    bool graded = result == GRADING_READ || mode == MODE_GRADES || mode == MODE_GRADES_CSV;
    if (graded)
        writeGradeNotes(std::cerr, gradingName, studentNames, columnTitles, scores,
                        numberOfStudents, numberOfScores, grading, grades);
    Figures finals{};
    finalFigures(grades, numberOfStudents, grading, &finals);
    if (mode == MODE_GRADES)
        writeGradesTable(std::cout, gradingName, result == GRADING_READ, studentNames,
                         numberOfStudents, grading, grades);
    else if (mode == MODE_GRADES_CSV)
        writeGradesCsv(std::cout, studentNames, numberOfStudents, grading, grades);
    else if (mode == MODE_STATS)
        displayStatistics(columnTitles, scores, numberOfStudents, numberOfScores,
                          graded ? &finals : nullptr, grading.decimals);
    else
        writeHtmlReport(std::cout, fileName, studentNames, columnTitles, scores, numberOfStudents,
                        numberOfScores, graded ? &grading : nullptr, &grades);
    return statusOfOutput();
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

int runCommand(CommandMode mode, const char *firstFile, const char *secondFile,
               const std::string &problem)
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
    case MODE_GRADES:
    case MODE_GRADES_CSV:
    case MODE_NEW_GRADING:
        if (!loadOrSay(firstFile, studentNames, columnTitles, scores, &numberOfStudents,
                       &numberOfScores))
            return 2;
        if (mode == MODE_NEW_GRADING)
            return makeNewGrading(firstFile, studentNames, columnTitles, numberOfStudents,
                                  numberOfScores) == 0
                       ? statusOfOutput()
                       : 2;
        if (mode != MODE_REPORT && mode != MODE_CSV)
            return gradingCommand(mode, firstFile, studentNames, columnTitles, scores,
                                  numberOfStudents, numberOfScores);
        if (mode == MODE_REPORT)
            displayAllScores(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
        else
            writeScoresAsCsv(std::cout, studentNames, columnTitles, scores, numberOfStudents,
                             numberOfScores);
        return statusOfOutput();
    case MODE_IMPORT:
        return importCsv(firstFile, secondFile, studentNames, columnTitles, scores);
    default:
        std::cerr << problem << "\nTry 'gradebook --help' for more information.\n";
        return 2;
    }
}
