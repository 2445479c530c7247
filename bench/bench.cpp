// Benchmarks of the number helper against the stream's own <<, and of the
// report, the save and the load of a full 100 by 50 grade book. After the
// usual table it prints the helper-to-stream ratios of this one run, so that
// both sides are measured on the same machine at the same time.
#include "numbers.h"
#include "report.h"
#include "scorefile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
struct FullBook {
    char names[MAX_STUDENTS][STRING_SIZE];
    char titles[MAX_SCORES][STRING_SIZE];
    double scores[MAX_STUDENTS][MAX_SCORES];
    int students = MAX_STUDENTS;
    int columns = MAX_SCORES;
};

FullBook &fullBook()
{
    static FullBook *book = [] {
        auto *made = new FullBook;
        std::vector<double> values = sampleScores();
        for (int row = 0; row < MAX_STUDENTS; row++) {
            std::snprintf(made->names[row], STRING_SIZE, "Student %03d", row);
            for (int column = 0; column < MAX_SCORES; column++)
                made->scores[row][column] = values[(row * MAX_SCORES + column) % values.size()];
        }
        for (int column = 0; column < MAX_SCORES; column++)
            std::snprintf(made->titles[column], STRING_SIZE, "Test %02d", column);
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

// ---- A full grade book ----

void report(benchmark::State &state)
{
    FullBook &book = fullBook();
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
BENCHMARK(report);

void saveText(benchmark::State &state)
{
    FullBook &book = fullBook();
    for (auto _ : state) {
        std::ostringstream out;
        writeScoreText(out, book.names, book.titles, book.scores, book.students, book.columns);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(saveText);

void saveFile(benchmark::State &state)
{
    FullBook &book = fullBook();
    std::string path = scratchPath("save.txt");
    std::string message;
    for (auto _ : state)
        writeScoresToFile(path.c_str(), book.names, book.titles, book.scores, &book.students,
                          &book.columns, SAVE_REPLACE, &message);
}
BENCHMARK(saveFile);

void load(benchmark::State &state)
{
    FullBook &book = fullBook();
    std::string path = scratchPath("load.txt");
    std::string message;
    writeScoresToFile(path.c_str(), book.names, book.titles, book.scores, &book.students,
                      &book.columns, SAVE_REPLACE, &message);
    static FullBook loaded;
    for (auto _ : state)
        loadScoreFile(path.c_str(), loaded.names, loaded.titles, loaded.scores, &loaded.students,
                      &loaded.columns, &message);
}
BENCHMARK(load);

// ---- The ratios ----

// The console table as usual, keeping each benchmark's fastest real time per
// iteration, in nanoseconds, from its "min" statistic.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;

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

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *notation : {"default", "fixed"}) {
        double stream = reporter.nanoseconds[std::string("numbers/stream_") + notation];
        double helper = reporter.nanoseconds[std::string("numbers/helper_") + notation];
        if (stream > 0 && helper > 0)
            std::printf("%s notation: helper takes %.2f of the stream's time (%.1f times faster)\n",
                        notation, helper / stream, stream / helper);
    }
    std::remove(scratchPath("save.txt").c_str());
    std::remove(scratchPath("load.txt").c_str());
    rmdir(scratchPath("").c_str());
    benchmark::Shutdown();
    return 0;
}
