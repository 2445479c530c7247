// The score report. In the dialogue it is the only writer of field widths and
// number formats on the console, and it leaves the console in fixed notation
// with one decimal once it has written a row average.
#include "report.h"

#include "numbers.h"
#include "textinput.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>

// Label width: a name field of 15 followed by ": " is exactly as wide.
const int LABEL_WIDTH = 17;
const int NAME_WIDTH = 15;
const int CELL_WIDTH = 6;

// Ends the current report line with the message that an average had nothing to average.
static void reportNothingToAverage()
{
    std::cout << "Error: To calculate the average, you must have one or more scores!" << std::endl;
}

void displayAllScores(const Text studentNames[], const Text columnTitles[], const ScoreRow scores[],
                      int numberOfStudents, int numberOfScores)
{
    using std::cout;
    using std::endl;
    using std::setw;

    cout << "There are " << numberOfStudents << " students with " << numberOfScores << " scores."
         << endl
         << endl;

    cout << std::left << setw(LABEL_WIDTH) << "Student Names";
    for (int column = 0; column < numberOfScores; column++)
        cout << std::right << setw(CELL_WIDTH) << columnTitles[column] << " ";
    cout << endl;

    for (int row = 0; row < numberOfStudents; row++) {
        cout << std::left << setw(NAME_WIDTH) << studentNames[row] << ": ";
        for (int column = 0; column < numberOfScores; column++)
            writeNumber(cout << std::right << setw(CELL_WIDTH), scores[row][column]) << " ";
        double rowAverage = calculateRowAverage(scores[row], numberOfScores);
        if (std::isnan(rowAverage)) {
            reportNothingToAverage();
            return;
        }
        writeNumber(cout << "Average Score = " << std::fixed << std::setprecision(1), rowAverage)
            << endl;
    }

    cout << std::left << setw(LABEL_WIDTH) << "Column Averages";
    for (int column = 0; column < numberOfScores; column++) {
        double columnAverage = calculateColumnAverage(scores, column, numberOfStudents);
        if (std::isnan(columnAverage)) {
            reportNothingToAverage();
            return;
        }
        writeNumber(cout << std::right << setw(CELL_WIDTH), columnAverage) << " ";
    }
    cout << endl << endl;
}

// ---- The figures of every column ----

const char AVERAGES_LABEL[] = "Students' averages";
const int COUNT_WIDTH = 6;
const int FIGURE_WIDTH = 8;

// Writes one row of the figures table: the label padded to labelWidth
// columns of a terminal, then the figures.
static void writeFiguresRow(std::ostream &out, const char *label, int labelWidth,
                            const Figures &figures)
{
    out << label
        << std::string(static_cast<size_t>(std::max(0, labelWidth - displayWidth(label))), ' ')
        << std::right << std::setw(COUNT_WIDTH) << figures.count;
    for (double figure :
         {figures.mean, figures.median, figures.lowest, figures.highest, figures.deviation}) {
        out << " ";
        if (std::isnan(figure))
            out << std::setw(FIGURE_WIDTH) << "-";
        else
            writeNumber(out << std::setw(FIGURE_WIDTH), figure);
    }
    out << "\n";
}

void displayStatistics(std::ostream &out, const Text columnTitles[], const ScoreRow scores[],
                       int numberOfStudents, int numberOfScores, const Figures *finals,
                       int finalDecimals)
{
    int labelWidth = static_cast<int>(sizeof AVERAGES_LABEL - 1);
    for (int column = 0; column < numberOfScores; column++)
        labelWidth = std::max(labelWidth, displayWidth(columnTitles[column]));
    labelWidth += 2;
    out << "Figures of " << numberOfStudents << " students in " << numberOfScores << " columns\n\n"
        << std::left << std::setw(labelWidth) << "Column" << std::right << std::setw(COUNT_WIDTH)
        << "Count";
    for (const char *heading : {"Mean", "Median", "Lowest", "Highest", "Std dev"})
        out << " " << std::setw(FIGURE_WIDTH) << heading;
    out << "\n" << std::fixed << std::setprecision(1);
    double values[MAX_STUDENTS];
    Figures figures{};
    for (int column = 0; column < numberOfScores; column++) {
        calculateFigures(values, columnValues(scores, column, numberOfStudents, values), &figures);
        writeFiguresRow(out, columnTitles[column], labelWidth, figures);
    }
    calculateFigures(values, averageValues(scores, numberOfStudents, numberOfScores, values),
                     &figures);
    writeFiguresRow(out, AVERAGES_LABEL, labelWidth, figures);
    // The label is shorter than that of the averages, so the width holds.
    if (finals != nullptr) {
        out << std::setprecision(finalDecimals);
        writeFiguresRow(out, "Final grades", labelWidth, *finals);
    }
}
