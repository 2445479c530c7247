// The grading file: TOML read with toml++ (through its headers alone,
// without exceptions), each key checked against the grade book it grades,
// and the text of a new one for a book.
//
// A file with several faults is refused for the one on its earliest line,
// whatever order toml++ gives the keys in, so that a teacher mends it from
// the top down.
#include "gradingfile.h"

#include "textinput.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

// ---- File names ----

std::string gradingFileName(const std::string &scoreFileName)
{
    size_t lastPart = scoreFileName.rfind('/');
    lastPart = lastPart == std::string::npos ? 0 : lastPart + 1;
    size_t dot = scoreFileName.rfind('.');
    bool extension = dot != std::string::npos && dot > lastPart;
    return (extension ? scoreFileName.substr(0, dot) : scoreFileName) + ".grading.toml";
}

// ---- Text ----

// Returns how many bytes the UTF-8 character at text[at] takes, or 0 when
// the bytes there are not one (a stray continuation byte, an overlong form,
// a surrogate, beyond U+10FFFF, cut short).
static size_t utf8Length(const std::string &text, size_t at)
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

// True when text is UTF-8 through and through.
static bool isUtf8(const std::string &text)
{
    for (size_t at = 0; at < text.size();) {
        size_t length = utf8Length(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string quotedForMessage(const std::string &text)
{
    std::string quoted = "'";
    for (size_t at = 0; at < text.size();) {
        size_t length = utf8Length(text, at);
        auto byte = static_cast<unsigned char>(text[at]);
        if (length == 0 || findControlCharacter(&text[at], 1) >= 0) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(byte));
            quoted += code;
            at++;
        } else {
            quoted.append(text, at, length);
            at += length;
        }
    }
    return quoted + "'";
}

// ---- What the reading keeps ----

struct GradingReading {
    const Text *studentNames;
    const Text *columnTitles;
    int students;
    int columns;
    Grading *grading;
    std::string
        reason; // why the file is refused, at the earliest line found; empty while it is not
    int reasonLine = 0;
    int claimLines[MAX_SCORES] = {};              // the line that put each column in a category
    int markLines[MAX_STUDENTS][MAX_SCORES] = {}; // the line that marked each cell
    int letterLines[MAX_LETTERS] = {};
};

// Refuses the file for reason at line, unless it is refused at an earlier line already.
static void refuse(GradingReading *reading, int line, const std::string &reason)
{
    if (!reading->reason.empty() && reading->reasonLine <= line)
        return;
    reading->reason = reason;
    reading->reasonLine = line;
}

// The line a value begins on.
static int lineOf(const toml::node &node)
{
    return static_cast<int>(node.source().begin.line);
}

// The line a key stands on.
static int lineOf(const toml::key &key)
{
    return static_cast<int>(key.source().begin.line);
}

// The text of a key.
static std::string keyText(const toml::key &key)
{
    return std::string(key.str());
}

// Reads node as a number, whole or not, into *value; false when it is not one.
static bool numberOf(const toml::node &node, double *value)
{
    if (const auto *whole = node.as_integer()) {
        *value = static_cast<double>(whole->get());
        return true;
    }
    if (const auto *number = node.as_floating_point()) {
        *value = number->get();
        return true;
    }
    return false;
}

// Reads node as a whole number of 0 or more, no larger than most, into
// *value (a larger one counts as most); refuses it, for key, when it is not one.
static bool countOf(const toml::node &node, const char *key, int most, int *value,
                    GradingReading *reading)
{
    const auto *whole = node.as_integer();
    if (whole == nullptr || whole->get() < 0) {
        refuse(reading, lineOf(node), std::string(key) + " must be a whole number of 0 or more");
        return false;
    }
    *value = static_cast<int>(std::min<int64_t>(whole->get(), most));
    return true;
}

// Reads node as a finite number above 0 into *value; refuses it, saying
// that what must be one, when it is not.
static bool positiveOf(const toml::node &node, const std::string &what, double *value,
                       GradingReading *reading)
{
    if (!numberOf(node, value) || !std::isfinite(*value) || *value <= 0) {
        refuse(reading, lineOf(node), what + " must be a finite number above 0");
        return false;
    }
    return true;
}

// Copies text, the name of a category or a letter, into name; refuses it
// when it cannot be one.
static bool takeName(const std::string &text, const char *what, int line, Text name,
                     GradingReading *reading)
{
    int control = findControlCharacter(text.data(), text.size());
    if (control >= 0)
        refuse(reading, line,
               std::string(what) +
                   " holds a control character: " + describeControlCharacter(control));
    else if (text.size() > STRING_SIZE - 1)
        refuse(reading, line,
               std::string(what) + " longer than " + std::to_string(STRING_SIZE - 1) +
                   " characters");
    else
        strcpy_s(name, STRING_SIZE, text.c_str());
    return control < 0 && text.size() <= STRING_SIZE - 1;
}

// Refuses a key that is not one of those a table may have.
static void refuseUnknownKey(const toml::key &key, GradingReading *reading)
{
    refuse(reading, lineOf(key), "unknown key " + quotedForMessage(keyText(key)));
}

// ---- Columns and students ----

// Calls take(index) for each of the first count entries of table equal to
// text; refuses text, as a what the book does not hold, when there is none.
template <typename Take>
static void forEachNamed(const std::string &text, const Text table[], int count, const char *what,
                         int line, GradingReading *reading, Take take)
{
    bool found = false;
    for (int index = 0; index < count; index++)
        if (text == table[index]) {
            found = true;
            take(index);
        }
    if (!found)
        refuse(reading, line,
               std::string("the book has no ") + what + " " + quotedForMessage(text));
}

// Calls take(line, text) for each entry of node, a list of texts; refuses
// node, as key, when it is not one.
template <typename Take>
static void forEachText(const toml::node &node, const std::string &key, GradingReading *reading,
                        Take take)
{
    const auto *list = node.as_array();
    if (list == nullptr) {
        refuse(reading, lineOf(node), key + " must be a list of titles");
        return;
    }
    for (const toml::node &entry : *list) {
        if (const auto *text = entry.as_string())
            take(lineOf(entry), text->get());
        else
            refuse(reading, lineOf(entry), key + " must be a list of titles");
    }
}

// ---- The keys at the top ----

// [points]: the points possible of columns named by their titles.
static void readPoints(const toml::node &node, GradingReading *reading)
{
    const auto *table = node.as_table();
    if (table == nullptr) {
        refuse(reading, lineOf(node), "points must be a table of titles and points");
        return;
    }
    for (auto &&[key, value] : *table) {
        double points = 0;
        if (!positiveOf(value, "the points of " + quotedForMessage(keyText(key)), &points, reading))
            continue;
        forEachNamed(keyText(key), reading->columnTitles, reading->columns, "column", lineOf(key),
                     reading, [&](int column) { reading->grading->points[column] = points; });
    }
}

// Puts column in category, as extra credit or not, by the entry at line;
// refuses it when it is in another category, or in the other list of this one.
static void claimColumn(int column, int category, bool extra, int line, GradingReading *reading)
{
    Grading *grading = reading->grading;
    int earlier = reading->claimLines[column];
    if (earlier == 0) {
        reading->claimLines[column] = line;
        grading->columnCategory[column] = category;
        grading->columnExtra[column] = extra;
        return;
    }
    int other = grading->columnCategory[column];
    std::string title = quotedForMessage(reading->columnTitles[column]);
    if (other != category)
        refuse(reading, std::max(line, earlier),
               "the column " + title + " is in two categories, " +
                   quotedForMessage(grading->categoryNames[other]) + " and " +
                   quotedForMessage(grading->categoryNames[category]));
    else if (grading->columnExtra[column] != extra)
        refuse(reading, std::max(line, earlier),
               "the column " + title + " is in both columns and extra of " +
                   quotedForMessage(grading->categoryNames[category]));
}

// Puts the columns that entry names in category: the one of that title, or,
// for an entry ending in *, every title that begins with what stands before it.
static void claimEntry(const std::string &entry, int line, int category, bool extra,
                       GradingReading *reading)
{
    if (entry.empty() || entry.back() != '*') {
        forEachNamed(entry, reading->columnTitles, reading->columns, "column", line, reading,
                     [&](int column) { claimColumn(column, category, extra, line, reading); });
        return;
    }
    const std::string start = entry.substr(0, entry.size() - 1);
    if (start.find('\0') != std::string::npos)
        return; // no title holds a NUL
    for (int column = 0; column < reading->columns; column++)
        if (std::strncmp(reading->columnTitles[column], start.c_str(), start.size()) == 0)
            claimColumn(column, category, extra, line, reading);
}

// One [[category]]: its name (first, for the messages), weight, drops,
// columns and extra credit.
static void readCategory(const toml::table &table, int category, GradingReading *reading)
{
    Grading *grading = reading->grading;
    std::snprintf(grading->categoryNames[category], STRING_SIZE, "Category %d", category + 1);
    grading->categoryWeights[category] = 1;
    grading->categoryDrops[category] = 0;
    if (const toml::node *name = table.get("name")) {
        if (const auto *text = name->as_string())
            takeName(text->get(), "the category name", lineOf(*name),
                     grading->categoryNames[category], reading);
        else
            refuse(reading, lineOf(*name), "name must be a text in double quotes");
    }
    for (int earlier = 0; earlier < category; earlier++)
        if (std::strcmp(grading->categoryNames[earlier], grading->categoryNames[category]) == 0)
            refuse(reading, lineOf(table.get("name") ? *table.get("name") : table),
                   "two categories are named " +
                       quotedForMessage(grading->categoryNames[category]));
    for (auto &&[key, value] : table) {
        const std::string name = keyText(key);
        if (name == "weight")
            positiveOf(value, "weight", &grading->categoryWeights[category], reading);
        else if (name == "drop_lowest")
            countOf(value, "drop_lowest", MAX_SCORES, &grading->categoryDrops[category], reading);
        else if (name == "columns" || name == "extra")
            forEachText(value, name, reading, [&](int line, const std::string &entry) {
                claimEntry(entry, line, category, name == "extra", reading);
            });
        else if (name != "name")
            refuseUnknownKey(key, reading);
    }
}

// [[category]]: the categories, in their order.
static void readCategories(const toml::node &node, GradingReading *reading)
{
    const auto *list = node.as_array();
    if (list == nullptr) {
        refuse(reading, lineOf(node), "category must be a list of tables, each [[category]]");
        return;
    }
    for (const toml::node &entry : *list) {
        const auto *table = entry.as_table();
        if (table == nullptr) {
            refuse(reading, lineOf(entry), "category must be a list of tables, each [[category]]");
            return;
        }
        if (reading->grading->categoryCount == MAX_CATEGORIES) {
            refuse(reading, lineOf(entry),
                   "more than " + std::to_string(MAX_CATEGORIES) + " categories");
            return;
        }
        readCategory(*table, reading->grading->categoryCount++, reading);
    }
}

// [letters]: the scale, which replaces the usual one whole; put in order,
// the highest bound first.
static void readLetters(const toml::node &node, GradingReading *reading)
{
    const auto *table = node.as_table();
    if (table == nullptr || table->empty()) {
        refuse(reading, lineOf(node),
               table == nullptr ? "letters must be a table of letters and their lowest percentages"
                                : "letters is empty: a scale needs at least one letter");
        return;
    }
    Grading *grading = reading->grading;
    grading->letterCount = 0;
    for (auto &&[key, value] : *table) {
        if (grading->letterCount == MAX_LETTERS) {
            refuse(reading, lineOf(key), "more than " + std::to_string(MAX_LETTERS) + " letters");
            return;
        }
        double bound = 0;
        if (!numberOf(value, &bound) || !std::isfinite(bound)) {
            refuse(reading, lineOf(value),
                   "the bound of the letter " + quotedForMessage(keyText(key)) +
                       " must be a finite number");
            continue;
        }
        int letter = grading->letterCount;
        if (!takeName(keyText(key), "the letter", lineOf(key), grading->letterNames[letter],
                      reading))
            continue;
        grading->letterBounds[letter] = bound;
        reading->letterLines[letter] = lineOf(key);
        grading->letterCount++;
    }
    // Insertion, highest bound first; two equal bounds are refused at the later line.
    for (int next = 1; next < grading->letterCount; next++)
        for (int at = next; at > 0 && grading->letterBounds[at - 1] <= grading->letterBounds[at];
             at--) {
            if (grading->letterBounds[at - 1] == grading->letterBounds[at])
                refuse(reading, std::max(reading->letterLines[at - 1], reading->letterLines[at]),
                       "the letters " + quotedForMessage(grading->letterNames[at - 1]) + " and " +
                           quotedForMessage(grading->letterNames[at]) + " have the same bound");
            std::swap(grading->letterBounds[at - 1], grading->letterBounds[at]);
            std::swap(grading->letterNames[at - 1], grading->letterNames[at]);
            std::swap(reading->letterLines[at - 1], reading->letterLines[at]);
        }
}

// [excused] or [missing]: students by name, each with the titles of their cells.
static void readMarks(const toml::node &node, const char *key, CellMark mark,
                      GradingReading *reading)
{
    const auto *table = node.as_table();
    if (table == nullptr) {
        refuse(reading, lineOf(node), std::string(key) + " must be a table of names and titles");
        return;
    }
    Grading *grading = reading->grading;
    for (auto &&[name, titles] : *table) {
        std::vector<int> rows;
        forEachNamed(keyText(name), reading->studentNames, reading->students, "student",
                     lineOf(name), reading, [&](int row) { rows.push_back(row); });
        forEachText(titles, quotedForMessage(keyText(name)), reading,
                    [&](int line, const std::string &title) {
                        forEachNamed(title, reading->columnTitles, reading->columns, "column", line,
                                     reading, [&](int column) {
                                         for (int row : rows) {
                                             CellMark &cell = grading->marks[row][column];
                                             int &cellLine = reading->markLines[row][column];
                                             if (cell != MARK_NONE && cell != mark)
                                                 refuse(reading, std::max(line, cellLine),
                                                        quotedForMessage(keyText(name)) +
                                                            " is both excused and missing in " +
                                                            quotedForMessage(title));
                                             cell = mark;
                                             cellLine = std::max(cellLine, line);
                                         }
                                     });
                    });
    }
}

// ---- Reading ----

// The message for a grading file refused at line for reason.
static std::string refusal(const char *gradingName, int line, const std::string &reason)
{
    return std::string("Error reading grading file <") + gradingName + ">: line " +
           std::to_string(line) + ": " + reason;
}

GradingResult readGradingText(const std::string &text, const char *gradingName,
                              const Text studentNames[], const Text columnTitles[],
                              int numberOfStudents, int numberOfScores, Grading *grading,
                              std::string *message)
{
    setDefaultGrading(grading);
    toml::parse_result parsed = toml::parse(std::string_view(text), std::string_view(gradingName));
    if (!parsed) {
        const toml::parse_error &error = parsed.error();
        std::string description(error.description());
        // In single quotes, with what a terminal would act on written out.
        description = quotedForMessage(description);
        *message = refusal(gradingName, std::max(1, static_cast<int>(error.source().begin.line)),
                           "not valid TOML: " + description.substr(1, description.size() - 2));
        return GRADING_REFUSED;
    }
    GradingReading reading;
    reading.studentNames = studentNames;
    reading.columnTitles = columnTitles;
    reading.students = numberOfStudents;
    reading.columns = numberOfScores;
    reading.grading = grading;
    for (auto &&[key, value] : parsed.table()) {
        const std::string name = keyText(key);
        if (name == "decimals") {
            const auto *whole = value.as_integer();
            if (whole == nullptr || whole->get() < 0 || whole->get() > MAX_DECIMALS)
                refuse(&reading, lineOf(value),
                       "decimals must be a whole number from 0 to " + std::to_string(MAX_DECIMALS));
            else
                grading->decimals = static_cast<int>(whole->get());
        } else if (name == "missing_percent") {
            double percent = 0;
            if (!numberOf(value, &percent) || !(percent >= 0 && percent <= 100))
                refuse(&reading, lineOf(value), "missing_percent must be a number from 0 to 100");
            else
                grading->missingPercent = percent;
        } else if (name == "points") {
            readPoints(value, &reading);
        } else if (name == "category") {
            readCategories(value, &reading);
        } else if (name == "letters") {
            readLetters(value, &reading);
        } else if (name == "excused") {
            readMarks(value, "excused", MARK_EXCUSED, &reading);
        } else if (name == "missing") {
            readMarks(value, "missing", MARK_MISSING, &reading);
        } else {
            refuseUnknownKey(key, &reading);
        }
    }
    if (reading.reason.empty())
        return GRADING_READ;
    *message = refusal(gradingName, reading.reasonLine, reading.reason);
    setDefaultGrading(grading);
    return GRADING_REFUSED;
}

GradingResult readGradingFile(const char *gradingName, const Text studentNames[],
                              const Text columnTitles[], int numberOfStudents, int numberOfScores,
                              Grading *grading, std::string *message)
{
    setDefaultGrading(grading);
    struct stat status {};
    if (stat(gradingName, &status) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return GRADING_ABSENT;
    std::ifstream in(gradingName, std::ios::binary);
    if (!in) {
        *message = std::string("Error opening grading file <") + gradingName + "> for reading!";
        return GRADING_REFUSED;
    }
    std::string text(static_cast<size_t>(MAX_GRADING_BYTES) + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        *message = refusal(gradingName, 1, "the file could not be read");
        return GRADING_REFUSED;
    }
    text.resize(static_cast<size_t>(in.gcount()));
    if (static_cast<long>(text.size()) > MAX_GRADING_BYTES) {
        int line = 1 + static_cast<int>(std::count(text.begin(), text.end() - 1, '\n'));
        *message = refusal(gradingName, line,
                           "the file is larger than 1 MB, more than any "
                           "grading file needs");
        return GRADING_REFUSED;
    }
    return readGradingText(text, gradingName, studentNames, columnTitles, numberOfStudents,
                           numberOfScores, grading, message);
}

// ---- A new grading file ----

// Returns text as a TOML string in double quotes.
static std::string tomlString(const char *text)
{
    std::string quoted = "\"";
    for (const char *c = text; *c != '\0'; c++) {
        if (*c == '"' || *c == '\\')
            quoted += '\\';
        if (*c == '\t')
            quoted += "\\t";
        else
            quoted += *c;
    }
    return quoted + "\"";
}

bool newGradingText(const Text studentNames[], const Text columnTitles[], int numberOfStudents,
                    int numberOfScores, std::string *text, std::string *problem)
{
    for (int column = 0; column < numberOfScores; column++)
        if (!isUtf8(columnTitles[column])) {
            *problem = "the column title " + quotedForMessage(columnTitles[column]) +
                       " is not UTF-8 text, which a grading file must be";
            return false;
        }
    for (int row = 0; row < numberOfStudents; row++)
        if (!isUtf8(studentNames[row])) {
            *problem = "the student name " + quotedForMessage(studentNames[row]) +
                       " is not UTF-8 text, which a grading file must be";
            return false;
        }
    Grading defaults;
    setDefaultGrading(&defaults);
    std::string example =
        numberOfStudents > 0 && numberOfScores > 0
            ? tomlString(studentNames[0]) + " = [" + tomlString(columnTitles[0]) + "]"
            : "\"Adams, Ann\" = [\"Quiz 1\"]";
    std::string out =
        "# How the final grades of a grade book are worked out, by gradebook --grades,\n"
        "# --grades-csv, --html and --stats. Every key is optional. As it was made, it\n"
        "# gives each student the plain average of the scores; man gradebook tells more.\n"
        "\n"
        "# The decimals of every percentage shown, 0 to 4.\n"
        "decimals = 1\n"
        "\n"
        "# The share of its points, 0 to 100, that a score marked missing counts for.\n"
        "missing_percent = 0\n"
        "\n"
        "# The points possible of each column, above 0; a column not named here is\n"
        "# out of 100.\n"
        "[points]\n";
    for (int column = 0; column < numberOfScores; column++)
        out += tomlString(columnTitles[column]) + " = 100\n";
    out += "\n"
           "# A category of columns; add one [[category]] for each, in the order they\n"
           "# are shown. Without any, every column counts, each out of its points.\n"
           "[[category]]\n"
           "# The category's name, as the tables show it.\n"
           "name = \"All\"\n"
           "# Its weight in the final grade; the weights need not add up to 100.\n"
           "weight = 100\n"
           "# Its columns, by their titles; a title ending in * takes every title that\n"
           "# begins with what stands before the *.\n"
           "columns = [\n";
    for (int column = 0; column < numberOfScores; column++)
        out += "    " + tomlString(columnTitles[column]) + ",\n";
    out += "]\n"
           "# How many of its lowest scores are dropped; at least one is always kept.\n"
           "drop_lowest = 0\n"
           "# Extra credit: columns whose score adds to the points earned, and whose\n"
           "# points add to nothing.\n"
           "extra = []\n"
           "\n"
           "# The letter of each lowest percentage, which counts for the letter; a\n"
           "# percentage below every one gets the lowest letter.\n"
           "[letters]\n";
    for (int letter = 0; letter < defaults.letterCount; letter++) {
        out += tomlString(defaults.letterNames[letter]) + " = ";
        out += std::to_string(static_cast<int>(defaults.letterBounds[letter])) + "\n";
    }
    out += "\n"
           "# Scores left out of the grade altogether, score and points: a student's\n"
           "# name and the titles, for example\n"
           "# " +
           example +
           "\n"
           "[excused]\n"
           "\n"
           "# Scores counted as missing_percent of their points, whatever the score\n"
           "# file holds, written the same way.\n"
           "[missing]\n";
    *text = out;
    return true;
}
