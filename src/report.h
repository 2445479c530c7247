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

// Writes to out the figures of every column and of the students' averages (count,
// mean, median, lowest, highest, standard deviation) as an aligned table,
// one row each, with one decimal and a dash where there is nothing to count;
// and when finals is given, a last row of those figures of the final grades,
// already rounded, with finalDecimals decimals.
void displayStatistics(std::ostream &out, const Text columnTitles[], const ScoreRow scores[],
                       int numberOfStudents, int numberOfScores, const Figures *finals = nullptr,
                       int finalDecimals = 1);

#endif
