// libFuzzer target: arbitrary bytes as a grading file, through the real
// reader, for a book whose titles and names the file may name (one title
// ends in *, one name is not UTF-8, scores go below 0 and far beyond their
// points). Every input is either refused with a message at a line of the
// file, in our own words and never the TOML parser's, or gives grades that
// leave out exactly the cells it marks excused or ungraded, and that the
// table, the CSV, the figures, the notes, the page, the progress
// reports and the platforms' CSV show: a category has a percentage exactly
// when a column of it is kept for the student, the final exactly when a
// category has one, a weighted period exactly when a column of it is kept,
// a period only shown when one is kept or dropped, every percentage is a
// number of at most 12 characters, every row of the CSV has its cells, and
// one student's progress report names no other student. The lexer's
// tokens follow one another over the whole text, each at the line and byte
// column that counting the line ends before it gives.
#include "fuzz_support.h"
#include "grades.h"
#include "gradesreport.h"
#include "gradingfile.h"
#include "htmlreport.h"
#include "lmsfile.h"
#include "messages.h"
#include "numbers.h"
#include "progressreport.h"
#include "report.h"
#include "tomltext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The book every input grades.
const Tables &book()
{
    static Tables *tables = [] {
        auto *made = new Tables;
        made->students = 0;
        made->columns = 0;
        made->addTitles({"Bonus", "Exam", "HW 1", "HW 2", "HW 3", "Quiz 1", "Star*"});
        made->addStudent("Adams, Ann", {5, 84, 50, 65, 12, 9, 1});
        made->addStudent("Baker, Ben", {0, -3, 1e300, 0, 7.5, 85, 2});
        made->addStudent("Caf\xE9", {1, 2, 3, 4, 5, 6, 7});
        made->addStudent("Chen, Li", {-1e300, 95, 0.001, 100, 24, 10, 3});
        return made;
    }();
    return *tables;
}

// Lexes text, checking each token's place.
void checkTokens(const std::string &text)
{
    TomlLexer lexer = tomlLexer(text);
    size_t at = lexer.at;
    size_t lineStart = at;
    int line = 1;
    for (;;) {
        TomlToken token = nextToken(&lexer);
        if (token.begin != at)
            fail("a token that does not begin where the one before ends");
        if (token.line != line || token.column != static_cast<int>(at - lineStart) + 1)
            fail("a token at a line or column other than its own");
        if (token.kind == TOKEN_END) {
            if (at != text.size())
                fail("the tokens end before the text");
            return;
        }
        if (token.end <= token.begin || token.end > text.size())
            fail("a token of no bytes, or past the text");
        for (size_t byte = token.begin; byte < token.end; byte++)
            if (text[byte] == '\n') {
                line++;
                lineStart = byte + 1;
            }
        at = token.end;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Tables &tables = book();
    std::string text(reinterpret_cast<const char *>(data), size);
    checkTokens(text);
    auto grading = std::make_unique<Grading>();
    auto ids = std::make_unique<PlatformIds>();
    auto grades = std::make_unique<Grades>();
    Reason fault;
    GradingResult result =
        readGradingText(text, "g.toml", tables.names, tables.titles, tables.students,
                        tables.columns, grading.get(), &fault, ids.get());
    if (result == GRADING_REFUSED) {
        if (fault.line < 1 || fault.detail.empty())
            fail("a refusal without its line and reason");
        if (fault.line > 1 + std::count(text.begin(), text.end(), '\n'))
            fail("a refusal at a line past the file's end");
        // The parser's words reach a refusal only as part of the file it quotes.
        // A quote may end on a word that our own words follow with a blank
        // ("1[expected is not a number"), so the file need hold only the word.
        struct ParserWords {
            const char *inReason;
            const char *inFile;
        };
        for (ParserWords words : {ParserWords{"Error while parsing", "Error while parsing"},
                                  ParserWords{"not valid TOML", "not valid TOML"},
                                  ParserWords{"expected ", "expected"}})
            if (fault.detail.find(words.inReason) != std::string::npos &&
                text.find(words.inFile) == std::string::npos)
                fail("a refusal in the TOML parser's words");
        return 0;
    }
    if (result != GRADING_READ)
        fail("text read as no file");
    if (grading->decimals < 0 || grading->decimals > MAX_DECIMALS || grading->letterCount < 1 ||
        grading->categoryCount < 0 || grading->categoryCount > MAX_CATEGORIES ||
        grading->periodCount < 0 || grading->periodCount > MAX_PERIODS)
        fail("settings out of their bounds");
    computeGrades(tables.scores, tables.students, tables.columns, *grading, grades.get());
    for (int row = 0; row < tables.students; row++) {
        for (int column = 0; column < tables.columns; column++) {
            CellUse use = grades->cellUses[row][column];
            CellMark mark = grading->marks[row][column];
            if (use != CELL_UNCOUNTED && ((use == CELL_EXCUSED) != (mark == MARK_EXCUSED) ||
                                          (use == CELL_UNGRADED) != (mark == MARK_UNGRADED)))
                fail("a cell excused or not graded yet counted, or one left out unmarked");
        }
        bool anyCategory = grading->categoryCount == 0;
        for (int category = 0; category < grading->categoryCount; category++) {
            bool kept = false;
            for (int column = 0; column < tables.columns; column++)
                kept = kept || (grading->columnCategory[column] == category &&
                                grades->cellUses[row][column] == CELL_KEPT);
            bool percent = !std::isnan(grades->categoryPercents[row][category]);
            if (percent != kept)
                fail("a category's percentage without a column kept, or the other way");
            anyCategory = anyCategory || percent;
        }
        if (grading->categoryCount > 0 && anyCategory == std::isnan(grades->finals[row]))
            fail("a final without a category, or the other way");
        for (int period = 0; period < grading->periodCount; period++) {
            bool counted = false;
            for (int column = 0; column < tables.columns; column++) {
                CellUse use = grades->cellUses[row][column];
                counted =
                    counted ||
                    (grading->columnPeriod[column] == period &&
                     (use == CELL_KEPT || (!grading->periodsWeighted && use == CELL_DROPPED)));
            }
            if (counted == std::isnan(grades->periodPercents[row][period]))
                fail("a period's percentage without a column counted, or the other way");
        }
        for (int grade = 0; grade <= grading->categoryCount + grading->periodCount; grade++) {
            long double percent = grade < grading->categoryCount
                                      ? grades->categoryPercents[row][grade]
                                  : grade < grading->categoryCount + grading->periodCount
                                      ? grades->periodPercents[row][grade - grading->categoryCount]
                                      : grades->finals[row];
            std::string shown = percentText(percent, *grading);
            if (shown.size() > static_cast<size_t>(WIDEST_SHOWN_NUMBER) ||
                shown.find_first_of("in") != std::string::npos)
                fail("a percentage shown wider than 12 characters, or not a number");
        }
    }
    // The figures of each column as the grading counts them, and of the finals.
    std::ostringstream figures;
    static Figures columns[MAX_SCORES];
    columnFigures(tables.scores, tables.students, tables.columns, *grading, columns);
    Figures finals{};
    finalFigures(*grades, tables.students, *grading, &finals);
    displayStatistics(figures, tables.titles, tables.students, tables.columns, columns, nullptr,
                      &finals, grading->decimals);
    if (figures.str().find("inf") != std::string::npos ||
        figures.str().find("nan") != std::string::npos)
        fail("a figure that is not a number");
    std::ostringstream out;
    writeGradesTable(out, "g.toml", GRADING_READ, tables.names, tables.students, *grading, *grades);
    for (const GradeNote &note :
         gradeNotes(tables.scores, tables.students, tables.columns, *grading, *grades))
        out << gradeNoteText(note, "g.toml", tables.view(), *grading);
    writeHtmlReport(out, "g.toml", tables.view(), grading.get(), grades.get());
    writeProgressReport(out, "g.toml", "2026-12-21", tables.view(), *grading, *grades, -1);
    // One student's progress report is the same whatever the others are named.
    Text renamed[MAX_STUDENTS];
    for (int row = 0; row < tables.students; row++) {
        for (int other = 0; other < tables.students; other++)
            strcpy_s(renamed[other], STRING_SIZE, other == row ? tables.names[row] : "Someone");
        std::ostringstream sheet;
        std::ostringstream anonymous;
        for (auto *page : {&sheet, &anonymous})
            writeProgressReport(*page, "g.toml", "2026-12-21",
                                BookView{page == &sheet ? tables.names : renamed, tables.titles,
                                         tables.scores, tables.students, tables.columns},
                                *grading, *grades, row);
        if (sheet.str() != anonymous.str())
            fail("a student's progress report holds another student's name");
    }
    for (Platform platform : {PLATFORM_CANVAS, PLATFORM_MOODLE}) {
        int first = -1;
        int unmatched = unmatchedStudents(platform, tables.students, *ids, &first);
        if (unmatched > 0)
            out << unmatchedRefusal(platform, tables.names[first], unmatched, "g.toml", true);
        writePlatformCsv(out, platform, tables.view(), *grading, *ids);
    }
    std::ostringstream csv;
    writeGradesCsv(csv, tables.names, tables.students, *grading, *grades);
    std::string written = csv.str();
    size_t rows = 0;
    for (size_t at = written.find("\r\n"); at != std::string::npos;
         at = written.find("\r\n", at + 2))
        rows++;
    if (rows != static_cast<size_t>(tables.students) + 1)
        fail("the CSV has a row too many or too few");
    return 0;
}
