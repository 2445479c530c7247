// The console dialogue: the run's fixed sequence in main, the command menu,
// the add and change commands, and the closing save prompt.
#include "dialogue.h"

#include "commandline.h"
#include "console.h"
#include "numbers.h"
#include "report.h"
#include "scorefile.h"

#include <csignal>
#include <cstring>
#include <iostream>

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

void processMenu(char studentNames[][STRING_SIZE], char columnTitles[][STRING_SIZE],
                 double scores[][MAX_SCORES], int *numberOfStudents, int *numberOfScores)
{
    char response[STRING_SIZE];
    for (;;) {
        displayMenu();
        std::cout << std::endl << "Enter your choice: ";
        bool answered = readLine(response);
        if (answered && isCommand(response, "D", "d")) {
            std::cout << std::endl << "Display of all scores:" << std::endl << std::endl;
            displayAllScores(studentNames, columnTitles, scores, *numberOfStudents,
                             *numberOfScores);
        } else if (answered && isCommand(response, "A", "a")) {
            addColumnOfScores(studentNames, columnTitles, scores, *numberOfStudents,
                              numberOfScores);
        } else if (answered && isCommand(response, "N", "n")) {
            addNewStudent(studentNames, columnTitles, scores, numberOfStudents, *numberOfScores);
        } else if (answered && isCommand(response, "C", "c")) {
            changeScore(studentNames, columnTitles, scores, numberOfStudents, *numberOfScores);
        } else if (answered && isCommand(response, "Q", "q")) {
            return;
        } else {
            std::cout << "Invalid response!  Please select from the following." << std::endl
                      << std::endl;
        }
    }
}

// ---- Commands ----

// Looks text up among the first count entries of table and says where it
// stands or would go (unit is "row" or "column"); returns whether it is there.
static bool reportInsertPosition(const char text[], const char table[][STRING_SIZE], int count,
                                 const char *unit, int *position)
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

void addNewStudent(char studentNames[][STRING_SIZE], const char columnTitles[][STRING_SIZE],
                   double scores[][MAX_SCORES], int *numberOfStudents, int numberOfScores)
{
    if (refuseWhenFull(*numberOfStudents, MAX_STUDENTS, "a student", "students"))
        return;
    char studentName[STRING_SIZE];
    int row = 0;
    askForText("Enter the name of the new student: ", studentName);
    if (reportInsertPosition(studentName, studentNames, *numberOfStudents, "row", &row))
        return;
    shiftRowsDown(studentNames, scores, row, *numberOfStudents - 1, numberOfScores);
    strcpy_s(studentNames[row], STRING_SIZE, studentName);
    for (int column = 0; column < numberOfScores; column++) {
        do {
            std::cout << "For " << studentName << " enter a score for " << columnTitles[column]
                      << ": ";
        } while (!readScore(&scores[row][column]));
    }
    discardRestOfLine();
    (*numberOfStudents)++;
}

void addColumnOfScores(const char studentNames[][STRING_SIZE], char columnTitles[][STRING_SIZE],
                       double scores[][MAX_SCORES], int numberOfStudents, int *numberOfScores)
{
    if (refuseWhenFull(*numberOfScores, MAX_SCORES, "a column", "score columns"))
        return;
    char columnTitle[STRING_SIZE];
    int column = 0;
    askForText("Enter the new column title: ", columnTitle);
    if (reportInsertPosition(columnTitle, columnTitles, *numberOfScores, "column", &column))
        return;
    shiftColumnsRight(columnTitles, scores, column, *numberOfScores - 1, numberOfStudents);
    strcpy_s(columnTitles[column], STRING_SIZE, columnTitle);
    for (int row = 0; row < numberOfStudents; row++) {
        do {
            std::cout << "For " << studentNames[row] << " enter a score for " << columnTitle
                      << ": ";
        } while (!readScore(&scores[row][column]));
    }
    discardRestOfLine();
    (*numberOfScores)++;
}

void changeScore(const char studentNames[][STRING_SIZE], const char columnTitles[][STRING_SIZE],
                 double scores[][MAX_SCORES], const int *numberOfStudents, int numberOfScores)
{
    char studentName[STRING_SIZE];
    char columnTitle[STRING_SIZE];
    bool found = false;
    int row = 0;
    int column = 0;

    askForText("Enter the name of the student: ", studentName);
    findInSortedList(studentName, studentNames, *numberOfStudents, &found, &row);
    if (!found) {
        std::cout << studentName << " NOT found, but should have been at row " << row << std::endl;
        return;
    }
    std::cout << studentName << " found at location " << row << std::endl;

    askForText("Enter the column title: ", columnTitle);
    findInSortedList(columnTitle, columnTitles, numberOfScores, &found, &column);
    if (!found) {
        std::cout << columnTitle << " NOT found, but should have been at column " << column
                  << std::endl;
        return;
    }
    std::cout << columnTitle << " found at location " << column << std::endl;

    writeNumber(std::cout << "The OLD score to be changed is ", scores[row][column]) << std::endl;
    do {
        std::cout << "What would you like to change it to? ";
    } while (!readScore(&scores[row][column]));
    discardRestOfLine();
}

// ---- Save prompt ----

void askToSaveScores(char fileName[STRING_SIZE], const char studentNames[][STRING_SIZE],
                     const char columnTitles[][STRING_SIZE], const double scores[][MAX_SCORES],
                     const int *numberOfStudents, const int *numberOfScores,
                     const KeptFile &unreadFile)
{
    char response[STRING_SIZE];
    for (;;) {
        std::cout << "Would you like to save the scores to a file (y or n)?: ";
        bool answered = readLine(response);
        if (answered && std::strcmp(response, "n") == 0) {
            std::cout << "Scores not saved" << std::endl;
            return;
        }
        if (answered && std::strcmp(response, "y") == 0) {
            askForText("Enter the file name where you want the scores saved: ", fileName);
            if (isKeptFile(fileName, unreadFile)) {
                std::cout << keptFileMessage(fileName) << std::endl;
                continue;
            }
            std::string message;
            if (writeScoresToFile(fileName, studentNames, columnTitles, scores, numberOfStudents,
                                  numberOfScores, SAVE_REPLACE, &message) == WRITE_DONE)
                return;
            std::cout << message << std::endl;
            continue;
        }
        std::cout << "Invalid response!  Please enter only y or n. " << std::endl;
    }
}

// ---- The run ----

int runDialogue(const char *fileToOpen)
{
    char studentNames[MAX_STUDENTS][STRING_SIZE];
    char columnTitles[MAX_SCORES][STRING_SIZE];
    double scores[MAX_STUDENTS][MAX_SCORES];
    int numberOfStudents;
    int numberOfScores;
    char fileName[STRING_SIZE] = "";
    KeptFile unreadFile;

    LoadResult loaded = LOAD_DONE;
    if (fileToOpen == nullptr)
        loaded = readScoresFromFile(fileName, studentNames, columnTitles, scores, &numberOfStudents,
                                    &numberOfScores);
    else
        loaded = loadScoresForDialogue(fileToOpen, studentNames, columnTitles, scores,
                                       &numberOfStudents, &numberOfScores);
    if (loaded != LOAD_DONE)
        keepUnreadFile(fileToOpen == nullptr ? fileName : fileToOpen, &unreadFile);
    displayAllScores(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
    processMenu(studentNames, columnTitles, scores, &numberOfStudents, &numberOfScores);
    askToSaveScores(fileName, studentNames, columnTitles, scores, &numberOfStudents,
                    &numberOfScores, unreadFile);
    return 0;
}

// Runs what the command line asks for: the dialogue, or one of the commands
// that read nothing typed.
int main(int argc, char *argv[])
{
    // Under a file-size limit a save that outgrows it fails and is reported,
    // instead of the signal ending the run with everything typed lost.
    std::signal(SIGXFSZ, SIG_IGN);
    const char *firstFile = nullptr;
    const char *secondFile = nullptr;
    CommandMode mode = readCommandLine(argc, argv, &firstFile, &secondFile);
    if (mode == MODE_DIALOGUE)
        return runDialogue(firstFile);
    return runCommand(mode, firstFile, secondFile);
}
