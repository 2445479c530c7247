// Loads a score file with the program's own loader and saves it again under
// another name. Exits 0 when both worked, 2 when the file was rejected (its
// message on standard output), 3 when the save failed.
//
// Usage: resave IN OUT
#include "messages.h"
#include "scorefile.h"

#include <iostream>

static Text studentNames[MAX_STUDENTS];
static Text columnTitles[MAX_SCORES];
static ScoreRow scores[MAX_STUDENTS];

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: resave IN OUT\n";
        return 64;
    }
    int numberOfStudents = 0;
    int numberOfScores = 0;
    LoadDetails details;
    LoadResult loaded = loadScoreFile(argv[1], studentNames, columnTitles, scores,
                                      &numberOfStudents, &numberOfScores, &details);
    if (loaded != LOAD_DONE) {
        std::cout << loadFailureMessage(argv[1], loaded, details.fault) << "\n";
        return 2;
    }
    WriteResult result = writeScoresToFile(argv[2], studentNames, columnTitles, scores,
                                           &numberOfStudents, &numberOfScores, SAVE_REPLACE);
    return result == WRITE_DONE ? 0 : 3;
}
