// Console reads and the one treatment of failed console input.
#include "console.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

// ---- Lines and numbers from any stream ----

// Consumes the carriage returns that follow a cut line; true when the line
// end (or the end of the input) comes right after them, so that the line was
// not too long after all.
static bool onlyCarriageReturnsWereLeft(std::istream &in)
{
    in.clear(in.rdstate() & ~std::ios::failbit);
    while (in.peek() == '\r')
        in.get();
    int next = in.peek();
    if (next == '\n') {
        in.get();
        return true;
    }
    if (next == EOF) {
        in.clear(in.rdstate() & ~std::ios::failbit);
        return true;
    }
    in.setstate(std::ios::failbit);
    return false;
}

TextLineResult readTextLine(std::istream &in, char text[STRING_SIZE])
{
    // One place more than a text holds, so that a carriage return after a
    // text of full length still fits and can be taken as part of the line end.
    char line[STRING_SIZE + 1];
    in.getline(line, sizeof line);
    if (in.eof() && in.gcount() == 0)
        return TEXT_LINE_MISSING;
    size_t length = std::strlen(line);
    bool tooLong = in.fail();
    if (tooLong && length > 0 && line[length - 1] == '\r')
        tooLong = !onlyCarriageReturnsWereLeft(in);
    if (!tooLong)
        while (length > 0 && line[length - 1] == '\r')
            line[--length] = '\0';
    if (length > STRING_SIZE - 1)
        tooLong = true;
    strcpy_s(text, STRING_SIZE, line);
    return tooLong ? TEXT_LINE_TOO_LONG : TEXT_LINE_READ;
}

bool numberStandsAlone(std::istream &in)
{
    int next = in.peek();
    if (next == EOF) {
        in.clear(in.rdstate() & ~std::ios::failbit);
        return true;
    }
    return std::isspace(next) != 0;
}

// ---- The console ----

// Ends the run when the console has nothing more to read: the pending prompt
// gets its line end, the teacher is told that nothing was saved, status 1.
[[noreturn]] static void stopAtEndOfInput()
{
    std::cout << std::endl << "End of input: scores not saved" << std::endl;
    std::exit(1);
}

// Clears a failed read and throws away everything up to and including the next line end.
static void discardFailedLine()
{
    std::cin.clear();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

bool readLine(char line[STRING_SIZE])
{
    TextLineResult result = readTextLine(std::cin, line);
    if (std::cin.bad() || result == TEXT_LINE_MISSING)
        stopAtEndOfInput();
    if (result == TEXT_LINE_TOO_LONG) {
        if (std::cin.fail())
            discardFailedLine();
        line[0] = '\0';
        return false;
    }
    return true;
}

void askForText(const char *prompt, char text[STRING_SIZE])
{
    std::cout << prompt;
    while (!readLine(text)) {
        std::cout << "Input too long!  Please enter at most " << STRING_SIZE - 1 << " characters."
                  << std::endl
                  << prompt;
    }
}

bool readScore(double *score)
{
    std::cin >> std::ws;
    if (!std::cin || std::cin.eof())
        stopAtEndOfInput();
    double value = 0.0;
    if (std::cin >> value && numberStandsAlone(std::cin)) {
        *score = value;
        return true;
    }
    if (std::cin.bad())
        stopAtEndOfInput();
    discardFailedLine();
    std::cout << "Invalid score!  Please enter a number." << std::endl;
    return false;
}

void discardRestOfLine()
{
    std::cin.ignore(LINE_REST_LIMIT, '\n');
}
