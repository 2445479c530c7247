// The score file: loading it with every read checked, and writing it.
#include "scorefile.h"

#include "console.h"
#include "numbers.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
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

// Reads one whole number into *count.
static std::string readCount(std::istream &inFile, int *line, int *count)
{
    skipWhiteSpace(inFile, line);
    if (!(inFile >> *count) || !numberStandsAlone(inFile))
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
    if (!(inFile >> *score) || !numberStandsAlone(inFile))
        return "score is not a number";
    return "";
}

// Throws away the rest of the line after a number, through its line end; a
// carriage return right before the newline belongs to the line end.
static std::string discardLineRest(std::istream &inFile, int *line)
{
    int taken = 0;
    while (taken < LINE_REST_LIMIT) {
        int next = inFile.get();
        if (next == EOF) {
            inFile.clear(inFile.rdstate() & ~std::ios::failbit);
            return "";
        }
        if (next == '\n') {
            (*line)++;
            return "";
        }
        if (next != '\r' || inFile.peek() != '\n')
            taken++;
    }
    if (inFile.peek() == EOF)
        return "";
    return "more than " + std::to_string(LINE_REST_LIMIT) + " characters after the last number";
}

// Reads one name or title line into text; what says which of the two it is.
static std::string readNameOrTitle(std::istream &inFile, int *line, char text[STRING_SIZE],
                                   const std::string &what)
{
    TextLineResult result = readTextLine(inFile, text);
    if (result == TEXT_LINE_MISSING)
        return "missing " + what;
    if (result == TEXT_LINE_TOO_LONG)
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
        reason = readNameOrTitle(inFile, line, studentNames[row], "student name");
        for (int column = 0; reason.empty() && column < *numberOfScores; column++)
            reason = readFileScore(inFile, line, &scores[row][column]);
        if (reason.empty())
            reason = discardLineRest(inFile, line);
    }
    for (int column = 0; reason.empty() && column < *numberOfScores; column++)
        reason = readNameOrTitle(inFile, line, columnTitles[column], "column title");
    return reason;
}

// ---- Loading and saving ----

std::string openFailureMessage(const char *fileName)
{
    return std::string("Error opening file <") + fileName + "> for reading!";
}

std::string readFailureMessage(const char *fileName, int line, const std::string &reason)
{
    return std::string("Error reading file <") + fileName + ">: line " + std::to_string(line) +
           ": " + reason;
}

LoadResult loadScoreFile(const char *fileName, char studentNames[][STRING_SIZE],
                         char columnTitles[][STRING_SIZE], double scores[][MAX_SCORES],
                         int *numberOfStudents, int *numberOfScores, std::string *message)
{
    *numberOfStudents = 0;
    *numberOfScores = 0;
    std::ifstream inFile(fileName);
    if (!inFile) {
        *message = openFailureMessage(fileName);
        return LOAD_OPEN_FAILED;
    }
    int line = 1;
    std::string reason = readWholeFile(inFile, &line, studentNames, columnTitles, scores,
                                       numberOfStudents, numberOfScores);
    if (!reason.empty()) {
        if (inFile.bad())
            reason = "the file could not be read";
        *message = readFailureMessage(fileName, line, reason);
        *numberOfStudents = 0;
        *numberOfScores = 0;
        return LOAD_REJECTED;
    }
    sortStudentsByName(studentNames, scores, *numberOfStudents, *numberOfScores);
    sortColumnsByTitle(columnTitles, scores, *numberOfStudents, *numberOfScores);
    return LOAD_DONE;
}

LoadResult loadScoresForDialogue(const char *fileName, char studentNames[][STRING_SIZE],
                                 char columnTitles[][STRING_SIZE], double scores[][MAX_SCORES],
                                 int *numberOfStudents, int *numberOfScores)
{
    std::string message;
    LoadResult result = loadScoreFile(fileName, studentNames, columnTitles, scores,
                                      numberOfStudents, numberOfScores, &message);
    if (result == LOAD_OPEN_FAILED)
        std::cout << message;
    else if (result == LOAD_REJECTED)
        std::cout << message << std::endl;
    return result;
}

LoadResult readScoresFromFile(char fileName[STRING_SIZE], char studentNames[][STRING_SIZE],
                              char columnTitles[][STRING_SIZE], double scores[][MAX_SCORES],
                              int *numberOfStudents, int *numberOfScores)
{
    askForText("Enter the file containing student scores: ", fileName);
    return loadScoresForDialogue(fileName, studentNames, columnTitles, scores, numberOfStudents,
                                 numberOfScores);
}

void writeScoreText(std::ostream &out, const char studentNames[][STRING_SIZE],
                    const char columnTitles[][STRING_SIZE], const double scores[][MAX_SCORES],
                    int numberOfStudents, int numberOfScores)
{
    out << numberOfStudents << " " << numberOfScores << "\n";
    for (int row = 0; row < numberOfStudents; row++) {
        out << studentNames[row] << "\n";
        for (int column = 0; column < numberOfScores; column++)
            writeNumber(out, scores[row][column]) << " ";
        out << "\n";
    }
    for (int column = 0; column < numberOfScores; column++)
        out << columnTitles[column] << "\n";
}

WriteResult writeScoresToFile(const char fileName[STRING_SIZE],
                              const char studentNames[][STRING_SIZE],
                              const char columnTitles[][STRING_SIZE],
                              const double scores[][MAX_SCORES], const int *numberOfStudents,
                              const int *numberOfScores, SaveMode mode, std::string *message)
{
    std::ostringstream text;
    writeScoreText(text, studentNames, columnTitles, scores, *numberOfStudents, *numberOfScores);
    return saveWholeFile(fileName, text.str(), mode, message);
}
