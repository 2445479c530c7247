// The grade book tables: bounded copy, sorted lookup, row and column shifts,
// putting a loaded book in order, averages, and the figures of a set of
// scores.
#include "gradebook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// ---- Text ----

int strcpy_s(char *dest, size_t destSize, const char *source)
{
    // With a size of 0 there is no room even for the terminator, so dest is left untouched. The
    // test must come first, because destSize is unsigned and destSize - 1 would wrap to a huge
    // limit in the loop below.
    if (destSize == 0)
        return 1;
    size_t length = 0;
    // One place is kept for the terminator. With destSize 4, "Anna" is cut to "Ann", source[3] is
    // still 'a', and the result is 1; "Ann" itself fits and gives 0.
    while (length < destSize - 1 && source[length] != '\0') {
        dest[length] = source[length];
        length++;
    }
    dest[length] = '\0';
    return source[length] == '\0' ? 0 : 1;
}

// ---- Sorted lookup ----

void findInSortedList(const char key[], const Text table[], int count, bool *found, int *position)
{
    // The walk stops at the first entry that is not below key in strcmp's order, so table must
    // already be sorted that way. That index is both where an equal entry stands and where a
    // missing one belongs: "Bob" in Ann, Cid gives false and 1, and an empty table gives false and
    // 0.
    int index = 0;
    while (index < count && std::strcmp(table[index], key) < 0)
        index++;
    *found = index < count && std::strcmp(table[index], key) == 0;
    *position = index;
}

// Returns -1 for a missing key, since 0 is a valid place.
int placeInSortedList(const char key[], const Text table[], int count)
{
    bool found = false;
    int position = 0;
    findInSortedList(key, table, count, &found, &position);
    return found ? position : -1;
}

// ---- Row and column shifts ----

// Moves entries last down to gap of table one place on, each with its cells
// (moveCells(target, source)), from the last up, so that each is copied
// before anything overwrites it.
template <typename MoveCells>
static void openGap(Text table[], int gap, int last, MoveCells moveCells)
{
    // The table needs room at last + 1. With gap 1 and last 2, entry 2 goes to 3 and then 1 to 2;
    // entry 1 keeps its old contents until the caller overwrites it. When last is below gap,
    // nothing moves.
    for (int entry = last; entry >= gap; entry--) {
        strcpy_s(table[entry + 1], STRING_SIZE, table[entry]);
        moveCells(entry + 1, entry);
    }
}

// Moves the entries of table after gap, up to count, one place back over it.
template <typename MoveCells>
static void closeGap(Text table[], int gap, int count, MoveCells moveCells)
{
    // Runs upwards, the opposite way to openGap, because here the target lies before the source.
    // The entry at count - 1 stays behind as a leftover copy until the caller lowers its count.
    for (int entry = gap + 1; entry < count; entry++) {
        strcpy_s(table[entry - 1], STRING_SIZE, table[entry]);
        moveCells(entry - 1, entry);
    }
}

void copyRow(ScoreRow scores[], int target, int source, int numberOfScores)
{
    for (int column = 0; column < numberOfScores; column++)
        scores[target][column] = scores[source][column];
}

void shiftRowsDown(Text studentNames[], ScoreRow scores[], int gapRow, int lastRow,
                   int numberOfScores)
{
    // Neither the new row nor the student count is set here; the caller fills gapRow and raises
    // the count itself.
    openGap(studentNames, gapRow, lastRow,
            [&](int target, int source) { copyRow(scores, target, source, numberOfScores); });
}

void copyColumn(ScoreRow scores[], int target, int source, int numberOfStudents)
{
    for (int row = 0; row < numberOfStudents; row++)
        scores[row][target] = scores[row][source];
}

void shiftColumnsRight(Text columnTitles[], ScoreRow scores[], int gapColumn, int lastColumn,
                       int numberOfStudents)
{
    openGap(columnTitles, gapColumn, lastColumn,
            [&](int target, int source) { copyColumn(scores, target, source, numberOfStudents); });
}

// ---- Renaming, removing and putting back ----
//
// A rename is a removal and a putting back of the same cells under the new
// name, so that the entry lands where the sorted lookup puts a new one.

void removeStudentRow(Text studentNames[], ScoreRow scores[], int row, int *numberOfStudents,
                      int numberOfScores)
{
    // closeGap needs the count from before the removal to reach the last row, so the count is
    // lowered only afterwards.
    closeGap(studentNames, row, *numberOfStudents,
             [&](int target, int source) { copyRow(scores, target, source, numberOfScores); });
    (*numberOfStudents)--;
}

void removeScoreColumn(Text columnTitles[], ScoreRow scores[], int column, int numberOfStudents,
                       int *numberOfScores)
{
    closeGap(columnTitles, column, *numberOfScores,
             [&](int target, int source) { copyColumn(scores, target, source, numberOfStudents); });
    (*numberOfScores)--;
}

// The table must have room for one more row. Neither name nor cells may point into the tables,
// because the shift moves those contents before they are copied in.
int putBackStudent(Text studentNames[], ScoreRow scores[], const char name[], const double cells[],
                   int *numberOfStudents, int numberOfScores)
{
    bool found = false;
    int row = 0;
    // found is not used: a name that is already there gets a second row, placed before the equal
    // one.
    findInSortedList(name, studentNames, *numberOfStudents, &found, &row);
    // In an empty table this passes a last row of -1 with a gap of 0, and nothing moves.
    shiftRowsDown(studentNames, scores, row, *numberOfStudents - 1, numberOfScores);
    strcpy_s(studentNames[row], STRING_SIZE, name);
    for (int column = 0; column < numberOfScores; column++)
        scores[row][column] = cells[column];
    (*numberOfStudents)++;
    return row;
}

int putBackColumn(Text columnTitles[], ScoreRow scores[], const char title[], const double cells[],
                  int numberOfStudents, int *numberOfScores)
{
    bool found = false;
    int column = 0;
    findInSortedList(title, columnTitles, *numberOfScores, &found, &column);
    shiftColumnsRight(columnTitles, scores, column, *numberOfScores - 1, numberOfStudents);
    strcpy_s(columnTitles[column], STRING_SIZE, title);
    for (int row = 0; row < numberOfStudents; row++)
        scores[row][column] = cells[row];
    (*numberOfScores)++;
    return column;
}

// Returns the row where the entry lands. The count is a local copy, lowered by the removal and
// raised again by the putting back, so the caller's count stays right. Renaming row 0 of Ann, Bob,
// Cid to "Bud" leaves Bob, Cid, then puts Bud at row 1.
int renameStudentRow(Text studentNames[], ScoreRow scores[], int row, const char newName[],
                     int numberOfStudents, int numberOfScores)
{
    ScoreRow cells;
    Text name;
    // The name is copied before anything moves, so newName may itself point into studentNames.
    strcpy_s(name, STRING_SIZE, newName);
    std::copy(scores[row], scores[row] + numberOfScores, cells);
    removeStudentRow(studentNames, scores, row, &numberOfStudents, numberOfScores);
    return putBackStudent(studentNames, scores, name, cells, &numberOfStudents, numberOfScores);
}

int renameScoreColumn(Text columnTitles[], ScoreRow scores[], int column, const char newTitle[],
                      int numberOfStudents, int numberOfScores)
{
    double cells[MAX_STUDENTS];
    Text title;
    strcpy_s(title, STRING_SIZE, newTitle);
    // A column's cells lie one to a row, so they are gathered into an array before the removal
    // overwrites them.
    for (int row = 0; row < numberOfStudents; row++)
        cells[row] = scores[row][column];
    removeScoreColumn(columnTitles, scores, column, numberOfStudents, &numberOfScores);
    return putBackColumn(columnTitles, scores, title, cells, numberOfStudents, &numberOfScores);
}

// ---- Putting a loaded grade book in order ----
//
// Insertion sorts that open each gap with the shifts above: a file that is
// already in order moves nothing, and equal entries never pass each other.

// Returns where entry next of table goes among the entries before it, which
// are in order: after every entry that is not above it.
static int stableInsertPosition(const Text table[], int next)
{
    int gap = next;
    // The comparison is strictly above zero, so the search stops behind an equal entry; with >=
    // equal entries would change places.
    while (gap > 0 && std::strcmp(table[gap - 1], table[next]) > 0)
        gap--;
    return gap;
}

void sortStudentsByName(Text studentNames[], ScoreRow scores[], int numberOfStudents,
                        int numberOfScores)
{
    Text name;
    ScoreRow row;
    // Before each pass the rows before next are in order. Cid, Ann, Bob becomes Ann, Cid, Bob at
    // next 1, and Ann, Bob, Cid at next 2.
    for (int next = 1; next < numberOfStudents; next++) {
        int gap = stableInsertPosition(studentNames, next);
        if (gap == next)
            continue;
        // The name and scores are set aside first, because the shift moves row next - 1 onto row
        // next.
        strcpy_s(name, STRING_SIZE, studentNames[next]);
        for (int column = 0; column < numberOfScores; column++)
            row[column] = scores[next][column];
        shiftRowsDown(studentNames, scores, gap, next - 1, numberOfScores);
        strcpy_s(studentNames[gap], STRING_SIZE, name);
        for (int column = 0; column < numberOfScores; column++)
            scores[gap][column] = row[column];
    }
}

void sortColumnsByTitle(Text columnTitles[], ScoreRow scores[], int numberOfStudents,
                        int numberOfScores)
{
    Text title;
    double column[MAX_STUDENTS];
    for (int next = 1; next < numberOfScores; next++) {
        int gap = stableInsertPosition(columnTitles, next);
        if (gap == next)
            continue;
        strcpy_s(title, STRING_SIZE, columnTitles[next]);
        for (int row = 0; row < numberOfStudents; row++)
            column[row] = scores[row][next];
        // The columns from gap to next - 1 move one place right, the last of them over column
        // next, whose title and cells were saved above.
        shiftColumnsRight(columnTitles, scores, gap, next - 1, numberOfStudents);
        strcpy_s(columnTitles[gap], STRING_SIZE, title);
        for (int row = 0; row < numberOfStudents; row++)
            scores[row][gap] = column[row];
    }
}

// ---- Averages ----

double calculateRowAverage(const double studentScores[], int numberOfScores)
{
    // No scores give NaN rather than 0, which would look like a real average.
    if (numberOfScores <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    double sum = 0.0;
    for (int column = 0; column < numberOfScores; column++)
        sum += studentScores[column];
    return sum / static_cast<double>(numberOfScores);
}

double calculateColumnAverage(const ScoreRow scores[], int column, int numberOfStudents)
{
    if (numberOfStudents <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    double sum = 0.0;
    for (int row = 0; row < numberOfStudents; row++)
        sum += scores[row][column];
    return sum / static_cast<double>(numberOfStudents);
}

double calculateBookAverage(const ScoreRow scores[], int numberOfStudents, int numberOfScores)
{
    if (numberOfStudents <= 0 || numberOfScores <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    long double sum = 0;
    for (int row = 0; row < numberOfStudents; row++)
        for (int column = 0; column < numberOfScores; column++)
            sum += scores[row][column];
    // The count of students is widened before the multiplication, so the number of cells is not
    // computed in int, where a large product could overflow.
    return static_cast<double>(sum / (static_cast<long double>(numberOfStudents) * numberOfScores));
}

double meanOfValues(const double values[], int count)
{
    if (count <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    long double sum = 0;
    for (int index = 0; index < count; index++)
        sum += values[index];
    return static_cast<double>(sum / count);
}

// ---- The figures of a set of scores ----

void calculateFigures(const long double values[], int count, Figures *figures)
{
    // The values are filtered into a copy, so the caller's array keeps its order. Leaving out NaN
    // also matters for the sort below, whose comparison needs a consistent order.
    long double finite[MAX_STUDENTS] = {};
    int kept = 0;
    for (int index = 0; index < count && kept < MAX_STUDENTS; index++)
        if (std::isfinite(values[index]))
            finite[kept++] = values[index];
    const long double none = std::numeric_limits<long double>::quiet_NaN();
    *figures = Figures{kept, none, none, none, none, none};
    // With no finite value the figures stay at a count of 0 and NaN for the rest, and the
    // divisions by kept are never reached.
    if (kept == 0)
        return;
    // The median, lowest and highest below are read by position and depend on this order.
    std::sort(finite, finite + kept);
    long double sum = 0;
    for (int index = 0; index < kept; index++)
        sum += finite[index];
    long double mean = sum / kept;
    long double squares = 0;
    for (int index = 0; index < kept; index++)
        squares += (finite[index] - mean) * (finite[index] - mean);
    figures->mean = mean;
    // For an even count each middle value is halved before the addition, so that two huge values
    // cannot overflow. For 2, 4, 4, 4, 5, 5, 7, 9 this is 4 / 2 + 5 / 2 = 4.5.
    figures->median =
        kept % 2 == 1 ? finite[kept / 2] : finite[kept / 2 - 1] / 2 + finite[kept / 2] / 2;
    figures->lowest = finite[0];
    figures->highest = finite[kept - 1];
    // Divides by the number of values, not by one less, so a single value gives 0. The eight
    // values above have mean 5 and squares adding up to 32, giving the root of 32 / 8, which is 2.
    figures->deviation = std::sqrt(squares / kept);
}

void calculateFigures(const double values[], int count, Figures *figures)
{
    long double wide[MAX_STUDENTS] = {};
    // A negative count becomes 0, so that the copy gets a valid range, and a count above
    // MAX_STUDENTS is cut to what wide can hold.
    count = std::max(0, std::min(count, MAX_STUDENTS));
    std::copy(values, values + count, wide);
    // wide holds long double, so this calls the other overload, which drops the values that are
    // not finite.
    calculateFigures(wide, count, figures);
}

int columnValues(const ScoreRow scores[], int column, int numberOfStudents,
                 double values[MAX_STUDENTS])
{
    // Values that are not finite are passed on too, so index and row number stay the same.
    int count = 0;
    for (int row = 0; row < numberOfStudents && count < MAX_STUDENTS; row++)
        values[count++] = scores[row][column];
    return count;
}

int averageValues(const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                  double values[MAX_STUDENTS])
{
    int count = 0;
    for (int row = 0; row < numberOfStudents && count < MAX_STUDENTS; row++) {
        double average = meanOfValues(scores[row], numberOfScores);
        // Skipping a row closes up the list, so an index in values need not be a row number:
        // averages of 80, infinity and 90 give 80, 90 and a count of 2. With no columns every
        // average is NaN and the result is 0.
        if (std::isfinite(average))
            values[count++] = average;
    }
    return count;
}
