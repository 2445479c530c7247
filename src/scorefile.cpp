// The score file: loading it with every read checked, and writing it.
#include "scorefile.h"

#include "console.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <string>

// ---- Reading, one checked step at a time ----
//
// Each step reads from the file, counts the line ends it consumes in *line
// (the line that the next character belongs to), and returns why the file is
// rejected, or an empty text when the step succeeded.

// Skips blanks and line ends before a number.
static void skipWhiteSpace(std::istream &inFile, int *line)
{
    int next = inFile.peek();
    while (next != EOF && std::isspace(next)) {
        if (inFile.get() == '\n')
            (*line)++;
        next = inFile.peek();
    }
}

// True when the number just read stands alone: white space or the end of the file follows it.
static bool numberEndsHere(std::istream &inFile)
{
    int next = inFile.peek();
    if (next == EOF) {
        inFile.clear(inFile.rdstate() & ~std::ios::failbit);
        return true;
    }
    return std::isspace(next) != 0;
}

// Reads one whole number into *count.
static std::string readCount(std::istream &inFile, int *line, int *count)
{
    skipWhiteSpace(inFile, line);
    if (!(inFile >> *count) || !numberEndsHere(inFile))
        return "the header must be two whole numbers";
    if (*count < 0)
        return "a count cannot be negative";
    return "";
}

// Reads one score into *score.
static std::string readFileScore(std::istream &inFile, int *line, double *score)
{
    skipWhiteSpace(inFile, line);
    if (inFile.peek() == EOF)
        return "missing score";
    if (!(inFile >> *score) || !numberEndsHere(inFile))
        return "score is not a number";
    return "";
}

// Throws away the rest of the line after a number, through its line end.
static std::string discardLineRest(std::istream &inFile, int *line)
{
    for (int taken = 0; taken < LINE_REST_LIMIT; taken++) {
        int next = inFile.get();
        if (next == EOF) {
            inFile.clear(inFile.rdstate() & ~std::ios::failbit);
            return "";
        }
        if (next == '\n') {
            (*line)++;
            return "";
        }
    }
    if (inFile.peek() == EOF)
        return "";
    return "more than " + std::to_string(LINE_REST_LIMIT) + " characters after the last number";
}

// Reads one name or title line into text; what says which of the two it is.
static std::string readTextLine(std::istream &inFile, int *line, char text[STRING_SIZE],
                                const std::string &what)
{
    inFile.getline(text, STRING_SIZE);
    if (inFile.eof() && inFile.gcount() == 0)
        return "missing " + what;
    if (inFile.fail())
        return what + " longer than " + std::to_string(STRING_SIZE - 1) + " characters";
    (*line)++;
    return "";
}

// Reads the whole file into the tables and counts; returns the reason it was
// rejected, with *line at the line where reading stopped, or an empty text.
static std::string readWholeFile(std::istream &inFile, int *line, char studentNames[][STRING_SIZE],
                                 char columnTitles[][STRING_SIZE], double scores[][MAX_SCORES],
                                 int *numberOfStudents, int *numberOfScores)
{
    std::string reason = readCount(inFile, line, numberOfStudents);
    if (reason.empty())
        reason = readCount(inFile, line, numberOfScores);
    if (!reason.empty())
        return reason;
    if (*numberOfStudents > MAX_STUDENTS)
        return "more than " + std::to_string(MAX_STUDENTS) + " students";
    if (*numberOfScores > MAX_SCORES)
        return "more than " + std::to_string(MAX_SCORES) + " score columns";
    reason = discardLineRest(inFile, line);
    for (int row = 0; reason.empty() && row < *numberOfStudents; row++) {
        reason = readTextLine(inFile, line, studentNames[row], "student name");
        for (int column = 0; reason.empty() && column < *numberOfScores; column++)
            reason = readFileScore(inFile, line, &scores[row][column]);
        if (reason.empty())
            reason = discardLineRest(inFile, line);
    }
    for (int column = 0; reason.empty() && column < *numberOfScores; column++)
        reason = readTextLine(inFile, line, columnTitles[column], "column title");
    return reason;
}

// ---- Loading and saving ----

void readScoresFromFile(char fileName[STRING_SIZE], char studentNames[][STRING_SIZE],
                        char columnTitles[][STRING_SIZE], double scores[][MAX_SCORES],
                        int *numberOfStudents, int *numberOfScores)
{
    askForText("Enter the file containing student scores: ", fileName);

    std::ifstream inFile(fileName);
    if (!inFile) {
        std::cout << "Error opening file <" << fileName << "> for reading!";
        *numberOfStudents = 0;
        *numberOfScores = 0;
        return;
    }
    int line = 1;
    std::string reason = readWholeFile(inFile, &line, studentNames, columnTitles, scores,
                                       numberOfStudents, numberOfScores);
    if (!reason.empty()) {
        if (inFile.bad())
            reason = "the file could not be read";
        std::cout << "Error reading file <" << fileName << ">: line " << line << ": " << reason
                  << std::endl;
        *numberOfStudents = 0;
        *numberOfScores = 0;
    }
}

WriteResult writeScoresToFile(const char fileName[STRING_SIZE],
                              const char studentNames[][STRING_SIZE],
                              const char columnTitles[][STRING_SIZE],
                              const double scores[][MAX_SCORES], const int *numberOfStudents,
                              const int *numberOfScores)
{
    std::ofstream outFile(fileName);
    if (!outFile)
        return WRITE_OPEN_FAILED;
    outFile << *numberOfStudents << " " << *numberOfScores << std::endl;
    for (int row = 0; row < *numberOfStudents; row++) {
        outFile << studentNames[row] << std::endl;
        for (int column = 0; column < *numberOfScores; column++)
            outFile << scores[row][column] << " ";
        outFile << std::endl;
    }
    for (int column = 0; column < *numberOfScores; column++)
        outFile << columnTitles[column] << std::endl;
    outFile.close();
    return outFile.fail() ? WRITE_FAILED : WRITE_DONE;
}
