// Loads a score file with the program's own loader and saves it again under
// another name. Exits 0 when both worked, 2 when the file was rejected (its
// message on standard output), 3 when the save failed.
//
// Usage: resave IN OUT
#include "console_capture.h"
#include "scorefile.h"

#include <cstring>
#include <iostream>

static char fileName[STRING_SIZE];
static char studentNames[MAX_STUDENTS][STRING_SIZE];
static char columnTitles[MAX_SCORES][STRING_SIZE];
static double scores[MAX_STUDENTS][MAX_SCORES];

int main(int argc, char **argv)
{
    if (argc != 3 || std::strlen(argv[1]) >= STRING_SIZE) {
        std::cerr << "usage: resave IN OUT (IN at most 49 characters)\n";
        return 64;
    }
    int numberOfStudents = 0;
    int numberOfScores = 0;
    std::string shown = withConsole(std::string(argv[1]) + "\n", [&] {
        readScoresFromFile(fileName, studentNames, columnTitles, scores, &numberOfStudents,
                           &numberOfScores);
    });
    const std::string prompt = "Enter the file containing student scores: ";
    if (shown != prompt) {
        std::cout << shown.substr(prompt.size()) << "\n";
        return 2;
    }
    std::string message;
    WriteResult result =
        writeScoresToFile(argv[2], studentNames, columnTitles, scores, &numberOfStudents,
                          &numberOfScores, SAVE_REPLACE, &message);
    return result == WRITE_DONE ? 0 : 3;
}
