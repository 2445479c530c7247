// Reading text from any stream, with one rule for line ends and numbers;
// UTF-8, and the columns a text takes on a terminal.
#include "textinput.h"

#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int findControlCharacter(const char *text, size_t length, bool tabToo)
{
    for (size_t index = 0; index < length; index++) {
        auto byte = static_cast<unsigned char>(text[index]);
        if ((byte < 0x20 && (byte != '\t' || tabToo)) || byte == 0x7F)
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

// ---- UTF-8 ----

size_t utf8Length(const std::string &text, size_t at)
{
    auto byte = [&](size_t index) {
        return index < text.size() ? static_cast<unsigned char>(text[index]) : 0u;
    };
    unsigned first = byte(at);
    size_t length = first < 0x80   ? 1
                    : first < 0xC2 ? 0
                    : first < 0xE0 ? 2
                    : first < 0xF0 ? 3
                    : first < 0xF5 ? 4
                                   : 0;
    for (size_t next = 1; next < length; next++)
        if ((byte(at + next) & 0xC0) != 0x80)
            return 0;
    unsigned second = byte(at + 1);
    if ((first == 0xE0 && second < 0xA0) || (first == 0xED && second > 0x9F) ||
        (first == 0xF0 && second < 0x90) || (first == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

bool isUtf8(const std::string &text)
{
    for (size_t at = 0; at < text.size();) {
        size_t length = utf8Length(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

void dropByteOrderMark(std::string *text)
{
    const std::string byteOrderMark = "\xEF\xBB\xBF";
    if (text->compare(0, byteOrderMark.size(), byteOrderMark) == 0)
        text->erase(0, byteOrderMark.size());
}

// Returns the columns of the well-formed UTF-8 character of length bytes at
// text[at], as utf8proc's tables of Unicode give them; but a control
// character takes one, as its byte did, and the vowels and final consonants
// of conjoining Hangul none, since a terminal draws them into the syllable
// that their leading consonant begins.
static int characterWidth(const std::string &text, size_t at, size_t length)
{
    utf8proc_int32_t character = 0;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(&text[at]),
                     static_cast<utf8proc_ssize_t>(length), &character);
    bool conjoiningJamo = (character >= 0x1160 && character <= 0x11FF) ||
                          (character >= 0xD7B0 && character <= 0xD7FF);
    if (conjoiningJamo)
        return 0;
    if (utf8proc_category(character) == UTF8PROC_CATEGORY_CC)
        return 1;
    return utf8proc_charwidth(character);
}

int displayWidth(const std::string &text)
{
    int width = 0;
    for (size_t at = 0; at < text.size();) {
        size_t length = utf8Length(text, at);
        if (length == 0) {
            width++;
            at++;
            continue;
        }
        width += characterWidth(text, at, length);
        at += length;
    }
    return width;
}

// Returns how many bytes at text[at] make one character that a terminal
// shows as it is (well-formed UTF-8 of a character that is no control
// character of C0, a tab among them, or of C1), or 0 when the byte there is
// to be shown as \xHH.
static size_t shownCharacterLength(const std::string &text, size_t at)
{
    size_t length = utf8Length(text, at);
    auto first = static_cast<unsigned char>(text[at]);
    bool control =
        findControlCharacter(&text[at], 1) >= 0 || first == '\t' ||
        (first == 0xC2 && length == 2 && static_cast<unsigned char>(text[at + 1]) < 0xA0);
    return control ? 0 : length;
}

std::string escapedForMessage(const std::string &text, int mostCharacters, bool *cutShort)
{
    std::string escaped;
    size_t at = 0;
    for (int shown = 0; shown != mostCharacters && at < text.size(); shown++) {
        size_t length = shownCharacterLength(text, at);
        if (length > 0) {
            escaped.append(text, at, length);
            at += length;
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(text[at]));
        escaped += code;
        at++;
    }
    if (cutShort != nullptr)
        *cutShort = at < text.size();
    return escaped;
}

std::string counted(long count, const char *noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string wrappedLines(const std::string &text, size_t width, const std::string &prefix)
{
    std::string lines;
    std::string line = prefix;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(at, end - at);
        bool first = line.size() == prefix.size();
        if (!first && line.size() + 1 + word.size() > width) {
            lines += line + "\n";
            line = prefix;
            first = true;
        }
        line += (first ? "" : " ") + word;
        at = end + 1;
    }
    return lines + line + "\n";
}

std::string quotedForMessage(const std::string &text)
{
    bool cutShort = false;
    std::string shown = escapedForMessage(text, QUOTED_TEXT_LIMIT, &cutShort);
    return "\"" + shown + "\"" + (cutShort ? "..." : "");
}

// ---- Numbers ----

bool isWhiteSpace(int character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

bool numberStandsAlone(std::istream &in)
{
    // As in.peek() would, without its sentry.
    if (!in.good()) {
        in.clear(in.rdstate() & ~std::ios::failbit);
        return true;
    }
    int next = in.rdbuf()->sgetc();
    if (next == EOF) {
        in.setstate(std::ios::eofbit);
        return true;
    }
    return isWhiteSpace(next);
}

// ---- The time a run takes as now ----

// The last second that a YYYY-MM-DD date holds: the end of year 9999.
const long long LAST_DATE_SECOND = 253402300799LL;

EpochSetting sourceDateEpoch(std::time_t *seconds, std::string *value)
{
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr)
        return EPOCH_UNSET;
    *value = epoch;
    char *end = nullptr;
    errno = 0;
    long long given = std::strtoll(epoch, &end, 10);
    bool digits = epoch[0] >= '0' && epoch[0] <= '9';
    if (!digits || *end != '\0' || errno != 0 || given > LAST_DATE_SECOND)
        return EPOCH_BAD;
    *seconds = static_cast<std::time_t>(given);
    return EPOCH_GIVEN;
}

// ---- Aligned tables ----

// The blanks between two columns of a table.
const int COLUMN_GAP = 2;

// Writes text padded with blanks to width, on the left when right is set.
static void writePadded(std::ostream &out, const std::string &text, int width, bool right)
{
    std::string padding(static_cast<size_t>(std::max(0, width - displayWidth(text))), ' ');
    out << (right ? padding + text : text + padding);
}

void widenColumns(const std::vector<std::string> &cells, std::vector<int> *widths)
{
    widths->resize(std::max(widths->size(), cells.size()), 0);
    for (size_t cell = 0; cell < cells.size(); cell++)
        (*widths)[cell] = std::max((*widths)[cell], displayWidth(cells[cell]));
}

void writeAlignedRow(std::ostream &out, const std::vector<std::string> &cells,
                     const std::vector<int> &widths, bool middleRight)
{
    for (size_t cell = 0; cell < cells.size(); cell++) {
        if (cell > 0)
            out << std::string(COLUMN_GAP, ' ');
        if (cell + 1 == cells.size())
            out << cells[cell];
        else
            writePadded(out, cells[cell], widths[cell], middleRight && cell > 0);
    }
    out << "\n";
}

void writeAlignedTable(std::ostream &out, const std::vector<std::vector<std::string>> &rows,
                       bool middleRight)
{
    std::vector<int> widths;
    for (const auto &cells : rows)
        widenColumns(cells, &widths);
    for (const auto &cells : rows)
        writeAlignedRow(out, cells, widths, middleRight);
}

// ---- File names ----

std::string nameBeside(const std::string &fileName, const char *ending)
{
    size_t lastPart = fileName.rfind('/');
    lastPart = lastPart == std::string::npos ? 0 : lastPart + 1;
    size_t dot = fileName.rfind('.');
    bool extension = dot != std::string::npos && dot > lastPart;
    return (extension ? fileName.substr(0, dot) : fileName) + ending;
}

// ---- Near names ----

// Returns the characters of text as code points; a byte that is not part of
// well-formed UTF-8 stands alone, as a value no code point takes.
static std::vector<int> codePoints(const std::string &text)
{
    std::vector<int> points;
    for (size_t at = 0; at < text.size();) {
        size_t length = utf8Length(text, at);
        if (length == 0) {
            points.push_back(-1 - static_cast<unsigned char>(text[at]));
            at++;
            continue;
        }
        utf8proc_int32_t character = 0;
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(&text[at]),
                         static_cast<utf8proc_ssize_t>(length), &character);
        points.push_back(character);
        at += length;
    }
    return points;
}

int editDistance(const std::string &one, const std::string &other, int most)
{
    std::vector<int> a = codePoints(one);
    std::vector<int> b = codePoints(other);
    size_t apart = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (apart > static_cast<size_t>(most))
        return most + 1;
    // Three rows of the table of distances between the beginnings of a and
    // b: the one before the last (for a swap), the last, and this one.
    std::vector<int> twoBack(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        last[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); i++) {
        row[0] = static_cast<int>(i);
        int least = row[0];
        for (size_t j = 1; j <= b.size(); j++) {
            int replace = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], twoBack[j - 2] + 1);
            least = std::min(least, row[j]);
        }
        if (least > most)
            return most + 1;
        twoBack.swap(last);
        last.swap(row);
    }
    return std::min(last[b.size()], most + 1);
}

int nearestName(const std::string &text, const std::vector<std::string> &names)
{
    int nearest = -1;
    for (size_t entry = 0; entry < names.size(); entry++) {
        if (text == names[entry] ||
            editDistance(text, names[entry], NEAR_NAME_EDITS) > NEAR_NAME_EDITS)
            continue;
        if (nearest >= 0)
            return -1;
        nearest = static_cast<int>(entry);
    }
    return nearest;
}

const char *nearestName(const char *text, const Text table[], int count)
{
    int nearest = nearestName(text, std::vector<std::string>(table, table + count));
    return nearest < 0 ? nullptr : table[nearest];
}

// Returns how many blanks (blanks and tabs) text begins with and ends with.
static void blanksAtEnds(const std::string &text, size_t *start, size_t *end)
{
    *start = text.find_first_not_of(" \t");
    if (*start == std::string::npos) {
        *start = text.size();
        *end = 0;
        return;
    }
    *end = text.size() - 1 - text.find_last_not_of(" \t");
}

// Returns text case-folded by utf8proc (composed, so that "A" and a ring
// above fold as "Å" does), or "" with *folded false where text is not UTF-8.
static std::string caseFolded(const std::string &text, bool *folded)
{
    utf8proc_uint8_t *result = nullptr;
    utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t *>(text.c_str()), 0, &result,
                     static_cast<utf8proc_option_t>(UTF8PROC_NULLTERM | UTF8PROC_STABLE |
                                                    UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
    *folded = length >= 0;
    std::string shown =
        *folded ? std::string(reinterpret_cast<char *>(result), static_cast<size_t>(length))
                : std::string();
    std::free(result);
    return shown;
}

// How text differs from one other entry, which is not text itself: only by
// blanks at its ends (how many stand apart, and where), only in letter
// case, or otherwise.
static NearDuplicate howItDiffers(const std::string &text, const std::string &other)
{
    NearDuplicate near;
    size_t textStart = 0, textEnd = 0, otherStart = 0, otherEnd = 0;
    blanksAtEnds(text, &textStart, &textEnd);
    blanksAtEnds(other, &otherStart, &otherEnd);
    if (text.size() - textStart - textEnd == other.size() - otherStart - otherEnd &&
        text.compare(textStart, text.size() - textStart - textEnd, other, otherStart,
                     other.size() - otherStart - otherEnd) == 0) {
        near.kind = NEAR_BLANKS;
        near.startBlanks = textStart > otherStart ? textStart - otherStart : otherStart - textStart;
        near.endBlanks = textEnd > otherEnd ? textEnd - otherEnd : otherEnd - textEnd;
        return near;
    }
    bool textFolded = false, otherFolded = false;
    std::string folded = caseFolded(text, &textFolded);
    if (textFolded && folded == caseFolded(other, &otherFolded) && otherFolded)
        near.kind = NEAR_CASE;
    return near;
}

NearDuplicate findNearDuplicate(const char *text, const Text table[], int count)
{
    NearDuplicate found;
    for (int entry = 0; entry < count; entry++) {
        if (std::strcmp(text, table[entry]) == 0)
            continue;
        NearDuplicate near = howItDiffers(text, table[entry]);
        if (near.kind == NEAR_NONE || (found.kind == NEAR_BLANKS && near.kind == NEAR_CASE))
            continue;
        found = near;
        found.entry = table[entry];
        if (found.kind == NEAR_BLANKS)
            break;
    }
    return found;
}
