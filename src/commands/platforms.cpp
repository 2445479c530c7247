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
    return isWrittenWhole(result);
}

// Says how writing a new file of --import went, as saidNewFile does.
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
// the Canvas gradebook export csvName, read into the tables: both, or
// neither when the grading file cannot be made, would be refused, or either
// cannot be written. The grading file takes its name first: without the
// score file it changes nothing.
static int importCanvas(const char *csvName, const char *fileName, const Text studentNames[],
                        const Text columnTitles[], const ScoreRow scores[], int numberOfStudents,
                        int numberOfScores, const CanvasExport &canvas)
{
    static Grading grading;
    static PlatformIds ids;
    static Grading readBack;
    canvasGrading(canvas, studentNames, columnTitles, numberOfStudents, numberOfScores, &grading,
                  &ids);
    const std::string gradingName = gradingFileName(fileName);
    std::string text;
    std::string problem;
    if (!importedGradingText(studentNames, columnTitles, numberOfStudents, numberOfScores, grading,
                             ids, &text, &problem)) {
        std::cerr << gradingMakingFailure(gradingName, problem) << "\n";
        return 2;
    }
    ReadFault fault;
    if (readGradingText(text, gradingName.c_str(), studentNames, columnTitles, numberOfStudents,
                        numberOfScores, &readBack, &fault) != GRADING_READ) {
        std::cerr << importGradingRefusal(csvName, fault) << "\n";
        return 2;
    }
    SaveTransaction save;
    save.count = 2;
    save.files[0].path = gradingName.c_str();
    save.files[0].content = text;
    save.files[1].path = fileName;
    save.files[1].content =
        scoreFileText(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
    bool gradingLeft = false;
    if (!importFiles(&save, fileName, &gradingLeft)) {
        if (gradingLeft)
            std::cerr << importLeftoverRefusal(gradingName) << "\n";
        return 2;
    }
    sayEach(canvasNotes(canvas, gradingName));
    std::cout << madeFromCanvasMessage(fileName, gradingName, csvName) << "\n";
    return statusOfOutput(fileName, true);
}

// Makes the new score file fileName from the CSV file csvName, or, from a
// Canvas gradebook export, the score file and its grading file; a file in
// place whose folder could not be synced is told, and made all the same.
static int importCsv(const char *csvName, const char *fileName, Text studentNames[],
                     Text columnTitles[], ScoreRow scores[])
{
    int numberOfStudents = 0;
    int numberOfScores = 0;
    ReadFault fault;
    static CanvasExport canvas;
    LoadResult loaded = readCsvForImport(csvName, studentNames, columnTitles, scores,
                                         &numberOfStudents, &numberOfScores, &fault, &canvas);
    if (loaded != LOAD_DONE) {
        std::cerr << loadFailureMessage(csvName, loaded, fault) << "\n";
        return 2;
    }
    if (canvas.recognised)
        return importCanvas(csvName, fileName, studentNames, columnTitles, scores, numberOfStudents,
                            numberOfScores, canvas);
    SaveTransaction save;
    save.files[0].path = fileName;
    save.files[0].content =
        scoreFileText(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
    bool firstLeft = false;
    return importFiles(&save, fileName, &firstLeft) ? 0 : 2;
}

int runImport(CommandMode, const char *const arguments[MOST_ARGUMENTS])
{
    Book book;
    return importCsv(arguments[0], arguments[1], book.names, book.titles, book.scores);
}

int makeNewGrading(const char *fileName, const std::string &followingGrading)
{
    Book book;
    if (!loadOrSay(fileName, &book))
        return 2;
    std::string gradingName = gradingFileName(fileName);
    std::string text;
    std::string problem;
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
    return statusOfOutput(gradingName.c_str(), true);
}

// Writes the loaded book as the CSV of the platform that mode names, by its
// grading file (read says whether there is one); returns the exit status.
static int platformCsv(CommandMode mode, const std::string &gradingName, bool read,
                       const Text studentNames[], const Text columnTitles[],
                       const ScoreRow scores[], int numberOfStudents, int numberOfScores,
                       const Grading &grading, const PlatformIds &ids)
{
    Platform platform = mode == MODE_CANVAS ? PLATFORM_CANVAS : PLATFORM_MOODLE;
    int first = -1;
    int unmatched = unmatchedStudents(platform, numberOfStudents, ids, &first);
    if (unmatched > 0) {
        std::cerr << unmatchedRefusal(platform, studentNames[first], unmatched, gradingName, read)
                  << "\n";
        return 2;
    }
    std::string id;
    int misread =
        platform == PLATFORM_CANVAS ? misreadColumn(columnTitles, numberOfScores, ids, &id) : -1;
    if (misread >= 0) {
        std::cerr << misreadTitleRefusal(columnTitles[misread], id, gradingName) << "\n";
        return 2;
    }
    for (const GradeNote &note : gradingNotes(grading, numberOfScores))
        if (note.kind == NOTE_NO_POINTS)
            std::cerr << gradeNoteText(note, gradingName,
                                       BookView{studentNames, columnTitles, scores,
                                                numberOfStudents, numberOfScores},
                                       grading)
                      << "\n";
    for (int column = 0; column < numberOfScores; column++)
        if (platformSkipsColumn(platform, columnTitles[column]))
            std::cerr << skippedColumnNote(columnTitles[column]) << "\n";
    writePlatformCsv(std::cout, platform, studentNames, columnTitles, scores, numberOfStudents,
                     numberOfScores, grading, ids);
    return statusOfOutput();
}

int runPlatformCsv(CommandMode mode, const char *const arguments[MOST_ARGUMENTS])
{
    Book book;
    if (!loadOrSay(arguments[0], &book))
        return 2;
    static GradedBook marked;
    if (!gradeOrSay(arguments[0], book, &marked))
        return 2;
    return platformCsv(mode, marked.gradingName, marked.result == GRADING_READ, book.names,
                       book.titles, book.scores, book.students, book.columns, marked.grading,
                       marked.ids);
}
