// libFuzzer target: arbitrary bytes as a score file, through the real loader.
// For every input the file is either rejected, with an empty grade book, or
// accepted; an accepted grade book, saved and loaded again, gives the same
// tables (scores up to the six significant digits of a save), and saving
// that gives the same bytes again. A rejected file is asked, as the
// commands ask it, whether it looks like CSV; a saved one never does.
#include "csvfile.h"
#include "fuzz_support.h"
#include "scorefile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

// Loads path into tables; returns true when the loader accepted the file.
bool load(const std::string &path, Tables *tables)
{
    LoadDetails details;
    LoadResult result = loadScoreFile(path.c_str(), tables->names, tables->titles, tables->scores,
                                      &tables->students, &tables->columns, &details);
    if (result == LOAD_OPEN_FAILED)
        fail("the file could not be opened");
    if (result == LOAD_REJECTED && (details.fault.line < 1 || details.fault.reason.empty()))
        fail("a refusal without its line and reason");
    return result == LOAD_DONE;
}

void save(const std::string &path, const Tables &tables)
{
    if (writeScoresToFile(path.c_str(), tables.names, tables.titles, tables.scores,
                          &tables.students, &tables.columns, SAVE_REPLACE) != WRITE_DONE)
        fail("a save failed");
}

std::string contentOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A score as the file holds it: six significant digits.
std::string asSaved(double score)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", score);
    return text;
}

void expectSameTables(const Tables &first, const Tables &second)
{
    if (first.students != second.students || first.columns != second.columns)
        fail("the counts changed");
    for (int row = 0; row < first.students; row++) {
        if (std::strcmp(first.names[row], second.names[row]) != 0)
            fail("a name changed");
        for (int column = 0; column < first.columns; column++)
            if (asSaved(first.scores[row][column]) != asSaved(second.scores[row][column]))
                fail("a score changed");
    }
    for (int column = 0; column < first.columns; column++)
        if (std::strcmp(first.titles[column], second.titles[column]) != 0)
            fail("a title changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input = scratchPath("in");
    const std::string firstSave = scratchPath("one");
    const std::string secondSave = scratchPath("two");
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));

    Tables loaded;
    if (!load(input, &loaded)) {
        if (loaded.students != 0 || loaded.columns != 0)
            fail("a rejected file left a grade book that is not empty");
        looksLikeCsv(input.c_str());
        return 0;
    }
    if (loaded.students < 0 || loaded.students > MAX_STUDENTS || loaded.columns < 0 ||
        loaded.columns > MAX_SCORES)
        fail("counts outside the tables");
    save(firstSave, loaded);
    if (looksLikeCsv(firstSave.c_str()))
        fail("a saved score file looks like CSV");

    Tables reloaded;
    if (!load(firstSave, &reloaded))
        fail("a saved file was rejected");
    expectSameTables(loaded, reloaded);
    save(secondSave, reloaded);
    if (contentOf(firstSave) != contentOf(secondSave))
        fail("saving a loaded save gave other bytes");
    return 0;
}

// Half of the time, sets one of the two header counts to a value at a capacity
// edge, where off-by-one mistakes live and a single random byte change rarely
// lands; otherwise mutates the bytes as libFuzzer always does.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed)
{
    std::minstd_rand random(seed);
    if (random() % 2 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);

    static const int edges[] = {-1,
                                0,
                                1,
                                MAX_SCORES - 1,
                                MAX_SCORES,
                                MAX_SCORES + 1,
                                MAX_STUDENTS - 1,
                                MAX_STUDENTS,
                                MAX_STUDENTS + 1};
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t start = text.find_first_of("0123456789");
    if (start != std::string::npos && random() % 2 == 0)
        start = text.find_first_of("0123456789", text.find_first_not_of("0123456789", start));
    if (start == std::string::npos)
        return LLVMFuzzerMutate(data, size, maxSize);
    size_t end = text.find_first_not_of("0123456789", start);
    if (end == std::string::npos)
        end = text.size();
    text.replace(start, end - start, std::to_string(edges[random() % std::size(edges)]));
    if (text.size() > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, text.data(), text.size());
    return text.size();
}
