// Benchmarks of the number helper against the stream's own << and against
// plain std::to_chars, of the report, the save and the load of a full 100 by
// 50 grade book, of its final grades beside its report, and of what keeping
// the recovery file up to date costs a command, for a class and for a full
// book. After the usual table it prints the ratios to the stream, the
// grades' ratios to the report and the update's cost per command of this
// one run, so that every side is measured on the same machine at the same
// time.
#include "gradesreport.h"
#include "gradingfile.h"
#include "numbers.h"
#include "recovery.h"
#include "report.h"
#include "scorefile.h"
#include "test_book.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// ---- Data ----

// Scores as teachers type them: mostly one decimal, some whole, some long.
std::vector<double> sampleScores()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> tenths(0, 1000);
    std::vector<double> values;
    for (int i = 0; i < 5000; i++) {
        double value = tenths(random) / 10.0;
        if (i % 7 == 0)
            value /= 3.0;
        values.push_back(value);
    }
    return values;
}

// A grade book filled to capacity, in order.
TestBook &fullBook()
{
    static TestBook *book = [] {
        auto *made = new TestBook;
        std::vector<double> values = sampleScores();
        made->fill([&](int row, int column) {
            return values[(row * MAX_SCORES + column) % values.size()];
        });
        return made;
    }();
    return *book;
}

// A class as teachers have one: 30 students, 10 columns.
TestBook &classBook()
{
    static TestBook *book = [] {
        auto *made = new TestBook;
        std::vector<double> values = sampleScores();
        for (int column = 0; column < 10; column++)
            std::snprintf(made->titles[made->columns++], STRING_SIZE, "Test %02d", column);
        for (int row = 0; row < 30; row++) {
            std::vector<double> scores(values.begin() + row * 10, values.begin() + row * 10 + 10);
            std::string name = "Student " + std::to_string(row + 10);
            made->addStudent(name.c_str(), scores);
        }
        return made;
    }();
    return *book;
}

// A scratch directory for the saves and the load, removed at exit.
std::string scratchPath(const char *name)
{
    static std::string directory = [] {
        char pattern[] = "/tmp/gbbenchXXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        return std::string(pattern);
    }();
    return directory + "/" + name;
}

// ---- Numbers ----

// Each side runs this often, and the ratio takes each side's fastest run:
// the one least disturbed by whatever else the machine is doing.
const int REPETITIONS = 7;

void numbers(benchmark::State &state, bool helper, bool fixed)
{
    static const std::vector<double> values = sampleScores();
    std::ostringstream out;
    for (auto _ : state) {
        out.str("");
        out.flags(fixed ? std::ios_base::fixed : std::ios_base::fmtflags());
        out.precision(fixed ? 1 : 6);
        if (helper)
            for (double value : values)
                writeNumber(out, value);
        else
            for (double value : values)
                out << value;
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
// The fastest of the repetitions, the figure the ratios are taken from.
double fastest(const std::vector<double> &times)
{
    return *std::min_element(times.begin(), times.end());
}
#define NUMBERS(name, helper, fixed)                                                               \
    BENCHMARK_CAPTURE(numbers, name, helper, fixed)                                                \
        ->Repetitions(REPETITIONS)                                                                 \
        ->ComputeStatistics("min", fastest)
NUMBERS(stream_default, false, false);
NUMBERS(helper_default, true, false);
NUMBERS(stream_fixed, false, true);
NUMBERS(helper_fixed, true, true);

// The third side: std::to_chars alone, with the precision, and nothing of the
// stream's formatting around it, to show what the helper's own fast path buys.
void plainToChars(benchmark::State &state, bool fixed)
{
    static const std::vector<double> values = sampleScores();
    std::ostringstream out;
    char text[64];
    for (auto _ : state) {
        out.str("");
        for (double value : values) {
            char *end =
                fixed
                    ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1)
                          .ptr
                    : std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6)
                          .ptr;
            out.write(text, end - text);
        }
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK_CAPTURE(plainToChars, default, false)
    ->Repetitions(REPETITIONS)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(plainToChars, fixed, true)
    ->Repetitions(REPETITIONS)
    ->ComputeStatistics("min", fastest);

// ---- A full grade book ----

void report(benchmark::State &state)
{
    TestBook &book = fullBook();
    std::ostringstream out;
    std::streambuf *console = std::cout.rdbuf(out.rdbuf());
    for (auto _ : state) {
        out.str("");
        displayAllScores(book.names, book.titles, book.scores, book.students, book.columns);
    }
    std::cout.rdbuf(console);
    std::cout.flags(std::ios_base::fmtflags(std::ios_base::dec | std::ios_base::skipws));
    std::cout.precision(6);
}
BENCHMARK(report)->Repetitions(REPETITIONS)->ComputeStatistics("min", fastest);

// ---- The final grades of a full grade book ----

// Writes a grading file for the full book: columns out of 10, 20, 25, 50
// and 100 in turn, so that the drops are not simply the lowest scores,
// categories of columns by their titles' tens ("Test 0*" takes Test 00 to
// Test 09), each dropping its lowest lowest and its highest highest, and
// periods weighted alike, each taking every periods-th column; returns its
// name.
std::string gradingFile(const char *name, const std::vector<const char *> &patterns, int lowest,
                        int highest, int periods)
{
    TestBook &book = fullBook();
    std::string text = "decimals = 2\n[points]\n";
    static const char *const possible[] = {"10", "20", "25", "50", "100"};
    for (int column = 0; column < book.columns; column++)
        text += std::string("\"") + book.titles[column] + "\" = " + possible[column % 5] + "\n";
    for (const char *pattern : patterns)
        text += std::string("[[category]]\nname = \"") + pattern +
                "\"\nweight = 20\ncolumns = [\"" + pattern +
                "\"]\ndrop_lowest = " + std::to_string(lowest) +
                "\ndrop_highest = " + std::to_string(highest) + "\n";
    for (int period = 0; period < periods; period++) {
        text += "[[period]]\nweight = 25\ncolumns = [";
        for (int column = period; column < book.columns; column += periods)
            text += std::string("\"") + book.titles[column] + "\", ";
        text += "]\n";
    }
    text +=
        "[excused]\n\"Student 007\" = [\"Test 03\"]\n[missing]\n\"Student 011\" = [\"Test 42\"]\n";
    std::string path = scratchPath(name);
    saveWholeFile(path.c_str(), text, SAVE_REPLACE);
    return path;
}

// What --grades does once the book is loaded: the grading file read, the
// grades worked out and their table written.
void grades(benchmark::State &state, const std::vector<const char *> &patterns, int lowest,
            int highest, int periods)
{
    TestBook &book = fullBook();
    std::string path = gradingFile("bench.grading.toml", patterns, lowest, highest, periods);
    static Grading grading;
    static Grades graded;
    Reason fault;
    std::ostringstream out;
    for (auto _ : state) {
        out.str("");
        readGradingFile(path.c_str(), book.names, book.titles, book.students, book.columns,
                        &grading, &fault);
        computeGrades(book.scores, book.students, book.columns, grading, &graded);
        writeGradesTable(out, path, GRADING_READ, book.names, book.students, grading, graded);
    }
    std::remove(path.c_str());
}
// The five categories by tens of the full book.
const std::vector<const char *> FIVE_CATEGORIES{"Test 0*", "Test 1*", "Test 2*", "Test 3*",
                                                "Test 4*"};
BENCHMARK_CAPTURE(grades, five_categories_dropping_3, FIVE_CATEGORIES, 3, 0, 0)
    ->Repetitions(REPETITIONS)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(grades, one_category_of_50_dropping_25, std::vector<const char *>{"Test *"}, 25,
                  0, 0)
    ->Repetitions(REPETITIONS)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(grades, one_category_of_50_dropping_10_lowest_and_10_highest,
                  std::vector<const char *>{"Test *"}, 10, 10, 0)
    ->Repetitions(REPETITIONS)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(grades, four_periods_of_five_categories_dropping_1_and_1, FIVE_CATEGORIES, 1, 1,
                  4)
    ->Repetitions(REPETITIONS)
    ->ComputeStatistics("min", fastest);

void saveText(benchmark::State &state)
{
    TestBook &book = fullBook();
    for (auto _ : state) {
        std::ostringstream out;
        writeScoreText(out, book.names, book.titles, book.scores, book.students, book.columns);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(saveText);

void saveFile(benchmark::State &state)
{
    TestBook &book = fullBook();
    std::string path = scratchPath("save.txt");
    for (auto _ : state)
        writeScoresToFile(path.c_str(), book.names, book.titles, book.scores, &book.students,
                          &book.columns, SAVE_REPLACE);
}
BENCHMARK(saveFile)->Repetitions(REPETITIONS)->ComputeStatistics("min", fastest);

// ---- The recovery file ----

// What every command that changes the book adds: the recovery file brought
// up to date, whole or not at all, on the disk of the scratch directory.
void recoveryUpdate(benchmark::State &state, bool full)
{
    TestBook &book = full ? fullBook() : classBook();
    RecoveryFile recovery;
    recovery.besideName = scratchPath(full ? "full.txt" : "class.txt");
    Reason failure;
    for (auto _ : state)
        updateRecoveryFile(&recovery, book.view(), &failure);
    removeRecoveryFile(&recovery);
}
BENCHMARK_CAPTURE(recoveryUpdate, class, false)
    ->Repetitions(REPETITIONS)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recoveryUpdate, full, true)
    ->Repetitions(REPETITIONS)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);

void load(benchmark::State &state)
{
    TestBook &book = fullBook();
    std::string path = scratchPath("load.txt");
    writeScoresToFile(path.c_str(), book.names, book.titles, book.scores, &book.students,
                      &book.columns, SAVE_REPLACE);
    static TestBook loaded;
    LoadDetails details;
    for (auto _ : state)
        loadScoreFile(path.c_str(), loaded.names, loaded.titles, loaded.scores, &loaded.students,
                      &loaded.columns, &details);
}
BENCHMARK(load);

// ---- The ratios ----

// The console table as usual, keeping each benchmark's fastest real time per
// iteration, in nanoseconds, from its "min" statistic.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;

    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                nanoseconds[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) *
                    1e9;
    }
};

// The table's options: in colour on a terminal, unless --benchmark_color
// (which a reporter of our own must honour itself) says otherwise.
benchmark::ConsoleReporter::OutputOptions outputOptions(int argc, char **argv)
{
    bool colour = isatty(STDOUT_FILENO) != 0;
    const std::string flag = "--benchmark_color=";
    for (int index = 1; index < argc; index++) {
        std::string argument = argv[index];
        if (argument.rfind(flag, 0) != 0)
            continue;
        std::string value = argument.substr(flag.size());
        if (value == "false" || value == "no" || value == "0" || value == "off")
            colour = false;
        else if (value == "true" || value == "yes" || value == "1" || value == "on")
            colour = true;
    }
    using benchmark::ConsoleReporter;
    return colour ? ConsoleReporter::OO_ColorTabular : ConsoleReporter::OO_Tabular;
}

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter(outputOptions(argc, argv));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *notation : {"default", "fixed"}) {
        double stream = reporter.nanoseconds[std::string("numbers/stream_") + notation];
        double helper = reporter.nanoseconds[std::string("numbers/helper_") + notation];
        double plain = reporter.nanoseconds[std::string("plainToChars/") + notation];
        if (stream > 0 && helper > 0 && plain > 0)
            std::printf("%s notation, against the stream's <<: the helper %.1f times faster, "
                        "plain std::to_chars %.1f times\n",
                        notation, stream / helper, stream / plain);
    }
    double report = reporter.nanoseconds["report"];
    for (const char *grading : {"five_categories_dropping_3", "one_category_of_50_dropping_25",
                                "one_category_of_50_dropping_10_lowest_and_10_highest",
                                "four_periods_of_five_categories_dropping_1_and_1"}) {
        double graded = reporter.nanoseconds[std::string("grades/") + grading];
        if (report > 0 && graded > 0)
            std::printf("--grades of the full book, %s: %.2f times the time of --report\n", grading,
                        graded / report);
    }
    double updateClass = reporter.nanoseconds["recoveryUpdate/class"];
    double updateFull = reporter.nanoseconds["recoveryUpdate/full"];
    double save = reporter.nanoseconds["saveFile"];
    if (updateClass > 0 && updateFull > 0 && save > 0)
        std::printf("the recovery file's update costs a command that changes the book %.2f ms "
                    "for a class of 30 by 10, %.2f ms for a full 100 by 50 book (%.1f times a "
                    "save of it)\n",
                    updateClass / 1e6, updateFull / 1e6, updateFull / save);
    std::remove(scratchPath("save.txt").c_str());
    std::remove(scratchPath("load.txt").c_str());
    rmdir(scratchPath("").c_str());
    benchmark::Shutdown();
    return 0;
}
