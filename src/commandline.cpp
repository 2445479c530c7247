// The command line: the table of options, reading the arguments by it with
// getopt_long, --help and --version, and the dispatch to the command that
// each option's row names (src/commands/).
#include "commandline.h"

#include "commands/changes.h"
#include "commands/commandsupport.h"
#include "commands/pages.h"
#include "commands/platforms.h"
#include "messages.h"
#include "textinput.h"

#include <algorithm>
#include <getopt.h>
#include <iomanip>
#include <iostream>
#include <vector>

static int runHelp(CommandMode mode, const char *const arguments[MOST_ARGUMENTS]);
static int runVersion(CommandMode mode, const char *const arguments[MOST_ARGUMENTS]);
static int runNewGrading(CommandMode mode, const char *const arguments[MOST_ARGUMENTS]);

// ---- The table of options ----

// In the order --help shows them.
const CommandOption COMMAND_OPTIONS[] = {
    {"report", "", "FILE", "a file name", "FILE's report, as shown after loading", MODE_REPORT,
     WITHOUT_GRADING, runShownBook},
    {"stats", "", "FILE", "a file name", "the figures of each column and of the students' averages",
     MODE_STATS, BY_GRADING, runShownBook},
    {"csv", "", "FILE", "a file name", "FILE as CSV, for a spreadsheet", MODE_CSV, WITHOUT_GRADING,
     runShownBook},
    {"html", "", "FILE", "a file name", "FILE as a printable HTML page, with charts", MODE_HTML,
     BY_GRADING, runShownBook},
    {"progress", "", "FILE [NAME]", "a file name",
     "a progress report to print for each student, or for NAME", MODE_PROGRESS, BY_GRADING,
     runShownBook},
    {"grades", "", "FILE", "a file name", "the final grades: categories, final percentage, letter",
     MODE_GRADES, BY_GRADING, runShownBook},
    {"grades-csv", "", "FILE", "a file name", "the final grades as CSV", MODE_GRADES_CSV,
     BY_GRADING, runShownBook},
    {"import", "", "CSV FILE", "two file names: the CSV file to read and the score file to make",
     "the new score file FILE, made from the CSV file CSV", MODE_IMPORT, WITHOUT_GRADING,
     runImport},
    {"new-grading", "", "FILE", "a file name", "FILE's grading file, to edit (never over one)",
     MODE_NEW_GRADING, WITHOUT_GRADING, runNewGrading},
    {"canvas", "", "FILE", "a file name", "the scores as CSV for Canvas's gradebook import",
     MODE_CANVAS, BY_GRADING, runPlatformCsv},
    {"moodle", "", "FILE", "a file name", "the scores as CSV for Moodle's grade import",
     MODE_MOODLE, BY_GRADING, runPlatformCsv},
    {"rename-student", "", "FILE OLD NEW", "a file name, the student's name and the new one",
     "the student OLD renamed NEW in FILE and its grading file", MODE_RENAME_STUDENT,
     WITHOUT_GRADING, runBookChange},
    {"rename-column", "", "FILE OLD NEW", "a file name, the column's title and the new one",
     "the column OLD renamed NEW in FILE and its grading file", MODE_RENAME_COLUMN, WITHOUT_GRADING,
     runBookChange},
    {"remove-student", "", "FILE NAME", "a file name and the student's name",
     "the student NAME removed from FILE, with their scores", MODE_REMOVE_STUDENT, WITHOUT_GRADING,
     runBookChange},
    {"remove-column", "", "FILE TITLE", "a file name and the column's title",
     "the column TITLE removed from FILE, with its scores", MODE_REMOVE_COLUMN, WITHOUT_GRADING,
     runBookChange},
    {"undo", "", "FILE", "a file name", "FILE's last save not undone yet, undone by its history",
     MODE_UNDO, WITHOUT_GRADING, runBookChange},
    {"redo", "", "FILE", "a file name", "FILE's last undone save done again, by its history",
     MODE_REDO, WITHOUT_GRADING, runBookChange},
    {"history", "", "FILE [NAME]", "a file name",
     "the changes that FILE's saves made, or only NAME's", MODE_HISTORY, WITHOUT_GRADING,
     runHistory},
    {"help", "h", "", "", "this help", MODE_HELP, WITHOUT_GRADING, runHelp},
    {"version", "", "", "", "the version", MODE_VERSION, WITHOUT_GRADING, runVersion},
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
        if (options[row].grading == BY_GRADING)
            following.push_back(std::string("--") + options[row].name);
    std::string list;
    for (size_t at = 0; at < following.size(); at++)
        list += (at == 0 ? "" : at + 1 == following.size() ? " and " : ", ") + following[at];
    return list;
}

// ---- Reading the arguments ----

// getopt_long returns FIRST_LONG_CODE + r for row r of the table: above the
// code of every character, which a short option returns.
const int FIRST_LONG_CODE = 256;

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

// Returns the one option name near the long option typed (with its dashes),
// or nullptr when typed is no long option or no one name is near it.
static const char *nearestOption(const std::string &typed)
{
    if (typed.compare(0, 2, "--") != 0)
        return nullptr;
    int count = 0;
    const CommandOption *options = commandOptions(&count);
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; row++)
        names.push_back(options[row].name);
    int nearest = nearestName(typed.substr(2), names);
    return nearest < 0 ? nullptr : options[nearest].name;
}

// What the arguments give: the option chosen (nullptr for none), as it
// was typed, and the other arguments in their order.
struct ArgumentsRead {
    const CommandOption *chosen = nullptr;
    std::string chosenAs;
    std::vector<const char *> files;
};

// Reads the arguments with getopt_long into *read. Returns false, with
// *problem set, for an unknown option or a second one.
static bool readOptions(int argc, char *argv[], ArgumentsRead *read, std::string *problem)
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
            read->files.push_back(optarg);
            continue;
        }
        std::string typed(argument);
        size_t equals = typed.find('=');
        if (typed.compare(0, 2, "--") == 0 && equals != std::string::npos)
            typed.resize(equals);
        const CommandOption *given = optionGiven(code, typed);
        if (given == nullptr || read->chosen != nullptr) {
            *problem = given == nullptr ? unknownOptionProblem(argument, nearestOption(typed))
                                        : secondOptionProblem(read->chosenAs, typed);
            return false;
        }
        read->chosen = given;
        read->chosenAs = typed;
        if (optarg != nullptr)
            read->files.push_back(optarg);
    }
    // After "--", every word is an argument.
    for (int index = optind; index < argc; index++)
        read->files.push_back(argv[index]);
    return true;
}

CommandMode readCommandLine(int argc, char *argv[], const char *arguments[MOST_ARGUMENTS],
                            std::string *problem)
{
    ArgumentsRead read;
    // Only an argument that begins with - can be an option or "--"; without
    // one, every argument is a file name, as getopt_long would hand it back.
    bool dashed = false;
    for (int index = 1; index < argc; index++)
        dashed = dashed || argv[index][0] == '-';
    if (!dashed)
        read.files.assign(argv + std::min(argc, 1), argv + argc);
    else if (!readOptions(argc, argv, &read, problem))
        return MODE_USAGE;
    const CommandOption *chosen = read.chosen;
    const std::vector<const char *> &files = read.files;

    CommandMode mode = chosen == nullptr ? MODE_DIALOGUE : chosen->mode;
    int most = chosen == nullptr ? 1 : argumentsTaken(*chosen);
    int fewest = chosen == nullptr ? 0 : argumentsNeeded(*chosen);
    int given = static_cast<int>(files.size());
    if (given > most)
        return wrongCommandLine(fileNameTooManyProblem(files[most]), problem);
    if (given < fewest)
        return wrongCommandLine(fileNameMissingProblem(read.chosenAs, chosen->needs), problem);
    for (int at = 0; at < MOST_ARGUMENTS; at++)
        arguments[at] = at < given ? files[at] : nullptr;
    return mode;
}

// ---- Help, the version, and the dispatch ----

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

static int runHelp(CommandMode, const char *const[MOST_ARGUMENTS])
{
    printHelp();
    return statusOfOutput();
}

static int runVersion(CommandMode, const char *const[MOST_ARGUMENTS])
{
    std::cout << "gradebook " << GRADEBOOK_VERSION << "\n";
    return statusOfOutput();
}

// --new-grading: the new grading file names the options that follow it.
static int runNewGrading(CommandMode, const char *const arguments[MOST_ARGUMENTS])
{
    return makeNewGrading(arguments[0], gradingOptions());
}

int runCommand(CommandMode mode, const char *const arguments[MOST_ARGUMENTS],
               const std::string &problem)
{
    if (mode == MODE_USAGE) {
        std::cerr << problem << "\n" << helpHint() << "\n";
        return 2;
    }
    int count = 0;
    const CommandOption *options = commandOptions(&count);
    for (int row = 0; row < count; row++)
        if (options[row].mode == mode)
            return options[row].run(mode, arguments);
    return 2; // MODE_DIALOGUE: main runs the dialogue itself
}
