// libFuzzer target: arbitrary bytes as a score file, through the real loader.
// For every input the file is either rejected, with an empty grade book, or
// accepted; an accepted grade book, saved and loaded again, gives the same
// tables (scores up to the six significant digits of a save), and saving
// that gives the same bytes again. A rejected file is asked, as the
// commands ask it, whether it looks like CSV; a saved one never does. Every
// input is also read as a recovery file's record, from its attribute and
// from blanks after a book: a record in blanks after a book as a save
// writes it leaves the book as it was, with no note, and reads back as the
// same record.
#include "csvfile.h"
#include "fuzz_support.h"
#include "recovery.h"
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
    if (result == LOAD_REJECTED && (details.fault.line < 1 || details.fault.detail.empty()))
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

// text as a line of blanks (0 bits) and tabs (1 bits), as a recovery file
// keeps its record where it has no attribute.
std::string inBlanks(const std::string &text)
{
    std::string line;
    for (unsigned char byte : text)
        for (int bit = 7; bit >= 0; bit--)
            line += (byte >> bit) & 1 ? '\t' : ' ';
    return line + "\n";
}

bool sameRecord(const ClassRecord &first, const ClassRecord &second)
{
    return first.place == second.place && first.existed == second.existed &&
           first.read == second.read && first.size == second.size && first.hash == second.hash &&
           first.modified.tv_sec == second.modified.tv_sec &&
           first.modified.tv_nsec == second.modified.tv_nsec;
}

// The input (its first 512 bytes) as a record, and as a record in blanks
// after the book as a save writes it (book, which loads as loaded, with
// textAfterTitles as its note's line).
void readAsRecord(const std::string &input, const std::string &book, const Tables &loaded,
                  int textAfterTitles)
{
    const std::string head = input.substr(0, 512);
    ClassRecord record;
    bool read = readClassRecord(&head, "", &record);
    if (read && (record.size < 0 || record.hash.size() != (record.read ? 16u : 0u)))
        fail("a record read with a size below 0 or a hash not of 16 digits");
    if (book.empty() || book.back() != '\n')
        return;
    const std::string withRecord = book + inBlanks(head);
    ClassRecord fromBlanks;
    bool readBack = readClassRecord(nullptr, withRecord, &fromBlanks);
    if (readBack != read || (read && !sameRecord(record, fromBlanks)))
        fail("a record in blanks is not the same record");
    auto again = std::make_unique<Tables>();
    LoadDetails details;
    if (loadScoreText(withRecord, again->names, again->titles, again->scores, &again->students,
                      &again->columns, &details) != LOAD_DONE)
        fail("a book with a record in blanks after it does not load");
    expectSameTables(loaded, *again);
    if (details.textAfterTitles != textAfterTitles)
        fail("a record in blanks after the book changed the load's note");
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
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (!load(input, &loaded)) {
        if (loaded.students != 0 || loaded.columns != 0)
            fail("a rejected file left a grade book that is not empty");
        looksLikeCsv(input.c_str());
        ClassRecord record;
        readClassRecord(&bytes, bytes, &record);
        readClassRecord(nullptr, bytes, &record);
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
    readAsRecord(bytes, contentOf(firstSave), loaded, 0);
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
