// The printable report: a grade book as one standalone HTML page, with a
// table of every score and average, a bar chart of how each column's
// scores, and the students' averages, fall, all on one scale, and the
// figures teachers look for under each chart.
#ifndef HTMLREPORT_H
#define HTMLREPORT_H

#include "gradebook.h"
#include "grades.h"

#include <ostream>
#include <string>

const int MAX_BINS = 12;

// One scale for every chart of a page, so that a score lands in the same bin
// in every chart: bins of a "nice" width (1, 2 or 5 times a power of ten),
// the first starting at startInWidths * width. Bin b holds the values from
// (startInWidths + b) * width up to, not including, the next edge; the last
// bin also holds its top edge.
struct ChartScale {
    double startInWidths; // where the first bin starts, counted in bin widths: a whole number
    double width;
    int bins; // 0 when there are no values
};

// Chooses the scale for the finite values among the first count of values:
// the fewest nice-width bins, at most MAX_BINS, from the lowest to the
// highest. A single value, or equal values, get one bin that ends at them
// when they are on an edge above 0.
ChartScale chooseChartScale(const double values[], int count);

// bin == scale.bins gives the top edge.
double binEdge(const ChartScale &scale, int bin);

// Counts the finite values among the first count of values into the bins of
// scale; a value outside the scale counts in the nearest bin.
void countInBins(const double values[], int count, const ChartScale &scale,
                 int binCounts[MAX_BINS]);

// Returns an edge of scale as a short label: at most three significant
// digits beyond what the width needs, with k, M, G or T for thousands and
// up, an exponent beyond.
std::string edgeLabel(double edge, const ChartScale &scale);

// ---- Text on a page ----

void writeEscaped(std::ostream &out, const char *text);

// A dash for an average over nothing (NaN).
void writeValue(std::ostream &out, long double value, int decimals = 1);

// Writes a number for the words on the page and those a screen reader reads:
// rounded to twelve digits, so that an edge computed as (1 + 2) * 0.1 reads
// 0.3, and without an exponent for any score a class can have.
void writeWords(std::ostream &out, long double value);

// Writes an HTML table cell holding text, escaped, or a dash when it is empty;
// of the class cellClass unless it is nullptr.
void writeHtmlTextCell(std::ostream &out, const std::string &text, const char *cellClass = nullptr);

// Begins the row of category in a table of categories: its name as the
// row's header, and when the categories are weighted its weight and the
// share of the grade that gives it.
void writeCategoryCells(std::ostream &out, const Grading &grading, int category);

// Begins the row of period in a table of periods: its name as the row's
// header, and when the periods are weighted its weight and the share of the
// final grade that gives it.
void writePeriodCells(std::ostream &out, const Grading &grading, int period);

const char *withoutFolders(const char *path);

// ---- The page ----

// Writes the page of the grade book to out; pageName (a path: only its last
// part is shown) names it in its title and heading. Scores and averages have
// one decimal; an average over nothing shows a dash. With a grading (and its
// grades), the table marks excused cells EX, missing ones M and ungraded
// ones with a dash, and adds a column per category, per period, Final and
// Letter; a chart shows how many students have each letter, and a section
// how the grade is worked out.
void writeHtmlReport(std::ostream &out, const char *pageName, const BookView &book,
                     const Grading *grading = nullptr, const Grades *grades = nullptr);

#endif
