// The score report. In the dialogue it is the only writer of field widths and
// number formats on the console, and it leaves the console in fixed notation
// with one decimal once it has written a row average.
#include "report.h"

#include "numbers.h"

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
