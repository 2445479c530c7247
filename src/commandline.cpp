// The command line: the table of options, reading the arguments by it with
// getopt_long, and the commands that print a report or the figures, move a
// grade book to and from CSV, write its printable page, work out its final
// grades, or tell how to use the program.
#include "commandline.h"

#include "changedfile.h"
#include "csvfile.h"
#include "gradesreport.h"
#include "gradingedit.h"
#include "gradingfile.h"
#include "history.h"
#include "htmlreport.h"
#include "lmsfile.h"
#include "locks.h"
#include "messages.h"
#include "progressreport.h"
#include "report.h"
#include "scorefile.h"
#include "textinput.h"
#include "transaction.h"
#include "undostack.h"
#include "wholefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <utility>
#include <vector>

// ---- The table of options ----

// Every option, one row each, in the order --help shows them.
const CommandOption COMMAND_OPTIONS[] = {
    {"report", "", "FILE", "a file name", "FILE's report, as shown after loading", MODE_REPORT,
     false},
    {"stats", "", "FILE", "a file name", "the figures of each column and of the students' averages",
     MODE_STATS, true},
    {"csv", "", "FILE", "a file name", "FILE as CSV, for a spreadsheet", MODE_CSV, false},
    {"html", "", "FILE", "a file name", "FILE as a printable HTML page, with charts", MODE_HTML,
     true},
    {"progress", "", "FILE [NAME]", "a file name",
     "a progress report to print for each student, or for NAME", MODE_PROGRESS, true},
    {"grades", "", "FILE", "a file name", "the final grades: categories, final percentage, letter",
     MODE_GRADES, true},
    {"grades-csv", "", "FILE", "a file name", "the final grades as CSV", MODE_GRADES_CSV, true},
    {"import", "", "CSV FILE", "two file names: the CSV file to read and the score file to make",
     "the new score file FILE, made from the CSV file CSV", MODE_IMPORT, false},
    {"new-grading", "", "FILE", "a file name", "FILE's grading file, to edit (never over one)",
     MODE_NEW_GRADING, false},
    {"canvas", "", "FILE", "a file name", "the scores as CSV for Canvas's gradebook import",
     MODE_CANVAS, true},
    {"moodle", "", "FILE", "a file name", "the scores as CSV for Moodle's grade import",
     MODE_MOODLE, true},
    {"rename-student", "", "FILE OLD NEW", "a file name, the student's name and the new one",
     "the student OLD renamed NEW in FILE and its grading file", MODE_RENAME_STUDENT, false},
    {"rename-column", "", "FILE OLD NEW", "a file name, the column's title and the new one",
     "the column OLD renamed NEW in FILE and its grading file", MODE_RENAME_COLUMN, false},
    {"remove-student", "", "FILE NAME", "a file name and the student's name",
     "the student NAME removed from FILE, with their scores", MODE_REMOVE_STUDENT, false},
    {"remove-column", "", "FILE TITLE", "a file name and the column's title",
     "the column TITLE removed from FILE, with its scores", MODE_REMOVE_COLUMN, false},
    {"undo", "", "FILE", "a file name", "FILE's last save not undone yet, undone by its history",
     MODE_UNDO, false},
    {"redo", "", "FILE", "a file name", "FILE's last undone save done again, by its history",
     MODE_REDO, false},
    {"history", "", "FILE [NAME]", "a file name",
     "the changes that FILE's saves made, or only NAME's", MODE_HISTORY, false},
    {"help", "h", "", "", "this help", MODE_HELP, false},
    {"version", "", "", "", "the version", MODE_VERSION, false},
};

const CommandOption *commandOptions(int *count)
{
    *count = static_cast<int>(sizeof COMMAND_OPTIONS / sizeof COMMAND_OPTIONS[0]);
    return COMMAND_OPTIONS;
}

std::string gradingOptions()
{
    int count = 0;
    const CommandOption *options = commandOptions(&count);
    std::vector<std::string> following;
    for (int row = 0; row < count; row++)
        if (options[row].followsGrading)
            following.push_back(std::string("--") + options[row].name);
    std::string list;
    for (size_t at = 0; at < following.size(); at++)
        list += (at == 0 ? "" : at + 1 == following.size() ? " and " : ", ") + following[at];
    return list;
}

// Returns how many words of option's arguments there are, or, without
// optional ones, how many are not in brackets.
static int argumentWords(const CommandOption &option, bool optional)
{
    int words = 0;
    bool inWord = false;
    for (const char *c = option.arguments; *c != '\0'; c++) {
        words += !inWord && *c != ' ' && (optional || *c != '[');
        inWord = *c != ' ';
    }
    return words;
}

int argumentsTaken(const CommandOption &option)
{
    return argumentWords(option, true);
}

int argumentsNeeded(const CommandOption &option)
{
    return argumentWords(option, false);
}

// ---- Reading the arguments ----

// getopt_long returns FIRST_LONG_CODE + r for row r of the table: above the
// code of every character, which a short option returns.
const int FIRST_LONG_CODE = 256;

// Sets *problem to why and returns MODE_USAGE: the command line is wrong.
static CommandMode wrongCommandLine(const std::string &why, std::string *problem)
{
    *problem = why;
    return MODE_USAGE;
}

// Returns the row that getopt_long's code stands for, given as typed (an
// argument, up to any =), or nullptr when that is no option of the table
// by its whole name: unknown, or an abbreviation that getopt_long allows.
static const CommandOption *optionGiven(int code, const std::string &typed)
{
    int count = 0;
    const CommandOption *options = commandOptions(&count);
    for (int row = 0; row < count; row++) {
        const CommandOption &option = options[row];
        bool byLongName = code == FIRST_LONG_CODE + row && typed == std::string("--") + option.name;
        bool byShortName = option.shortName[0] != '\0' && code == option.shortName[0] &&
                           typed == std::string("-") + option.shortName;
        if (byLongName || byShortName)
            return &option;
    }
    return nullptr;
}

CommandMode readCommandLine(int argc, char *argv[], const char *arguments[MOST_ARGUMENTS],
                            std::string *problem)
{
    int count = 0;
    const CommandOption *options = commandOptions(&count);
    // getopt_long's tables, made from ours. Every long option may take an
    // argument after =; the leading - hands back each argument in its place
    // (as code 1), so that the order given is kept.
    std::vector<option> longOptions;
    std::string shortOptions = "-";
    for (int row = 0; row < count; row++) {
        longOptions.push_back(
            {options[row].name, optional_argument, nullptr, FIRST_LONG_CODE + row});
        shortOptions += options[row].shortName;
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    const CommandOption *chosen = nullptr;
    std::string chosenAs;
    std::vector<const char *> files;
    opterr = 0;
    optind = 0; // from the start, as if getopt_long had never run
    for (;;) {
        // The argument that getopt_long looks at: optind before the call
        // (0 only on the first, for the first argument).
        const char *argument = argv[std::max(optind, 1)];
        int code = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
        if (code == -1)
            break;
        if (code == 1) {
            files.push_back(optarg);
            continue;
        }
        std::string typed(argument);
        size_t equals = typed.find('=');
        if (typed.compare(0, 2, "--") == 0 && equals != std::string::npos)
            typed.resize(equals);
        const CommandOption *given = optionGiven(code, typed);
        if (given == nullptr)
            return wrongCommandLine(unknownOptionProblem(argument), problem);
        if (chosen != nullptr)
            return wrongCommandLine(secondOptionProblem(chosenAs, typed), problem);
        chosen = given;
        chosenAs = typed;
        if (optarg != nullptr)
            files.push_back(optarg);
    }
    // After "--", every word is an argument.
    for (int index = optind; index < argc; index++)
        files.push_back(argv[index]);

    CommandMode mode = chosen == nullptr ? MODE_DIALOGUE : chosen->mode;
    int most = chosen == nullptr ? 1 : argumentsTaken(*chosen);
    int fewest = chosen == nullptr ? 0 : argumentsNeeded(*chosen);
    int given = static_cast<int>(files.size());
    if (given > most)
        return wrongCommandLine(fileNameTooManyProblem(files[most]), problem);
    if (given < fewest)
        return wrongCommandLine(fileNameMissingProblem(chosenAs, chosen->needs), problem);
    for (int at = 0; at < MOST_ARGUMENTS; at++)
        arguments[at] = at < given ? files[at] : nullptr;
    return mode;
}

// ---- The commands ----

// Returns how option is typed, with its short name first where it has one:
// "--report FILE", or "-h" then between then "--help".
static std::string usageOf(const CommandOption &option, const char *between)
{
    std::string usage =
        option.shortName[0] != '\0' ? std::string("-") + option.shortName + between : "";
    usage += std::string("--") + option.name;
    if (option.arguments[0] != '\0')
        usage += std::string(" ") + option.arguments;
    return usage;
}

// Writes a line of the option list: what is typed, then what it does; what
// is typed that is wider than its column has the line to itself, and what
// it does follows on the next.
static void printOptionLine(const std::string &typed, const char *help)
{
    const int width = 18;
    if (typed.size() > static_cast<size_t>(width))
        std::cout << "  " << typed << "\n" << std::string(width + 2, ' ');
    else
        std::cout << "  " << std::left << std::setw(width) << typed;
    std::cout << "  " << help << "\n";
}

// The widest line of the usage, and where its continued lines begin.
const size_t USAGE_WIDTH = 79;
const char USAGE_START[] = "       gradebook ";
const char USAGE_CONTINUED[] = "                 ";

// Writes the usage on standard output, its options from the table: the
// options that take the same file names on one usage line, continued on the
// next where it would be too wide.
static void printHelp()
{
    int count = 0;
    const CommandOption *options = commandOptions(&count);
    std::cout << "Usage: gradebook [FILE]\n";
    for (int row = 0; row < count; row++) {
        const std::string arguments = options[row].arguments;
        bool shownBefore = false;
        for (int before = 0; before < row; before++)
            shownBefore = shownBefore || arguments == options[before].arguments;
        if (shownBefore)
            continue;
        std::string line = USAGE_START + usageOf(options[row], " | ");
        for (int after = row + 1; after < count; after++) {
            if (arguments != options[after].arguments)
                continue;
            std::string next = " | " + usageOf(options[after], " | ");
            if (line.size() + next.size() > USAGE_WIDTH) {
                std::cout << line << "\n";
                line = USAGE_CONTINUED + next.substr(1);
            } else {
                line += next;
            }
        }
        std::cout << line << "\n";
    }
    std::cout << "\n"
                 "An interactive grade book. Without FILE it asks for the score file to open;\n"
                 "with FILE it opens that one (a FILE that is not there yet starts a new class).\n"
                 "\n"
                 "One option at a time; none of them reads anything typed:\n";
    for (int row = 0; row < count; row++)
        printOptionLine(usageOf(options[row], ", "), options[row].help);
    printOptionLine("--", "the end of the options: what follows is a file name");
    std::cout << "A long option's file name may also follow it after =: --report=class.txt.\n"
                 "\n"
                 "What an option shows goes to standard output: send it to a file with >, as in\n"
                 "  gradebook --html class.txt > class.html\n"
                 "  gradebook --grades-csv class.txt > grades.csv\n"
              << wrappedLines("--import and --new-grading write their new file themselves, and "
                              "never over one that is there. " +
                                  gradingOptions() +
                                  " follow FILE's grading file when there is one: its name with "
                                  ".grading.toml for its extension (class.grading.toml). It also "
                                  "gives each student the id, login or email that Canvas and "
                                  "Moodle match the rows by. The commands that rename and "
                                  "remove change FILE and its grading file together, both or "
                                  "neither, and note each change in FILE's history "
                                  "(class.history.csv), by which --undo puts the last save back.",
                              USAGE_WIDTH)
              << "\n"
                 "At a terminal, Tab completes names, titles and file names, and Ctrl-C\n"
                 "inside a command (A, N or C) cancels that command.\n"
                 "\n"
                 "Exit status: 0 done; 1 the input of the dialogue ended first (a changed\n"
                 "grade book is in the recovery file it names); 129, 130, 131 or 143 the\n"
                 "dialogue was ended by SIGHUP, SIGINT (Ctrl-C outside a command), SIGQUIT\n"
                 "(Ctrl-\\) or SIGTERM (the same); 2 a file could not be read or written, or\n"
                 "the command line was wrong.\n";
}

// Says on standard error that standard output could not be written, unless
// it was; where the command changed the file changedFile before (made: made
// it), that the change stands all the same. Returns the exit status.
static int statusOfOutput(const char *changedFile = nullptr, bool made = false)
{
    if (std::cout.flush())
        return 0;
    int error = errno;
    std::cerr << (changedFile == nullptr ? outputFailure()
                                         : outputFailureAfterChange(changedFile, made, error))
              << "\n";
    return 2;
}

// Writes each of lines on standard error, one a line.
static void sayEach(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        std::cerr << line << "\n";
}

// Loads the score file named fileName, or says on standard error why it
// cannot; returns whether it loaded. A CSV file is named as such, with the
// way to make a score file of it. *loadDetails, when given, gets what the
// load tells (the bytes read among it).
static bool loadOrSay(const char *fileName, Text studentNames[], Text columnTitles[],
                      ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                      LoadDetails *loadDetails = nullptr)
{
    LoadDetails details;
    LoadResult result = loadScoreFile(fileName, studentNames, columnTitles, scores,
                                      numberOfStudents, numberOfScores, &details);
    if (result == LOAD_REJECTED && looksLikeCsv(fileName))
        std::cerr << looksLikeCsvFailure(fileName) << "\n";
    else if (result != LOAD_DONE)
        std::cerr << loadFailureMessage(fileName, result, details.fault) << "\n";
    else if (details.textAfterTitles > 0)
        std::cerr << textAfterTitlesNote(fileName, details.textAfterTitles) << "\n";
    if (loadDetails != nullptr)
        *loadDetails = std::move(details);
    return result == LOAD_DONE;
}

// Says on standard error how making the new file path went, but for a file
// written with nothing to say: a name that is taken is refused with how
// option (what it never replaces, what to do instead) goes on. Returns
// whether the file stands whole.
static bool saidNewFile(const char *path, WriteResult result, const SaveDetails &details,
                        const char *option, const char *what, const char *instead)
{
    std::string message = saveFailure(path, result, details);
    if (result == WRITE_EXISTS)
        std::cerr << newOnlyRefusal(message, option, what, instead) << "\n";
    else if (!message.empty())
        std::cerr << message << "\n";
    return countsAsWritten(result);
}

// Says how writing a new file of --import went, as saidNewFile does.
static bool saidImportWrite(const char *path, WriteResult result, const SaveDetails &details)
{
    return saidNewFile(path, result, details, "--import", "a file",
                       "give it the name of a new one");
}

// Says on standard error why the save transaction of the class fileName
// was refused before it wrote anything, when it was (the lock could not be
// had, a file changed since it was read); returns whether it was.
static bool saidTransactionRefusal(const char *fileName, TransactionResult result,
                                   const SaveTransaction &save)
{
    if (result == TRANSACTION_CHANGED) {
        const char *changed = save.files[save.changedFile].path;
        if (save.check == SAVE_KEEPS_UNCHECKED)
            std::cerr << uncheckedRefusal(changed, save.checkError) << "\n";
        else
            std::cerr << changedSinceReadRefusal(changed) << "\n";
        return true;
    }
    if (result != TRANSACTION_NOT_LOCKED)
        return false;
    if (save.lock == CLASS_LOCK_NOT_OWN)
        std::cerr << lockNotOwnRefusal(fileName, true) << "\n";
    else if (save.lock == CLASS_HELD_BY_PROGRAM)
        std::cerr << lockedByProgramRefusal(fileName, true) << "\n";
    else
        std::cerr << folderBusyRefusal(fileName) << "\n";
    return true;
}

// Notes on standard error a history that the save transaction could not
// write to.
static void saidHistoryFailure(const char *fileName, const SaveTransaction &save)
{
    std::string note = historyAppendNote(fileName, save.historyOutcome, save.historyReason);
    if (!note.empty())
        std::cerr << note << "\n";
}

// Makes the new files of --import (the class last) through the save
// transaction, with the new class's row in its history; says how each went.
// Returns whether all stand whole; *firstLeft tells when the first of two
// could not be taken back after the second failed.
static bool importFiles(SaveTransaction *save, const char *fileName, bool *firstLeft)
{
    for (int file = 0; file < save->count; file++)
        save->files[file].mode = SAVE_NEW_ONLY;
    appendSaveChanges(nullptr, save->files[save->count - 1].content, &save->rows);
    TransactionResult result = saveTransaction(save);
    *firstLeft = result == TRANSACTION_FIRST_LEFT;
    if (saidTransactionRefusal(fileName, result, *save))
        return false;
    for (int file = 0; file < save->count; file++)
        saidImportWrite(save->files[file].path, save->files[file].result,
                        save->files[file].details);
    if (result != TRANSACTION_DONE)
        return false;
    saidHistoryFailure(fileName, *save);
    return true;
}

// Makes the new score file fileName and the new grading file beside it from
// the Canvas gradebook export csvName, read into the tables: both, or
// neither when the grading file cannot be made, would be refused, or either
// cannot be written. The grading file takes its name first: without the
// score file it changes nothing.
static int importCanvas(const char *csvName, const char *fileName, const Text studentNames[],
                        const Text columnTitles[], const ScoreRow scores[], int numberOfStudents,
                        int numberOfScores, const CanvasExport &canvas)
{
    static Grading grading;
    static PlatformIds ids;
    static Grading readBack;
    canvasGrading(canvas, studentNames, columnTitles, numberOfStudents, numberOfScores, &grading,
                  &ids);
    const std::string gradingName = gradingFileName(fileName);
    std::string text;
    std::string problem;
    if (!importedGradingText(studentNames, columnTitles, numberOfStudents, numberOfScores, grading,
                             ids, &text, &problem)) {
        std::cerr << gradingMakingFailure(gradingName, problem) << "\n";
        return 2;
    }
    ReadFault fault;
    if (readGradingText(text, gradingName.c_str(), studentNames, columnTitles, numberOfStudents,
                        numberOfScores, &readBack, &fault) != GRADING_READ) {
        std::cerr << importGradingRefusal(csvName, fault) << "\n";
        return 2;
    }
    SaveTransaction save;
    save.count = 2;
    save.files[0].path = gradingName.c_str();
    save.files[0].content = text;
    save.files[1].path = fileName;
    save.files[1].content =
        scoreFileText(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
    bool gradingLeft = false;
    if (!importFiles(&save, fileName, &gradingLeft)) {
        if (gradingLeft)
            std::cerr << importLeftoverRefusal(gradingName) << "\n";
        return 2;
    }
    sayEach(canvasNotes(canvas, gradingName));
    std::cout << madeFromCanvasMessage(fileName, gradingName, csvName) << "\n";
    return statusOfOutput(fileName, true);
}

// Makes the new score file fileName from the CSV file csvName, or, from a
// Canvas gradebook export, the score file and its grading file; a file in
// place whose folder could not be synced is told, and made all the same.
static int importCsv(const char *csvName, const char *fileName, Text studentNames[],
                     Text columnTitles[], ScoreRow scores[])
{
    int numberOfStudents = 0;
    int numberOfScores = 0;
    ReadFault fault;
    static CanvasExport canvas;
    LoadResult loaded = readCsvForImport(csvName, studentNames, columnTitles, scores,
                                         &numberOfStudents, &numberOfScores, &fault, &canvas);
    if (loaded != LOAD_DONE) {
        std::cerr << loadFailureMessage(csvName, loaded, fault) << "\n";
        return 2;
    }
    if (canvas.recognised)
        return importCanvas(csvName, fileName, studentNames, columnTitles, scores, numberOfStudents,
                            numberOfScores, canvas);
    SaveTransaction save;
    save.files[0].path = fileName;
    save.files[0].content =
        scoreFileText(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
    bool firstLeft = false;
    return importFiles(&save, fileName, &firstLeft) ? 0 : 2;
}

// Writes the new grading file of the score file scoreFileName for its book,
// never over one that is there; says on standard output what it made, or
// on standard error why not (a file in place whose folder could not be
// synced is told, and made all the same). Returns the exit status.
static int makeNewGrading(const char *scoreFileName, const Text studentNames[],
                          const Text columnTitles[], int numberOfStudents, int numberOfScores)
{
    std::string gradingName = gradingFileName(scoreFileName);
    std::string text;
    std::string problem;
    if (!newGradingText(studentNames, columnTitles, numberOfStudents, numberOfScores,
                        gradingOptions(), &text, &problem)) {
        std::cerr << gradingMakingFailure(gradingName, problem) << "\n";
        return 2;
    }
    SaveDetails details;
    WriteResult result = saveWholeFile(gradingName.c_str(), text, SAVE_NEW_ONLY, &details);
    if (!saidNewFile(gradingName.c_str(), result, details, "--new-grading", "a grading file",
                     "edit the one there"))
        return 2;
    std::cout << madeGradingMessage(gradingName, scoreFileName) << "\n";
    return statusOfOutput(gradingName.c_str(), true);
}

// Writes the loaded book as the CSV of the platform that mode names, by its
// grading file (read says whether there is one); returns the exit status.
static int platformCsv(CommandMode mode, const std::string &gradingName, bool read,
                       const Text studentNames[], const Text columnTitles[],
                       const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                       const Grading &grading, const PlatformIds &ids)
{
    Platform platform = mode == MODE_CANVAS ? PLATFORM_CANVAS : PLATFORM_MOODLE;
    int first = -1;
    int unmatched = unmatchedStudents(platform, numberOfStudents, ids, &first);
    if (unmatched > 0) {
        std::cerr << unmatchedRefusal(platform, studentNames, first, unmatched, gradingName, read)
                  << "\n";
        return 2;
    }
    std::string id;
    int misread =
        platform == PLATFORM_CANVAS ? misreadColumn(columnTitles, numberOfScores, ids, &id) : -1;
    if (misread >= 0) {
        std::cerr << misreadTitleRefusal(columnTitles[misread], id, gradingName) << "\n";
        return 2;
    }
    for (const GradeNote &note : gradingNotes(grading, numberOfScores))
        if (note.kind == NOTE_NO_POINTS)
            std::cerr << gradeNoteText(note, gradingName, studentNames, columnTitles, scores,
                                       grading)
                      << "\n";
    for (int column = 0; column < numberOfScores; column++)
        if (platformSkipsColumn(platform, columnTitles[column]))
            std::cerr << skippedColumnNote(columnTitles[column]) << "\n";
    writePlatformCsv(std::cout, platform, studentNames, columnTitles, scores, numberOfStudents,
                     numberOfScores, grading, ids);
    return statusOfOutput();
}

// Finds the student studentName of --progress (every student when it is
// nullptr: *row -1) in the loaded book of the score file fileName, and the
// date of the reports; returns false, having said why, when there is no
// such student or no date.
static bool progressOf(const char *fileName, const char *studentName, const Text studentNames[],
                       int numberOfStudents, int *row, std::string *date)
{
    *row = -1;
    std::string badEpoch;
    if (!reportDate(date, &badEpoch)) {
        std::cerr << badEpochRefusal(badEpoch) << "\n";
        return false;
    }
    if (studentName == nullptr)
        return true;
    bool found = false;
    findInSortedList(studentName, studentNames, numberOfStudents, &found, row);
    if (!found)
        std::cerr << noStudentRefusal(fileName, studentName) << "\n";
    return found;
}

// Writes the figures of --stats: each column's by grading (an excused cell
// left out, a missing one as what it earns); with the finals, when given,
// and otherwise with the students' plain averages.
static void showStatistics(const Text columnTitles[], const ScoreRow scores[], int numberOfStudents,
                           int numberOfScores, const Grading &grading, const Figures *finals)
{
    static Figures figures[MAX_SCORES];
    columnFigures(scores, numberOfStudents, numberOfScores, grading, figures);
    double values[MAX_STUDENTS];
    Figures averages{};
    calculateFigures(values, averageValues(scores, numberOfStudents, numberOfScores, values),
                     &averages);
    displayStatistics(std::cout, columnTitles, numberOfStudents, numberOfScores, figures,
                      finals == nullptr ? &averages : nullptr, finals, grading.decimals);
}

// Runs --grades, --grades-csv, --html, --stats, --progress, --canvas or
// --moodle on the loaded book of the score file fileName, by its grading
// file (--html and --stats as without one when there is none; the platforms
// then match no student); studentName is --progress's NAME, or nullptr.
// Returns the exit status.
static int gradingCommand(CommandMode mode, const char *fileName, const char *studentName,
                          const Text studentNames[], const Text columnTitles[],
                          const ScoreRow scores[], int numberOfStudents, int numberOfScores)
{
    static Grading grading;
    static PlatformIds ids;
    static Grades grades;
    int onlyRow = -1;
    std::string date;
    if (mode == MODE_PROGRESS &&
        !progressOf(fileName, studentName, studentNames, numberOfStudents, &onlyRow, &date))
        return 2;
    std::string gradingName;
    ReadFault fault;
    GradingResult result = gradeBook(fileName, studentNames, columnTitles, scores, numberOfStudents,
                                     numberOfScores, &grading, &grades, &gradingName, &fault, &ids);
    if (result == GRADING_REFUSED) {
        std::cerr << gradingFailure(gradingName, fault) << "\n";
        return 2;
    }
    if (result == GRADING_NAME_TOO_LONG)
        std::cerr << gradingNameTooLongNote(gradingName) << "\n";
    if (mode == MODE_CANVAS || mode == MODE_MOODLE)
        return platformCsv(mode, gradingName, result == GRADING_READ, studentNames, columnTitles,
                           scores, numberOfStudents, numberOfScores, grading, ids);
    bool graded = result == GRADING_READ || mode == MODE_GRADES || mode == MODE_GRADES_CSV ||
                  mode == MODE_PROGRESS;
    if (graded)
        for (const GradeNote &note :
             gradeNotes(scores, numberOfStudents, numberOfScores, grading, grades, onlyRow))
            std::cerr << gradeNoteText(note, gradingName, studentNames, columnTitles, scores,
                                       grading)
                      << "\n";
    Figures finals{};
    finalFigures(grades, numberOfStudents, grading, &finals);
    if (mode == MODE_GRADES)
        writeGradesTable(std::cout, gradingName, result == GRADING_READ, studentNames,
                         numberOfStudents, grading, grades);
    else if (mode == MODE_GRADES_CSV)
        writeGradesCsv(std::cout, studentNames, numberOfStudents, grading, grades);
    else if (mode == MODE_STATS)
        showStatistics(columnTitles, scores, numberOfStudents, numberOfScores, grading,
                       graded ? &finals : nullptr);
    else if (mode == MODE_PROGRESS)
        writeProgressReport(std::cout, fileName, date, studentNames, columnTitles, scores,
                            numberOfStudents, numberOfScores, grading, grades, onlyRow);
    else
        writeHtmlReport(std::cout, fileName, studentNames, columnTitles, scores, numberOfStudents,
                        numberOfScores, graded ? &grading : nullptr, &grades);
    return statusOfOutput();
}

// Writes what mode asks of the grade book loaded from fileName (with
// secondName, the second name given, or nullptr): on standard output, or,
// for --new-grading, its grading file. Returns the exit status.
static int showBook(CommandMode mode, const char *fileName, const char *secondName,
                    const Text studentNames[], const Text columnTitles[], const ScoreRow scores[],
                    int numberOfStudents, int numberOfScores)
{
    switch (mode) {
    case MODE_REPORT:
        displayAllScores(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
        return statusOfOutput();
    case MODE_CSV:
        writeScoresAsCsv(std::cout, studentNames, columnTitles, scores, numberOfStudents,
                         numberOfScores);
        return statusOfOutput();
    case MODE_HTML:
    case MODE_STATS:
    case MODE_GRADES:
    case MODE_GRADES_CSV:
    case MODE_PROGRESS:
    case MODE_CANVAS:
    case MODE_MOODLE:
        return gradingCommand(mode, fileName, secondName, studentNames, columnTitles, scores,
                              numberOfStudents, numberOfScores);
    case MODE_NEW_GRADING:
        return makeNewGrading(fileName, studentNames, columnTitles, numberOfStudents,
                              numberOfScores);
    case MODE_DIALOGUE:
    case MODE_IMPORT:
    case MODE_RENAME_STUDENT:
    case MODE_RENAME_COLUMN:
    case MODE_REMOVE_STUDENT:
    case MODE_REMOVE_COLUMN:
    case MODE_UNDO:
    case MODE_REDO:
    case MODE_HISTORY:
    case MODE_HELP:
    case MODE_VERSION:
    case MODE_USAGE:
        break;
    }
    return 2; // none of these shows a loaded book
}

// ---- Renaming, removing and undoing ----
//
// Each command that changes a book is one step on its file: the file is
// read under the lock a run holds on it, and written, with its grading file
// when that changes too, by the whole-file unit's one step for files that
// are there. Once the save has landed, its rows go to the history.

// A book as a command holds it beside the one it loaded: the book after the
// change, or before the save undone.
static Text namesAfter[MAX_STUDENTS];
static Text titlesAfter[MAX_SCORES];
static ScoreRow scoresAfter[MAX_STUDENTS];

// Copies the first students and columns of a book into the tables above.
static void copyBook(const Text studentNames[], const Text columnTitles[], const ScoreRow scores[],
                     int numberOfStudents, int numberOfScores)
{
    for (int row = 0; row < numberOfStudents; row++) {
        strcpy_s(namesAfter[row], STRING_SIZE, studentNames[row]);
        std::copy(scores[row], scores[row] + numberOfScores, scoresAfter[row]);
    }
    for (int column = 0; column < numberOfScores; column++)
        strcpy_s(titlesAfter[column], STRING_SIZE, columnTitles[column]);
}

// What a command that changes the book writes: the score file's new text,
// and, when it changes too, the grading file's; each with what it held when
// read; and the rows for the history.
struct BookChange {
    const char *fileName = "";
    std::string gradingName;
    OpenedFile scoreRead;
    OpenedFile gradingRead;
    bool gradingChanges = false;
    std::string gradingText;
    std::string scoreText;
    std::vector<HistoryRow> rows;
    FileIdentity oldCopy; // the grading file's old copy read for its rows, removed once saved
};

// Takes the lock that a run working on fileName holds (kept until the
// process ends) and loads the file; returns false, having said why, when
// another run has it open or it does not load. *read notes what it held.
static bool lockAndLoad(const char *fileName, Text studentNames[], Text columnTitles[],
                        ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                        OpenedFile *read)
{
    int otherRun = -1;
    ClassLock classLock = CLASS_NOT_LOCKABLE;
    lockWorkedFile(fileName, CLASS_LOCK_WAIT, &otherRun, &classLock);
    if (classLock == CLASS_LOCK_NOT_OWN || classLock == CLASS_HELD_BY_PROGRAM) {
        std::cerr << (classLock == CLASS_LOCK_NOT_OWN ? lockNotOwnRefusal(fileName, true)
                                                      : lockedByProgramRefusal(fileName, true))
                  << "\n";
        return false;
    }
    if (otherRun >= 0) {
        std::cerr << openElsewhereRefusal(fileName, otherRun) << "\n";
        return false;
    }
    LoadDetails details;
    if (!loadOrSay(fileName, studentNames, columnTitles, scores, numberOfStudents, numberOfScores,
                   &details))
        return false;
    noteOpenedFile(fileName, true, &details.bytes, read);
    return true;
}

// How the grading file beside a book reads for a change: not there (or no
// file can have its name); read, its text in the change's gradingRead;
// refused, with *fault saying why.
enum GradingBeside { GRADING_NONE, GRADING_TEXT, GRADING_FAULT };

// Reads the grading file of change->fileName against the book given, and
// notes its text as read.
static GradingBeside readGradingBeside(BookChange *change, const Text studentNames[],
                                       const Text columnTitles[], int numberOfStudents,
                                       int numberOfScores, ReadFault *fault)
{
    static Grading grading;
    change->gradingName = gradingFileName(change->fileName);
    const char *gradingName = change->gradingName.c_str();
    GradingResult result = readGradingFile(gradingName, studentNames, columnTitles,
                                           numberOfStudents, numberOfScores, &grading, fault);
    if (result == GRADING_ABSENT || result == GRADING_NAME_TOO_LONG)
        return GRADING_NONE;
    if (result == GRADING_REFUSED && fault->line == 0)
        return GRADING_FAULT;
    noteOpenedFile(gradingName, true, nullptr, &change->gradingRead);
    if (change->gradingRead.unread) {
        *fault = ReadFault{};
        return GRADING_FAULT;
    }
    result = readGradingText(change->gradingRead.bytes, gradingName, studentNames, columnTitles,
                             numberOfStudents, numberOfScores, &grading, fault);
    return result == GRADING_READ ? GRADING_TEXT : GRADING_FAULT;
}

// True when text reads as a grading file of the book after the change in
// the tables above.
static bool readsAfter(const std::string &text, const BookChange &change, int numberOfStudents,
                       int numberOfScores, ReadFault *fault)
{
    static Grading grading;
    return readGradingText(text, change.gradingName.c_str(), namesAfter, titlesAfter,
                           numberOfStudents, numberOfScores, &grading, fault) == GRADING_READ;
}

// Writes the change's files as one step; says on standard error what went
// wrong, or what is not quite as it should be (a folder not synced), and
// returns whether they stand whole; then appends the history's rows (for a
// regular file), a history that cannot be written told in a note.
static bool saveChange(BookChange *change)
{
    SaveTransaction save;
    int count = 0;
    if (change->gradingChanges) {
        save.files[count].path = change->gradingName.c_str();
        save.files[count].content = change->gradingText;
        save.files[count++].read = &change->gradingRead;
    }
    save.files[count].path = change->fileName;
    save.files[count].content = change->scoreText;
    save.files[count++].read = &change->scoreRead;
    save.count = count;
    // A device or a FIFO given as the class gets no history.
    if (change->scoreRead.regular) {
        markBookHashes(&change->rows, &change->scoreRead.bytes, change->scoreText);
        save.rows = change->rows;
    }
    TransactionResult result = saveTransaction(&save);
    if (saidTransactionRefusal(change->fileName, result, save))
        return false;
    for (int file = 0; file < count; file++) {
        const SavedFile &saved = save.files[file];
        std::string message = saveFailure(saved.path, saved.result, saved.details);
        if (!message.empty())
            std::cerr << message << "\n";
    }
    if (result == TRANSACTION_FIRST_LEFT)
        std::cerr << notPutBackRefusal(change->gradingName) << "\n";
    if (result != TRANSACTION_DONE)
        return false;
    saidHistoryFailure(change->fileName, save);
    return true;
}

// Returns false, having said why, when newName may not be the new name (a
// title, when column) among the count entries of table: too long, with a
// control character, or there already.
static bool newNameTaken(const char *fileName, bool column, const char *newName, const Text table[],
                         int count)
{
    size_t length = std::strlen(newName);
    // A tab too: a name holds none, though a line typed at the menu may.
    int control = findControlCharacter(newName, length, true);
    if (control >= 0 || length > static_cast<size_t>(STRING_SIZE - 1)) {
        std::cerr << newNameRefusal(column, newName, control) << "\n";
        return false;
    }
    bool found = false;
    int at = 0;
    findInSortedList(newName, table, count, &found, &at);
    if (found)
        std::cerr << alreadyThereRefusal(fileName, column, newName) << "\n";
    return !found;
}

// Gives the change the grading file rows of a rename of name to newName
// that an earlier run, cut short between its two files, left in the
// grading file already: the text before is the rename taken back, where
// renaming that again gives the grading file as it stands. Without it (a
// text that the rename does not give back), the change has no such rows.
static void recordRenameCutShort(BookChange *change, EditedKind kind, const char *name,
                                 const char *newName, const Text studentNames[],
                                 const Text columnTitles[], int numberOfStudents,
                                 int numberOfScores, int studentsAfter, int columnsAfter)
{
    const std::string &text = change->gradingRead.bytes;
    GradingEdit back;
    GradingEdit again;
    std::string reason;
    if (editGradingText(text, kind, newName, name, studentNames, columnTitles, numberOfStudents,
                        numberOfScores, &back, &reason) &&
        back.places > 0 &&
        editGradingText(back.text, kind, name, newName, namesAfter, titlesAfter, studentsAfter,
                        columnsAfter, &again, &reason) &&
        again.text == text)
        appendGradingChanges(back.text, text, &change->rows);
}

// Gives the change the grading file rows of a removal of name that an
// earlier run, cut short between its two files, left in the grading file
// already: the text before is the grading file's old copy that the killed
// save kept (transaction.h), where removing name from it gives the grading
// file as it stands, byte for byte. Without such a copy, the change has no
// such rows and the copy is left alone.
static void recordRemovalCutShort(BookChange *change, EditedKind kind, const char *name,
                                  int studentsAfter, int columnsAfter)
{
    std::string before;
    FileIdentity copy;
    if (!readOldCopy(change->gradingName.c_str(), change->fileName, &before, &copy))
        return;
    GradingEdit again;
    std::string reason;
    if (editGradingText(before, kind, name, nullptr, namesAfter, titlesAfter, studentsAfter,
                        columnsAfter, &again, &reason) &&
        again.places > 0 && again.text == change->gradingRead.bytes) {
        appendGradingChanges(before, again.text, &change->rows);
        change->oldCopy = copy;
    }
}

// Keeps the grading file of the change in step with the book after it in
// the tables above: kind's name renamed newName (nullptr: removed). A
// grading file that an earlier run of the same change, cut short, left as
// it is to be (it reads against the book after and names nothing of name)
// is kept as it is. Returns false, having said why, when the grading file
// is refused or would be after the change; *edit tells what changed.
static bool keepGradingInStep(BookChange *change, EditedKind kind, const char *name,
                              const char *newName, const Text studentNames[],
                              const Text columnTitles[], int numberOfStudents, int numberOfScores,
                              int studentsAfter, int columnsAfter, GradingEdit *edit)
{
    ReadFault fault;
    GradingBeside beside = readGradingBeside(change, studentNames, columnTitles, numberOfStudents,
                                             numberOfScores, &fault);
    if (beside == GRADING_NONE)
        return true;
    const std::string &text = change->gradingRead.bytes;
    std::string reason;
    bool haveText = beside == GRADING_TEXT || fault.line > 0;
    bool edited = haveText && editGradingText(text, kind, name, newName, namesAfter, titlesAfter,
                                              studentsAfter, columnsAfter, edit, &reason);
    if (beside == GRADING_FAULT) {
        ReadFault after;
        if (edited && edit->places == 0 &&
            readsAfter(text, *change, studentsAfter, columnsAfter, &after)) {
            edit->notes.clear();
            if (newName != nullptr)
                recordRenameCutShort(change, kind, name, newName, studentNames, columnTitles,
                                     numberOfStudents, numberOfScores, studentsAfter, columnsAfter);
            else
                recordRemovalCutShort(change, kind, name, studentsAfter, columnsAfter);
            return true;
        }
        std::cerr << gradingFailure(change->gradingName, fault) << "\n";
        return false;
    }
    if (!edited) {
        fault = ReadFault{0, reason};
        std::cerr << gradingEditRefusal(change->gradingName, fault) << "\n";
        return false;
    }
    if (edit->places == 0) {
        if (newName == nullptr)
            recordRemovalCutShort(change, kind, name, studentsAfter, columnsAfter);
        return true;
    }
    if (!readsAfter(edit->text, *change, studentsAfter, columnsAfter, &fault)) {
        std::cerr << gradingEditRefusal(change->gradingName, fault) << "\n";
        return false;
    }
    change->gradingChanges = true;
    change->gradingText = edit->text;
    appendGradingChanges(text, edit->text, &change->rows);
    return true;
}

// Runs --rename-student, --rename-column, --remove-student or
// --remove-column on the book loaded from arguments[0] (read as *read):
// arguments[1] is the name or title, arguments[2] the new one of a rename.
// Returns the exit status.
static int renameOrRemove(CommandMode mode, const char *const arguments[], const OpenedFile &read,
                          Text studentNames[], Text columnTitles[], ScoreRow scores[],
                          int numberOfStudents, int numberOfScores)
{
    static BookChange change;
    change = BookChange{};
    change.fileName = arguments[0];
    change.scoreRead = read;
    const char *name = arguments[1];
    bool column = mode == MODE_RENAME_COLUMN || mode == MODE_REMOVE_COLUMN;
    bool rename = mode == MODE_RENAME_STUDENT || mode == MODE_RENAME_COLUMN;
    const char *newName = rename ? arguments[2] : nullptr;
    const Text *table = column ? columnTitles : studentNames;
    int count = column ? numberOfScores : numberOfStudents;
    bool found = false;
    int at = 0;
    findInSortedList(name, table, count, &found, &at);
    if (!found) {
        std::cerr << (column ? noColumnRefusal(change.fileName, name)
                             : noStudentRefusal(change.fileName, name))
                  << "\n";
        return 2;
    }
    if (rename && !newNameTaken(change.fileName, column, newName, table, count))
        return 2;

    copyBook(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
    int studentsAfter = numberOfStudents;
    int columnsAfter = numberOfScores;
    if (mode == MODE_RENAME_STUDENT)
        renameStudentRow(namesAfter, scoresAfter, at, newName, numberOfStudents, numberOfScores);
    else if (mode == MODE_RENAME_COLUMN)
        renameScoreColumn(titlesAfter, scoresAfter, at, newName, numberOfStudents, numberOfScores);
    else if (column)
        removeScoreColumn(titlesAfter, scoresAfter, at, numberOfStudents, &columnsAfter);
    else
        removeStudentRow(namesAfter, scoresAfter, at, &studentsAfter, numberOfScores);
    if (rename) {
        HistoryRow row;
        row.change = column ? CHANGE_RENAME_COLUMN : CHANGE_RENAME_STUDENT;
        (column ? row.column : row.student) = newName;
        row.oldValue = name;
        row.newValue = newName;
        change.rows.push_back(row);
    } else {
        appendBookChanges(studentNames, columnTitles, scores, numberOfStudents, numberOfScores,
                          namesAfter, titlesAfter, scoresAfter, studentsAfter, columnsAfter,
                          &change.rows);
    }
    GradingEdit edit;
    if (!keepGradingInStep(&change, column ? EDIT_COLUMN : EDIT_STUDENT, name, newName,
                           studentNames, columnTitles, numberOfStudents, numberOfScores,
                           studentsAfter, columnsAfter, &edit))
        return 2;
    change.scoreText =
        scoreFileText(namesAfter, titlesAfter, scoresAfter, studentsAfter, columnsAfter);
    if (!saveChange(&change))
        return 2;
    if (change.oldCopy.known)
        removeOldCopy(change.gradingName.c_str(), change.oldCopy);
    for (const GradingEditNote &note : edit.notes)
        std::cerr << gradingEditNoteText(note, change.gradingName) << "\n";
    std::cout << (rename ? renamedMessage(name, newName, change.fileName)
                         : removedMessage(name, column ? numberOfStudents : numberOfScores,
                                          change.fileName))
              << "\n";
    if (change.gradingChanges)
        std::cout << gradingPlacesMessage(!rename, edit.places, change.gradingName) << "\n";
    return statusOfOutput(change.fileName);
}

// Returns the refusal of a step (kind) of fileName that planning refused as
// result.
static std::string stepRefusal(StepKind kind, StepResult result, const char *fileName,
                               const StepPlan &plan)
{
    bool redo = kind == STEP_REDO;
    const std::string historyName = historyFileName(fileName);
    switch (result) {
    case STEP_NO_HISTORY:
        return redo ? nothingToRedoRefusal(fileName) : nothingToUndoRefusal(historyName);
    case STEP_NOT_OWN:
        return notOwnHistoryRefusal(fileName, redo ? USE_REDO : USE_UNDO);
    case STEP_UNREADABLE:
        return unreadableHistoryRefusal(historyName, plan.reason);
    case STEP_NOTHING_TO_UNDO:
        return noSaveLeftRefusal(fileName);
    case STEP_NOTHING_TO_REDO:
        return nothingToRedoRefusal(fileName);
    case STEP_MADE_CLASS:
        return undoNewClassRefusal(fileName);
    case STEP_BOOK_CHANGED:
        return undoBookChangedRefusal(fileName, redo);
    case STEP_GRADING_CHANGED:
        return undoGradingChangedRefusal(gradingFileName(fileName), redo);
    case STEP_ROWS_DO_NOT_ADD_UP:
        return rowsDoNotAddUpRefusal(plan.time, historyName, fileName, redo);
    case STEP_GRADING_REFUSED:
        return gradingEditRefusal(gradingFileName(fileName), plan.fault);
    case STEP_READY:
        break;
    }
    return "";
}

// Runs --undo or --redo on the score file fileName (read as *read): the
// save on top of its undo stack taken back, or the one on top of its redo
// stack done again, by its history. Returns the exit status.
static int stepSave(StepKind kind, const char *fileName, const OpenedFile &read)
{
    static BookChange change;
    change = BookChange{};
    change.fileName = fileName;
    change.scoreRead = read;
    change.gradingName = gradingFileName(fileName);
    noteOpenedFile(change.gradingName.c_str(), true, nullptr, &change.gradingRead);
    const OpenedFile &grading = change.gradingRead;
    bool readable = grading.existed && !grading.unread && grading.regular;
    std::string text;
    ReadFault fault;
    if (!readable && grading.existed &&
        readGradingBytes(change.gradingName.c_str(), &text, &fault) == GRADING_REFUSED &&
        fault.line == 0) {
        std::cerr << gradingFailure(change.gradingName, fault) << "\n";
        return 2;
    }
    static StepPlan plan;
    plan = StepPlan{};
    StepResult result =
        planStep(kind, fileName, read.bytes, readable ? &grading.bytes : nullptr, &plan);
    if (result != STEP_READY) {
        std::cerr << stepRefusal(kind, result, fileName, plan) << "\n";
        return 2;
    }
    change.gradingChanges = plan.gradingChanges;
    change.gradingText = plan.gradingText;
    change.scoreText = plan.scoreText;
    change.rows = plan.rows;
    if (!saveChange(&change))
        return 2;
    std::cout << (kind == STEP_UNDO ? undoneMessage(fileName, plan.time, plan.changes)
                                    : redoneMessage(fileName, plan.time, plan.changes))
              << "\n";
    return statusOfOutput(fileName);
}

// Runs one of the commands that change the book of arguments[0]; returns
// the exit status.
static int changeBook(CommandMode mode, const char *const arguments[], Text studentNames[],
                      Text columnTitles[], ScoreRow scores[])
{
    int numberOfStudents = 0;
    int numberOfScores = 0;
    static OpenedFile read;
    read = OpenedFile{};
    if (!lockAndLoad(arguments[0], studentNames, columnTitles, scores, &numberOfStudents,
                     &numberOfScores, &read))
        return 2;
    if (mode == MODE_UNDO || mode == MODE_REDO)
        return stepSave(mode == MODE_UNDO ? STEP_UNDO : STEP_REDO, arguments[0], read);
    return renameOrRemove(mode, arguments, read, studentNames, columnTitles, scores,
                          numberOfStudents, numberOfScores);
}

// What --history takes from the history of one score file in its passes:
// with a name, first its renames (few, and held); then the widths of the
// columns of the rows it shows; then each of them written as it is read,
// so that a long history is never held.
struct HistoryShown {
    std::string file;
    const char *name = nullptr;
    std::vector<HistoryRow> renames;
    std::vector<NameSpan> studentNames;
    std::vector<NameSpan> columnTitles;
    std::vector<int> widths;
    bool writing = false;
    long shownRows = 0;
};

static bool takeRename(const HistoryRow &row, void *context)
{
    auto *shown = static_cast<HistoryShown *>(context);
    if (row.file == shown->file &&
        (row.change == CHANGE_RENAME_STUDENT || row.change == CHANGE_RENAME_COLUMN))
        shown->renames.push_back(row);
    return true;
}

// Measures or writes row, when it is one to show.
static bool measureOrWriteRow(const HistoryRow &row, void *context)
{
    auto *shown = static_cast<HistoryShown *>(context);
    if (row.file != shown->file ||
        (shown->name != nullptr && !isRowOf(row, nameAt(shown->studentNames, row.save)) &&
         !isRowOf(row, nameAt(shown->columnTitles, row.save))))
        return true;
    if (shown->writing)
        writeAlignedRow(std::cout, historyTableCells(row), shown->widths, false);
    else
        widenColumns(historyTableCells(row), &shown->widths);
    shown->shownRows++;
    return !shown->writing || std::cout.good();
}

// Shows the history of the score file fileName as a table: its rows, oldest
// first, or only those of the student or column name (nullptr: every row),
// by each name it had before its renames. Returns the exit status: 2,
// having said why, when there is no history or no row of name.
static int showHistory(const char *fileName, const char *name)
{
    std::string historyName = historyFileName(fileName);
    static HistoryShown shown;
    shown = HistoryShown{};
    shown.file = historyFileCell(fileName);
    shown.name = name;
    std::string reason;
    HistoryRead read = HISTORY_READ;
    if (name != nullptr) {
        read = readHistoryRows(fileName, takeRename, &shown, &reason);
        shown.studentNames = namesBack(name, CHANGE_RENAME_STUDENT, shown.renames);
        shown.columnTitles = namesBack(name, CHANGE_RENAME_COLUMN, shown.renames);
    }
    widenColumns(historyTableHeader(), &shown.widths);
    if (read == HISTORY_READ)
        read = readHistoryRows(fileName, measureOrWriteRow, &shown, &reason);
    if (read != HISTORY_READ) {
        std::cerr << (read == HISTORY_MISSING   ? noHistoryRefusal(historyName)
                      : read == HISTORY_NOT_OWN ? notOwnHistoryRefusal(fileName, USE_SHOW)
                                                : unreadableHistoryRefusal(historyName, reason))
                  << "\n";
        return 2;
    }
    if (name != nullptr && shown.shownRows == 0) {
        std::cerr << noHistoryRowRefusal(historyName, name) << "\n";
        return 2;
    }
    // The rows measured are written in a further pass; a history that
    // gained rows meanwhile is written as it reads then.
    shown.writing = true;
    writeAlignedRow(std::cout, historyTableHeader(), shown.widths, false);
    read = readHistoryRows(fileName, measureOrWriteRow, &shown, &reason);
    if (read != HISTORY_READ) {
        std::cerr << unreadableHistoryRefusal(historyName, reason) << "\n";
        return 2;
    }
    return statusOfOutput();
}

int runCommand(CommandMode mode, const char *const arguments[MOST_ARGUMENTS],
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
    case MODE_PROGRESS:
    case MODE_CANVAS:
    case MODE_MOODLE:
        if (!loadOrSay(arguments[0], studentNames, columnTitles, scores, &numberOfStudents,
                       &numberOfScores))
            return 2;
        return showBook(mode, arguments[0], arguments[1], studentNames, columnTitles, scores,
                        numberOfStudents, numberOfScores);
    case MODE_RENAME_STUDENT:
    case MODE_RENAME_COLUMN:
    case MODE_REMOVE_STUDENT:
    case MODE_REMOVE_COLUMN:
    case MODE_UNDO:
    case MODE_REDO:
        return changeBook(mode, arguments, studentNames, columnTitles, scores);
    case MODE_IMPORT:
        return importCsv(arguments[0], arguments[1], studentNames, columnTitles, scores);
    case MODE_HISTORY:
        return showHistory(arguments[0], arguments[1]);
    case MODE_USAGE:
        std::cerr << problem << "\n" << helpHint() << "\n";
        return 2;
    case MODE_DIALOGUE: // no command: main runs the dialogue itself
        break;
    }
    return 2;
}
