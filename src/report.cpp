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
#include <string>
#include <vector>

// Label width: a name field of 15 followed by ": " is exactly as wide.
const int LABEL_WIDTH = 17;
const int NAME_WIDTH = 15;
const int CELL_WIDTH = 6;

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

    // The cells of a row gathered in one text, in the console's notation.
    std::string cells;
    for (int row = 0; row < numberOfStudents; row++) {
        cout << std::left << setw(NAME_WIDTH) << studentNames[row] << ": ";
        cells.clear();
        for (int column = 0; column < numberOfScores; column++) {
            appendNumber(&cells, scores[row][column], cout, CELL_WIDTH);
            cells += ' ';
        }
        if (numberOfScores > 0)
            cout << std::right;
        cout << cells;
        double rowAverage = calculateRowAverage(scores[row], numberOfScores);
        if (std::isnan(rowAverage)) {
            reportNothingToAverage();
            return;
        }
        writeNumber(cout << "Average Score = " << std::fixed << std::setprecision(1), rowAverage)
            << endl;
    }

    cout << std::left << setw(LABEL_WIDTH) << "Column Averages";
    cells.clear();
    for (int column = 0; column < numberOfScores; column++) {
        double columnAverage = calculateColumnAverage(scores, column, numberOfStudents);
        if (std::isnan(columnAverage)) {
            if (column > 0)
                cout << std::right;
            cout << cells;
            reportNothingToAverage();
            return;
        }
        appendNumber(&cells, columnAverage, cout, CELL_WIDTH);
        cells += ' ';
    }
    if (numberOfScores > 0)
        cout << std::right;
    cout << cells << endl << endl;
}

// ---- The figures of every column ----

const char AVERAGES_LABEL[] = "Students' averages";
const int COUNT_WIDTH = 6;
const int FIGURE_WIDTH = 8;

struct FiguresRow {
    std::string label;
    int count;
    std::string figures[5];
};

// Returns the row of figures labelled label, each with decimals decimals,
// a dash where there is nothing to count.
static FiguresRow figuresRow(const char *label, const Figures &figures, int decimals)
{
    FiguresRow row{label, figures.count, {}};
    const long double values[] = {figures.mean, figures.median, figures.lowest, figures.highest,
                                  figures.deviation};
    for (int figure = 0; figure < 5; figure++)
        row.figures[figure] =
            std::isnan(values[figure]) ? "-" : shownNumber(values[figure], decimals);
    return row;
}

void displayStatistics(std::ostream &out, const Text columnTitles[], int numberOfStudents,
                       int numberOfScores, const Figures columnFigures[], const Figures *averages,
                       const Figures *finals, int finalDecimals)
{
    std::vector<FiguresRow> rows;
    rows.reserve(static_cast<size_t>(numberOfScores) + 2);
    for (int column = 0; column < numberOfScores; column++)
        rows.push_back(figuresRow(columnTitles[column], columnFigures[column], 1));
    if (averages != nullptr)
        rows.push_back(figuresRow(AVERAGES_LABEL, *averages, 1));
    if (finals != nullptr)
        rows.push_back(figuresRow("Final grades", *finals, finalDecimals));
    // As wide as the students' averages' label even without that row, and
    // as the widest figure: a number of 12 characters still lines up.
    int labelWidth = static_cast<int>(sizeof AVERAGES_LABEL - 1);
    int figureWidth = FIGURE_WIDTH;
    for (const FiguresRow &row : rows) {
        labelWidth = std::max(labelWidth, displayWidth(row.label));
        for (const std::string &figure : row.figures)
            figureWidth = std::max(figureWidth, static_cast<int>(figure.size()));
    }
    labelWidth += 2;
    out << "Figures of " << numberOfStudents << " students in " << numberOfScores << " columns\n\n"
        << std::left << std::setw(labelWidth) << "Column" << std::right << std::setw(COUNT_WIDTH)
        << "Count";
    for (const char *heading : {"Mean", "Median", "Lowest", "Highest", "Std dev"})
        out << " " << std::setw(figureWidth) << heading;
    out << "\n";
    for (const FiguresRow &row : rows) {
        out << row.label
            << std::string(static_cast<size_t>(labelWidth - displayWidth(row.label)), ' ')
            << std::right << std::setw(COUNT_WIDTH) << row.count;
        for (const std::string &figure : row.figures)
            out << " " << std::setw(figureWidth) << figure;
        out << "\n";
    }
}
