// The score report: every student's scores with row and column averages, as
// an aligned table on the console.
#ifndef REPORT_H
#define REPORT_H

#include "gradebook.h"

#include <ostream>

// Writes the report of the first numberOfStudents rows and numberOfScores
// columns. The first row average it writes switches the console to fixed
// notation with one decimal for the rest of the run. When an average has
// nothing to average (students but no columns, or columns but no students),
// the line under way ends with an error message and the report stops there.
void displayAllScores(const Text studentNames[], const Text columnTitles[], const ScoreRow scores[],
                      int numberOfStudents, int numberOfScores);

// Writes to out the figures of the class as an aligned table: a line naming
// numberOfStudents and numberOfScores, then a row of columnFigures[c] for
// each of the first numberOfScores columns (count, mean, median, lowest,
// highest, standard deviation), a row of the students' averages (averages,
// unless it is nullptr) and a row of the final grades (finals, unless it
// is nullptr, already rounded, with finalDecimals decimals); one decimal
// elsewhere, a dash where there is nothing to count. The labels are padded
// by the columns a terminal shows, the figures to the widest of them.
void displayStatistics(std::ostream &out, const Text columnTitles[], int numberOfStudents,
                       int numberOfScores, const Figures columnFigures[], const Figures *averages,
                       const Figures *finals = nullptr, int finalDecimals = 1);

#endif
