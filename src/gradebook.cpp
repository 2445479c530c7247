// The grade book tables: bounded copy, sorted lookup, row and column shifts,
// and averages.
#include "gradebook.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

// ---- Text ----

int strcpy_s(char *dest, size_t destSize, const char *source)
{
    if (destSize == 0)
        return 1;
    size_t length = 0;
    while (length < destSize - 1 && source[length] != '\0') {
        dest[length] = source[length];
        length++;
    }
    dest[length] = '\0';
    return source[length] == '\0' ? 0 : 1;
}

// ---- Sorted lookup and gap opening ----

void findInSortedList(const char key[], const char table[][STRING_SIZE], int count, bool *found,
                      int *position)
{
    int index = 0;
    while (index < count && std::strcmp(table[index], key) < 0)
        index++;
    *found = index < count && std::strcmp(table[index], key) == 0;
    *position = index;
}

void copyRow(double scores[][MAX_SCORES], int target, int source, int numberOfScores)
{
    for (int column = 0; column < numberOfScores; column++)
        scores[target][column] = scores[source][column];
}

void shiftRowsDown(char studentNames[][STRING_SIZE], double scores[][MAX_SCORES], int gapRow,
                   int lastRow, int numberOfScores)
{
    for (int row = lastRow; row >= gapRow; row--) {
        strcpy_s(studentNames[row + 1], STRING_SIZE, studentNames[row]);
        copyRow(scores, row + 1, row, numberOfScores);
    }
}

void copyColumn(double scores[][MAX_SCORES], int target, int source, int numberOfStudents)
{
    for (int row = 0; row < numberOfStudents; row++)
        scores[row][target] = scores[row][source];
}

void shiftColumnsRight(char columnTitles[][STRING_SIZE], double scores[][MAX_SCORES], int gapColumn,
                       int lastColumn, int numberOfStudents)
{
    for (int column = lastColumn; column >= gapColumn; column--) {
        strcpy_s(columnTitles[column + 1], STRING_SIZE, columnTitles[column]);
        copyColumn(scores, column + 1, column, numberOfStudents);
    }
}

// ---- Averages ----

// Prints the one error line of the averages and ends the process with status 1.
[[noreturn]] static void stopForEmptyAverage()
{
    std::cout << "Error: To calculate the average, you must have one or more scores!" << std::endl;
    std::exit(1);
}

double calculateRowAverage(const double studentScores[], int numberOfScores)
{
    double sum = 0.0;
    for (int column = 0; column < numberOfScores; column++)
        sum += studentScores[column];
    if (numberOfScores <= 0)
        stopForEmptyAverage();
    return sum / static_cast<double>(numberOfScores);
}

double calculateColumnAverage(const double scores[][MAX_SCORES], int column, int numberOfStudents)
{
    if (numberOfStudents <= 0)
        stopForEmptyAverage();
    double sum = 0.0;
    for (int row = 0; row < numberOfStudents; row++)
        sum += scores[row][column];
    return sum / static_cast<double>(numberOfStudents);
}
