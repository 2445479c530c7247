// Reading text from any stream, with one rule for line ends and numbers.
#include "textinput.h"

#include <cstdio>

// ---- Lines ----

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

TextLineResult readTextLine(std::istream &in, Text text, int *controlCharacter)
{
    // One place more than a text holds, so that a carriage return after a
    // text of full length still fits and can be taken as part of the line end.
    char line[STRING_SIZE + 1];
    in.getline(line, sizeof line);
    if (in.eof() && in.gcount() == 0)
        return TEXT_LINE_MISSING;
    // The count, not the first NUL, tells how much of the line there is.
    auto length = static_cast<size_t>(in.gcount());
    bool tooLong = in.fail();
    if (!tooLong && !in.eof())
        length--; // the newline, consumed and not stored
    if (tooLong && length > 0 && line[length - 1] == '\r')
        tooLong = !onlyCarriageReturnsWereLeft(in);
    if (!tooLong)
        while (length > 0 && line[length - 1] == '\r')
            line[--length] = '\0';
    if (length > STRING_SIZE - 1)
        tooLong = true;
    strcpy_s(text, STRING_SIZE, line);
    if (tooLong)
        return TEXT_LINE_TOO_LONG;
    int control = findControlCharacter(line, length);
    if (control >= 0) {
        if (controlCharacter != nullptr)
            *controlCharacter = control;
        return TEXT_LINE_CONTROL;
    }
    return TEXT_LINE_READ;
}

// ---- Control characters ----

int findControlCharacter(const char *text, size_t length)
{
    for (size_t index = 0; index < length; index++) {
        auto byte = static_cast<unsigned char>(text[index]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
            return byte;
    }
    return -1;
}

std::string describeControlCharacter(int character)
{
    static const struct {
        int character;
        const char *name;
    } names[] = {{0x00, "NUL"},       {0x08, "backspace"},
                 {0x0A, "line feed"}, {0x0D, "carriage return"},
                 {0x1B, "escape"},    {0x7F, "delete"}};
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(character));
    for (const auto &named : names)
        // cppcheck-suppress useStlAlgorithm
        if (named.character == character)
            return std::string(named.name) + " (" + code + ")";
    return code;
}

std::string shownFileName(const std::string &name)
{
    std::string shown;
    for (char byte : name) {
        int control = findControlCharacter(&byte, 1);
        if (control < 0) {
            shown += byte;
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned>(control));
        shown += code;
    }
    return shown;
}

// Returns how many bytes at text[at] make one character that a terminal
// shows as it is (well-formed UTF-8 of a character that is no control
// character), or 0 when the byte there is to be shown as \xHH.
static size_t shownCharacterLength(const std::string &text, size_t at)
{
    auto byte = [&](size_t index) {
        return index < text.size() ? static_cast<unsigned char>(text[index]) : 0u;
    };
    unsigned lead = byte(at);
    if (lead < 0x80)
        return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    // How long the sequence is, and the lowest and highest second byte,
    // which rule out overlong forms, surrogates and what lies beyond
    // U+10FFFF; after a lead of 0xC2, a second byte below 0xA0 makes a C1
    // control character.
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    unsigned lowest = 0x80;
    if (lead == 0xC2 || lead == 0xE0)
        lowest = 0xA0;
    else if (lead == 0xF0)
        lowest = 0x90;
    unsigned highest = 0xBF;
    if (lead == 0xED)
        highest = 0x9F;
    else if (lead == 0xF4)
        highest = 0x8F;
    if (length == 0 || byte(at + 1) < lowest || byte(at + 1) > highest)
        return 0;
    for (size_t next = 2; next < length; next++)
        if (byte(at + next) < 0x80 || byte(at + next) > 0xBF)
            return 0;
    return length;
}

std::string quotedForMessage(const std::string &text)
{
    std::string quoted = "\"";
    size_t at = 0;
    for (int shown = 0; shown < QUOTED_TEXT_LIMIT && at < text.size(); shown++) {
        size_t length = shownCharacterLength(text, at);
        if (length > 0) {
            quoted.append(text, at, length);
            at += length;
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(text[at]));
        quoted += code;
        at++;
    }
    quoted += "\"";
    if (at < text.size())
        quoted += "...";
    return quoted;
}

// ---- Numbers ----

bool isWhiteSpace(int character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

bool numberStandsAlone(std::istream &in)
{
    int next = in.peek();
    if (next == EOF) {
        in.clear(in.rdstate() & ~std::ios::failbit);
        return true;
    }
    return isWhiteSpace(next);
}
