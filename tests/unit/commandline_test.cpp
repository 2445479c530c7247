// Unit tests of reading the command line: every form it takes, every way
// it is wrong with the words that say so, and getopt_long left alone where
// no argument begins with - (its stand-in below, in front of the C
// library's, counts its calls: the program's code is linked into this
// binary, so its calls come here first).
#include "commandline.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <getopt.h>
#include <string>
#include <vector>

namespace {

// The calls of getopt_long since the count was last set to 0.
int getoptCalls = 0;

} // namespace

// Defined outside the unnamed namespace and with C linkage, so that the linker takes it for the
// library's function of the same name. Its parameters and its noexcept have to agree with the
// declaration in getopt.h, because C++ does not let two declarations of one function differ in
// them.
extern "C" int getopt_long(int argc, char *const argv[], const char *shortOptions,
                           const struct option *longOptions, int *index) noexcept
{
    using GetoptLong = int (*)(int, char *const[], const char *, const struct option *, int *);
    // RTLD_NEXT asks for the next definition after this binary's own. Calling getopt_long by name
    // here would come straight back to this function and never end. The lookup is made once, at
    // the first call, and kept.
    static auto real = reinterpret_cast<GetoptLong>(dlsym(RTLD_NEXT, "getopt_long"));
    // Every call counts, also the one that returns -1 at the end of the options. A loop over the
    // options therefore adds more than one for a single command line, which is why the test below
    // asks only whether the count is above 0.
    getoptCalls++;
    return real(argc, argv, shortOptions, longOptions, index);
}

namespace {

// A command line and what it must be read as.
struct CommandLineCase {
    // Becomes the last part of the test's name, so within one table it has to be unique and made
    // of letters, digits and underscores only, as GoogleTest demands.
    const char *label;
    std::vector<std::string> arguments; // after the program's name
    CommandMode mode;
    // Expected in arguments[0].
    const char *firstFile;           // nullptr: none
    // Expected in arguments[1]. It need not be a file: the progress, rename and remove rows put a
    // student's name or a column title here, such as "Adams, Ann".
    const char *secondFile;          // nullptr: none
    // The whole message, compared exactly. Rows of other modes give "", which is not looked at.
    const char *problem;             // for MODE_USAGE
    // Stands last and has a default, so that rows with fewer than three arguments can leave it
    // out. Only the two rename rows give it.
    const char *thirdFile = nullptr; // nullptr: none
};

// Reads the command line gradebook, then given, as readCommandLine does;
// *words holds it while arguments point into it.
CommandMode readWords(const std::vector<std::string> &given, std::vector<std::string> *words,
                      const char *arguments[MOST_ARGUMENTS], std::string *problem)
{
    *words = {"gradebook"};
    // The list has to be complete before any pointer into it is taken: a later insertion could
    // move the strings, and the pointers in argv would dangle.
    words->insert(words->end(), given.begin(), given.end());
    std::vector<char *> argv;
    argv.reserve(words->size() + 1);
    for (std::string &word : *words)
        argv.push_back(word.data());
    // A C argument list ends with a null pointer that argc does not count. For {"--report",
    // "book.txt"} argv gets four entries, while the count passed on is 3.
    argv.push_back(nullptr);
    // argv itself ends with this function, so what is left in arguments stays usable only because
    // it points at the characters in *words. getopt_long may reorder argv, but that moves pointers
    // and leaves *words as it was.
    return readCommandLine(static_cast<int>(words->size()), argv.data(), arguments, problem);
}

class ReadCommandLine : public testing::TestWithParam<CommandLineCase> {};

// Runs once for each row of both tables below, Forms and Wrong.
TEST_P(ReadCommandLine, ReadsItAsGiven)
{
    const CommandLineCase &given = GetParam();
    // Filled with a word that no row expects, so that an entry readCommandLine leaves untouched
    // fails the comparison and does not pass as "none".
    const char *arguments[MOST_ARGUMENTS] = {"unset", "unset", "unset"};
    std::string problem;
    // Declared here so that it outlives the comparisons below, which read the strings through
    // arguments.
    std::vector<std::string> words;
    CommandMode mode = readWords(given.arguments, &words, arguments, &problem);
    EXPECT_EQ(mode, given.mode) << problem;
    // On a usage error only the message counts. What arguments holds then is not checked, so the
    // null files in the Wrong rows say nothing about it.
    if (given.mode == MODE_USAGE) {
        EXPECT_EQ(problem, given.problem);
        return;
    }
    const char *expected[MOST_ARGUMENTS] = {given.firstFile, given.secondFile, given.thirdFile};
    // A null pointer cannot be made into a std::string, so both sides show it as "(none)". The
    // std::string on the right also makes this a comparison of text and not of addresses.
    for (int at = 0; at < MOST_ARGUMENTS; at++)
        EXPECT_EQ(arguments[at] == nullptr ? "(none)" : arguments[at],
                  std::string(expected[at] == nullptr ? "(none)" : expected[at]));
}

// Without this function GoogleTest would number the rows. With it a failure reads, for example,
// Forms/ReadCommandLine.ReadsItAsGiven/Report.
std::string labelOf(const testing::TestParamInfo<CommandLineCase> &info)
{
    return info.param.label;
}

const char *const NEEDS_TWO = "gradebook: --import needs two file names: the CSV file to read "
                              "and the score file to make";

INSTANTIATE_TEST_SUITE_P(
    Forms, ReadCommandLine,
    testing::Values(
        CommandLineCase{"Nothing", {}, MODE_DIALOGUE, nullptr, nullptr, ""},
        CommandLineCase{"FileToOpen", {"book.txt"}, MODE_DIALOGUE, "book.txt", nullptr, ""},
        CommandLineCase{"Report", {"--report", "book.txt"}, MODE_REPORT, "book.txt", nullptr, ""},
        CommandLineCase{
            "OptionAfterItsFile", {"book.txt", "--stats"}, MODE_STATS, "book.txt", nullptr, ""},
        CommandLineCase{
            "FileJoinedByEquals", {"--csv=book.txt"}, MODE_CSV, "book.txt", nullptr, ""},
        CommandLineCase{
            "JoinedFileIsTakenAsItIs", {"--html=-x.txt"}, MODE_HTML, "-x.txt", nullptr, ""},
        CommandLineCase{
            "Import", {"--import", "in.csv", "out.txt"}, MODE_IMPORT, "in.csv", "out.txt", ""},
        CommandLineCase{
            "ImportJoined", {"--import=in.csv", "out.txt"}, MODE_IMPORT, "in.csv", "out.txt", ""},
        CommandLineCase{"ImportBetweenItsFiles",
                        {"in.csv", "--import", "out.txt"},
                        MODE_IMPORT,
                        "in.csv",
                        "out.txt",
                        ""},
        CommandLineCase{
            "DashesEndTheOptions", {"--", "--report"}, MODE_DIALOGUE, "--report", nullptr, ""},
        CommandLineCase{
            "FileAfterDashes", {"--report", "--", "-x.txt"}, MODE_REPORT, "-x.txt", nullptr, ""},
        CommandLineCase{"LoneDashIsAFile", {"-"}, MODE_DIALOGUE, "-", nullptr, ""},
        CommandLineCase{"ProgressOfEveryone",
                        {"--progress", "book.txt"},
                        MODE_PROGRESS,
                        "book.txt",
                        nullptr,
                        ""},
        CommandLineCase{"ProgressOfOne",
                        {"--progress=book.txt", "Adams, Ann"},
                        MODE_PROGRESS,
                        "book.txt",
                        "Adams, Ann",
                        ""},
        CommandLineCase{"Canvas", {"book.txt", "--canvas"}, MODE_CANVAS, "book.txt", nullptr, ""},
        CommandLineCase{"Moodle", {"--moodle", "book.txt"}, MODE_MOODLE, "book.txt", nullptr, ""},
        CommandLineCase{"RenameStudent",
                        {"--rename-student", "book.txt", "Baker, Ben", "Baker, Benjamin"},
                        MODE_RENAME_STUDENT,
                        "book.txt",
                        "Baker, Ben",
                        "",
                        "Baker, Benjamin"},
        CommandLineCase{"RenameColumnJoined",
                        {"--rename-column=book.txt", "Quiz 1", "--", "-2"},
                        MODE_RENAME_COLUMN,
                        "book.txt",
                        "Quiz 1",
                        "",
                        "-2"},
        CommandLineCase{"RemoveStudent",
                        {"--remove-student", "book.txt", "Baker, Ben"},
                        MODE_REMOVE_STUDENT,
                        "book.txt",
                        "Baker, Ben",
                        ""},
        CommandLineCase{"RemoveColumn",
                        {"book.txt", "Quiz 1", "--remove-column"},
                        MODE_REMOVE_COLUMN,
                        "book.txt",
                        "Quiz 1",
                        ""},
        CommandLineCase{"Undo", {"--undo", "book.txt"}, MODE_UNDO, "book.txt", nullptr, ""},
        CommandLineCase{"ShortHelp", {"-h"}, MODE_HELP, nullptr, nullptr, ""},
        CommandLineCase{"Help", {"--help"}, MODE_HELP, nullptr, nullptr, ""},
        CommandLineCase{"Version", {"--version"}, MODE_VERSION, nullptr, nullptr, ""}),
    labelOf);

// Messages quote the words as typed: an unknown option keeps its "=1", while of two known options
// only the names are shown, without a joined file. getopt_long by itself accepts a clear
// abbreviation such as "--rep", so these rows hold readCommandLine to refusing it. How many names
// are too many depends on the option: "--help" takes none, "--remove-column" two.
INSTANTIATE_TEST_SUITE_P(
    Wrong, ReadCommandLine,
    testing::Values(
        CommandLineCase{"Unknown",
                        {"--bogus=1", "book.txt"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: unknown option '--bogus=1'"},
        CommandLineCase{"Abbreviation",
                        {"--rep", "book.txt"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: unknown option '--rep'"},
        CommandLineCase{"AbbreviationJoined",
                        {"--rep=book.txt"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: unknown option '--rep=book.txt'"},
        CommandLineCase{"AmbiguousAbbreviation",
                        {"--h"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: unknown option '--h'"},
        CommandLineCase{"FileBeginningWithDash",
                        {"--report", "-x.txt"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: unknown option '-x.txt'"},
        CommandLineCase{"ShortOptionsRunTogether",
                        {"-hh"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: unknown option '-hh'"},
        CommandLineCase{"ShortOptionWithEquals",
                        {"-h=x"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: unknown option '-h=x'"},
        CommandLineCase{"TwoOptions",
                        {"--report", "--csv", "book.txt"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: one option at a time, not both '--report' and '--csv'"},
        CommandLineCase{"TwoOptionsOneJoined",
                        {"--report=book.txt", "--csv"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: one option at a time, not both '--report' and '--csv'"},
        CommandLineCase{"OneOptionTwice",
                        {"-h", "--help"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: one option at a time, not both '-h' and '--help'"},
        CommandLineCase{"MissingFile",
                        {"--report"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: --report needs a file name"},
        CommandLineCase{
            "MissingSecondFile", {"--import=in.csv"}, MODE_USAGE, nullptr, nullptr, NEEDS_TWO},
        CommandLineCase{"ProgressWithoutItsFile",
                        {"--progress"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: --progress needs a file name"},
        CommandLineCase{"ProgressOfTwo",
                        {"--progress", "book.txt", "Adams", "Baker"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: a file name too many: 'Baker'"},
        CommandLineCase{"RenameWithoutTheNewName",
                        {"--rename-student", "book.txt", "Baker, Ben"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: --rename-student needs a file name, the student's name and "
                        "the new one"},
        CommandLineCase{"RemoveOfTwo",
                        {"--remove-column", "book.txt", "Quiz 1", "Quiz 2"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: a file name too many: 'Quiz 2'"},
        CommandLineCase{"SecondFileToOpen",
                        {"one.txt", "two.txt"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: a file name too many: 'two.txt'"},
        CommandLineCase{"FileTooManyAfterDashes",
                        {"--stats", "a.txt", "--", "b.txt"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: a file name too many: 'b.txt'"},
        CommandLineCase{"FileForHelp",
                        {"--help=x"},
                        MODE_USAGE,
                        nullptr,
                        nullptr,
                        "gradebook: a file name too many: 'x'"}),
    labelOf);

// A command line, and whether reading it calls getopt_long.
struct GetoptCase {
    std::vector<std::string> arguments; // after the program's name
    // Whether at least one call is expected, not how many.
    bool callsGetopt;
};

// A plain test beside the parameterised ones of the same name. Those run under the prefixes Forms/
// and Wrong/, so the names do not clash.
TEST(ReadCommandLine, CallsGetoptLongOnlyForAnArgumentBeginningWithADash)
{
    // The rule turns on the first character alone: "-" is a file name and "--" only ends the
    // options, yet both expect a call. The dash may be in any argument, as the rows with book.txt
    // first show.
    const GetoptCase cases[] = {
        {{}, false},
        {{"book.txt"}, false},
        {{"one.txt", "two.txt"}, false},
        {{"Ünïcödé класс.txt"}, false},
        {{"-"}, true},
        {{"book.txt", "--stats"}, true},
        {{"--", "book.txt"}, true},
        {{"book.txt", "-x"}, true},
    };
    for (const GetoptCase &given : cases) {
        const char *arguments[MOST_ARGUMENTS] = {};
        std::string problem;
        // The count is shared by the whole binary, so it is cleared right before each reading.
        // Otherwise calls from an earlier row or test would make a row that expects none fail.
        getoptCalls = 0;
        std::vector<std::string> words;
        // The mode returned is ignored: {"one.txt", "two.txt"} is a usage error, but here only the
        // count matters.
        readWords(given.arguments, &words, arguments, &problem);
        // A failure names the row by its last argument. The first row has no arguments, and back()
        // on an empty vector is undefined, hence the "(none)".
        EXPECT_EQ(getoptCalls > 0, given.callsGetopt)
            << (given.arguments.empty() ? "(none)" : given.arguments.back());
    }
}

} // namespace
