// The printable report: a grade book as one standalone HTML page, with a
// table of every score and average and a bar chart of how each column's
// scores, and the students' averages, fall.
#ifndef HTMLREPORT_H
#define HTMLREPORT_H

#include "gradebook.h"

#include <ostream>

// The most bars a chart has; wider bins keep a wide range within it.
const int MAX_BINS = 20;

// Sorts count values into bins of equal width that cover their range: ten
// points wide, or wider (20, 50, 100, 200, ...) when ten would need more than
// MAX_BINS bins. Bin b holds the values from binStarts[b] up to, not
// including, binStarts[b] + *binWidth; the last bin also holds its upper
// edge. The first bin starts at a multiple of the width. Values that are not
// finite are left out. Returns the number of bins, 0 when no value is left.
int computeBins(const double values[], int count, double binStarts[MAX_BINS],
                int binCounts[MAX_BINS], double *binWidth);

// Writes the page of the grade book to out; pageName names it in its title
// and heading. Scores and averages have one decimal; an average over nothing
// shows a dash.
void writeHtmlReport(std::ostream &out, const char *pageName, const Text studentNames[],
                     const Text columnTitles[], const ScoreRow scores[], int numberOfStudents,
                     int numberOfScores);

#endif
