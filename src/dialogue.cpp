// The console dialogue: the run's fixed sequence in main and the closing save
// prompt.
#include "dialogue.h"

#include "console.h"
#include "report.h"
#include "scorefile.h"

#include <cstring>
#include <iostream>

// ---- Save prompt ----

void askToSaveScores(char fileName[STRING_SIZE], const char studentNames[][STRING_SIZE],
                     const char columnTitles[][STRING_SIZE], const double scores[][MAX_SCORES],
                     const int *numberOfStudents, const int *numberOfScores)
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
            do {
                std::cout << "Enter the file name where you want the scores saved: ";
            } while (!readText(fileName));
            WriteResult result = writeScoresToFile(fileName, studentNames, columnTitles, scores,
                                                   numberOfStudents, numberOfScores);
            if (result == WRITE_DONE)
                return;
            if (result == WRITE_OPEN_FAILED)
                std::cout << "Error opening file <" << fileName << "> for writing!" << std::endl;
            else
                std::cout << "Error writing file <" << fileName << ">!" << std::endl;
            continue;
        }
        std::cout << "Invalid response!  Please enter only y or n. " << std::endl;
    }
}

// ---- The run ----

// Loads a score file, shows the report, then offers to save; returns 0 once
// saved or declined.
int main()
{
    char studentNames[MAX_STUDENTS][STRING_SIZE];
    char columnTitles[MAX_SCORES][STRING_SIZE];
    double scores[MAX_STUDENTS][MAX_SCORES];
    int numberOfStudents;
    int numberOfScores;
    char fileName[STRING_SIZE];

    readScoresFromFile(fileName, studentNames, columnTitles, scores, &numberOfStudents,
                       &numberOfScores);
    displayAllScores(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
    askToSaveScores(fileName, studentNames, columnTitles, scores, &numberOfStudents,
                    &numberOfScores);
    return 0;
}
