// The commands that show a book: its report and CSV as they stand, and the
// pages and figures worked out by its grading file.
#include "commands/pages.h"

#include "commands/commandsupport.h"
#include "csvfile.h"
#include "gradesreport.h"
#include "htmlreport.h"
#include "messages.h"
#include "progressreport.h"
#include "report.h"

#include <iostream>

// Finds the student studentName of --progress (every student when it is
// nullptr: *row -1) in the loaded book of the score file fileName, and the
// date of the reports; returns false, having said why, when there is no
// such student or no date.
static bool progressOf(const char *fileName, const char *studentName, const BookView &book,
                       int *row, std::string *date)
{
    *row = -1;
    std::string badEpoch;
    if (!reportDate(date, &badEpoch)) {
        std::cerr << badEpochRefusal(badEpoch) << "\n";
        return false;
    }
    if (studentName == nullptr)
        return true;
    bool found = false;
    findInSortedList(studentName, book.names, book.students, &found, row);
    if (!found)
        std::cerr << noStudentRefusal(fileName, studentName,
                                      nearestName(studentName, book.names, book.students))
                  << "\n";
    return found;
}

// Writes the figures of --stats: each column's by grading (an excused cell
// left out, a missing one as what it earns); with the finals, when given,
// and otherwise with the students' plain averages.
static void showStatistics(const BookView &book, const Grading &grading, const Figures *finals)
{
    static Figures figures[MAX_SCORES];
    columnFigures(book.scores, book.students, book.columns, grading, figures);
    double values[MAX_STUDENTS];
    Figures averages{};
    calculateFigures(values, averageValues(book.scores, book.students, book.columns, values),
                     &averages);
    displayStatistics(std::cout, book.titles, book.students, book.columns, figures,
                      finals == nullptr ? &averages : nullptr, finals, grading.decimals);
}

// Runs --grades, --grades-csv, --html, --stats or --progress on the loaded
// book of the score file fileName, by its grading file (--html and --stats
// as without one when there is none); studentName is --progress's NAME, or
// nullptr. Returns the exit status.
static int gradingCommand(CommandMode mode, const char *fileName, const char *studentName,
                          const BookView &book)
{
    static GradedBook marked;
    int onlyRow = -1;
    std::string date;
    if (mode == MODE_PROGRESS && !progressOf(fileName, studentName, book, &onlyRow, &date))
        return 2;
    if (!gradeOrSay(fileName, book, &marked))
        return 2;
    const Grading &grading = marked.grading;
    const Grades &grades = marked.grades;
    const std::string &gradingName = marked.gradingName;
    bool read = marked.result == GRADING_READ;
    bool graded = read || mode == MODE_GRADES || mode == MODE_GRADES_CSV || mode == MODE_PROGRESS;
    if (graded)
        for (const GradeNote &note :
             gradeNotes(book.scores, book.students, book.columns, grading, grades, onlyRow))
            std::cerr << gradeNoteText(note, gradingName, book, grading) << "\n";
    Figures finals{};
    finalFigures(grades, book.students, grading, &finals);
    if (mode == MODE_GRADES)
        writeGradesTable(std::cout, gradingName, marked.result, book.names, book.students, grading,
                         grades);
    else if (mode == MODE_GRADES_CSV)
        writeGradesCsv(std::cout, book.names, book.students, grading, grades);
    else if (mode == MODE_STATS)
        showStatistics(book, grading, graded ? &finals : nullptr);
    else if (mode == MODE_PROGRESS)
        writeProgressReport(std::cout, fileName, date, book, grading, grades, onlyRow);
    else
        writeHtmlReport(std::cout, fileName, book, graded ? &grading : nullptr, &grades);
    return statusOfOutput();
}

int runShownBook(CommandMode mode, const char *const arguments[MOST_ARGUMENTS])
{
    Book book;
    if (!loadOrSay(arguments[0], &book))
        return 2;
    switch (mode) {
    case MODE_REPORT:
        displayAllScores(book.names, book.titles, book.scores, book.students, book.columns);
        return statusOfOutput();
    case MODE_CSV:
        writeScoresAsCsv(std::cout, book.names, book.titles, book.scores, book.students,
                         book.columns);
        return statusOfOutput();
    case MODE_HTML:
    case MODE_STATS:
    case MODE_GRADES:
    case MODE_GRADES_CSV:
    case MODE_PROGRESS:
        return gradingCommand(mode, arguments[0], arguments[1], viewOf(book));
    case MODE_DIALOGUE:
    case MODE_IMPORT:
    case MODE_NEW_GRADING:
    case MODE_CANVAS:
    case MODE_MOODLE:
    case MODE_RENAME_STUDENT:
    case MODE_RENAME_COLUMN:
    case MODE_REMOVE_STUDENT:
    case MODE_REMOVE_COLUMN:
    case MODE_UNDO:
    case MODE_REDO:
    case MODE_HISTORY:
    case MODE_HELP:
    case MODE_VERSION:
    case MODE_USAGE:
        break;
    }
    return 2; // none of these is a page
}
