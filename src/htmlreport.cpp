// The printable report: one HTML page with its style sheet inline and its
// charts drawn as inline SVG, so that it needs nothing from outside to open
// or print. Every name and title is escaped. On paper, a wide table is
// printed in groups of columns that fit the page at a readable size.
#include "htmlreport.h"

#include "gradesreport.h"
#include "numbers.h"
#include "textinput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

// ---- The scale of the charts ----

// Returns the smallest nice width (1, 2 or 5 times a power of ten) that is
// at least target, or the largest double when none is.
static double niceWidthAtLeast(double target)
{
    double power = std::pow(10.0, std::floor(std::log10(target)));
    for (double step : {1.0, 2.0, 5.0, 10.0, 20.0}) {
        double width = step * power;
        if (width >= target && std::isfinite(width))
            return width;
    }
    return std::numeric_limits<double>::max();
}

static double nextNiceWidth(double width)
{
    return niceWidthAtLeast(std::nextafter(width, std::numeric_limits<double>::infinity()));
}

ChartScale chooseChartScale(const double values[], int count)
{
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (int index = 0; index < count; index++) {
        if (!std::isfinite(values[index]))
            continue;
        lowest = std::fmin(lowest, values[index]);
        highest = std::fmax(highest, values[index]);
    }
    if (lowest > highest)
        return ChartScale{0, 1, 0};
    if (lowest == highest) {
        double width = niceWidthAtLeast(std::fmax(std::fabs(lowest), 10.0) / 10);
        double first = std::floor(lowest / width);
        // A value on an edge above 0 ends its bin, as the top edge of a scale does.
        if (first == lowest / width && lowest > 0)
            first -= 1;
        return ChartScale{first, width, 1};
    }
    // Counting in widths keeps even the widest range of doubles finite.
    double width = niceWidthAtLeast(highest / MAX_BINS - lowest / MAX_BINS);
    for (;;) {
        double first = std::floor(lowest / width);
        double bins = std::ceil(highest / width) - first;
        if (bins <= MAX_BINS || width == std::numeric_limits<double>::max())
            return ChartScale{first, width, static_cast<int>(std::fmin(bins, MAX_BINS))};
        width = nextNiceWidth(width);
    }
}

double binEdge(const ChartScale &scale, int bin)
{
    // The edge past the largest double, of a scale as wide as every double,
    // holds the largest double.
    const double largest = std::numeric_limits<double>::max();
    return std::fmax(-largest, std::fmin(largest, (scale.startInWidths + bin) * scale.width));
}

// Returns the bin that holds value: the one whose lower edge is the last not
// above it, counting a value within a hair of an edge (0.3 in bins 0.1 wide)
// as on it; the top edge and anything beyond the scale go to the nearest bin.
static int binOf(const ChartScale &scale, double value)
{
    double position = value / scale.width - scale.startInWidths;
    double nearestEdge = std::nearbyint(position);
    if (std::fabs(position - nearestEdge) < 1e-9 * std::fmax(1.0, std::fabs(position)))
        position = nearestEdge;
    double bin = std::floor(position);
    if (bin < 0)
        return 0;
    if (bin >= scale.bins)
        return scale.bins - 1;
    return static_cast<int>(bin);
}

void countInBins(const double values[], int count, const ChartScale &scale, int binCounts[MAX_BINS])
{
    for (int bin = 0; bin < scale.bins; bin++)
        binCounts[bin] = 0;
    for (int index = 0; index < count; index++)
        if (std::isfinite(values[index]) && scale.bins > 0)
            binCounts[binOf(scale, values[index])]++;
}

std::string edgeLabel(double edge, const ChartScale &scale)
{
    if (edge == 0 || !std::isfinite(edge))
        return edge == 0 ? "0" : "-";
    // One stream for every label, so that none is built per label; each
    // way below sets the notation and the precision it writes in.
    static std::ostringstream label;
    label.str("");
    int widthExponent = static_cast<int>(std::floor(std::log10(scale.width) + 1e-9));
    double magnitude = std::fabs(edge);
    int edgeExponent = static_cast<int>(std::floor(std::log10(magnitude) + 1e-9));
    if (magnitude >= 1e15 || widthExponent < -4) {
        int digits = std::max(0, std::min(3, edgeExponent - widthExponent));
        writeScientificNumber(label, edge, digits);
        return label.str();
    }
    label << std::fixed;
    if (magnitude >= 1e4) {
        static const char units[] = {'k', 'M', 'G', 'T'};
        int unit = std::min(4, edgeExponent / 3);
        int decimals = std::max(0, 3 * unit - widthExponent);
        if (decimals <= 2) {
            writeNumber(label << std::setprecision(decimals), edge / std::pow(10.0, 3 * unit))
                << units[unit - 1];
            return label.str();
        }
    }
    writeNumber(label << std::setprecision(std::max(0, -widthExponent)), edge);
    return label.str();
}

// ---- Text on the page ----

void writeEscaped(std::ostream &out, const char *text)
{
    for (const char *c = text; *c != '\0'; c++) {
        switch (*c) {
        case '&':
            out << "&amp;";
            break;
        case '<':
            out << "&lt;";
            break;
        case '>':
            out << "&gt;";
            break;
        case '"':
            out << "&quot;";
            break;
        case '\'':
            out << "&#39;";
            break;
        default:
            out << *c;
        }
    }
}

// Returns a score or an average as writeValue writes it.
static std::string valueText(long double value, int decimals = 1)
{
    return std::isnan(value) ? "&ndash;" : shownNumber(value, decimals);
}

void writeValue(std::ostream &out, long double value, int decimals)
{
    out << valueText(value, decimals);
}

void writeWords(std::ostream &out, long double value)
{
    const int WORDS_DIGITS = 12;
    out << shownRoundedNumber(value, WORDS_DIGITS);
}

const char *withoutFolders(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr || slash[1] == '\0' ? path : slash + 1;
}

// ---- The page's style ----

const char PAGE_STYLE[] = R"(body { font-family: sans-serif; color: #1a1a1a; margin: 2rem; }
h1 { font-size: 1.5rem; }
h2 { font-size: 1.2rem; margin-top: 2rem; }
.scroll { overflow-x: auto; max-width: 100%; }
table { border-collapse: collapse; }
caption { text-align: left; font-weight: bold; padding-bottom: 0.5rem; }
th, td { border: 1px solid #8c8c8c; padding: 0.25rem 0.6rem; }
th { text-align: left; background: #f0f0f0; }
td { text-align: right; font-variant-numeric: tabular-nums; }
th[scope="row"], thead th:first-child { position: sticky; left: 0; white-space: nowrap; }
tfoot th, tfoot td { font-weight: bold; border-top: 2px solid #1a1a1a; }
.print-groups { display: none; }
.charts { display: flex; flex-wrap: wrap; gap: 1.5rem; }
figure { margin: 0; break-inside: avoid; page-break-inside: avoid; }
figcaption { font-weight: bold; margin-bottom: 0.25rem; }
svg { display: block; max-width: 100%; height: auto; }
.bar { fill: #3b6ea8; }
.axis { stroke: #1a1a1a; }
svg text { font-family: sans-serif; font-size: 11px; fill: #1a1a1a; }
dl.figures { display: grid; grid-template-columns: repeat(3, auto auto); gap: 0 0.5rem;
  justify-content: start; margin: 0.25rem 0 0; font-size: 0.85rem; }
dl.figures dt { color: #4d4d4d; }
dl.figures dd { margin: 0; font-variant-numeric: tabular-nums; }
@page { size: landscape; margin: 12mm; }
@media print {
  body { margin: 0; font-size: 9pt; }
  table { font-size: 8pt; }
  th, td { padding: 1pt 3pt; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; page-break-inside: avoid; }
  h1, h2, h2 + p { break-after: avoid; page-break-after: avoid; }
  th { background: none; }
  th[scope="row"], thead th:first-child { position: static; }
  .charts { gap: 0.8rem; }
  .charts figure { width: 31%; }
  svg { width: 100%; }
}
)";

// The width of a printed page's text, landscape, in points: Letter's, the
// narrower of Letter and A4, less the margins.
const double PRINTED_WIDTH = 724;
// What one character of the 8 pt table takes on paper at the most, and what
// a cell takes beside its text, in points.
const double PRINTED_CHARACTER = 5.6;
const double PRINTED_CELL_PADDING = 8;

// What every part of the page reads: the book, the figures of each of its
// columns, and the grading with its grades (both nullptr without one).
struct PageBook {
    BookView book;
    const Figures *figures;
    const Grading *grading;
    const Grades *grades;
};

// ---- The table ----

void writeHtmlTextCell(std::ostream &out, const std::string &text, const char *cellClass)
{
    out << (cellClass == nullptr ? "<td>" : std::string("<td class=\"") + cellClass + "\">");
    if (text.empty())
        out << "&ndash;";
    else
        writeEscaped(out, text.c_str());
    out << "</td>";
}

// Returns the grade of row (every student's in values, at -1) that the
// grade-th cell after the scores shows: each category's, each period's,
// then the final.
static long double gradeOfCell(const Grading &grading, const Grades &grades, int row, int grade)
{
    if (grade < grading.categoryCount)
        return grades.categoryPercents[row][grade];
    grade -= grading.categoryCount;
    if (grade < grading.periodCount)
        return grades.periodPercents[row][grade];
    return grades.finals[row];
}

// Writes the cells of one student's grades (row), or with row -1 the
// class's mean of each: a cell per category, per period, the final, the
// letter.
static void writeGradeCells(std::ostream &out, const Grading &grading, const Grades &grades,
                            int row, int numberOfStudents)
{
    long double values[MAX_STUDENTS];
    Figures figures{};
    for (int grade = 0; grade <= grading.categoryCount + grading.periodCount; grade++) {
        if (row >= 0) {
            writeHtmlTextCell(out, percentText(gradeOfCell(grading, grades, row, grade), grading));
            continue;
        }
        for (int student = 0; student < numberOfStudents; student++)
            values[student] = gradeOfCell(grading, grades, student, grade);
        calculateFigures(values, numberOfStudents, &figures);
        writeHtmlTextCell(out, percentText(figures.mean, grading));
    }
    if (row >= 0)
        writeHtmlTextCell(out, letterText(grades.finals[row], grading));
    else
        out << "<td></td>";
}

// Whether a table ends with the totals: the averages or the grades.
enum TableTotals { WITHOUT_TOTALS, WITH_TOTALS };

// Writes a table of the scores in columns first to last - 1, each column's
// average the mean of its figures; with its totals (of the whole table, or
// of its last printed group), without a grading the students' averages and
// the mean of all scores, with one the grades in their place. columns is
// its colgroup, or empty.
static void writeTable(std::ostream &out, const PageBook &page, const std::string &caption,
                       const std::string &columns, int first, int last, TableTotals totals)
{
    const BookView &book = page.book;
    const Grading *grading = page.grading;
    const Grades *grades = page.grades;
    bool withAverage = totals == WITH_TOTALS && grading == nullptr;
    bool withGrades = totals == WITH_TOTALS && grading != nullptr;
    out << "<table>\n<caption>" << caption << "</caption>\n"
        << columns << "<thead>\n<tr><th scope=\"col\">Student</th>";
    for (int column = first; column < last; column++) {
        out << "<th scope=\"col\">";
        writeEscaped(out, book.titles[column]);
        out << "</th>";
    }
    if (withAverage)
        out << "<th scope=\"col\">Average</th>";
    for (int category = 0; withGrades && category < grading->categoryCount; category++) {
        out << "<th scope=\"col\">";
        writeEscaped(out, grading->categoryNames[category]);
        out << "</th>";
    }
    for (int period = 0; withGrades && period < grading->periodCount; period++) {
        out << "<th scope=\"col\">";
        writeEscaped(out, grading->periodNames[period]);
        out << "</th>";
    }
    if (withGrades)
        out << "<th scope=\"col\">Final</th><th scope=\"col\">Letter</th>";
    out << "</tr>\n</thead>\n<tbody>\n";
    for (int row = 0; row < book.students; row++) {
        out << "<tr><th scope=\"row\">";
        writeEscaped(out, book.names[row]);
        out << "</th>";
        for (int column = first; column < last; column++) {
            CellMark mark = grading == nullptr ? MARK_NONE : grading->marks[row][column];
            out << "<td>";
            if (mark == MARK_EXCUSED)
                out << "<abbr title=\"excused\">EX</abbr>";
            else if (mark == MARK_MISSING)
                out << "<abbr title=\"missing\">M</abbr>";
            else if (mark == MARK_UNGRADED)
                out << "<abbr title=\"not graded yet\">&ndash;</abbr>";
            else
                writeValue(out, book.scores[row][column]);
            out << "</td>";
        }
        if (withAverage) {
            out << "<td>";
            writeValue(out, meanOfValues(book.scores[row], book.columns));
            out << "</td>";
        }
        if (withGrades)
            writeGradeCells(out, *grading, *grades, row, book.students);
        out << "</tr>\n";
    }
    out << "</tbody>\n<tfoot>\n<tr><th scope=\"row\">Column average</th>";
    for (int column = first; column < last; column++) {
        out << "<td>";
        writeValue(out, page.figures[column].mean);
        out << "</td>";
    }
    if (withAverage) {
        out << "<td>";
        writeValue(out, calculateBookAverage(book.scores, book.students, book.columns));
        out << "</td>";
    }
    if (withGrades)
        writeGradeCells(out, *grading, *grades, -1, book.students);
    out << "</tr>\n</tfoot>\n</table>\n";
}

// How a table wider than the page is printed: in groups of columns that fit
// it at 8 pt, each beginning with the students' names.
struct PrintedGroups {
    int perGroup;        // columns of scores in a group
    double nameWidth;    // the name column's width, in points
    double cellWidth;    // a score column's width, in points
    double averageWidth; // the Average column's width, in points
    int gradeColumns;    // the columns of the grades after it: each category and period, Final,
                         // Letter
    double gradeWidth;   // the width of each, in points
};

// Returns how the table of the grade book is printed: the names and the
// widest score or average set the widths, the page how many columns fit.
static PrintedGroups printedGroups(const PageBook &page)
{
    const BookView &book = page.book;
    const Grading *grading = page.grading;
    int longestGrade = std::max(displayWidth("Letter"), displayWidth("100.0000"));
    for (int letter = 0; grading != nullptr && letter < grading->letterCount; letter++)
        longestGrade = std::max(longestGrade, displayWidth(grading->letterNames[letter]));
    for (int row = 0; grading != nullptr && row < book.students; row++)
        for (int grade = 0; grade < grading->categoryCount + grading->periodCount; grade++)
            longestGrade = std::max(
                longestGrade, displayWidth(percentText(
                                  gradeOfCell(*grading, *page.grades, row, grade), *grading)));
    int longestName = displayWidth("Column average");
    int longestValue = 1;
    for (int row = 0; row < book.students; row++) {
        longestName = std::max(longestName, displayWidth(book.names[row]));
        for (int column = 0; column <= book.columns; column++) {
            if (column == book.columns && grading != nullptr)
                break; // the Final stands in place of the average
            long double value = column < book.columns
                                    ? book.scores[row][column]
                                    : meanOfValues(book.scores[row], book.columns);
            longestValue = std::max(longestValue, displayWidth(valueText(value)));
        }
    }
    PrintedGroups groups{};
    groups.nameWidth = longestName * PRINTED_CHARACTER + PRINTED_CELL_PADDING;
    groups.cellWidth = longestValue * PRINTED_CHARACTER + PRINTED_CELL_PADDING;
    groups.averageWidth =
        grading != nullptr ? 0
                           : std::max(longestValue, displayWidth("Average")) * PRINTED_CHARACTER +
                                 PRINTED_CELL_PADDING;
    groups.gradeColumns =
        grading == nullptr ? 0 : grading->categoryCount + grading->periodCount + 2;
    groups.gradeWidth = longestGrade * PRINTED_CHARACTER + PRINTED_CELL_PADDING;
    double room = PRINTED_WIDTH - groups.nameWidth - groups.averageWidth -
                  groups.gradeColumns * groups.gradeWidth;
    int fitting = std::max(1, static_cast<int>(room / groups.cellWidth));
    // As many groups as it takes, as evenly filled as they can be.
    int count = (book.columns + fitting - 1) / fitting;
    groups.perGroup = count <= 1 ? fitting : (book.columns + count - 1) / count;
    return groups;
}

// Writes the print style of the groups: the whole table then stays on the
// screen, and the groups go to paper, each column as wide as planned.
static void writeGroupStyle(std::ostream &out, const PrintedGroups &groups)
{
    out << "@media print {\n  .scroll { display: none; }\n"
           "  .print-groups { display: block; }\n"
           "  .print-groups table { table-layout: fixed; margin-bottom: 12pt; }\n"
           "  .print-groups thead th { overflow-wrap: anywhere; }\n"
           "  .print-groups col { width: ";
    writeNumber(out << std::fixed << std::setprecision(1), groups.cellWidth) << "pt; }\n";
    out << "  .print-groups col.names { width: ";
    writeNumber(out, groups.nameWidth) << "pt; }\n";
    if (groups.averageWidth > 0) {
        out << "  .print-groups col.average { width: ";
        writeNumber(out, groups.averageWidth) << "pt; }\n";
    }
    if (groups.gradeColumns > 0) {
        out << "  .print-groups col.grade { width: ";
        writeNumber(out, groups.gradeWidth) << "pt; }\n";
    }
    out << "}\n";
}

// The last group has the totals.
static void writePrintedGroups(std::ostream &out, const PrintedGroups &groups, const PageBook &page)
{
    out << "<div class=\"print-groups\">\n";
    for (int first = 0; first < page.book.columns; first += groups.perGroup) {
        int last = std::min(page.book.columns, first + groups.perGroup);
        bool withTotals = last == page.book.columns;
        std::ostringstream caption;
        caption << "Scores of " << page.book.students << " students, columns " << first + 1
                << " to " << last << " of " << page.book.columns;
        std::string columns = "<colgroup><col class=\"names\">";
        for (int column = first; column < last; column++)
            columns += "<col>";
        if (withTotals && groups.averageWidth > 0)
            columns += "<col class=\"average\">";
        for (int grade = 0; withTotals && grade < groups.gradeColumns; grade++)
            columns += "<col class=\"grade\">";
        columns += "</colgroup>\n";
        writeTable(out, page, caption.str(), columns, first, last,
                   withTotals ? WITH_TOTALS : WITHOUT_TOTALS);
    }
    out << "</div>\n";
}

// ---- The charts ----

// Chart layout, in SVG units: a slot for each bar, the plot's height, and
// room above it and below it for the counts, the edges and the axis's name.
const int SLOT_WIDTH = 36;
const int BAR_WIDTH = 30;
const int PLOT_HEIGHT = 120;
const int MARGIN_TOP = 18;
const int MARGIN_BOTTOM = 34;
// The most room one character of an edge label (11 px) takes.
const int LABEL_CHARACTER = 7;

// What the charts of a page count: points, or with a grading the
// percentage of each column's points. The words after a bin's width and
// after an edge, and the name of the axis.
struct ChartUnit {
    const char *width;
    const char *edge;
    const char *axis;
};

const ChartUnit POINTS_UNIT = {" points", "", "points"};
const ChartUnit PERCENT_UNIT = {" % of the points", " %", "% of the points"};

struct ChartAxis {
    ChartScale scale;
    const ChartUnit &unit;
};

// Writes the chart's title, which a screen reader reads out for the picture:
// what it shows, bin by bin.
static void writeChartTitle(std::ostream &out, const char *subject, const ChartScale &scale,
                            const int binCounts[MAX_BINS], int valueCount, const ChartUnit &unit)
{
    writeEscaped(out, subject);
    if (valueCount == 0) {
        out << ": no scores";
        return;
    }
    out << ": how " << valueCount << (valueCount == 1 ? " score falls" : " scores fall")
        << " in bins of ";
    writeWords(out, scale.width);
    out << unit.width;
    for (int bin = 0; bin < scale.bins; bin++) {
        out << (bin == 0 ? ": " : "; ") << binCounts[bin] << " from ";
        writeWords(out, binEdge(scale, bin));
        out << unit.edge << (bin == scale.bins - 1 ? " to " : " up to ");
        writeWords(out, binEdge(scale, bin + 1));
        out << unit.edge;
    }
}

// Writes the SVG bar chart of binCounts on scale, its edges labelled below
// the axis: every one, or every second or third where labels would meet.
static void writeChartPicture(std::ostream &out, int chartNumber, const std::string &title,
                              const ChartScale &scale, const int binCounts[MAX_BINS],
                              int valueCount, const char *axis)
{
    int widest = 1;
    for (int edge = 0; edge <= scale.bins; edge++)
        widest = std::max(widest, displayWidth(edgeLabel(binEdge(scale, edge), scale)));
    int labelWidth = widest * LABEL_CHARACTER;
    int step = 1;
    while (step * SLOT_WIDTH < labelWidth + 4)
        step++;
    int margin = std::max(10, labelWidth / 2 + 2);
    int plotWidth = scale.bins == 0 ? 200 : scale.bins * SLOT_WIDTH;
    int svgWidth = plotWidth + 2 * margin;
    int svgHeight = MARGIN_TOP + PLOT_HEIGHT + MARGIN_BOTTOM;
    int baseline = MARGIN_TOP + PLOT_HEIGHT;
    int most = 1;
    for (int bin = 0; bin < scale.bins; bin++)
        most = std::max(most, binCounts[bin]);

    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-labelledby=\"chart"
        << chartNumber << "\" width=\"" << svgWidth << "\" height=\"" << svgHeight
        << "\" viewBox=\"0 0 " << svgWidth << " " << svgHeight << "\">\n<title id=\"chart"
        << chartNumber << "\">" << title << "</title>\n";
    if (valueCount == 0)
        out << "<text x=\"" << svgWidth / 2 << "\" y=\"" << baseline - PLOT_HEIGHT / 2
            << "\" text-anchor=\"middle\">No scores</text>\n";
    for (int bin = 0; bin < scale.bins && valueCount > 0; bin++) {
        int height = binCounts[bin] * PLOT_HEIGHT / most;
        int x = margin + bin * SLOT_WIDTH + (SLOT_WIDTH - BAR_WIDTH) / 2;
        out << "<rect class=\"bar\" x=\"" << x << "\" y=\"" << baseline - height << "\" width=\""
            << BAR_WIDTH << "\" height=\"" << height << "\"/>\n";
        if (binCounts[bin] > 0)
            out << "<text class=\"count\" x=\"" << x + BAR_WIDTH / 2 << "\" y=\""
                << baseline - height - 4 << "\" text-anchor=\"middle\">" << binCounts[bin]
                << "</text>\n";
    }
    for (int edge = 0; edge <= scale.bins && valueCount > 0; edge += step)
        out << "<text class=\"edge\" x=\"" << margin + edge * SLOT_WIDTH << "\" y=\""
            << baseline + 14 << "\" text-anchor=\"middle\">"
            << edgeLabel(binEdge(scale, edge), scale) << "</text>\n";
    out << "<line class=\"axis\" x1=\"" << margin << "\" y1=\"" << baseline << "\" x2=\""
        << margin + plotWidth << "\" y2=\"" << baseline << "\"/>\n"
        << "<text x=\"" << margin + plotWidth / 2 << "\" y=\"" << baseline + 30
        << "\" text-anchor=\"middle\">" << axis << "</text>\n</svg>\n";
}

static void writeFigures(std::ostream &out, const Figures &figures, int decimals = 1)
{
    const struct {
        const char *name;
        long double value;
    } shown[] = {{"Mean", figures.mean},
                 {"Median", figures.median},
                 {"Lowest", figures.lowest},
                 {"Highest", figures.highest},
                 {"Std dev", figures.deviation}};
    out << "<dl class=\"figures\"><dt>Count</dt><dd>" << figures.count << "</dd>";
    for (const auto &figure : shown) {
        out << "<dt>" << figure.name << "</dt><dd>";
        writeValue(out, figure.value, decimals);
        out << "</dd>";
    }
    out << "</dl>\n";
}

// Writes one chart: a figure with its caption, the bar chart of how the
// count values fall on the axis, and figures under it.
static void writeChart(std::ostream &out, int chartNumber, const char *subject,
                       const double values[], int count, const ChartAxis &axis,
                       const Figures &figures)
{
    const ChartScale &scale = axis.scale;
    const ChartUnit &unit = axis.unit;
    int binCounts[MAX_BINS];
    countInBins(values, count, scale, binCounts);
    std::ostringstream title;
    writeChartTitle(title, subject, scale, binCounts, figures.count, unit);
    out << "<figure>\n<figcaption>";
    writeEscaped(out, subject);
    out << "</figcaption>\n";
    writeChartPicture(out, chartNumber, title.str(), scale, binCounts, figures.count, unit.axis);
    writeFigures(out, figures);
    out << "</figure>\n";
}

// Returns what value of a column out of points is as a percentage of them,
// the largest double where that is beyond every double (of points near 0).
static double percentOfPoints(double value, double points)
{
    const double largest = std::numeric_limits<double>::max();
    long double percent = 100.0L * value / points;
    return static_cast<double>(std::fmax(-largest, std::fmin(largest, percent)));
}

// Writes every chart, all on one scale, each with the figures of its
// column under it: without a grading, one of each column's scores and one
// of the students' averages, on the scale of every score and average of the
// book; with a grading, one of each column's scores that count (an excused
// one left out, a missing one as what it earns) as percentages of the
// column's points, on the scale of all of those.
static void writeCharts(std::ostream &out, const PageBook &page, const Grading &counting)
{
    const BookView &book = page.book;
    const bool graded = page.grading != nullptr;
    static double charted[MAX_SCORES][MAX_STUDENTS];
    int counts[MAX_SCORES] = {};
    double everything[MAX_STUDENTS * (MAX_SCORES + 1)];
    int total = 0;
    for (int column = 0; column < book.columns; column++) {
        counts[column] =
            countedValues(book.scores, book.students, column, counting, charted[column]);
        for (int value = 0; value < counts[column]; value++) {
            double &charting = charted[column][value];
            if (graded)
                charting = percentOfPoints(charting, counting.points[column]);
            everything[total++] = charting;
        }
    }
    double averages[MAX_STUDENTS];
    int averageCount =
        graded ? 0 : averageValues(book.scores, book.students, book.columns, averages);
    for (int index = 0; index < averageCount; index++)
        everything[total++] = averages[index];
    const ChartAxis axis{chooseChartScale(everything, total), graded ? PERCENT_UNIT : POINTS_UNIT};
    const ChartScale &scale = axis.scale;

    out << "<h2>How the scores fall</h2>\n";
    if (scale.bins > 0 && graded) {
        out << "<p>Every chart counts each score as a percentage of its column's points, in the "
               "same bins, ";
        writeWords(out, scale.width);
        out << " % wide, from ";
        writeWords(out, binEdge(scale, 0));
        out << " % to ";
        writeWords(out, binEdge(scale, scale.bins));
        out << " %, so that columns out of other points can be read side by side; the figures "
               "under each are its points.</p>\n";
    } else if (scale.bins > 0) {
        out << "<p>Every chart has the same bins, ";
        writeWords(out, scale.width);
        out << " points wide, from ";
        writeWords(out, binEdge(scale, 0));
        out << " to ";
        writeWords(out, binEdge(scale, scale.bins));
        out << ", so that a score stands in the same bin in each.</p>\n";
    }
    out << "<div class=\"charts\">\n";
    for (int column = 0; column < book.columns; column++)
        writeChart(out, column + 1, book.titles[column], charted[column], counts[column], axis,
                   page.figures[column]);
    if (!graded) {
        Figures averageFigures{};
        calculateFigures(averages, averageCount, &averageFigures);
        writeChart(out, book.columns + 1, "Students' averages", averages, averageCount, axis,
                   averageFigures);
    }
    out << "</div>\n";
}

// ---- The grades ----

// Writes the chart of how many students have each letter, with the figures
// of the final grades under it.
static void writeLetterChart(std::ostream &out, int chartNumber, const Grading &grading,
                             const Grades &grades, int numberOfStudents)
{
    int counts[MAX_LETTERS];
    countLetters(grades, numberOfStudents, grading, counts);
    Figures figures{};
    finalFigures(grades, numberOfStudents, grading, &figures);
    int widest = 1;
    int most = 1;
    for (int letter = 0; letter < grading.letterCount; letter++) {
        widest = std::max(widest, displayWidth(grading.letterNames[letter]));
        most = std::max(most, counts[letter]);
    }
    const int slot = std::max(SLOT_WIDTH, widest * LABEL_CHARACTER + 6);
    const int margin = 10;
    const int plotWidth = grading.letterCount * slot;
    const int svgWidth = plotWidth + 2 * margin;
    const int svgHeight = MARGIN_TOP + PLOT_HEIGHT + MARGIN_BOTTOM;
    const int baseline = MARGIN_TOP + PLOT_HEIGHT;

    out << "<h2>Final grades</h2>\n<div class=\"charts\">\n<figure>\n<figcaption>Letters"
           "</figcaption>\n<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
           "aria-labelledby=\"chart"
        << chartNumber << "\" width=\"" << svgWidth << "\" height=\"" << svgHeight
        << "\" viewBox=\"0 0 " << svgWidth << " " << svgHeight << "\">\n<title id=\"chart"
        << chartNumber << "\">Letters: how many of " << counted(figures.count, "final grade")
        << " have each";
    for (int letter = 0; letter < grading.letterCount; letter++) {
        out << (letter == 0 ? ": " : "; ") << counts[letter] << " ";
        writeEscaped(out, grading.letterNames[letter]);
    }
    out << "</title>\n";
    for (int letter = 0; letter < grading.letterCount; letter++) {
        int height = counts[letter] * PLOT_HEIGHT / most;
        int x = margin + letter * slot + (slot - BAR_WIDTH) / 2;
        out << "<rect class=\"bar\" x=\"" << x << "\" y=\"" << baseline - height << "\" width=\""
            << BAR_WIDTH << "\" height=\"" << height << "\"/>\n";
        if (counts[letter] > 0)
            out << "<text class=\"count\" x=\"" << x + BAR_WIDTH / 2 << "\" y=\""
                << baseline - height - 4 << "\" text-anchor=\"middle\">" << counts[letter]
                << "</text>\n";
        out << "<text class=\"letter\" x=\"" << margin + letter * slot + slot / 2 << "\" y=\""
            << baseline + 14 << "\" text-anchor=\"middle\">";
        writeEscaped(out, grading.letterNames[letter]);
        out << "</text>\n";
    }
    out << "<line class=\"axis\" x1=\"" << margin << "\" y1=\"" << baseline << "\" x2=\""
        << margin + plotWidth << "\" y2=\"" << baseline << "\"/>\n"
        << "<text x=\"" << margin + plotWidth / 2 << "\" y=\"" << baseline + 30
        << "\" text-anchor=\"middle\">letters</text>\n</svg>\n";
    writeFigures(out, figures, grading.decimals);
    out << "</figure>\n</div>\n";
}

// Begins a row of a table of categories or periods: name as the row's
// header, then, when weighted, the weight and the share of the grade it
// gives.
static void writeWeightedCells(std::ostream &out, const char *name, bool weighted, double weight,
                               long double share)
{
    out << "<tr><th scope=\"row\">";
    writeEscaped(out, name);
    out << "</th>";
    if (!weighted)
        return;
    out << "<td>";
    writeWords(out, weight);
    out << "</td><td>";
    writeValue(out, roundPercentage(share, 1));
    out << " %</td>";
}

void writeCategoryCells(std::ostream &out, const Grading &grading, int category)
{
    writeWeightedCells(out, grading.categoryNames[category],
                       grading.weighting == WEIGHTING_CATEGORIES, grading.categoryWeights[category],
                       weightShare(grading, category));
}

void writePeriodCells(std::ostream &out, const Grading &grading, int period)
{
    writeWeightedCells(out, grading.periodNames[period], grading.periodsWeighted,
                       grading.periodWeights[period], periodShare(grading, period));
}

// Writes the titles of the first numberOfScores columns that taken(column)
// says, with commas between, or a dash when there is none.
template <typename Taken>
static void writeColumnTitles(std::ostream &out, const Text columnTitles[], int numberOfScores,
                              Taken taken)
{
    int written = 0;
    for (int column = 0; column < numberOfScores; column++) {
        if (!taken(column))
            continue;
        out << (written++ == 0 ? "" : ", ");
        writeEscaped(out, columnTitles[column]);
    }
    if (written == 0)
        out << "&ndash;";
}

// The columns of a category: those that count as they stand, or its extra
// credit.
enum CategoryColumns { COUNTED_COLUMNS, EXTRA_CREDIT_COLUMNS };

// Commas between, or a dash when there is none.
static void writeCategoryColumns(std::ostream &out, const Grading &grading, int category,
                                 CategoryColumns kind, const Text columnTitles[],
                                 int numberOfScores)
{
    const bool extra = kind == EXTRA_CREDIT_COLUMNS;
    writeColumnTitles(out, columnTitles, numberOfScores, [&](int column) {
        return grading.columnCategory[column] == category && grading.columnExtra[column] == extra;
    });
}

// Writes the paragraph and the table of the periods: how each counts, its
// weight and share when they are weighted, its columns, and the columns in
// none of them, which then do not count.
static void writePeriodRules(std::ostream &out, const Grading &grading, const Text columnTitles[],
                             int numberOfScores)
{
    if (grading.periodsWeighted)
        out << "<p>The final grade is the mean of a student's period percentages, each counting "
               "by its weight, over the periods where the student has a score. Each period's "
               "grade is worked out as below over its columns alone, the drops made within "
               "it; a category's percentage is that of its columns in every period.";
    else
        out << "<p>Each period's grade is worked out as the final grade is, over its columns "
               "alone, the drops made within it. The periods are only shown: the final grade "
               "is worked out over every column as below.";
    if (grading.periodsWeighted && grading.aboveHundred == ABOVE_100_EXTRA)
        out << " Where the weights of the periods add up to more than 100, what is above 100 "
               "counts as extra credit: each period counts its weight as a percentage.";
    out << "</p>\n<table>\n<caption>Periods</caption>\n<thead>\n<tr><th scope=\"col\">Period"
           "</th>";
    if (grading.periodsWeighted)
        out << "<th scope=\"col\">Weight</th><th scope=\"col\">Share</th>";
    out << "<th scope=\"col\">Columns</th></tr>\n</thead>\n<tbody>\n";
    for (int period = 0; period < grading.periodCount; period++) {
        writePeriodCells(out, grading, period);
        out << "<td style=\"text-align: left\">";
        writeColumnTitles(out, columnTitles, numberOfScores,
                          [&](int column) { return grading.columnPeriod[column] == period; });
        out << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
    if (grading.periodsWeighted &&
        std::count(grading.columnPeriod, grading.columnPeriod + numberOfScores, -1) > 0) {
        out << "<p>Not counted, in no period: ";
        writeColumnTitles(out, columnTitles, numberOfScores,
                          [&](int column) { return grading.columnPeriod[column] < 0; });
        out << ".</p>\n";
    }
}

// Writes the paragraph that says how the categories make the grade (of the
// final, or with weighted periods of each period) and how they drop.
static void writeCategoryRules(std::ostream &out, const Grading &grading, bool highest,
                               bool neverDropped)
{
    const char *grade = grading.periodsWeighted ? "A period's grade" : "The final grade";
    if (grading.weighting == WEIGHTING_POINTS)
        out << "<p>" << grade
            << " is the points earned over the points possible of every category together, "
               "as a percentage: the categories choose only what is dropped and what is extra "
               "credit. ";
    else
        out << "<p>" << grade
            << " is the mean of a student's category percentages, each counting by its "
               "weight, over the categories where the student has a score. ";
    out << "A category's percentage is its points earned over its points possible. Where the "
           "lowest scores are dropped, those dropped are the ones that leave the highest "
           "percentage, and one score is always kept; extra credit adds its points earned "
           "and nothing to the points possible.";
    if (highest)
        out << " Where the highest scores are dropped, they are dropped after the lowest, of "
               "those kept: the ones that leave the lowest percentage; none of them where the "
               "lowest and the highest together would drop every score that may be dropped.";
    if (neverDropped)
        out << " A column never dropped is kept, and counts in the percentage the drops are "
               "chosen by.";
    if (!grading.periodsWeighted && grading.weighting == WEIGHTING_CATEGORIES &&
        grading.aboveHundred == ABOVE_100_EXTRA)
        out << " Where the weights add up to more than 100, what is above 100 counts as extra "
               "credit: each category counts its weight as a percentage.";
    out << "</p>\n";
}

// Writes the section that says how the grade is worked out: the periods,
// the categories, their weights, drops and columns, the points, excused,
// missing and ungraded scores, the rounding and the letter scale.
static void writeGradingRules(std::ostream &out, const Grading &grading, const Text columnTitles[],
                              int numberOfScores)
{
    out << "<h2>How the grade is worked out</h2>\n";
    if (grading.periodCount > 0)
        writePeriodRules(out, grading, columnTitles, numberOfScores);
    bool highest = false;
    for (int category = 0; category < grading.categoryCount; category++)
        highest = highest || grading.categoryDropHighest[category] > 0;
    bool neverDropped = std::count(grading.columnNeverDropped,
                                   grading.columnNeverDropped + numberOfScores, true) > 0;
    if (grading.categoryCount == 0) {
        out << "<p>Every column counts, each out of its points possible: "
            << (grading.periodsWeighted ? "a period's grade" : "the final grade")
            << " is the points earned over the points possible, as a percentage.</p>\n";
    } else {
        writeCategoryRules(out, grading, highest, neverDropped);
        bool weighted = grading.weighting == WEIGHTING_CATEGORIES;
        out << "<table>\n<caption>Categories</caption>\n<thead>\n<tr><th scope=\"col\">Category"
               "</th>"
            << (weighted ? "<th scope=\"col\">Weight</th><th scope=\"col\">Share</th>" : "")
            << "<th scope=\"col\">Columns</th><th scope=\"col\">Lowest dropped</th>"
            << (highest ? "<th scope=\"col\">Highest dropped</th>" : "")
            << (neverDropped ? "<th scope=\"col\">Never dropped</th>" : "")
            << "<th scope=\"col\">Extra credit</th></tr>\n</thead>\n<tbody>\n";
        for (int category = 0; category < grading.categoryCount; category++) {
            writeCategoryCells(out, grading, category);
            out << "<td style=\"text-align: left\">";
            writeCategoryColumns(out, grading, category, COUNTED_COLUMNS, columnTitles,
                                 numberOfScores);
            out << "</td><td>" << grading.categoryDropLowest[category];
            if (highest)
                out << "</td><td>" << grading.categoryDropHighest[category];
            if (neverDropped) {
                out << "</td><td style=\"text-align: left\">";
                writeColumnTitles(out, columnTitles, numberOfScores, [&](int column) {
                    return grading.columnCategory[column] == category &&
                           grading.columnNeverDropped[column];
                });
            }
            out << "</td><td style=\"text-align: left\">";
            writeCategoryColumns(out, grading, category, EXTRA_CREDIT_COLUMNS, columnTitles,
                                 numberOfScores);
            out << "</td></tr>\n";
        }
        out << "</tbody>\n</table>\n";
        if (std::count(grading.columnCategory, grading.columnCategory + numberOfScores, -1) > 0) {
            out << "<p>Not counted, in no category: ";
            writeCategoryColumns(out, grading, -1, COUNTED_COLUMNS, columnTitles, numberOfScores);
            out << ".</p>\n";
        }
    }
    int named = 0;
    out << "<p>Points possible: ";
    for (int column = 0; column < numberOfScores; column++) {
        if (grading.points[column] == 100)
            continue;
        out << (named++ == 0 ? "" : ", ");
        writeEscaped(out, columnTitles[column]);
        out << " ";
        writeWords(out, grading.points[column]);
    }
    out << (named == 0 ? "every column is out of 100.</p>\n"
                       : "; every other column is out of 100.</p>\n");
    out << "<p>A score marked EX (excused) is left out, score and points; one marked M "
           "(missing) counts for ";
    writeWords(out, grading.missingPercent);
    out << " % of its points.";
    bool ungraded = false;
    for (const auto &marks : grading.marks)
        ungraded = ungraded ||
                   std::find(std::begin(marks), std::end(marks), MARK_UNGRADED) != std::end(marks);
    if (ungraded)
        out << " One not graded yet (&ndash;) is left out as an excused one is.";
    out << " Percentages are rounded to " << counted(grading.decimals, "decimal")
        << ", half up.</p>\n"
        << "<table>\n<caption>Letters</caption>\n<thead>\n<tr><th scope=\"col\">Letter</th>"
           "<th scope=\"col\">From</th></tr>\n</thead>\n<tbody>\n";
    for (int letter = 0; letter < grading.letterCount; letter++) {
        out << "<tr><th scope=\"row\">";
        writeEscaped(out, grading.letterNames[letter]);
        out << "</th><td>";
        writeWords(out, grading.letterBounds[letter]);
        out << " %</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

// ---- The page ----

void writeHtmlReport(std::ostream &out, const char *pageName, const BookView &book,
                     const Grading *grading, const Grades *grades)
{
    const std::string shownName = shownFileName(withoutFolders(pageName));
    // What the column averages and the charts count: by the grading, or
    // every score as it stands.
    static Grading none;
    setDefaultGrading(&none);
    const Grading &counting = grading == nullptr ? none : *grading;
    static Figures figures[MAX_SCORES];
    columnFigures(book.scores, book.students, book.columns, counting, figures);
    const PageBook page{book, figures, grading, grades};
    PrintedGroups groups = printedGroups(page);
    bool grouped = book.columns > groups.perGroup;
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Grade book: ";
    writeEscaped(out, shownName.c_str());
    out << "</title>\n<style>\n" << PAGE_STYLE;
    if (grouped)
        writeGroupStyle(out, groups);
    out << "</style>\n</head>\n<body>\n<main>\n<h1>Grade book: ";
    writeEscaped(out, shownName.c_str());
    out << "</h1>\n<div class=\"scroll\" role=\"region\" aria-label=\"All scores\" "
           "tabindex=\"0\">\n";
    std::ostringstream caption;
    caption << "Scores of " << book.students << " students in " << book.columns << " columns";
    writeTable(out, page, caption.str(), "", 0, book.columns, WITH_TOTALS);
    out << "</div>\n";
    if (grouped)
        writePrintedGroups(out, groups, page);
    writeCharts(out, page, counting);
    if (grading != nullptr) {
        writeLetterChart(out, book.columns + 1, *grading, *grades, book.students);
        writeGradingRules(out, *grading, book.titles, book.columns);
    }
    out << "</main>\n</body>\n</html>\n";
}
