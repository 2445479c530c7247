// Reading text from any stream, with one rule for line ends and numbers.
#include "textinput.h"

#include <cctype>
#include <cstring>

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

TextLineResult readTextLine(std::istream &in, Text text)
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
