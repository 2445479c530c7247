// The final grades as a teacher sees them: what to note about them, the
// aligned table, the CSV for a spreadsheet or a school system, and the
// figures of the finals.
#include "gradesreport.h"

#include "csvfile.h"
#include "numbers.h"
#include "textinput.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <vector>

// ---- Working the grades out ----

GradingResult gradeBook(const char *scoreFileName, const BookView &book, Grading *grading,
                        Grades *grades, std::string *gradingName, Reason *fault, PlatformIds *ids)
{
    *gradingName = gradingFileName(scoreFileName);
    // The name is stored before the reading, so a caller handed GRADING_REFUSED can still say
    // which file *fault is about.
    GradingResult result = readGradingFile(gradingName->c_str(), book.names, book.titles,
                                           book.students, book.columns, grading, fault, ids);
    // A missing file is no refusal: the grades are then worked out from what *grading holds.
    if (result != GRADING_REFUSED)
        computeGrades(book.scores, book.students, book.columns, *grading, grades);
    return result;
}

std::vector<GradeNote> gradingNotes(const Grading &grading, int numberOfScores)
{
    // The kinds are gathered in separate loops, not one pass over the columns, so that the notes
    // come out grouped in the order GradeNoteKind lists them.
    std::vector<GradeNote> notes;
    // pointsListed stands in the loop's condition, so without a [points] table no column is noted:
    // counting out of 100 is then the rule, not an oversight.
    for (int column = 0; column < numberOfScores && grading.pointsListed; column++)
        if (!grading.pointsGiven[column])
            notes.push_back({NOTE_NO_POINTS, -1, column});
    // Weights of 60 and 60 add up to 120, so each counts for half. With weighted periods the sum
    // is of the period weights, and category weights above 100 raise no note; when points are
    // added up it is 0.
    if (grading.aboveHundred == ABOVE_100_UNSAID && finalWeightSum(grading) > 100)
        notes.push_back({NOTE_WEIGHTS_ABOVE_100, -1, -1});
    if (grading.weightsAllGiven && finalWeightSum(grading) > 0 && finalWeightSum(grading) < 100)
        notes.push_back({NOTE_WEIGHTS_BELOW_100, -1, -1});
    // A bound of exactly 100 is not noted, as full marks reach it.
    for (int letter = 0; letter < grading.letterCount; letter++)
        if (grading.letterBounds[letter] > 100)
            notes.push_back({NOTE_LETTER_ABOVE_100, -1, -1, letter});
    // With no categories at all every column counts, so a columnCategory of -1 means nothing then.
    for (int column = 0; column < numberOfScores && grading.categoryCount > 0; column++)
        if (grading.columnCategory[column] < 0)
            notes.push_back({NOTE_IN_NO_CATEGORY, -1, column});
    for (int column = 0; column < numberOfScores && grading.periodsWeighted; column++)
        if (grading.columnPeriod[column] < 0)
            notes.push_back({NOTE_IN_NO_PERIOD, -1, column});
    return notes;
}

std::vector<GradeNote> gradeNotes(const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                                  const Grading &grading, const Grades &grades, int onlyRow)
{
    std::vector<GradeNote> notes = gradingNotes(grading, numberOfScores);
    // Rows other than onlyRow end their inner loop at once. The row index itself is kept, so each
    // note names the student's place in the whole book.
    for (int row = 0; row < numberOfStudents; row++)
        for (int column = 0; column < numberOfScores && (onlyRow < 0 || row == onlyRow); column++) {
            CellUse use = grades.cellUses[row][column];
            double score = scores[row][column];
            // A missing cell is passed over because it earns missing_percent of its points
            // whatever score is typed in it. Both bounds are allowed: with 10 points possible, 0
            // and 10 pass, while 12 is noted.
            if (use == CELL_EXCUSED || use == CELL_UNGRADED || use == CELL_UNCOUNTED ||
                grading.marks[row][column] == MARK_MISSING ||
                (score >= 0 && score <= grading.points[column]))
                continue;
            notes.push_back({score < 0 ? NOTE_BELOW_ZERO : NOTE_ABOVE_POINTS, row, column});
        }
    return notes;
}

std::vector<GradeNote> oddScoreNotes(const ScoreRow scores[], int numberOfStudents,
                                     int numberOfScores, const Grading &grading,
                                     const Grades &grades, int row, int column)
{
    // Here -1 for row means every row, which is also what onlyRow takes it to mean, so it is
    // handed on as it is.
    const std::vector<GradeNote> every =
        gradeNotes(scores, numberOfStudents, numberOfScores, grading, grades, row);
    std::vector<GradeNote> notes;
    std::copy_if(every.begin(), every.end(), std::back_inserter(notes),
                 [&grading, column](const GradeNote &note) {
                     // The test of row comes first: notes of the grading have row -1 and may have
                     // column -1 too, which must not index pointsGiven. A 105 in a column that
                     // merely defaults to 100 points is filtered out here, though gradeNotes
                     // reports it.
                     return note.row >= 0 && (column < 0 || note.column == column) &&
                            (note.kind == NOTE_BELOW_ZERO || grading.pointsGiven[note.column]);
                 });
    return notes;
}

// ---- The class's figures ----

int countedValues(const ScoreRow scores[], int numberOfStudents, int column, const Grading &grading,
                  double values[MAX_STUDENTS])
{
    // The values are packed, so values[i] need not belong to row i. Only the mark decides: a score
    // dropped from its category, or in a column of no category, still counts in the column's
    // figures.
    int count = 0;
    for (int row = 0; row < numberOfStudents; row++)
        if (!isLeftOut(grading.marks[row][column]))
            values[count++] = static_cast<double>(earnedPoints(scores, row, column, grading));
    return count;
}

void columnFigures(const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                   const Grading &grading, Figures figures[MAX_SCORES])
{
    double values[MAX_STUDENTS];
    // The inner call fills values and returns their count before calculateFigures starts, so one
    // buffer serves every column in turn.
    for (int column = 0; column < numberOfScores; column++)
        calculateFigures(values, countedValues(scores, numberOfStudents, column, grading, values),
                         &figures[column]);
}

// ---- As shown ----

std::string percentText(long double percent, const Grading &grading)
{
    if (std::isnan(percent))
        return "";
    return shownNumber(roundPercentage(percent, grading.decimals), grading.decimals);
}

std::string letterText(long double final, const Grading &grading)
{
    // The letter is taken from the rounded percentage, so it agrees with the number beside it:
    // with one decimal, 92.96 shows as 93.0 and earns a letter whose bound is 93, while 92.94
    // shows as 92.9 and does not.
    int letter = letterOf(roundPercentage(final, grading.decimals), grading);
    return letter < 0 ? "" : grading.letterNames[letter];
}

void finalFigures(const Grades &grades, int numberOfStudents, const Grading &grading,
                  Figures *figures)
{
    calculateFigures(grades.finals, numberOfStudents, figures);
    // Rounding comes last, so that it does not build up in the mean: finals of 70.05, 70.05 and 70
    // give 70.0, whereas rounding each first would give 70.1.
    for (long double *figure : {&figures->mean, &figures->median, &figures->lowest,
                                &figures->highest, &figures->deviation})
        *figure = roundPercentage(*figure, grading.decimals);
}

void countLetters(const Grades &grades, int numberOfStudents, const Grading &grading,
                  int counts[MAX_LETTERS])
{
    // The whole array is cleared, not just the scale's letters, so the caller may pass it
    // uninitialised.
    std::fill(counts, counts + MAX_LETTERS, 0);
    for (int row = 0; row < numberOfStudents; row++) {
        // This must round just as letterText does, or the counts could disagree with the letters
        // shown per student.
        int letter = letterOf(roundPercentage(grades.finals[row], grading.decimals), grading);
        // A student without a final gets -1, which would write before the array.
        if (letter >= 0)
            counts[letter]++;
    }
}

// ---- The table ----

// Returns a figure as the table shows it: a dash for none.
static std::string shownOrDash(const std::string &text)
{
    return text.empty() ? "-" : text;
}

void writeGradesTable(std::ostream &out, const std::string &gradingName, GradingResult reading,
                      const Text studentNames[], int numberOfStudents, const Grading &grading,
                      const Grades &grades)
{
    // Any result but GRADING_READ is announced as the plain average, so call this only when the
    // reading was not refused: grades is not filled then.
    const bool read = reading == GRADING_READ;
    out << "Grades of " << counted(numberOfStudents, "student") << ", worked out "
        << (read ? "by <" + shownFileName(gradingName) + ">"
                 : "as the plain average: there is no <" + shownFileName(gradingName) + ">")
        << "\n\n";
    // The cells of each row: the name, the categories, the periods, the
    // final, the letter.
    std::vector<std::vector<std::string>> rows;
    // The header and every student's row must add their cells in the same order, as only position
    // ties a cell to its heading.
    std::vector<std::string> header{"Student"};
    for (int category = 0; category < grading.categoryCount; category++)
        header.emplace_back(grading.categoryNames[category]);
    for (int period = 0; period < grading.periodCount; period++)
        header.emplace_back(grading.periodNames[period]);
    header.emplace_back("Final");
    header.emplace_back("Letter");
    rows.push_back(header);
    for (int row = 0; row < numberOfStudents; row++) {
        std::vector<std::string> cells{studentNames[row]};
        for (int category = 0; category < grading.categoryCount; category++)
            cells.push_back(
                shownOrDash(percentText(grades.categoryPercents[row][category], grading)));
        for (int period = 0; period < grading.periodCount; period++)
            cells.push_back(shownOrDash(percentText(grades.periodPercents[row][period], grading)));
        cells.push_back(shownOrDash(percentText(grades.finals[row], grading)));
        cells.push_back(shownOrDash(letterText(grades.finals[row], grading)));
        rows.push_back(cells);
    }
    // All rows are collected before any is written, since a column's width depends on its longest
    // cell.
    writeAlignedTable(out, rows, true);

    Figures figures{};
    finalFigures(grades, numberOfStudents, grading, &figures);
    // The figures are already rounded; percentText rounds them again without changing them and
    // turns NaN into a dash.
    out << "\nClass: " << counted(figures.count, "final") << ", mean "
        << shownOrDash(percentText(figures.mean, grading)) << ", median "
        << shownOrDash(percentText(figures.median, grading)) << "\nLetters:";
    int counts[MAX_LETTERS];
    countLetters(grades, numberOfStudents, grading, counts);
    for (int letter = 0; letter < grading.letterCount; letter++)
        out << (letter == 0 ? " " : ", ") << grading.letterNames[letter] << " " << counts[letter];
    out << "\n";
}

// ---- CSV ----

void writeGradesCsv(std::ostream &out, const Text studentNames[], int numberOfStudents,
                    const Grading &grading, const Grades &grades)
{
    writeCsvField(out, "Student", FIELD_PLAIN);
    // The comma goes out while the arguments are evaluated, so it lands before the field. Names
    // from the book or the grading file are written as FIELD_NAME, fixed headings as plain text.
    for (int category = 0; category < grading.categoryCount; category++)
        writeCsvField(out << ",", grading.categoryNames[category], FIELD_NAME);
    for (int period = 0; period < grading.periodCount; period++)
        writeCsvField(out << ",", grading.periodNames[period], FIELD_NAME);
    out << ",Final,Letter\r\n";
    for (int row = 0; row < numberOfStudents; row++) {
        writeCsvField(out, studentNames[row], FIELD_NAME);
        // Percentages bypass writeCsvField, and a missing one leaves its cell empty instead of the
        // table's dash, so a spreadsheet column holds nothing but numbers.
        for (int category = 0; category < grading.categoryCount; category++)
            out << "," << percentText(grades.categoryPercents[row][category], grading);
        for (int period = 0; period < grading.periodCount; period++)
            out << "," << percentText(grades.periodPercents[row][period], grading);
        out << "," << percentText(grades.finals[row], grading) << ",";
        // The letters come from the grading file's scale, so they are guarded like any other name.
        writeCsvField(out, letterText(grades.finals[row], grading).c_str(), FIELD_NAME);
        out << "\r\n";
    }
}
