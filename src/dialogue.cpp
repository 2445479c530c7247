// The console dialogue: the run's fixed sequence from the load to the save
// prompt, the command menu, and the add and change commands.
#include "dialogue.h"

#include "console.h"
#include "numbers.h"
#include "report.h"
#include "scorefile.h"

#include <cstring>
#include <iostream>
#include <string>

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

bool processMenu(Text studentNames[], Text columnTitles[], ScoreRow scores[], int *numberOfStudents,
                 int *numberOfScores)
{
    Text response;
    for (;;) {
        displayMenu();
        std::cout << std::endl << "Enter your choice: ";
        ConsoleResult answer = readLine(response);
        if (answer == CONSOLE_ENDED)
            return false;
        bool answered = answer == CONSOLE_READ;
        bool inputLeft = true;
        if (answered && isCommand(response, "D", "d")) {
            std::cout << std::endl << "Display of all scores:" << std::endl << std::endl;
            displayAllScores(studentNames, columnTitles, scores, *numberOfStudents,
                             *numberOfScores);
        } else if (answered && isCommand(response, "A", "a")) {
            inputLeft = addColumnOfScores(studentNames, columnTitles, scores, *numberOfStudents,
                                          numberOfScores);
        } else if (answered && isCommand(response, "N", "n")) {
            inputLeft = addNewStudent(studentNames, columnTitles, scores, numberOfStudents,
                                      *numberOfScores);
        } else if (answered && isCommand(response, "C", "c")) {
            inputLeft =
                changeScore(studentNames, columnTitles, scores, numberOfStudents, *numberOfScores);
        } else if (answered && isCommand(response, "Q", "q")) {
            return true;
        } else {
            std::cout << "Invalid response!  Please select from the following." << std::endl
                      << std::endl;
        }
        if (!inputLeft)
            return false;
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

bool addNewStudent(Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                   int *numberOfStudents, int numberOfScores)
{
    if (refuseWhenFull(*numberOfStudents, MAX_STUDENTS, "a student", "students"))
        return true;
    Text studentName;
    int row = 0;
    if (!askForText("Enter the name of the new student: ", studentName))
        return false;
    if (reportInsertPosition(studentName, studentNames, *numberOfStudents, "row", &row))
        return true;
    ScoreRow newScores;
    for (int column = 0; column < numberOfScores; column++)
        if (!askForScore(scorePrompt(studentName, columnTitles[column]), &newScores[column]))
            return false;
    discardRestOfLine();
    shiftRowsDown(studentNames, scores, row, *numberOfStudents - 1, numberOfScores);
    strcpy_s(studentNames[row], STRING_SIZE, studentName);
    for (int column = 0; column < numberOfScores; column++)
        scores[row][column] = newScores[column];
    (*numberOfStudents)++;
    return true;
}

bool addColumnOfScores(const Text studentNames[], Text columnTitles[], ScoreRow scores[],
                       int numberOfStudents, int *numberOfScores)
{
    if (refuseWhenFull(*numberOfScores, MAX_SCORES, "a column", "score columns"))
        return true;
    Text columnTitle;
    int column = 0;
    if (!askForText("Enter the new column title: ", columnTitle))
        return false;
    if (reportInsertPosition(columnTitle, columnTitles, *numberOfScores, "column", &column))
        return true;
    double newScores[MAX_STUDENTS];
    for (int row = 0; row < numberOfStudents; row++)
        if (!askForScore(scorePrompt(studentNames[row], columnTitle), &newScores[row]))
            return false;
    discardRestOfLine();
    shiftColumnsRight(columnTitles, scores, column, *numberOfScores - 1, numberOfStudents);
    strcpy_s(columnTitles[column], STRING_SIZE, columnTitle);
    for (int row = 0; row < numberOfStudents; row++)
        scores[row][column] = newScores[row];
    (*numberOfScores)++;
    return true;
}

bool changeScore(const Text studentNames[], const Text columnTitles[], ScoreRow scores[],
                 const int *numberOfStudents, int numberOfScores)
{
    Text studentName;
    Text columnTitle;
    bool found = false;
    int row = 0;
    int column = 0;

    if (!askForText("Enter the name of the student: ", studentName))
        return false;
    findInSortedList(studentName, studentNames, *numberOfStudents, &found, &row);
    if (!found) {
        std::cout << studentName << " NOT found, but should have been at row " << row << std::endl;
        return true;
    }
    std::cout << studentName << " found at location " << row << std::endl;

    if (!askForText("Enter the column title: ", columnTitle))
        return false;
    findInSortedList(columnTitle, columnTitles, numberOfScores, &found, &column);
    if (!found) {
        std::cout << columnTitle << " NOT found, but should have been at column " << column
                  << std::endl;
        return true;
    }
    std::cout << columnTitle << " found at location " << column << std::endl;

    writeNumber(std::cout << "The OLD score to be changed is ", scores[row][column]) << std::endl;
    double newScore = scores[row][column];
    if (!askForScore("What would you like to change it to? ", &newScore))
        return false;
    discardRestOfLine();
    scores[row][column] = newScore;
    return true;
}

// ---- Save prompt ----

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
            if (!askForText("Enter the file name where you want the scores saved: ", fileName))
                return false;
            if (isKeptFile(fileName, unreadFile)) {
                std::cout << keptFileMessage(fileName) << std::endl;
                continue;
            }
            std::string message;
            if (writeScoresToFile(fileName, studentNames, columnTitles, scores, numberOfStudents,
                                  numberOfScores, SAVE_REPLACE, &message) == WRITE_DONE)
                return true;
            std::cout << message << std::endl;
            continue;
        }
        std::cout << "Invalid response!  Please enter only y or n. " << std::endl;
    }
}

// ---- The run ----

// Ends the run when the console has nothing more to read: the pending prompt
// gets its line end, the teacher is told that nothing was saved. Returns the
// exit status, 1.
static int stopAtEndOfInput()
{
    std::cout << std::endl << "End of input: scores not saved" << std::endl;
    return 1;
}

int runDialogue(const char *fileToOpen)
{
    Text studentNames[MAX_STUDENTS];
    Text columnTitles[MAX_SCORES];
    ScoreRow scores[MAX_STUDENTS];
    int numberOfStudents;
    int numberOfScores;
    Text fileName = "";
    KeptFile unreadFile;

    LoadResult loaded = LOAD_DONE;
    if (fileToOpen == nullptr)
        loaded = readScoresFromFile(fileName, studentNames, columnTitles, scores, &numberOfStudents,
                                    &numberOfScores);
    else
        loaded = loadScoresForDialogue(fileToOpen, studentNames, columnTitles, scores,
                                       &numberOfStudents, &numberOfScores);
    if (loaded == LOAD_INPUT_ENDED)
        return stopAtEndOfInput();
    if (loaded != LOAD_DONE)
        keepUnreadFile(fileToOpen == nullptr ? fileName : fileToOpen, &unreadFile);
    displayAllScores(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
    if (!processMenu(studentNames, columnTitles, scores, &numberOfStudents, &numberOfScores) ||
        !askToSaveScores(fileName, studentNames, columnTitles, scores, &numberOfStudents,
                         &numberOfScores, unreadFile))
        return stopAtEndOfInput();
    return 0;
}
