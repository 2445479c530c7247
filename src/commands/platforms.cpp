// The commands of the learning platforms and of a book's files made new:
// each says on standard error what went wrong, and on standard output what
// it wrote or made.
#include "commands/platforms.h"

#include "commands/commandsupport.h"
#include "csvfile.h"
#include "gradesreport.h"
#include "lmsfile.h"
#include "messages.h"
#include "wholefile.h"

#include <iostream>

// Says on standard error how making the new file path went, but for a file
// written with nothing to say: a name that is taken is refused with how
// option (what it never replaces, what to do instead) goes on. Returns
// whether the file stands whole.
static bool saidNewFile(const char *path, WriteResult result, const SaveDetails &details,
                        const char *option, const char *what, const char *instead)
{
    std::string message = saveFailure(path, result, details);
    if (result == WRITE_EXISTS)
        std::cerr << newOnlyRefusal(message, option, what, instead) << "\n";
    else if (!message.empty())
        std::cerr << message << "\n";
    return countsAsWritten(result);
}

static bool saidImportWrite(const char *path, WriteResult result, const SaveDetails &details)
{
    return saidNewFile(path, result, details, "--import", "a file",
                       "give it the name of a new one");
}

// Makes the new files of --import (the class last) through the save
// transaction, with the new class's row in its history; says how each went.
// Returns whether all stand whole; *firstLeft tells when the first of two
// could not be taken back after the second failed.
static bool importFiles(SaveTransaction *save, const char *fileName, bool *firstLeft)
{
    for (int file = 0; file < save->count; file++)
        save->files[file].mode = SAVE_NEW_ONLY;
    appendSaveChanges(nullptr, save->files[save->count - 1].content, &save->rows);
    TransactionResult result = saveTransaction(save);
    *firstLeft = result == TRANSACTION_FIRST_LEFT;
    if (saidTransactionRefusal(fileName, result, *save))
        return false;
    for (int file = 0; file < save->count; file++)
        saidImportWrite(save->files[file].path, save->files[file].result,
                        save->files[file].details);
    if (result != TRANSACTION_DONE)
        return false;
    saidHistoryFailure(fileName, *save);
    return true;
}

// Makes the new score file fileName and the new grading file beside it from
// the Canvas gradebook export csvName, read as book: both, or neither when
// the grading file cannot be made, would be refused, or either cannot be
// written. The grading file takes its name first: without the
// score file it changes nothing.
static int importCanvas(const char *csvName, const char *fileName, const BookView &book,
                        const CanvasExport &canvas)
{
    static Grading grading;
    static PlatformIds ids;
    static Grading readBack;
    canvasGrading(canvas, book, &grading, &ids);
    const std::string gradingName = gradingFileName(fileName);
    std::string text;
    Reason problem;
    if (!importedGradingText(book, grading, ids, &text, &problem)) {
        std::cerr << gradingMakingFailure(gradingName, problem) << "\n";
        return 2;
    }
    Reason fault;
    if (readGradingText(text, gradingName.c_str(), book.names, book.titles, book.students,
                        book.columns, &readBack, &fault) != GRADING_READ) {
        std::cerr << importGradingRefusal(csvName, fault) << "\n";
        return 2;
    }
    SaveTransaction save;
    save.count = 2;
    save.files[0].path = gradingName.c_str();
    save.files[0].content = text;
    save.files[1].path = fileName;
    save.files[1].content =
        scoreFileText(book.names, book.titles, book.scores, book.students, book.columns);
    bool gradingLeft = false;
    if (!importFiles(&save, fileName, &gradingLeft)) {
        if (gradingLeft)
            std::cerr << importLeftoverRefusal(gradingName) << "\n";
        return 2;
    }
    sayEach(canvasNotes(canvas, gradingName));
    static Grades grades;
    computeGrades(book.scores, book.students, book.columns, readBack, &grades);
    for (const GradeNote &note :
         oddScoreNotes(book.scores, book.students, book.columns, readBack, grades, -1, -1))
        std::cerr << gradeNoteText(note, gradingName, book, readBack) << "\n";
    std::cout << madeFromCanvasMessage(fileName, gradingName, csvName) << "\n";
    return statusAfterMaking(fileName);
}

// Makes the new score file fileName from the CSV file csvName, read into
// *book, or, from a Canvas gradebook export, the score file and its grading
// file; a file in place whose folder could not be synced is told, and made
// all the same.
static int importCsv(const char *csvName, const char *fileName, Book *book)
{
    Reason fault;
    static CanvasExport canvas;
    LoadResult loaded = readCsvForImport(csvName, book, &fault, &canvas);
    if (loaded != LOAD_DONE) {
        std::cerr << loadFailureMessage(csvName, loaded, fault) << "\n";
        return 2;
    }
    if (canvas.recognised)
        return importCanvas(csvName, fileName, viewOf(*book), canvas);
    SaveTransaction save;
    save.files[0].path = fileName;
    save.files[0].content =
        scoreFileText(book->names, book->titles, book->scores, book->students, book->columns);
    bool firstLeft = false;
    return importFiles(&save, fileName, &firstLeft) ? 0 : 2;
}

int runImport(CommandMode, const char *const arguments[MOST_ARGUMENTS])
{
    Book book;
    return importCsv(arguments[0], arguments[1], &book);
}

int makeNewGrading(const char *fileName, const std::string &followingGrading)
{
    Book book;
    if (!loadOrSay(fileName, &book))
        return 2;
    std::string gradingName = gradingFileName(fileName);
    std::string text;
    Reason problem;
    if (!newGradingText(book.names, book.titles, book.students, book.columns, followingGrading,
                        &text, &problem)) {
        std::cerr << gradingMakingFailure(gradingName, problem) << "\n";
        return 2;
    }
    SaveDetails details;
    WriteResult result = saveWholeFile(gradingName.c_str(), text, SAVE_NEW_ONLY, &details);
    if (!saidNewFile(gradingName.c_str(), result, details, "--new-grading", "a grading file",
                     "edit the one there"))
        return 2;
    std::cout << madeGradingMessage(gradingName, fileName) << "\n";
    return statusAfterMaking(gradingName.c_str());
}

// Writes book as the CSV of platform, by the grading file beside it
// (marked); returns the exit status.
static int platformCsv(Platform platform, const BookView &book, const GradedBook &marked)
{
    const std::string &gradingName = marked.gradingName;
    const PlatformIds &ids = marked.ids;
    int first = -1;
    int unmatched = unmatchedStudents(platform, book.students, ids, &first);
    if (unmatched > 0) {
        std::cerr << unmatchedRefusal(platform, book.names[first], unmatched, gradingName,
                                      marked.result == GRADING_READ)
                  << "\n";
        return 2;
    }
    std::string id;
    int misread =
        platform == PLATFORM_CANVAS ? misreadColumn(book.titles, book.columns, ids, &id) : -1;
    if (misread >= 0) {
        std::cerr << misreadTitleRefusal(book.titles[misread], id, gradingName) << "\n";
        return 2;
    }
    for (const GradeNote &note : gradingNotes(marked.grading, book.columns))
        if (note.kind == NOTE_NO_POINTS)
            std::cerr << gradeNoteText(note, gradingName, book, marked.grading) << "\n";
    for (int column = 0; column < book.columns; column++)
        if (platformSkipsColumn(platform, book.titles[column]))
            std::cerr << skippedColumnNote(book.titles[column]) << "\n";
    writePlatformCsv(std::cout, platform, book, marked.grading, ids);
    return statusOfOutput();
}

int runPlatformCsv(CommandMode mode, const char *const arguments[MOST_ARGUMENTS])
{
    Book book;
    if (!loadOrSay(arguments[0], &book))
        return 2;
    static GradedBook marked;
    if (!gradeOrSay(arguments[0], viewOf(book), &marked))
        return 2;
    return platformCsv(mode == MODE_CANVAS ? PLATFORM_CANVAS : PLATFORM_MOODLE, viewOf(book),
                       marked);
}
