// The score file: loading it with every read checked, and writing it.
#include "scorefile.h"

#include "console.h"
#include "numbers.h"
#include "textinput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// ---- Reading, one checked step at a time ----
//
// Each step reads from the file and counts the line ends it consumes in
// *line (the line that the next character belongs to). It returns true when
// it succeeded, and otherwise false with *reason telling why the file is
// rejected.

// Skips blanks and line ends before a number.
static void skipWhiteSpace(std::istream &inFile, int *line)
{
    if (!inFile.good()) {
        inFile.setstate(std::ios::failbit);
        return;
    }
    std::streambuf *text = inFile.rdbuf();
    int next = text->sgetc();
    while (next != EOF && isWhiteSpace(next)) {
        if (next == '\n')
            (*line)++;
        next = text->snextc();
    }
    if (next == EOF)
        inFile.setstate(std::ios::eofbit);
}

// Sets *reason to why and returns false: the step failed.
static bool rejectFor(const std::string &why, std::string *reason)
{
    *reason = why;
    return false;
}

// Reads one whole number into *count.
static bool readCount(std::istream &inFile, int *line, int *count, std::string *reason)
{
    skipWhiteSpace(inFile, line);
    if (!(inFile >> *count) || !numberStandsAlone(inFile))
        return rejectFor("the header must be two whole numbers", reason);
    if (*count < 0)
        return rejectFor("a count cannot be negative", reason);
    return true;
}

// Reads one score into *score.
static bool readFileScore(std::istream &inFile, int *line, double *score, std::string *reason)
{
    skipWhiteSpace(inFile, line);
    if (!inFile.good()) // it stopped at the end, or the stream had failed
        return rejectFor("missing score", reason);
    if (!readNumber(inFile, score) || !numberStandsAlone(inFile))
        return rejectFor("score is not a number", reason);
    return true;
}

// Throws away the rest of the line after a number, through its line end; a
// carriage return right before the newline belongs to the line end.
static bool discardLineRest(std::istream &inFile, int *line, std::string *reason)
{
    int taken = 0;
    while (taken < LINE_REST_LIMIT) {
        int next = inFile.get();
        if (next == EOF) {
            inFile.clear(inFile.rdstate() & ~std::ios::failbit);
            return true;
        }
        if (next == '\n') {
            (*line)++;
            return true;
        }
        if (next != '\r' || inFile.peek() != '\n')
            taken++;
    }
    if (inFile.peek() == EOF)
        return true;
    return rejectFor("more than " + std::to_string(LINE_REST_LIMIT) +
                         " characters after the last number",
                     reason);
}

// Reads one name or title line into text; what says which of the two it is.
static bool readNameOrTitle(std::istream &inFile, int *line, Text text, const std::string &what,
                            std::string *reason)
{
    int control = 0;
    TextLineResult result = readTextLine(inFile, text, &control);
    if (result == TEXT_LINE_MISSING)
        return rejectFor("missing " + what, reason);
    if (result == TEXT_LINE_TOO_LONG)
        return rejectFor(what + " longer than " + std::to_string(STRING_SIZE - 1) + " characters",
                         reason);
    if (result == TEXT_LINE_CONTROL)
        return rejectFor(what + " holds a control character: " + describeControlCharacter(control),
                         reason);
    (*line)++;
    return true;
}

// Reads one name or title line into table[index], as readNameOrTitle does;
// refuses one that the first index entries already hold, at its line: two
// rows or columns of one name could not be told apart.
static bool readDistinctText(std::istream &inFile, int *line, Text table[], int index,
                             const std::string &what, std::string *reason)
{
    const int textLine = *line;
    if (!readNameOrTitle(inFile, line, table[index], what, reason))
        return false;
    for (int earlier = 0; earlier < index; earlier++)
        if (std::strcmp(table[earlier], table[index]) == 0) {
            *line = textLine;
            return rejectFor(givenTwiceReason(what.c_str(), table[index]), reason);
        }
    return true;
}

// Reads the whole file into the tables and counts; returns false, with the
// reason and with *line at the line where reading stopped, when the file is
// rejected.
static bool readWholeFile(std::istream &inFile, int *line, Text studentNames[], Text columnTitles[],
                          ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                          std::string *reason)
{
    if (!readCount(inFile, line, numberOfStudents, reason) ||
        !readCount(inFile, line, numberOfScores, reason))
        return false;
    if (*numberOfStudents > MAX_STUDENTS)
        return rejectFor("more than " + std::to_string(MAX_STUDENTS) + " students", reason);
    if (*numberOfScores > MAX_SCORES)
        return rejectFor("more than " + std::to_string(MAX_SCORES) + " score columns", reason);
    if (!discardLineRest(inFile, line, reason))
        return false;
    for (int row = 0; row < *numberOfStudents; row++) {
        if (!readDistinctText(inFile, line, studentNames, row, "student name", reason))
            return false;
        for (int column = 0; column < *numberOfScores; column++)
            if (!readFileScore(inFile, line, &scores[row][column], reason))
                return false;
        if (!discardLineRest(inFile, line, reason))
            return false;
    }
    for (int column = 0; column < *numberOfScores; column++)
        if (!readDistinctText(inFile, line, columnTitles, column, "column title", reason))
            return false;
    return true;
}

// Reads the rest of the file, after the last title, from line on; returns
// the number of the first line there that holds more than blanks, or 0.
static int firstLineWithText(std::istream &inFile, int line)
{
    for (int next = inFile.get(); next != EOF; next = inFile.get()) {
        if (next == '\n') {
            line++;
            continue;
        }
        if (next != ' ' && next != '\t' && next != '\r')
            return line;
    }
    return 0;
}

// ---- Taking the file in ----

// Larger than the score file of any grade book, however its numbers are
// spread over lines, so that an endless input (a FIFO, /dev/zero) is refused
// instead of read on and on. It also keeps every line number of the file
// within an int.
const std::streamsize MAX_SCORE_FILE_BYTES = MOST_BOOK_FILE_BYTES;

// Why a file larger than that is refused.
const char TOO_LARGE[] = "the file is larger than any grade book's score file (16 MB)";

// Reads the whole file open in inFile into *text, at most
// MAX_SCORE_FILE_BYTES; returns false, with *reason, when it is larger or
// cannot be read (a directory, a failing disk).
static bool readBoundedText(std::istream &inFile, std::string *text, std::string *reason)
{
    const std::streamsize blockSize = std::streamsize{64} * 1024;
    // Not value-initialized: only the part a read fills is ever touched.
    std::unique_ptr<char[]> block(new char[blockSize]);
    while (inFile.read(block.get(), blockSize) || inFile.gcount() > 0) {
        auto room = MAX_SCORE_FILE_BYTES - static_cast<std::streamsize>(text->size());
        if (inFile.gcount() > room) {
            text->append(block.get(), static_cast<size_t>(room));
            return rejectFor(TOO_LARGE, reason);
        }
        text->append(block.get(), static_cast<size_t>(inFile.gcount()));
    }
    if (inFile.bad())
        return rejectFor("the file could not be read", reason);
    return true;
}

// A text in memory read as a stream, without the copy that a string stream
// would make of it; it is only ever read.
class TextStream : public std::streambuf {
public:
    explicit TextStream(const std::string &text)
    {
        char *start = const_cast<char *>(text.data());
        setg(start, start, start + text.size());
    }
};

// Returns the number of the line that the end of text stands on.
static int lineAtEnd(const std::string &text)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// ---- Loading and saving ----

bool loadBook(const std::string &text, Book *book)
{
    LoadDetails details;
    return loadScoreText(text, book->names, book->titles, book->scores, &book->students,
                         &book->columns, &details) == LOAD_DONE;
}

std::string textAsSaved(const std::string &text)
{
    std::unique_ptr<Book> book(new Book);
    if (!loadBook(text, book.get()))
        return text;
    return scoreFileText(book->names, book->titles, book->scores, book->students, book->columns);
}

std::string givenTwiceReason(const char *what, const std::string &text)
{
    return std::string(what) + " given twice: " + quotedForMessage(text);
}

std::string openFailureMessage(const char *fileName)
{
    return "Error opening file <" + shownFileName(fileName) + "> for reading!";
}

// Takes the whole text of a score file, or as much of it as a refusal for
// its size left, into the tables: as loadScoreFile says.
static LoadResult takeScoreText(std::string text, bool whole, const std::string &reason,
                                Text studentNames[], Text columnTitles[], ScoreRow scores[],
                                int *numberOfStudents, int *numberOfScores, LoadDetails *details)
{
    details->bytes = text;
    if (!whole) {
        details->fault = {lineAtEnd(text), reason, FAILED_READ};
        return LOAD_REJECTED;
    }
    dropByteOrderMark(&text);
    // An empty file, as touch makes it, holds no book to lose: a new class.
    if (text.empty())
        return LOAD_DONE;
    TextStream stream(text);
    std::istream book(&stream);
    int line = 1;
    std::string fault;
    if (!readWholeFile(book, &line, studentNames, columnTitles, scores, numberOfStudents,
                       numberOfScores, &fault)) {
        details->fault = {line, fault, FAILED_READ};
        *numberOfStudents = 0;
        *numberOfScores = 0;
        return LOAD_REJECTED;
    }
    details->textAfterTitles = firstLineWithText(book, line);
    sortStudentsByName(studentNames, scores, *numberOfStudents, *numberOfScores);
    sortColumnsByTitle(columnTitles, scores, *numberOfStudents, *numberOfScores);
    return LOAD_DONE;
}

LoadResult loadScoreFile(const char *fileName, Text studentNames[], Text columnTitles[],
                         ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                         LoadDetails *details)
{
    *numberOfStudents = 0;
    *numberOfScores = 0;
    *details = LoadDetails{};
    std::ifstream inFile(fileName, std::ios::binary);
    if (!inFile) {
        details->fault = {0, "", FAILED_OPEN, fileName, errno};
        return LOAD_OPEN_FAILED;
    }
    std::string text;
    std::string reason;
    bool whole = readBoundedText(inFile, &text, &reason);
    LoadResult result = takeScoreText(std::move(text), whole, reason, studentNames, columnTitles,
                                      scores, numberOfStudents, numberOfScores, details);
    if (result == LOAD_REJECTED)
        details->fault.file = fileName;
    return result;
}

LoadResult loadScoreText(const std::string &text, Text studentNames[], Text columnTitles[],
                         ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                         LoadDetails *details)
{
    *numberOfStudents = 0;
    *numberOfScores = 0;
    *details = LoadDetails{};
    bool whole = static_cast<std::streamsize>(text.size()) <= MAX_SCORE_FILE_BYTES;
    return takeScoreText(whole ? text : text.substr(0, MAX_SCORE_FILE_BYTES), whole, TOO_LARGE,
                         studentNames, columnTitles, scores, numberOfStudents, numberOfScores,
                         details);
}

LoadResult loadScoresForDialogue(const char *fileName, Text studentNames[], Text columnTitles[],
                                 ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                                 LoadDetails *details)
{
    LoadResult result = loadScoreFile(fileName, studentNames, columnTitles, scores,
                                      numberOfStudents, numberOfScores, details);
    if (result == LOAD_OPEN_FAILED)
        std::cout << openFailureMessage(fileName);
    return result;
}

ConsoleResult askForScoreFileName(Text fileName)
{
    return askForText("Enter the file containing student scores: ", fileName, COMPLETE_FILE_NAMES);
}

void writeScoreText(std::ostream &out, const Text studentNames[], const Text columnTitles[],
                    const ScoreRow scores[], int numberOfStudents, int numberOfScores)
{
    out << scoreFileText(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
}

std::string scoreFileText(const Text studentNames[], const Text columnTitles[],
                          const ScoreRow scores[], int numberOfStudents, int numberOfScores)
{
    // Room for a full book's usual text, so that it grows but once or twice.
    const size_t ROOM_PER_SCORE = 8;
    std::string text;
    text.reserve(static_cast<size_t>(numberOfStudents) *
                 (STRING_SIZE + ROOM_PER_SCORE * static_cast<size_t>(numberOfScores)));
    text += std::to_string(numberOfStudents) + " " + std::to_string(numberOfScores) + "\n";
    for (int row = 0; row < numberOfStudents; row++) {
        text += studentNames[row];
        text += '\n';
        for (int column = 0; column < numberOfScores; column++) {
            appendNumber(&text, scores[row][column]);
            text += ' ';
        }
        text += '\n';
    }
    for (int column = 0; column < numberOfScores; column++) {
        text += columnTitles[column];
        text += '\n';
    }
    return text;
}

WriteResult writeScoresToFile(const Text fileName, const Text studentNames[],
                              const Text columnTitles[], const ScoreRow scores[],
                              const int *numberOfStudents, const int *numberOfScores, SaveMode mode,
                              SaveDetails *details)
{
    return saveWholeFile(
        fileName,
        scoreFileText(studentNames, columnTitles, scores, *numberOfStudents, *numberOfScores), mode,
        details);
}
