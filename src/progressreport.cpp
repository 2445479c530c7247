// Progress reports: the sheets of one page, each on printed pages of its
// own, its style inline and no script, every name and title escaped. A sheet
// is written from its own student's row and the class's figures alone, so
// that nothing of another student can reach it.
#include "progressreport.h"

#include "gradesreport.h"
#include "htmlreport.h"
#include "numbers.h"
#include "textinput.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <vector>

// ---- The date ----

bool reportDate(std::string *date, std::string *badEpoch)
{
    std::time_t seconds = std::time(nullptr);
    std::tm parts{};
    EpochSetting epoch = sourceDateEpoch(&seconds, badEpoch);
    if (epoch == EPOCH_BAD)
        return false;
    if (epoch == EPOCH_GIVEN)
        gmtime_r(&seconds, &parts);
    else
        localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    *date = text;
    return true;
}

// ---- The class's figures ----

// The class's mean and median of each column: NaN where fewer than
// MIN_CLASS_SCORES students have a score in it.
struct ClassFigures {
    long double means[MAX_SCORES];
    long double medians[MAX_SCORES];
};

// What every sheet of a page is written from: the book, its grading and
// grades, the class's figures, the class's name and the date.
struct ClassPage {
    BookView book;
    const Grading &grading;
    const Grades &grades;
    const ClassFigures &figures;
    const std::string &className;
    const std::string &date;
};

// ---- A student's points ----

// What one student has in a category (or, at -1, over every column): the
// points earned and possible of what counts, and the titles dropped.
struct CategoryPoints {
    long double earned = 0;
    long double possible = 0;
    std::vector<const char *> dropped;
};

// category -1: every column.
static CategoryPoints pointsOf(const ClassPage &page, int row, int category)
{
    const Grading &grading = page.grading;
    const Grades &grades = page.grades;
    CategoryPoints points;
    for (int column = 0; column < page.book.columns; column++) {
        if (category >= 0 && grading.columnCategory[column] != category)
            continue;
        CellUse use = grades.cellUses[row][column];
        if (use == CELL_KEPT || use == CELL_EXTRA)
            points.earned += earnedPoints(page.book.scores, row, column, grading);
        if (use == CELL_KEPT)
            points.possible += grading.points[column];
        if (use == CELL_DROPPED)
            points.dropped.push_back(page.book.titles[column]);
    }
    return points;
}

// ---- Cells ----

// Writes a cell holding a number as the page's words show it.
static void writeNumberCell(std::ostream &out, long double value)
{
    out << "<td>";
    writeWords(out, value);
    out << "</td>";
}

// Writes a cell holding a percentage as it is shown, with its sign, or a
// dash when there is none.
static void writePercentCell(std::ostream &out, long double percent, const Grading &grading)
{
    std::string shown = percentText(percent, grading);
    out << "<td>" << (shown.empty() ? "&ndash;" : shown + " %") << "</td>";
}

static std::string joined(const std::vector<const char *> &titles)
{
    std::string text;
    for (const char *title : titles)
        text += (text.empty() ? "" : ", ") + std::string(title);
    return text;
}

// ---- The class's figures ----

// Works out the class's figures of every column, over the students whose
// cell is not excused or ungraded, each cell as what it earns.
static void classFigures(const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                         const Grading &grading, ClassFigures *figures)
{
    static Figures ofColumns[MAX_SCORES];
    columnFigures(scores, numberOfStudents, numberOfScores, grading, ofColumns);
    for (int column = 0; column < numberOfScores; column++) {
        bool enough = ofColumns[column].count >= MIN_CLASS_SCORES;
        figures->means[column] = enough ? ofColumns[column].mean : NAN;
        figures->medians[column] = enough ? ofColumns[column].median : NAN;
    }
}

// ---- The sheet ----

// Writes the table of the categories of row: the weight and share of each
// when they are weighted, the points earned and possible, the percentage and
// the columns dropped.
static void writeCategories(std::ostream &out, const ClassPage &page, int row)
{
    const Grading &grading = page.grading;
    out << "<h2>Categories</h2>\n";
    if (grading.categoryCount == 0) {
        CategoryPoints all = pointsOf(page, row, -1);
        out << (grading.periodsWeighted ? "<p>Every column of a period counts"
                                        : "<p>Every column counts")
            << ", each out of its points: ";
        writeWords(out, all.earned);
        out << " points earned of ";
        writeWords(out, all.possible);
        out << " possible.</p>\n";
        return;
    }
    bool weighted = grading.weighting == WEIGHTING_CATEGORIES;
    const char *caption =
        !grading.periodsWeighted
            ? (weighted ? "The final grade is the mean of the category percentages, each "
                          "counting by its weight"
                        : "The final grade is the points earned over the points possible of "
                          "every category together")
            : (weighted ? "Each category over every period; a period's grade is the mean of "
                          "its category percentages, each counting by its weight"
                        : "Each category over every period; a period's grade is the points "
                          "earned over the points possible of every category together");
    out << "<table>\n<caption>" << caption
        << "</caption>\n<thead>\n<tr><th scope=\"col\">Category</th>"
        << (weighted ? "<th scope=\"col\">Weight</th><th scope=\"col\">Share</th>" : "")
        << "<th scope=\"col\">Points earned</th><th scope=\"col\">Points possible</th><th "
           "scope=\"col\">Percentage</th><th scope=\"col\">Dropped</th></tr>\n</thead>\n"
           "<tbody>\n";
    for (int category = 0; category < grading.categoryCount; category++) {
        CategoryPoints points = pointsOf(page, row, category);
        writeCategoryCells(out, grading, category);
        writeNumberCell(out, points.earned);
        writeNumberCell(out, points.possible);
        writePercentCell(out, page.grades.categoryPercents[row][category], grading);
        writeHtmlTextCell(out, joined(points.dropped), "text");
        out << "</tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

// Writes the table of the periods of row: the weight and share of each when
// they are weighted, and the percentage.
static void writePeriods(std::ostream &out, int row, const Grading &grading, const Grades &grades)
{
    if (grading.periodCount == 0)
        return;
    out << "<h2>Periods</h2>\n<table>\n<caption>"
        << (grading.periodsWeighted
                ? "The final grade is the mean of the period percentages, each counting by its "
                  "weight"
                : "Each period's grade, shown only: the final grade counts every column")
        << "</caption>\n<thead>\n<tr><th scope=\"col\">Period</th>"
        << (grading.periodsWeighted ? "<th scope=\"col\">Weight</th><th scope=\"col\">Share</th>"
                                    : "")
        << "<th scope=\"col\">Percentage</th></tr>\n</thead>\n<tbody>\n";
    for (int period = 0; period < grading.periodCount; period++) {
        writePeriodCells(out, grading, period);
        writePercentCell(out, grades.periodPercents[row][period], grading);
        out << "</tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

// Returns what the scores table says of a cell beside its score: missing,
// then how it counted, or nothing for a score that simply counts.
static std::string markOf(int row, int column, const Grading &grading, const Grades &grades)
{
    std::string mark = grading.marks[row][column] == MARK_MISSING ? "Missing" : "";
    const char *use = "";
    switch (grades.cellUses[row][column]) {
    case CELL_DROPPED:
        use = "dropped";
        break;
    case CELL_EXTRA:
        use = "extra credit";
        break;
    case CELL_EXCUSED:
        use = "excused";
        break;
    case CELL_UNGRADED:
        use = "not graded yet";
        break;
    case CELL_UNCOUNTED:
        use = "not counted";
        break;
    case CELL_KEPT:
        break;
    }
    if (use[0] == '\0')
        return mark;
    if (!mark.empty())
        return mark + ", " + use;
    mark = use;
    mark[0] = static_cast<char>(mark[0] - 'a' + 'A');
    return mark;
}

// Writes the table of every column of row: its category, its period, the
// score, the points, the percentage, the mark, and the class's mean and
// median.
static void writeScores(std::ostream &out, const ClassPage &page, int row)
{
    const Grading &grading = page.grading;
    const Grades &grades = page.grades;
    out << "<h2>Scores</h2>\n";
    if (page.book.columns == 0) {
        out << "<p>No scores yet.</p>\n";
        return;
    }
    bool categories = grading.categoryCount > 0;
    bool periods = grading.periodCount > 0;
    out << "<table>\n<caption>Each score, out of its points, and the class's mean and "
           "median</caption>\n<thead>\n<tr><th scope=\"col\">Column</th>";
    if (categories)
        out << "<th scope=\"col\">Category</th>";
    if (periods)
        out << "<th scope=\"col\">Period</th>";
    out << "<th scope=\"col\">Score</th><th scope=\"col\">Points</th><th "
           "scope=\"col\">Percentage</th><th scope=\"col\">Mark</th><th scope=\"col\">Class "
           "mean</th><th scope=\"col\">Class median</th></tr>\n</thead>\n<tbody>\n";
    for (int column = 0; column < page.book.columns; column++) {
        CellUse use = grades.cellUses[row][column];
        bool leftOut = use == CELL_EXCUSED || use == CELL_UNGRADED;
        long double earned = earnedPoints(page.book.scores, row, column, grading);
        out << "<tr><th scope=\"row\">";
        writeEscaped(out, page.book.titles[column]);
        out << "</th>";
        if (categories) {
            int category = grading.columnCategory[column];
            writeHtmlTextCell(out, category < 0 ? "" : grading.categoryNames[category], "text");
        }
        if (periods) {
            int period = grading.columnPeriod[column];
            writeHtmlTextCell(out, period < 0 ? "" : grading.periodNames[period], "text");
        }
        if (leftOut)
            out << "<td>&ndash;</td>";
        else
            writeNumberCell(out, earned);
        writeNumberCell(out, grading.points[column]);
        writePercentCell(out, leftOut ? NAN : 100 * earned / grading.points[column], grading);
        out << "<td class=\"text\">";
        writeEscaped(out, markOf(row, column, grading, grades).c_str());
        out << "</td>";
        for (long double figure : {page.figures.means[column], page.figures.medians[column]}) {
            out << "<td>";
            writeValue(out, figure);
            out << "</td>";
        }
        out << "</tr>\n";
    }
    out << "</tbody>\n</table>\n<p class=\"note\">The class's mean and median are shown "
           "only for a column in which at least "
        << MIN_CLASS_SCORES
        << " students have a score, so that no classmate's score can be worked out from "
           "them.</p>\n";
}

static void writeMissingWork(std::ostream &out, const ClassPage &page, int row)
{
    out << "<h2>Missing work</h2>\n";
    int listed = 0;
    for (int column = 0; column < page.book.columns; column++) {
        if (page.grading.marks[row][column] != MARK_MISSING)
            continue;
        out << (listed++ == 0 ? "<ul>\n" : "") << "<li>";
        writeEscaped(out, page.book.titles[column]);
        out << "</li>\n";
    }
    out << (listed == 0 ? "<p>None.</p>\n" : "</ul>\n");
}

// Writes the letter scale as a table of two rows: the letters, and the
// percentage each begins at.
static void writeLetterScale(std::ostream &out, const Grading &grading)
{
    out << "<h2>Letter scale</h2>\n<table>\n<caption>The letter of a final grade is that of "
           "the highest percentage it reaches</caption>\n<tbody>\n<tr><th "
           "scope=\"row\">Letter</th>";
    for (int letter = 0; letter < grading.letterCount; letter++) {
        out << "<td>";
        writeEscaped(out, grading.letterNames[letter]);
        out << "</td>";
    }
    out << "</tr>\n<tr><th scope=\"row\">From</th>";
    for (int letter = 0; letter < grading.letterCount; letter++) {
        out << "<td>";
        writeWords(out, grading.letterBounds[letter]);
        out << " %</td>";
    }
    out << "</tr>\n</tbody>\n</table>\n";
}

// Writes the sheet of the student of row, the sheet-th of the page.
static void writeSheet(std::ostream &out, const ClassPage &page, int sheet, int row)
{
    const Grading &grading = page.grading;
    const Grades &grades = page.grades;
    out << "<article class=\"sheet\" aria-labelledby=\"sheet" << sheet << "\">\n<h1 id=\"sheet"
        << sheet << "\">Progress report: ";
    writeEscaped(out, page.book.names[row]);
    out << "</h1>\n<dl class=\"about\"><dt>Class</dt><dd>";
    writeEscaped(out, page.className.c_str());
    out << "</dd><dt>Date</dt><dd>" << page.date << "</dd></dl>\n<h2>Final grade</h2>\n";
    std::string final = percentText(grades.finals[row], grading);
    if (final.empty())
        out << "<p class=\"final\">No final grade yet: no score counts so far.</p>\n";
    else {
        out << "<p class=\"final\"><strong>" << final << " %</strong>, letter <strong>";
        writeEscaped(out, letterText(grades.finals[row], grading).c_str());
        out << "</strong></p>\n";
    }
    writeCategories(out, page, row);
    writePeriods(out, row, grading, grades);
    writeScores(out, page, row);
    writeMissingWork(out, page, row);
    writeLetterScale(out, grading);
    out << "</article>\n";
}

// ---- The page ----

const char SHEET_STYLE[] = R"(body { font-family: sans-serif; color: #1a1a1a; margin: 2rem; }
.sheet { max-width: 50rem; }
.sheet + .sheet { break-before: page; page-break-before: always; margin-top: 3rem;
  border-top: 2px solid #8c8c8c; padding-top: 1rem; }
h1 { font-size: 1.5rem; margin: 0 0 0.5rem; }
h2 { font-size: 1.1rem; margin: 1.25rem 0 0.4rem; }
dl.about { display: grid; grid-template-columns: auto 1fr; gap: 0 0.75rem; margin: 0; }
dl.about dt { color: #4d4d4d; }
dl.about dd { margin: 0; }
.final { font-size: 1.2rem; margin: 0; }
table { border-collapse: collapse; }
caption { text-align: left; padding-bottom: 0.3rem; }
th, td { border: 1px solid #8c8c8c; padding: 0.2rem 0.5rem; }
th { text-align: left; background: #f0f0f0; }
td { text-align: right; font-variant-numeric: tabular-nums; }
td.text { text-align: left; }
.note { font-size: 0.85rem; color: #4d4d4d; }
@page { margin: 15mm; }
@media print {
  body { margin: 0; font-size: 10pt; }
  .sheet + .sheet { margin-top: 0; border-top: none; padding-top: 0; }
  th { background: none; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; page-break-inside: avoid; }
  h1, h2, caption { break-after: avoid; page-break-after: avoid; }
}
)";

void writeProgressReport(std::ostream &out, const char *pageName, const std::string &date,
                         const BookView &book, const Grading &grading, const Grades &grades,
                         int onlyRow)
{
    const std::string className = shownFileName(withoutFolders(pageName));
    ClassFigures figures{};
    classFigures(book.scores, book.students, book.columns, grading, &figures);
    const ClassPage page{book, grading, grades, figures, className, date};
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    if (onlyRow >= 0) {
        out << "Progress report: ";
        writeEscaped(out, book.names[onlyRow]);
        out << ", ";
    } else {
        out << "Progress reports: ";
    }
    writeEscaped(out, className.c_str());
    out << "</title>\n<style>\n" << SHEET_STYLE << "</style>\n</head>\n<body>\n<main>\n";
    if (book.students == 0) {
        out << "<h1>Progress reports: ";
        writeEscaped(out, className.c_str());
        out << "</h1>\n<p>The class has no students yet.</p>\n";
    }
    int sheet = 0;
    for (int row = 0; row < book.students; row++)
        if (onlyRow < 0 || row == onlyRow)
            writeSheet(out, page, ++sheet, row);
    out << "</main>\n</body>\n</html>\n";
}
