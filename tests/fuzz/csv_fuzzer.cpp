// libFuzzer target: arbitrary bytes as a CSV file, through the real reader,
// whatever its separator. Every input is either refused, with an empty grade
// book, or read; a grade book read from CSV survives a save as a score file
// and a second load (scores to the six digits a score file keeps), and
// written as CSV and read again it gives the same CSV bytes, names that
// look like formulas and exact scores included. Read as --import reads it,
// where a Canvas gradebook export is one: any other input reads as before;
// an export's grading file, made as --import makes it, is either refused as
// not UTF-8 or reads back (or names two students or two columns given one
// identifier), and Canvas then gets the points and identifiers it came
// with, each id whole (never cut to what an identifier holds), reads
// every column as meant (no title it would take for an assignment's id),
// and imported again gives the export's cells back.
#include "csvfile.h"
#include "fuzz_support.h"
#include "gradingfile.h"
#include "lmsfile.h"
#include "messages.h"
#include "scorefile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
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

bool readCsv(const std::string &path, Tables *tables, CanvasExport *canvas = nullptr,
             std::string *said = nullptr)
{
    Reason fault;
    auto book = std::make_unique<Book>();
    book->students = -1;
    book->columns = -1;
    LoadResult result = canvas == nullptr
                            ? readScoresFromCsv(path.c_str(), book.get(), &fault)
                            : readCsvForImport(path.c_str(), book.get(), &fault, canvas);
    tables->take(*book);
    if (said != nullptr)
        *said = result == LOAD_DONE ? "" : loadFailureMessage(path.c_str(), result, fault);
    if (result != LOAD_DONE && (tables->students != 0 || tables->columns != 0))
        fail("a refused file left a grade book that is not empty");
    if (result == LOAD_OPEN_FAILED)
        fail("the file could not be opened");
    return result == LOAD_DONE;
}

// Makes the grading file of a Canvas export read into tables, as --import
// does, and checks what it gives Canvas back.
void checkCanvasGrading(const Tables &tables, const CanvasExport &canvas)
{
    auto grading = std::make_unique<Grading>();
    auto ids = std::make_unique<PlatformIds>();
    canvasGrading(canvas, tables.view(), grading.get(), ids.get());
    std::string text;
    Reason problem;
    if (!importedGradingText(tables.view(), *grading, *ids, &text, &problem)) {
        if (problem.detail.find("is not UTF-8 text") == std::string::npos)
            fail("a grading file not made, but not for text that is not UTF-8");
        return;
    }
    auto readBack = std::make_unique<Grading>();
    auto idsBack = std::make_unique<PlatformIds>();
    Reason fault;
    if (readGradingText(text, "g.toml", tables.names, tables.titles, tables.students,
                        tables.columns, readBack.get(), &fault, idsBack.get()) != GRADING_READ) {
        if (fault.detail.find("is given to both") == std::string::npos)
            fail("an imported grading file refused, but not for an identifier given twice");
        return;
    }
    std::string id;
    if (misreadColumn(tables.titles, tables.columns, *idsBack, &id) >= 0)
        fail("an imported column that Canvas would read as another assignment");
    for (int column = 0; column < tables.columns; column++)
        if (readBack->points[column] != grading->points[column] ||
            std::string(idsBack->columns[column]) != ids->columns[column])
            fail("a column's points or id changed through the grading file");
    for (int row = 0; row < tables.students; row++) {
        const StudentIdentifiers &made = ids->students[row];
        const StudentIdentifiers &read = idsBack->students[row];
        if (std::string(made.id) != read.id || std::string(made.login) != read.login ||
            std::string(made.section) != read.section)
            fail("a student's identifiers changed through the grading file");
        for (int column = 0; column < tables.columns; column++)
            if (readBack->marks[row][column] != grading->marks[row][column])
                fail("a cell's mark changed through the grading file");
    }
    std::ostringstream out;
    writePlatformCsv(out, PLATFORM_CANVAS, tables.view(), *readBack, *idsBack);
    // Imported again, what Canvas was given holds the export's cells: each
    // score the same, a blank cell blank and EX as EX. (--canvas refuses a
    // book with a student Canvas could not match.)
    int first = -1;
    if (unmatchedStudents(PLATFORM_CANVAS, tables.students, *idsBack, &first) > 0)
        return;
    std::ofstream(scratchPath("back.csv"), std::ios::binary) << out.str();
    Tables again;
    CanvasExport canvasAgain;
    if (!readCsv(scratchPath("back.csv"), &again, &canvasAgain) ||
        again.students != tables.students || again.columns != tables.columns)
        fail("what Canvas was given does not read back as its export");
    auto gradingAgain = std::make_unique<Grading>();
    canvasGrading(canvasAgain, again.view(), gradingAgain.get(), idsBack.get());
    for (int row = 0; row < tables.students; row++)
        for (int column = 0; column < tables.columns; column++) {
            double score = tables.scores[row][column];
            double scoreAgain = again.scores[row][column];
            if (gradingAgain->marks[row][column] != grading->marks[row][column] ||
                (score != scoreAgain && !(std::isnan(score) && std::isnan(scoreAgain))))
                fail("a cell that Canvas was given is not the export's");
        }
}

// Reads the input as --import does; returns whether it is a Canvas export.
bool readAsImport(const Tables &plain, bool plainRead, const std::string &plainMessage)
{
    Tables read;
    CanvasExport canvas;
    std::string message;
    bool done = readCsv(scratchPath("in.csv"), &read, &canvas, &message);
    if (!canvas.recognised) {
        if (done != plainRead || message != plainMessage ||
            (done && (scoreTextOf(read) != scoreTextOf(plain))))
            fail("CSV that is no Canvas export read otherwise as --import reads it");
        return false;
    }
    if (!done)
        return true;
    if (static_cast<int>(canvas.columns.size()) != read.columns ||
        static_cast<int>(canvas.students.size()) != read.students)
        fail("a Canvas export's columns or students are not the book's");
    for (const CanvasColumn &column : canvas.columns)
        if (column.lmsId.size() >= static_cast<size_t>(IDENTIFIER_SIZE))
            fail("a Canvas id longer than an identifier holds, taken");
    checkCanvasGrading(read, canvas);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::ofstream(scratchPath("in.csv"), std::ios::binary)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    Tables read;
    std::string said;
    bool plainRead = readCsv(scratchPath("in.csv"), &read, nullptr, &said);
    if (readAsImport(read, plainRead, said) || !plainRead)
        return 0;
    if (read.students < 0 || read.students > MAX_STUDENTS || read.columns < 0 ||
        read.columns > MAX_SCORES)
        fail("counts outside the tables");

    // As a score file and back.
    std::remove(scratchPath("book.txt").c_str());
    if (writeScoresToFile(scratchPath("book.txt").c_str(), read.names, read.titles, read.scores,
                          &read.students, &read.columns, SAVE_REPLACE) != WRITE_DONE)
        fail("a save failed");
    Tables loaded;
    LoadDetails details;
    if (loadScoreFile(scratchPath("book.txt").c_str(), loaded.names, loaded.titles, loaded.scores,
                      &loaded.students, &loaded.columns, &details) != LOAD_DONE)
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
