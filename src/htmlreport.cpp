// The printable report: one HTML page with its style sheet inline and its
// charts drawn as inline SVG, so that it needs nothing from outside to open
// or print. Every name and title is escaped.
#include "htmlreport.h"

#include "numbers.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

// ---- Bins ----

int computeBins(const double values[], int count, double binStarts[MAX_BINS],
                int binCounts[MAX_BINS], double *binWidth)
{
    // An infinite average (of scores near the largest double) stands on no axis.
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (int index = 0; index < count; index++) {
        if (!std::isfinite(values[index]))
            continue;
        lowest = std::fmin(lowest, values[index]);
        highest = std::fmax(highest, values[index]);
    }
    if (lowest > highest)
        return 0;
    // Widths 10, 20, 50, 100, 200, 500, ...: the first that needs few enough bins.
    // Counting in widths keeps the largest ranges of doubles finite.
    static const double steps[] = {2.0, 2.5, 2.0};
    double width = 10.0;
    double firstBin = 0.0;
    int bins = 0;
    for (int step = 0;; step++) {
        firstBin = std::floor(lowest / width);
        double span = std::ceil(highest / width - firstBin);
        if (span <= MAX_BINS) {
            bins = span < 1 ? 1 : static_cast<int>(span);
            break;
        }
        width *= steps[step % 3];
    }
    for (int bin = 0; bin < bins; bin++) {
        binStarts[bin] = (firstBin + bin) * width;
        binCounts[bin] = 0;
    }
    for (int index = 0; index < count; index++) {
        if (!std::isfinite(values[index]))
            continue;
        double position = std::floor(values[index] / width - firstBin);
        int bin = position < 0 ? 0 : position >= bins ? bins - 1 : static_cast<int>(position);
        binCounts[bin]++;
    }
    *binWidth = width;
    return bins;
}

// ---- Text on the page ----

// Writes text with the characters that mean something in HTML escaped.
static void writeEscaped(std::ostream &out, const char *text)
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

// Writes a score or an average with one decimal, or a dash for an average
// over nothing (NaN).
static void writeValue(std::ostream &out, double value)
{
    if (std::isnan(value)) {
        out << "&ndash;";
        return;
    }
    writeNumber(out << std::fixed << std::setprecision(1), value);
}

// Writes a number as an SVG coordinate or a bin edge: at most six digits.
static void writePlain(std::ostream &out, double value)
{
    writeNumber(out << std::defaultfloat << std::setprecision(6), value);
}

// ---- The page ----

const char PAGE_STYLE[] = R"(body { font-family: sans-serif; color: #1a1a1a; margin: 2rem; }
h1 { font-size: 1.5rem; }
h2 { font-size: 1.2rem; margin-top: 2rem; }
table { border-collapse: collapse; }
caption { text-align: left; font-weight: bold; padding-bottom: 0.5rem; }
th, td { border: 1px solid #8c8c8c; padding: 0.25rem 0.6rem; }
th { text-align: left; background: #f0f0f0; }
td { text-align: right; font-variant-numeric: tabular-nums; }
tfoot th, tfoot td { font-weight: bold; border-top: 2px solid #1a1a1a; }
.charts { display: flex; flex-wrap: wrap; gap: 1.5rem; }
figure { margin: 0; break-inside: avoid; page-break-inside: avoid; }
figcaption { font-weight: bold; margin-bottom: 0.25rem; }
svg { display: block; }
.bar { fill: #3b6ea8; }
.axis { stroke: #1a1a1a; }
svg text { font-family: sans-serif; font-size: 11px; fill: #1a1a1a; }
@page { size: landscape; margin: 12mm; }
@media print {
  body { margin: 0; font-size: 9pt; }
  table { font-size: 7pt; }
  th, td { padding: 1pt 2pt; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; page-break-inside: avoid; }
  th { background: none; }
  .charts { display: block; }
  figure { margin-bottom: 1rem; }
}
)";

// The most score columns a printed table shows at full size across a
// landscape page; a wider table is printed smaller, so that none is cut off.
const int PRINTED_COLUMNS = 30;

// Writes the print style that scales a table of numberOfScores columns to
// the width of the page, when it needs it.
static void writePrintScale(std::ostream &out, int numberOfScores)
{
    if (numberOfScores <= PRINTED_COLUMNS)
        return;
    out << "@media print { table { zoom: ";
    writeNumber(out << std::fixed << std::setprecision(2),
                static_cast<double>(PRINTED_COLUMNS) / numberOfScores);
    out << "; } }\n";
}

// Writes the table: a header row, one row per student, the column averages.
static void writeTable(std::ostream &out, const Text studentNames[], const Text columnTitles[],
                       const ScoreRow scores[], int numberOfStudents, int numberOfScores)
{
    out << "<table>\n<caption>Scores of " << numberOfStudents << " students in " << numberOfScores
        << " columns</caption>\n<thead>\n<tr><th scope=\"col\">Student</th>";
    for (int column = 0; column < numberOfScores; column++) {
        out << "<th scope=\"col\">";
        writeEscaped(out, columnTitles[column]);
        out << "</th>";
    }
    out << "<th scope=\"col\">Average</th></tr>\n</thead>\n<tbody>\n";
    for (int row = 0; row < numberOfStudents; row++) {
        out << "<tr><th scope=\"row\">";
        writeEscaped(out, studentNames[row]);
        out << "</th>";
        for (int column = 0; column < numberOfScores; column++) {
            out << "<td>";
            writeValue(out, scores[row][column]);
            out << "</td>";
        }
        out << "<td>";
        writeValue(out, calculateRowAverage(scores[row], numberOfScores));
        out << "</td></tr>\n";
    }
    out << "</tbody>\n<tfoot>\n<tr><th scope=\"row\">Column average</th>";
    for (int column = 0; column < numberOfScores; column++) {
        out << "<td>";
        writeValue(out, calculateColumnAverage(scores, column, numberOfStudents));
        out << "</td>";
    }
    out << "<td></td></tr>\n</tfoot>\n</table>\n";
}

// Chart layout, in SVG units.
const int BAR_WIDTH = 44;
const int BAR_GAP = 6;
const int PLOT_HEIGHT = 120;
const int MARGIN_TOP = 18;
const int MARGIN_BOTTOM = 34;
const int MARGIN_SIDE = 10;

// Writes one chart: a figure with its caption and an SVG bar chart of how the
// count values fall, whose title says it all for a screen reader.
static void writeChart(std::ostream &out, int chartNumber, const char *subject,
                       const double values[], int count)
{
    double binStarts[MAX_BINS];
    int binCounts[MAX_BINS];
    double width = 0;
    int bins = computeBins(values, count, binStarts, binCounts, &width);
    int most = 1;
    int counted = 0; // the values the bins hold: an infinite one stands in none
    for (int bin = 0; bin < bins; bin++) {
        most = binCounts[bin] > most ? binCounts[bin] : most;
        counted += binCounts[bin];
    }

    // The title: what the chart shows, bin by bin.
    std::ostringstream title;
    writeEscaped(title, subject);
    if (bins == 0) {
        title << ": no scores";
    } else {
        title << ": how " << counted << (counted == 1 ? " score falls" : " scores fall")
              << " in bins of ";
        writePlain(title, width);
        title << " points";
        for (int bin = 0; bin < bins; bin++) {
            title << (bin == 0 ? ": " : "; ") << binCounts[bin] << " from ";
            writePlain(title, binStarts[bin]);
            title << (bin == bins - 1 ? " to " : " up to ");
            writePlain(title, binStarts[bin] + width);
        }
    }

    int plotWidth = bins == 0 ? 200 : bins * (BAR_WIDTH + BAR_GAP) + BAR_GAP;
    int svgWidth = plotWidth + 2 * MARGIN_SIDE;
    int svgHeight = MARGIN_TOP + PLOT_HEIGHT + MARGIN_BOTTOM;
    int baseline = MARGIN_TOP + PLOT_HEIGHT;
    out << "<figure>\n<figcaption>";
    writeEscaped(out, subject);
    out << "</figcaption>\n<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
           "aria-labelledby=\"chart"
        << chartNumber << "\" width=\"" << svgWidth << "\" height=\"" << svgHeight
        << "\" viewBox=\"0 0 " << svgWidth << " " << svgHeight << "\">\n<title id=\"chart"
        << chartNumber << "\">" << title.str() << "</title>\n";
    if (bins == 0)
        out << "<text x=\"" << svgWidth / 2 << "\" y=\"" << baseline - PLOT_HEIGHT / 2
            << "\" text-anchor=\"middle\">No scores</text>\n";
    for (int bin = 0; bin < bins; bin++) {
        int height = binCounts[bin] * PLOT_HEIGHT / most;
        int x = MARGIN_SIDE + BAR_GAP + bin * (BAR_WIDTH + BAR_GAP);
        int middle = x + BAR_WIDTH / 2;
        out << "<rect class=\"bar\" x=\"" << x << "\" y=\"" << baseline - height << "\" width=\""
            << BAR_WIDTH << "\" height=\"" << height << "\"/>\n"
            << "<text x=\"" << middle << "\" y=\"" << baseline - height - 4
            << "\" text-anchor=\"middle\">" << binCounts[bin] << "</text>\n"
            << "<text x=\"" << middle << "\" y=\"" << baseline + 14 << "\" text-anchor=\"middle\">";
        writePlain(out, binStarts[bin]);
        out << "&ndash;";
        writePlain(out, binStarts[bin] + width);
        out << "</text>\n";
    }
    out << "<line class=\"axis\" x1=\"" << MARGIN_SIDE << "\" y1=\"" << baseline << "\" x2=\""
        << MARGIN_SIDE + plotWidth << "\" y2=\"" << baseline << "\"/>\n"
        << "<text x=\"" << MARGIN_SIDE + plotWidth / 2 << "\" y=\"" << baseline + 30
        << "\" text-anchor=\"middle\">points</text>\n</svg>\n</figure>\n";
}

void writeHtmlReport(std::ostream &out, const char *pageName, const Text studentNames[],
                     const Text columnTitles[], const ScoreRow scores[], int numberOfStudents,
                     int numberOfScores)
{
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Grade book: ";
    writeEscaped(out, pageName);
    out << "</title>\n<style>\n" << PAGE_STYLE;
    writePrintScale(out, numberOfScores);
    out << "</style>\n</head>\n<body>\n<h1>Grade book: ";
    writeEscaped(out, pageName);
    out << "</h1>\n";
    writeTable(out, studentNames, columnTitles, scores, numberOfStudents, numberOfScores);

    out << "<h2>How the scores fall</h2>\n<div class=\"charts\">\n";
    double values[MAX_STUDENTS];
    for (int column = 0; column < numberOfScores; column++) {
        for (int row = 0; row < numberOfStudents; row++)
            values[row] = scores[row][column];
        writeChart(out, column + 1, columnTitles[column], values, numberOfStudents);
    }
    int averages = 0;
    for (int row = 0; row < numberOfStudents; row++) {
        double average = calculateRowAverage(scores[row], numberOfScores);
        if (!std::isnan(average))
            values[averages++] = average;
    }
    writeChart(out, numberOfScores + 1, "Students' averages", values, averages);
    out << "</div>\n</body>\n</html>\n";
}
