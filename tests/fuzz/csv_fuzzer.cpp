// libFuzzer target: arbitrary bytes as a CSV file, through the real reader,
// whatever its separator. Every input is either refused, with an empty grade
// book, or read; a grade book read from CSV survives a save as a score file
// and a second load (scores to the six digits a score file keeps), and
// written as CSV and read again it gives the same CSV bytes, names that
// look like formulas and exact scores included.
#include "csvfile.h"
#include "fuzz_support.h"
#include "scorefile.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string scoreTextOf(const Tables &tables)
{
    std::ostringstream out;
    writeScoreText(out, tables.names, tables.titles, tables.scores, tables.students,
                   tables.columns);
    return out.str();
}

std::string csvOf(const Tables &tables)
{
    std::ostringstream out;
    writeScoresAsCsv(out, tables.names, tables.titles, tables.scores, tables.students,
                     tables.columns);
    return out.str();
}

bool readCsv(const std::string &path, Tables *tables)
{
    std::string message;
    LoadResult result =
        readScoresFromCsv(path.c_str(), tables->names, tables->titles, tables->scores,
                          &tables->students, &tables->columns, &message);
    if (result != LOAD_DONE && (tables->students != 0 || tables->columns != 0))
        fail("a refused file left a grade book that is not empty");
    if (result == LOAD_OPEN_FAILED)
        fail("the file could not be opened");
    return result == LOAD_DONE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::ofstream(scratchPath("in.csv"), std::ios::binary)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    Tables read;
    if (!readCsv(scratchPath("in.csv"), &read))
        return 0;
    if (read.students < 0 || read.students > MAX_STUDENTS || read.columns < 0 ||
        read.columns > MAX_SCORES)
        fail("counts outside the tables");

    // As a score file and back.
    std::remove(scratchPath("book.txt").c_str());
    std::string message;
    if (writeScoresToFile(scratchPath("book.txt").c_str(), read.names, read.titles, read.scores,
                          &read.students, &read.columns, SAVE_REPLACE, &message) != WRITE_DONE)
        fail("a save failed");
    Tables loaded;
    if (loadScoreFile(scratchPath("book.txt").c_str(), loaded.names, loaded.titles, loaded.scores,
                      &loaded.students, &loaded.columns, &message) != LOAD_DONE)
        fail("the saved score file was rejected");
    if (scoreTextOf(loaded) != scoreTextOf(read))
        fail("the grade book changed through a score file");
    const std::string written = csvOf(read);

    // As CSV and back.
    std::ofstream(scratchPath("again.csv"), std::ios::binary) << written;
    Tables again;
    if (!readCsv(scratchPath("again.csv"), &again))
        fail("written CSV was refused");
    if (csvOf(again) != written)
        fail("written CSV read back to another grade book");
    return 0;
}
