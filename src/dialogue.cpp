// The console dialogue: the run's fixed sequence from the load to the save
// prompt, the command menu, and the add and change commands.
#include "dialogue.h"

#include "console.h"
#include "numbers.h"
#include "report.h"
#include "scorefile.h"
#include "signals.h"
#include "textinput.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

// ---- Command menu ----

void displayMenu()
{
    std::cout << std::endl
              << "Grade Book Menu" << std::endl
              << std::endl
              << "(D)isplay all scores" << std::endl
              << "(A)dd column of scores " << std::endl
              << "(N)ew student" << std::endl
              << "(C)hange a score" << std::endl
              << "(Q)uit program" << std::endl;
}

// True when response is exactly the one-letter command, upper case checked first.
static bool isCommand(const char response[], const char *upperCase, const char *lowerCase)
{
    return std::strcmp(response, upperCase) == 0 || std::strcmp(response, lowerCase) == 0;
}

// Runs one of the commands that change the grade book, letting Ctrl-C at a
// terminal cancel it while it asks; says so when it was cancelled.
template <typename Command> static CommandResult runEditingCommand(Command command)
{
    letCtrlCCancel(true);
    CommandResult result = command();
    letCtrlCCancel(false);
    if (result == COMMAND_CANCELLED)
        std::cout << std::endl << "Cancelled: the grade book is as it was." << std::endl;
    return result;
}

bool processMenu(Text studentNames[], Text columnTitles[], ScoreRow scores[], int *numberOfStudents,
                 int *numberOfScores, bool *bookChanged)
{
    Text response;
    for (;;) {
        displayMenu();
        std::cout << std::endl << "Enter your choice: ";
        ConsoleResult answer = readLine(response);
        if (answer == CONSOLE_ENDED)
            return false;
        bool answered = answer == CONSOLE_READ;
        CommandResult result = COMMAND_UNCHANGED;
        if (answered && isCommand(response, "D", "d")) {
            std::cout << std::endl << "Display of all scores:" << std::endl << std::endl;
            displayAllScores(studentNames, columnTitles, scores, *numberOfStudents,
                             *numberOfScores);
        } else if (answered && isCommand(response, "A", "a")) {
            result = runEditingCommand([&] {
                return addColumnOfScores(studentNames, columnTitles, scores, *numberOfStudents,
                                         numberOfScores);
            });
        } else if (answered && isCommand(response, "N", "n")) {
            result = runEditingCommand([&] {
                return addNewStudent(studentNames, columnTitles, scores, numberOfStudents,
                                     *numberOfScores);
            });
        } else if (answered && isCommand(response, "C", "c")) {
            result = runEditingCommand([&] {
                return changeScore(studentNames, columnTitles, scores, numberOfStudents,
                                   *numberOfScores);
            });
        } else if (answered && isCommand(response, "Q", "q")) {
            return true;
        } else {
            std::cout << "Invalid response!  Please select from the following." << std::endl
                      << std::endl;
        }
        if (result == COMMAND_ENDED)
            return false;
        if (result == COMMAND_CHANGED)
            *bookChanged = true;
    }
}

// ---- Commands ----
//
// Each command asks for everything it needs before it changes a table, so
// that when the input ends halfway through, the grade book is as it was.

// Looks text up among the first count entries of table and says where it
// stands or would go (unit is "row" or "column"); returns whether it is there.
static bool reportInsertPosition(const char text[], const Text table[], int count, const char *unit,
                                 int *position)
{
    bool found = false;
    findInSortedList(text, table, count, &found, position);
    if (found)
        std::cout << text << " found, at " << unit << " " << *position << std::endl;
    else
        std::cout << text << " NOT found would have been at " << unit << " " << *position
                  << std::endl;
    return found;
}

// What a command does when a console read did not give it an answer: it
// was cancelled, or the input ended.
static CommandResult stoppedBy(ConsoleResult result)
{
    return result == CONSOLE_CANCELLED ? COMMAND_CANCELLED : COMMAND_ENDED;
}

// Says so and returns true when a table already holds capacity
// entries, so that nothing is written past it; entry is "a student" or "a
// column", entries "students" or "score columns".
static bool refuseWhenFull(int count, int capacity, const char *entry, const char *entries)
{
    if (count < capacity)
        return false;
    std::cout << "Cannot add " << entry << ": the grade book holds at most " << capacity << " "
              << entries << "." << std::endl;
    return true;
}

// The prompt for the score of one new cell.
static std::string scorePrompt(const char *studentName, const char *columnTitle)
{
    return std::string("For ") + studentName + " enter a score for " + columnTitle + ": ";
}

CommandResult addNewStudent(Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                            int *numberOfStudents, int numberOfScores)
{
    if (refuseWhenFull(*numberOfStudents, MAX_STUDENTS, "a student", "students"))
        return COMMAND_UNCHANGED;
    Text studentName;
    int row = 0;
    Completion names = {studentNames, *numberOfStudents, false};
    ConsoleResult answer = askForText("Enter the name of the new student: ", studentName, names);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    if (reportInsertPosition(studentName, studentNames, *numberOfStudents, "row", &row))
        return COMMAND_UNCHANGED;
    ScoreRow newScores;
    for (int column = 0; column < numberOfScores; column++) {
        answer = askForScore(scorePrompt(studentName, columnTitles[column]), &newScores[column]);
        if (answer != CONSOLE_READ)
            return stoppedBy(answer);
    }
    if (discardRestOfLine() == CONSOLE_CANCELLED)
        return COMMAND_CANCELLED;
    shiftRowsDown(studentNames, scores, row, *numberOfStudents - 1, numberOfScores);
    strcpy_s(studentNames[row], STRING_SIZE, studentName);
    for (int column = 0; column < numberOfScores; column++)
        scores[row][column] = newScores[column];
    (*numberOfStudents)++;
    return COMMAND_CHANGED;
}

CommandResult addColumnOfScores(const Text studentNames[], Text columnTitles[], ScoreRow scores[],
                                int numberOfStudents, int *numberOfScores)
{
    if (refuseWhenFull(*numberOfScores, MAX_SCORES, "a column", "score columns"))
        return COMMAND_UNCHANGED;
    Text columnTitle;
    int column = 0;
    Completion titles = {columnTitles, *numberOfScores, false};
    ConsoleResult answer = askForText("Enter the new column title: ", columnTitle, titles);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    if (reportInsertPosition(columnTitle, columnTitles, *numberOfScores, "column", &column))
        return COMMAND_UNCHANGED;
    double newScores[MAX_STUDENTS];
    for (int row = 0; row < numberOfStudents; row++) {
        answer = askForScore(scorePrompt(studentNames[row], columnTitle), &newScores[row]);
        if (answer != CONSOLE_READ)
            return stoppedBy(answer);
    }
    if (discardRestOfLine() == CONSOLE_CANCELLED)
        return COMMAND_CANCELLED;
    shiftColumnsRight(columnTitles, scores, column, *numberOfScores - 1, numberOfStudents);
    strcpy_s(columnTitles[column], STRING_SIZE, columnTitle);
    for (int row = 0; row < numberOfStudents; row++)
        scores[row][column] = newScores[row];
    (*numberOfScores)++;
    return COMMAND_CHANGED;
}

CommandResult changeScore(const Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                          const int *numberOfStudents, int numberOfScores)
{
    Text studentName;
    Text columnTitle;
    bool found = false;
    int row = 0;
    int column = 0;

    Completion names = {studentNames, *numberOfStudents, false};
    ConsoleResult answer = askForText("Enter the name of the student: ", studentName, names);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    findInSortedList(studentName, studentNames, *numberOfStudents, &found, &row);
    if (!found) {
        std::cout << studentName << " NOT found, but should have been at row " << row << std::endl;
        return COMMAND_UNCHANGED;
    }
    std::cout << studentName << " found at location " << row << std::endl;

    Completion titles = {columnTitles, numberOfScores, false};
    answer = askForText("Enter the column title: ", columnTitle, titles);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    findInSortedList(columnTitle, columnTitles, numberOfScores, &found, &column);
    if (!found) {
        std::cout << columnTitle << " NOT found, but should have been at column " << column
                  << std::endl;
        return COMMAND_UNCHANGED;
    }
    std::cout << columnTitle << " found at location " << column << std::endl;

    writeNumber(std::cout << "The OLD score to be changed is ", scores[row][column]) << std::endl;
    double newScore = scores[row][column];
    answer = askForScore("What would you like to change it to? ", &newScore);
    if (answer != CONSOLE_READ)
        return stoppedBy(answer);
    if (discardRestOfLine() == CONSOLE_CANCELLED)
        return COMMAND_CANCELLED;
    scores[row][column] = newScore;
    return COMMAND_CHANGED;
}

// ---- Save prompt ----

// Writes the grade book to a recovery file beside the file fileName, which a
// failed save has left damaged; returns the end of the message that says so.
static std::string keepInRecoveryFile(const char *fileName, const Text studentNames[],
                                      const Text columnTitles[], const ScoreRow scores[],
                                      int numberOfStudents, int numberOfScores)
{
    std::string recovery = writeRecoveryFile(fileName, studentNames, columnTitles, scores,
                                             numberOfStudents, numberOfScores);
    if (recovery.empty())
        return ": no recovery file could be written";
    return ": the grade book is kept in <" + shownFileName(recovery) + ">";
}

bool askToSaveScores(Text fileName, const Text studentNames[], const Text columnTitles[],
                     const ScoreRow scores[], const int *numberOfStudents,
                     const int *numberOfScores, const KeptFile &unreadFile)
{
    Text response;
    for (;;) {
        std::cout << "Would you like to save the scores to a file (y or n)?: ";
        ConsoleResult answer = readLine(response);
        if (answer == CONSOLE_ENDED)
            return false;
        bool answered = answer == CONSOLE_READ;
        if (answered && std::strcmp(response, "n") == 0) {
            std::cout << "Scores not saved" << std::endl;
            return true;
        }
        if (answered && std::strcmp(response, "y") == 0) {
            if (askForText("Enter the file name where you want the scores saved: ", fileName,
                           COMPLETE_FILE_NAMES) != CONSOLE_READ)
                return false;
            if (isKeptFile(fileName, unreadFile)) {
                std::cout << keptFileMessage(fileName) << std::endl;
                continue;
            }
            std::string message;
            holdStopSignals(true);
            WriteResult result =
                writeScoresToFile(fileName, studentNames, columnTitles, scores, numberOfStudents,
                                  numberOfScores, SAVE_REPLACE, &message);
            if (result == WRITE_NOT_PUT_BACK)
                message += keepInRecoveryFile(fileName, studentNames, columnTitles, scores,
                                              *numberOfStudents, *numberOfScores);
            holdStopSignals(false);
            if (!message.empty())
                std::cout << message << std::endl;
            if (isWrittenWhole(result))
                return true;
            continue;
        }
        std::cout << "Invalid response!  Please enter only y or n. " << std::endl;
    }
}

// ---- The run ----

// The most numbered recovery files tried beside one name.
const int MAX_RECOVERY_NUMBER = 100;

std::string writeRecoveryFile(const std::string &openedName, const Text studentNames[],
                              const Text columnTitles[], const ScoreRow scores[],
                              int numberOfStudents, int numberOfScores, std::string *note)
{
    std::vector<std::string> places;
    if (!openedName.empty())
        places.push_back(openedName + ".save");
    places.emplace_back("gradebook.save");
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        places.push_back(std::string(home) + "/gradebook.save");
    // A second Ctrl-C cannot stop it: the signals wait until the run ends.
    holdStopSignals(true);
    for (const std::string &place : places) {
        for (int number = 0; number < MAX_RECOVERY_NUMBER; number++) {
            std::string name = number == 0 ? place : place + "." + std::to_string(number);
            std::string message;
            WriteResult result =
                writeScoresToFile(name.c_str(), studentNames, columnTitles, scores,
                                  &numberOfStudents, &numberOfScores, SAVE_NEW_ONLY, &message);
            if (isWrittenWhole(result)) {
                if (note != nullptr)
                    *note = message;
                return name;
            }
            if (result != WRITE_EXISTS)
                break; // nothing can be written there: the next place
        }
    }
    return "";
}

// What ended the run: the end of the input, or the stop signal that came.
static const char *whatEndedTheRun(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return "Interrupted";
    case SIGQUIT:
        return "Quit";
    case SIGHUP:
        return "Hung up";
    case SIGTERM:
        return "Terminated";
    default:
        return "End of input";
    }
}

// Ends the run when the console has nothing more to read, or a stop signal
// came: a grade book changed since the load goes to a recovery file, and the
// teacher is told where, after a line end for the pending prompt, on the
// console or, when that is gone, on standard error. Returns the exit status:
// 1 at the end of the input, 128 plus the signal's number after a signal.
static int endWithoutSave(const std::string &openedName, bool bookChanged,
                          const Text studentNames[], const Text columnTitles[],
                          const ScoreRow scores[], int numberOfStudents, int numberOfScores)
{
    // What ended the run, before a Ctrl-C while the file is written can count.
    int signalNumber = stopSignal();
    std::string outcome = "scores not saved";
    std::string note;
    if (bookChanged) {
        std::string recovery = writeRecoveryFile(openedName, studentNames, columnTitles, scores,
                                                 numberOfStudents, numberOfScores, &note);
        outcome = recovery.empty() ? "scores not saved: no recovery file could be written"
                                   : "scores saved to <" + shownFileName(recovery) + ">";
    }
    std::string message = std::string(whatEndedTheRun(signalNumber)) + ": " + outcome;
    if (!note.empty()) // cppcheck-suppress knownConditionTrueFalse
        message += "\n" + note;
    std::cout << std::endl << message << std::endl;
    if (!std::cout)
        std::cerr << message << std::endl;
    return signalNumber != 0 ? 128 + signalNumber : 1;
}

// Says on standard error that an earlier run left a recovery file beside
// the file opened, when it did.
static void noteRecoveryFile(const std::string &openedName)
{
    std::string recovery = openedName + ".save";
    struct stat info {};
    if (!openedName.empty() && lstat(recovery.c_str(), &info) == 0)
        std::cerr << "Note: <" << shownFileName(recovery)
                  << "> holds scores that an earlier run could not save; gradebook --report "
                     "shows them"
                  << std::endl;
}

int runDialogue(const char *fileToOpen)
{
    Text studentNames[MAX_STUDENTS];
    Text columnTitles[MAX_SCORES];
    ScoreRow scores[MAX_STUDENTS];
    int numberOfStudents = 0;
    int numberOfScores = 0;
    Text fileName = "";
    KeptFile unreadFile;
    bool bookChanged = false;

    LoadResult loaded = LOAD_DONE;
    if (fileToOpen == nullptr)
        loaded = readScoresFromFile(fileName, studentNames, columnTitles, scores, &numberOfStudents,
                                    &numberOfScores);
    else
        loaded = loadScoresForDialogue(fileToOpen, studentNames, columnTitles, scores,
                                       &numberOfStudents, &numberOfScores);
    // The save prompt reuses fileName; the recovery file goes beside this one.
    const std::string openedName = fileToOpen == nullptr ? fileName : fileToOpen;
    if (loaded == LOAD_INPUT_ENDED)
        return endWithoutSave(openedName, false, studentNames, columnTitles, scores, 0, 0);
    if (loaded != LOAD_DONE)
        keepUnreadFile(openedName.c_str(), &unreadFile);
    noteRecoveryFile(openedName);
    displayAllScores(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
    if (!processMenu(studentNames, columnTitles, scores, &numberOfStudents, &numberOfScores,
                     &bookChanged) ||
        !askToSaveScores(fileName, studentNames, columnTitles, scores, &numberOfStudents,
                         &numberOfScores, unreadFile))
        return endWithoutSave(openedName, bookChanged, studentNames, columnTitles, scores,
                              numberOfStudents, numberOfScores);
    return 0;
}
