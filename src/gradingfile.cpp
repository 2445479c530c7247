// The grading file: its TOML read as an outline (tomltext.h), each key
// checked against the grade book it grades, and the text of a new one for
// a book.
//
// A file with several faults is refused for the one on its earliest line,
// whatever order the outline gives the keys in, so that a teacher mends it
// from the top down.
#include "gradingfile.h"

#include "numbers.h"
#include "textinput.h"
#include "tomlslips.h"
#include "tomltext.h"
#include "wholefile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

// ---- File names ----

std::string gradingFileName(const std::string &scoreFileName)
{
    return nameBeside(scoreFileName, ".grading.toml");
}

// ---- What the reading keeps ----

// The identifiers of [students] that tell a student apart on a platform:
// the first of IDENTIFIER_KEYS.
const int DISTINCT_KEY_COUNT = 3;

struct GradingReading {
    const std::string *text;            // the file's text, for the line a slip stands on
    const std::vector<TomlNode> *nodes; // its outline
    const Text *studentNames;
    const Text *columnTitles;
    int students;
    int columns;
    Grading *grading;
    PlatformIds *ids;
    std::string
        reason; // why the file is refused, at the earliest line found; empty while it is not
    int reasonLine = 0;
    int claimLines[MAX_SCORES] = {};       // the line that put each column in a category
    int periodClaimLines[MAX_SCORES] = {}; // the line that put each column in a period
    int pointsRanks[MAX_SCORES] = {};      // what gave each column its points: 0 nothing, then
                                           // longer patterns, an exact title above them all
    int markLines[MAX_STUDENTS][MAX_SCORES] = {}; // the line that marked each cell
    int letterLines[MAX_LETTERS] = {};
    int identifierLines[MAX_STUDENTS][IDENTIFIER_KEY_COUNT] =
        {};                                     // the line of each identifier of each student
    int categoryNameLines[MAX_CATEGORIES] = {}; // of each name, or of the table without one
    int weightLines[MAX_CATEGORIES] = {};       // of each category's weight, 0 without
    bool neverDropTaken[MAX_CATEGORIES][MAX_SCORES] = {}; // what each never_drop takes
    int periodNameLines[MAX_PERIODS] = {};
    int periodLines[MAX_PERIODS] = {}; // where each [[period]] begins
    bool periodHasWeight[MAX_PERIODS] = {};
    int lmsIdLines[MAX_SCORES] = {}; // the line of each column's id
};

// Refuses the file for reason at line, unless it is refused at an earlier line already.
static void refuse(GradingReading *reading, int line, const std::string &reason)
{
    if (!reading->reason.empty() && reading->reasonLine <= line)
        return;
    reading->reason = reason;
    reading->reasonLine = line;
}

static int lineOf(const TomlNode &node)
{
    return node.begin.line;
}

static int keyLineOf(const TomlNode &node)
{
    return node.keyBegin.line;
}

// True for a table, in brackets or in braces.
static bool isTable(const TomlNode &node)
{
    return node.kind == TOML_TABLE || node.kind == TOML_INLINE_TABLE;
}

// What node, a table or a list of the outline, holds, in its order.
static std::vector<const TomlNode *> heldBy(const TomlNode &node, const GradingReading *reading)
{
    const std::vector<TomlNode> &nodes = *reading->nodes;
    std::vector<int> children = childrenOf(nodes, static_cast<int>(&node - nodes.data()));
    std::vector<const TomlNode *> held(children.size());
    std::transform(children.begin(), children.end(), held.begin(),
                   [&](int child) { return &nodes[static_cast<size_t>(child)]; });
    return held;
}

// Reads node as a number, whole or not, into *value; false when it is not one.
static bool numberOf(const TomlNode &node, double *value)
{
    if (node.kind == TOML_INTEGER)
        *value = static_cast<double>(node.integer);
    else if (node.kind == TOML_FLOAT)
        *value = node.number;
    return node.kind == TOML_INTEGER || node.kind == TOML_FLOAT;
}

// Refuses node, which must be a number (subjectIs, as "weight is", for the
// message): as a number written as a text where the text in quotes is one,
// otherwise for reason.
static void refuseNumber(const TomlNode &node, const std::string &subjectIs,
                         const std::string &reason, GradingReading *reading)
{
    const int line = lineOf(node);
    if (node.kind == TOML_STRING) {
        std::string words =
            numberAsTextReason(subjectIs, lineOfText(*reading->text, line), node.text);
        if (!words.empty()) {
            refuse(reading, line, words);
            return;
        }
    }
    refuse(reading, line, reason);
}

// Reads node as a whole number of 0 or more, no larger than most, into
// *value (a larger one counts as most); refuses it, for key, when it is not one.
static bool countOf(const TomlNode &node, const char *key, int most, int *value,
                    GradingReading *reading)
{
    if (node.kind != TOML_INTEGER || node.integer < 0) {
        refuseNumber(node, std::string(key) + " is",
                     std::string(key) + " must be a whole number of 0 or more", reading);
        return false;
    }
    *value = static_cast<int>(std::min<int64_t>(node.integer, most));
    return true;
}

// Reads node as a finite number above 0 into *value; refuses it, saying
// that what (which is, or are, as verb says) must be one, when it is not.
static bool positiveOf(const TomlNode &node, const std::string &what, const char *verb,
                       double *value, GradingReading *reading)
{
    if (!numberOf(node, value) || !std::isfinite(*value) || *value <= 0) {
        refuseNumber(node, what + " " + verb, what + " must be a finite number above 0", reading);
        return false;
    }
    return true;
}

// Copies text, the name of a category or a letter (or, of size bytes, an
// identifier), into name; refuses it when it cannot be one.
static bool takeName(const std::string &text, const std::string &what, int line, char *name,
                     GradingReading *reading, int size = STRING_SIZE)
{
    int control = findControlCharacter(text.data(), text.size());
    const auto longest = static_cast<size_t>(size - 1);
    if (control >= 0)
        refuse(reading, line,
               what + " holds a control character: " + describeControlCharacter(control));
    else if (text.size() > longest)
        refuse(reading, line, what + " longer than " + std::to_string(longest) + " characters");
    else
        strcpy_s(name, static_cast<size_t>(size), text.c_str());
    return control < 0 && text.size() <= longest;
}

// Refuses a key that is not one of those a table may have.
static void refuseUnknownKey(const TomlNode &node, GradingReading *reading)
{
    refuse(reading, keyLineOf(node), "unknown key " + quotedForMessage(node.key));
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
static void forEachText(const TomlNode &node, const std::string &key, GradingReading *reading,
                        Take take)
{
    if (node.kind != TOML_ARRAY) {
        refuse(reading, lineOf(node), key + " must be a list of titles");
        return;
    }
    for (const TomlNode *entry : heldBy(node, reading)) {
        if (entry->kind == TOML_STRING)
            take(lineOf(*entry), entry->text);
        else
            refuse(reading, lineOf(*entry), key + " must be a list of titles");
    }
}

// ---- The keys at the top ----

// Calls take(column) for each column that entry, at line, names: the one
// of that title (refused when the book has none), or, for an entry ending
// in *, every title that begins with what stands before it.
template <typename Take>
static void forEachColumnOf(const std::string &entry, int line, GradingReading *reading, Take take)
{
    if (!isColumnPattern(entry)) {
        forEachNamed(entry, reading->columnTitles, reading->columns, "column", line, reading, take);
        return;
    }
    for (int column = 0; column < reading->columns; column++)
        if (patternTakes(entry, reading->columnTitles[column]))
            take(column);
}

// [points]: the points possible of columns named by their titles, or by
// patterns; of those that name one column, an exact title wins, then the
// longer pattern.
static void readPoints(const TomlNode &node, GradingReading *reading)
{
    if (!isTable(node)) {
        refuse(reading, lineOf(node), "points must be a table of titles and points");
        return;
    }
    Grading *grading = reading->grading;
    grading->pointsListed = true;
    for (const TomlNode *value : heldBy(node, reading)) {
        const std::string entry = value->key;
        double points = 0;
        if (!positiveOf(*value, "the points of " + quotedForMessage(entry), "are", &points,
                        reading))
            continue;
        const bool pattern = isColumnPattern(entry);
        const int rank = pattern ? static_cast<int>(entry.size()) : std::numeric_limits<int>::max();
        forEachColumnOf(entry, keyLineOf(*value), reading, [&](int column) {
            if (rank <= reading->pointsRanks[column])
                return;
            reading->pointsRanks[column] = rank;
            grading->points[column] = points;
            grading->pointsGiven[column] = true;
        });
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

// Puts column in period by the entry at line; refuses it when it is in
// another period.
static void claimPeriodColumn(int column, int period, int line, GradingReading *reading)
{
    Grading *grading = reading->grading;
    int earlier = reading->periodClaimLines[column];
    if (earlier == 0) {
        reading->periodClaimLines[column] = line;
        grading->columnPeriod[column] = period;
        return;
    }
    int other = grading->columnPeriod[column];
    if (other != period)
        refuse(reading, std::max(line, earlier),
               "the column " + quotedForMessage(reading->columnTitles[column]) +
                   " is in two periods, " + quotedForMessage(grading->periodNames[other]) +
                   " and " + quotedForMessage(grading->periodNames[period]));
}

// Reads the name of the index-th table of a list (a category or a period:
// what) into names[index], or gives it the default, stem and its number
// ("Category 1"); refuses a name that cannot be one, or that an earlier
// table of the list has (plural: "categories"). Returns the line of the
// name, or of the table without one.
static int readListName(const TomlNode &table, const char *what, const char *stem,
                        const char *plural, Text names[], int index, GradingReading *reading)
{
    std::snprintf(names[index], STRING_SIZE, "%s %d", stem, index + 1);
    const std::vector<TomlNode> &nodes = *reading->nodes;
    const int named = childOf(nodes, static_cast<int>(&table - nodes.data()), "name");
    const TomlNode *name = named < 0 ? nullptr : &nodes[static_cast<size_t>(named)];
    if (name != nullptr) {
        if (name->kind == TOML_STRING)
            takeName(name->text, std::string("the ") + what + " name", lineOf(*name), names[index],
                     reading);
        else
            refuse(reading, lineOf(*name), "name must be a text in double quotes");
    }
    int line = lineOf(name != nullptr ? *name : table);
    for (int earlier = 0; earlier < index; earlier++)
        if (std::strcmp(names[earlier], names[index]) == 0)
            refuse(reading, line,
                   std::string("two ") + plural + " are named " + quotedForMessage(names[index]));
    return line;
}

// One [[category]]: its name (first, for the messages), weight, drops,
// columns, extra credit and columns never dropped.
static void readCategory(const TomlNode &table, int category, GradingReading *reading)
{
    Grading *grading = reading->grading;
    grading->categoryWeights[category] = 1;
    grading->categoryDropLowest[category] = 0;
    grading->categoryDropHighest[category] = 0;
    reading->categoryNameLines[category] = readListName(table, "category", "Category", "categories",
                                                        grading->categoryNames, category, reading);
    for (const TomlNode *held : heldBy(table, reading)) {
        const TomlNode &value = *held;
        const std::string name = value.key;
        if (name == "weight") {
            positiveOf(value, "weight", "is", &grading->categoryWeights[category], reading);
            reading->weightLines[category] = lineOf(value);
        } else if (name == "drop_lowest") {
            countOf(value, "drop_lowest", MAX_SCORES, &grading->categoryDropLowest[category],
                    reading);
        } else if (name == "drop_highest") {
            countOf(value, "drop_highest", MAX_SCORES, &grading->categoryDropHighest[category],
                    reading);
        } else if (name == "columns" || name == "extra") {
            forEachText(value, name, reading, [&](int line, const std::string &entry) {
                forEachColumnOf(entry, line, reading, [&](int column) {
                    claimColumn(column, category, name == "extra", line, reading);
                });
            });
        } else if (name == "never_drop") {
            forEachText(value, name, reading, [&](int line, const std::string &entry) {
                forEachColumnOf(entry, line, reading, [&](int column) {
                    reading->neverDropTaken[category][column] = true;
                });
            });
        } else if (name != "name") {
            refuseUnknownKey(value, reading);
        }
    }
}

// One [[period]]: its name (first, for the messages), weight and columns.
static void readPeriod(const TomlNode &table, int period, GradingReading *reading)
{
    Grading *grading = reading->grading;
    grading->periodWeights[period] = 0;
    reading->periodLines[period] = lineOf(table);
    reading->periodNameLines[period] =
        readListName(table, "period", "Period", "periods", grading->periodNames, period, reading);
    for (const TomlNode *held : heldBy(table, reading)) {
        const TomlNode &value = *held;
        const std::string name = value.key;
        if (name == "weight") {
            positiveOf(value, "weight", "is", &grading->periodWeights[period], reading);
            reading->periodHasWeight[period] = true;
        } else if (name == "columns") {
            forEachText(value, name, reading, [&](int line, const std::string &entry) {
                forEachColumnOf(entry, line, reading, [&](int column) {
                    claimPeriodColumn(column, period, line, reading);
                });
            });
        } else if (name != "name") {
            refuseUnknownKey(value, reading);
        }
    }
}

// [[key]]: a list of tables, each read by readOne(table, index) in their
// order, at most most of them (plural names them), counted in *count.
template <typename ReadOne>
static void readTableList(const TomlNode &node, const char *key, const char *plural, int most,
                          int *count, GradingReading *reading, ReadOne readOne)
{
    const std::string shape = std::string(key) + " must be a list of tables, each [[" + key + "]]";
    if (isTable(node)) {
        refuse(reading, lineOf(node), tableListReason(key));
        return;
    }
    if (node.kind != TOML_ARRAY) {
        refuse(reading, lineOf(node), shape);
        return;
    }
    for (const TomlNode *entry : heldBy(node, reading)) {
        if (!isTable(*entry)) {
            refuse(reading, lineOf(*entry), shape);
            return;
        }
        if (*count == most) {
            refuse(reading, lineOf(*entry), "more than " + std::to_string(most) + " " + plural);
            return;
        }
        readOne(*entry, (*count)++);
    }
}

// Reads node, a text that must be first or second, into *isSecond;
// refuses it, for key, when it is neither.
static void readChoice(const TomlNode &node, const char *key, const char *first, const char *second,
                       bool *isSecond, GradingReading *reading)
{
    if (node.kind == TOML_STRING && (node.text == first || node.text == second))
        *isSecond = node.text == second;
    else
        refuse(reading, lineOf(node),
               std::string(key) + " must be \"" + first + "\" or \"" + second + "\"");
}

// What holds across keys, once every key is read: the columns each
// category never drops, no weight of a category when the points are added
// up, no period named as a category, and either a weight for every period
// or for none.
static void finishReading(GradingReading *reading)
{
    Grading *grading = reading->grading;
    for (int column = 0; column < reading->columns; column++) {
        int category = grading->columnCategory[column];
        grading->columnNeverDropped[column] = category >= 0 && !grading->columnExtra[column] &&
                                              reading->neverDropTaken[category][column];
    }
    for (int category = 0; category < grading->categoryCount; category++)
        if (grading->weighting == WEIGHTING_POINTS && reading->weightLines[category] > 0)
            refuse(reading, reading->weightLines[category],
                   "weight has no use with weighting = \"points\": take it out");
    for (int period = 0; period < grading->periodCount; period++)
        for (int category = 0; category < grading->categoryCount; category++)
            if (std::strcmp(grading->periodNames[period], grading->categoryNames[category]) == 0)
                refuse(reading,
                       std::max(reading->periodNameLines[period],
                                reading->categoryNameLines[category]),
                       "a period and a category are both named " +
                           quotedForMessage(grading->periodNames[period]));
    for (int period = 1; period < grading->periodCount; period++)
        if (reading->periodHasWeight[period] != reading->periodHasWeight[0]) {
            refuse(reading, reading->periodLines[period],
                   "either every period has a weight or none has");
            break;
        }
    grading->periodsWeighted = grading->periodCount > 0 && reading->periodHasWeight[0];
}

// [letters]: the scale, which replaces the usual one whole; put in order,
// the highest bound first.
static void readLetters(const TomlNode &node, GradingReading *reading)
{
    const std::vector<const TomlNode *> letters =
        isTable(node) ? heldBy(node, reading) : std::vector<const TomlNode *>();
    if (letters.empty()) {
        refuse(reading, lineOf(node),
               !isTable(node) ? "letters must be a table of letters and their lowest percentages"
                              : "letters is empty: a scale needs at least one letter");
        return;
    }
    Grading *grading = reading->grading;
    grading->letterCount = 0;
    for (const TomlNode *held : letters) {
        const TomlNode &value = *held;
        if (grading->letterCount == MAX_LETTERS) {
            refuse(reading, keyLineOf(value),
                   "more than " + std::to_string(MAX_LETTERS) + " letters");
            return;
        }
        double bound = 0;
        if (!numberOf(value, &bound) || !std::isfinite(bound)) {
            const std::string subject = "the bound of the letter " + quotedForMessage(value.key);
            refuseNumber(value, subject + " is", subject + " must be a finite number", reading);
            continue;
        }
        int letter = grading->letterCount;
        if (!takeName(value.key, "the letter", keyLineOf(value), grading->letterNames[letter],
                      reading))
            continue;
        grading->letterBounds[letter] = bound;
        reading->letterLines[letter] = keyLineOf(value);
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

// Marks the cell of each of rows in column, by the entry at line; refuses
// a cell that another of [excused], [missing] and [ungraded] marks already.
static void markCells(const std::vector<int> &rows, int column, CellMark mark, int line,
                      const std::string &student, GradingReading *reading)
{
    for (int row : rows) {
        CellMark &cell = reading->grading->marks[row][column];
        int &cellLine = reading->markLines[row][column];
        if (cell != MARK_NONE && cell != mark)
            refuse(reading, std::max(line, cellLine),
                   quotedForMessage(student) + " is both " + MARK_TABLES[std::min(cell, mark) - 1] +
                       " and " + MARK_TABLES[std::max(cell, mark) - 1] + " in " +
                       quotedForMessage(reading->columnTitles[column]));
        cell = mark;
        cellLine = std::max(cellLine, line);
    }
}

// [excused], [missing] or [ungraded]: students by name, each with the titles
// of their cells.
static void readMarks(const TomlNode &node, const char *key, CellMark mark, GradingReading *reading)
{
    if (!isTable(node)) {
        refuse(reading, lineOf(node), std::string(key) + " must be a table of names and titles");
        return;
    }
    for (const TomlNode *held : heldBy(node, reading)) {
        const TomlNode &titles = *held;
        const std::string student = titles.key;
        std::vector<int> rows;
        forEachNamed(student, reading->studentNames, reading->students, "student",
                     keyLineOf(titles), reading, [&](int row) { rows.push_back(row); });
        forEachText(titles, quotedForMessage(student), reading,
                    [&](int line, const std::string &title) {
                        forEachNamed(title, reading->columnTitles, reading->columns, "column", line,
                                     reading, [&](int column) {
                                         markCells(rows, column, mark, line, student, reading);
                                     });
                    });
    }
}

// ---- What the learning platform knows ----

void clearPlatformIds(PlatformIds *ids)
{
    *ids = PlatformIds{};
}

// Reads node, a text or a whole number, as an identifier (what, for the
// messages) into identifier; refuses it when it cannot be one.
static void readIdentifier(const TomlNode &node, const std::string &what, Identifier identifier,
                           GradingReading *reading)
{
    if (node.kind == TOML_STRING)
        takeName(node.text, what, lineOf(node), identifier, reading, IDENTIFIER_SIZE);
    else if (node.kind == TOML_INTEGER)
        takeName(std::to_string(node.integer), what, lineOf(node), identifier, reading,
                 IDENTIFIER_SIZE);
    else
        refuse(reading, lineOf(node), what + " must be a text in double quotes");
}

const char *identifierField(const StudentIdentifiers &identifiers, int field)
{
    const char *fields[IDENTIFIER_KEY_COUNT] = {identifiers.id, identifiers.login,
                                                identifiers.email, identifiers.section};
    return fields[field];
}

// Returns field of a student's identifiers, to be written.
static char *identifierField(StudentIdentifiers &identifiers, int field)
{
    const StudentIdentifiers &read = identifiers;
    return const_cast<char *>(identifierField(read, field));
}

// Reads the identifiers of the student of row, the table keys.
static void readStudentIdentifiers(const TomlNode &keys, const std::string &student, int row,
                                   GradingReading *reading)
{
    StudentIdentifiers &identifiers = reading->ids->students[row];
    for (const TomlNode *held : heldBy(keys, reading)) {
        const TomlNode &value = *held;
        const std::string name = value.key;
        const auto *known =
            std::find(IDENTIFIER_KEYS, IDENTIFIER_KEYS + IDENTIFIER_KEY_COUNT, name);
        auto field = static_cast<int>(known - IDENTIFIER_KEYS);
        if (field == IDENTIFIER_KEY_COUNT) {
            refuseUnknownKey(value, reading);
            continue;
        }
        readIdentifier(value, "the " + name + " of " + quotedForMessage(student),
                       identifierField(identifiers, field), reading);
        reading->identifierLines[row][field] = lineOf(value);
    }
}

// Refuses an identifier (key, as "id") given to two of the first count
// entries of names, value(entry) each, at the later of their lines,
// line(entry): the platform would take both for one.
template <typename Value, typename Line>
static void refuseShared(const char *key, const Text names[], int count, Value value, Line line,
                         GradingReading *reading)
{
    for (int entry = 0; entry < count; entry++)
        for (int other = entry + 1; other < count; other++) {
            const char *given = value(entry);
            if (given[0] == '\0' || std::strcmp(given, value(other)) != 0)
                continue;
            refuse(reading, std::max(line(entry), line(other)),
                   std::string("the ") + key + " " + quotedForMessage(given) +
                       " is given to both " + quotedForMessage(names[entry]) + " and " +
                       quotedForMessage(names[other]));
        }
}

// Refuses an id, a login or an email given to two students, at the later
// line: the platform would take both rows for one student's.
static void refuseSharedIdentifiers(GradingReading *reading)
{
    const PlatformIds *ids = reading->ids;
    for (int field = 0; field < DISTINCT_KEY_COUNT; field++)
        refuseShared(
            IDENTIFIER_KEYS[field], reading->studentNames, reading->students,
            [&](int row) { return identifierField(ids->students[row], field); },
            [&](int row) { return reading->identifierLines[row][field]; }, reading);
}

// [students]: each student by name, with an id, a login, an email and a
// section, every one optional.
static void readStudents(const TomlNode &node, GradingReading *reading)
{
    if (!isTable(node)) {
        refuse(reading, lineOf(node),
               "students must be a table of names, each [students.\"Name\"]");
        return;
    }
    for (const TomlNode *keys : heldBy(node, reading)) {
        const std::string student = keys->key;
        if (!isTable(*keys)) {
            refuse(reading, lineOf(*keys),
                   quotedForMessage(student) + " must be a table of id, login, email and section");
            continue;
        }
        forEachNamed(student, reading->studentNames, reading->students, "student", keyLineOf(*keys),
                     reading,
                     [&](int row) { readStudentIdentifiers(*keys, student, row, reading); });
    }
    refuseSharedIdentifiers(reading);
}

// [lms_ids]: each column's id on the learning platform, by its title.
static void readLmsIds(const TomlNode &node, GradingReading *reading)
{
    if (!isTable(node)) {
        refuse(reading, lineOf(node), "lms_ids must be a table of titles and ids");
        return;
    }
    for (const TomlNode *held : heldBy(node, reading)) {
        const TomlNode &id = *held;
        const std::string title = id.key;
        forEachNamed(title, reading->columnTitles, reading->columns, "column", keyLineOf(id),
                     reading, [&](int column) {
                         readIdentifier(id, "the id of " + quotedForMessage(title),
                                        reading->ids->columns[column], reading);
                         reading->lmsIdLines[column] = lineOf(id);
                     });
    }
    // Canvas would put one column's scores in the other's assignment.
    refuseShared(
        "id", reading->columnTitles, reading->columns,
        [&](int column) { return reading->ids->columns[column]; },
        [&](int column) { return reading->lmsIdLines[column]; }, reading);
}

// ---- Reading ----

GradingResult readGradingText(const std::string &text, const char *gradingName,
                              const Text studentNames[], const Text columnTitles[],
                              int numberOfStudents, int numberOfScores, Grading *grading,
                              Reason *fault, PlatformIds *ids)
{
    // Identifiers that no caller keeps are read all the same, to be checked.
    static PlatformIds unkept;
    if (ids == nullptr)
        ids = &unkept;
    setDefaultGrading(grading);
    clearPlatformIds(ids);
    (void)gradingName;
    std::vector<TomlNode> nodes;
    if (!readTomlText(text, &nodes, fault))
        return GRADING_REFUSED;
    GradingReading reading;
    reading.text = &text;
    reading.nodes = &nodes;
    reading.studentNames = studentNames;
    reading.columnTitles = columnTitles;
    reading.students = numberOfStudents;
    reading.columns = numberOfScores;
    reading.grading = grading;
    reading.ids = ids;
    for (const TomlNode *held : heldBy(nodes[0], &reading)) {
        const TomlNode &value = *held;
        const std::string name = value.key;
        if (name == "decimals") {
            if (value.kind != TOML_INTEGER || value.integer < 0 || value.integer > MAX_DECIMALS)
                refuseNumber(value, "decimals is",
                             "decimals must be a whole number from 0 to " +
                                 std::to_string(MAX_DECIMALS),
                             &reading);
            else
                grading->decimals = static_cast<int>(value.integer);
        } else if (name == "missing_percent") {
            double percent = 0;
            if (!numberOf(value, &percent) || !(percent >= 0 && percent <= 100))
                refuseNumber(value, "missing_percent is",
                             "missing_percent must be a number from 0 to 100", &reading);
            else
                grading->missingPercent = percent;
        } else if (name == "points") {
            readPoints(value, &reading);
        } else if (name == "weighting") {
            bool points = false;
            readChoice(value, "weighting", "categories", "points", &points, &reading);
            grading->weighting = points ? WEIGHTING_POINTS : WEIGHTING_CATEGORIES;
        } else if (name == "weights_above_100") {
            bool extra = false;
            readChoice(value, "weights_above_100", "share", "extra credit", &extra, &reading);
            grading->aboveHundred = extra ? ABOVE_100_EXTRA : ABOVE_100_SHARE;
        } else if (name == "category") {
            readTableList(value, "category", "categories", MAX_CATEGORIES, &grading->categoryCount,
                          &reading, [&](const TomlNode &table, int category) {
                              readCategory(table, category, &reading);
                          });
        } else if (name == "period") {
            readTableList(
                value, "period", "periods", MAX_PERIODS, &grading->periodCount, &reading,
                [&](const TomlNode &table, int period) { readPeriod(table, period, &reading); });
        } else if (name == "letters") {
            readLetters(value, &reading);
        } else if (name == "excused") {
            readMarks(value, "excused", MARK_EXCUSED, &reading);
        } else if (name == "missing") {
            readMarks(value, "missing", MARK_MISSING, &reading);
        } else if (name == "ungraded") {
            readMarks(value, "ungraded", MARK_UNGRADED, &reading);
        } else if (name == "students") {
            readStudents(value, &reading);
        } else if (name == "lms_ids") {
            readLmsIds(value, &reading);
        } else {
            refuseUnknownKey(value, &reading);
        }
    }
    finishReading(&reading);
    if (reading.reason.empty())
        return GRADING_READ;
    *fault = {reading.reasonLine, reading.reason};
    setDefaultGrading(grading);
    clearPlatformIds(ids);
    return GRADING_REFUSED;
}

GradingResult readGradingBytes(const char *gradingName, std::string *text, Reason *fault)
{
    *fault = Reason{};
    if (!readBytes(gradingName, static_cast<size_t>(MAX_GRADING_BYTES) + 1, text)) {
        if (errno == ENOENT || errno == ENOTDIR)
            return GRADING_ABSENT;
        if (errno == ENAMETOOLONG)
            return GRADING_NAME_TOO_LONG;
        *fault = {0, errno == EINVAL ? "Not a regular file" : std::strerror(errno)};
        return GRADING_REFUSED;
    }
    if (static_cast<long>(text->size()) > MAX_GRADING_BYTES) {
        int line = 1 + static_cast<int>(std::count(text->begin(), text->end() - 1, '\n'));
        *fault = {line, "the file is larger than 1 MB, more than any grading file needs"};
        return GRADING_REFUSED;
    }
    return GRADING_READ;
}

GradingResult readGradingFile(const char *gradingName, const Text studentNames[],
                              const Text columnTitles[], int numberOfStudents, int numberOfScores,
                              Grading *grading, Reason *fault, PlatformIds *ids)
{
    setDefaultGrading(grading);
    if (ids != nullptr)
        clearPlatformIds(ids);
    std::string text;
    GradingResult result = readGradingBytes(gradingName, &text, fault);
    if (result != GRADING_READ)
        return result;
    return readGradingText(text, gradingName, studentNames, columnTitles, numberOfStudents,
                           numberOfScores, grading, fault, ids);
}

// ---- A new grading file ----

// The widest line of a comment that a new grading file opens with.
const size_t COMMENT_WIDTH = 79;

// Written as writeExactNumber writes it, but a whole number too large for
// TOML's 64-bit integers with ".0" behind it, which makes it a float.
std::string tomlNumber(double value)
{
    std::ostringstream exact;
    writeExactNumber(exact, value);
    std::string text = exact.str();
    const double LARGEST_INTEGER = 9.2e18; // just below 2^63
    bool integer = text.find_first_of(".eEin") == std::string::npos;
    return text + (integer && std::fabs(value) >= LARGEST_INTEGER ? ".0" : "");
}

bool isUtf8Text(const char *text, const char *what, std::string *problem)
{
    if (isUtf8(text))
        return true;
    *problem = std::string(what) + " " + quotedForMessage(text) +
               " is not UTF-8 text, which a grading file must be";
    return false;
}

bool isUtf8Book(const Text studentNames[], const Text columnTitles[], int numberOfStudents,
                int numberOfScores, std::string *problem)
{
    for (int column = 0; column < numberOfScores; column++)
        if (!isUtf8Text(columnTitles[column], "the column title", problem))
            return false;
    for (int row = 0; row < numberOfStudents; row++)
        if (!isUtf8Text(studentNames[row], "the student name", problem))
            return false;
    return true;
}

bool newGradingText(const Text studentNames[], const Text columnTitles[], int numberOfStudents,
                    int numberOfScores, const std::string &readBy, std::string *text,
                    Reason *problem)
{
    *problem = Reason{};
    if (!isUtf8Book(studentNames, columnTitles, numberOfStudents, numberOfScores, &problem->detail))
        return false;
    Grading defaults;
    setDefaultGrading(&defaults);
    std::string firstTitle =
        numberOfScores > 0 ? tomlString(columnTitles[0]) : std::string("\"Quiz 1\"");
    std::string example = numberOfStudents > 0 && numberOfScores > 0
                              ? tomlString(studentNames[0]) + " = [" + firstTitle + "]"
                              : "\"Adams, Ann\" = [\"Quiz 1\"]";
    std::string out =
        wrappedLines("How the final grades of a grade book are worked out, by gradebook " + readBy +
                         ". Every key is optional. As it was made, it gives each student the "
                         "plain average of the scores; man gradebook tells more.",
                     COMMENT_WIDTH, "# ") +
        "\n"
        "# The decimals of every percentage shown, 0 to 4.\n"
        "decimals = 1\n"
        "\n"
        "# The share of its points, 0 to 100, that a score marked missing counts for.\n"
        "missing_percent = 0\n"
        "\n"
        "# How the categories make the final grade: \"categories\" counts each\n"
        "# category's percentage by its weight; \"points\" adds up the points of every\n"
        "# category together, and the categories, which then have no weight, only\n"
        "# drop scores and take extra credit.\n"
        "weighting = \"categories\"\n"
        "\n"
        "# What weights that add up to more than 100 count for: \"share\", each its\n"
        "# share of their sum; \"extra credit\", what is above 100 as extra credit, as\n"
        "# Canvas counts it. Without the key, a note says when they do.\n"
        "# weights_above_100 = \"extra credit\"\n"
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
           "# How many of its highest scores are dropped, after the lowest; none when\n"
           "# the two together would drop every score that may be dropped.\n"
           "drop_highest = 0\n"
           "# Columns never dropped, titles or patterns as in columns; they still count\n"
           "# in the percentage that the drops are chosen by.\n"
           "never_drop = []\n"
           "# Extra credit: columns whose score adds to the points earned, and whose\n"
           "# points add to nothing. They are never dropped.\n"
           "extra = []\n"
           "\n"
           "# Grading periods, such as terms or quarters: add one [[period]] for each,\n"
           "# in the order they are shown, with its name, its columns written as in a\n"
           "# category and a weight, for every period or for none. With weights, the\n"
           "# final grade is the mean of the periods, each worked out over its columns\n"
           "# alone, and a column in no period does not count; without, the periods\n"
           "# are only shown. For example\n"
           "# [[period]]\n"
           "# name = \"Term 1\"\n"
           "# weight = 50\n"
           "# columns = [" +
           firstTitle +
           "]\n"
           "\n"
           "# The letter of each lowest percentage, which counts for the letter; a\n"
           "# percentage below every one gets the lowest letter.\n"
           "[letters]\n";
    for (int letter = 0; letter < defaults.letterCount; letter++) {
        out += tomlString(defaults.letterNames[letter]) + " = " +
               tomlNumber(defaults.letterBounds[letter]) + "\n";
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
           "# file holds (work not handed in), written the same way.\n"
           "[missing]\n"
           "\n"
           "# Work not graded yet, left out of the grade as an excused score is, and\n"
           "# written empty for Canvas and Moodle, written the same way.\n"
           "[ungraded]\n";
    *text = out;
    return true;
}
