// Keeping the grading file in step with a renamed or removed student or
// column. The text's outline (tomltext.h) tells where each value stands;
// the keys of every line and inline table are then followed again with the
// lexer (the parse keeps a dotted key's place only where it is first
// written), and only the entries that name the student or column are
// changed: every other byte, comments and blank lines among them, is kept.
//
// What a removal takes with an entry:
// - a key = value line: the whole line, with a comment at its end;
// - an entry of a list or an inline table: the entry and one comma beside
//   it; an entry alone on its line of a list written over several lines
//   takes that line, with a comment at its end;
// - a [students."…"] table: its header line and every line down to the
//   comment lines that stand right above the next table's header (those
//   belong to the next table), or to the end with the blank lines above it;
//   the comment lines right above its own header go with it, as those above
//   the next stay with that one.
// A list left empty stays, empty: an empty list reads.
#include "gradingedit.h"

#include "gradingfile.h"
#include "textinput.h"
#include "tomlslips.h"
#include "tomltext.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <utility>

// ---- The text as TOML writes it ----

// A key = value, or a table's header, as the text writes it.
struct Statement {
    bool header = false;
    std::vector<std::string> above; // the keys of the table it is written in
    std::vector<TomlKeyPart> parts;
    size_t begin = 0, end = 0; // its key's first byte, and the byte past its value or header
    int container = -1;        // the inline table it is in, or -1 for a line of its own
};

// A list or an inline table: its brackets or braces and its entries' bytes.
struct Container {
    size_t open = 0, close = 0;
    bool trailingComma = true; // a comma may follow the last entry (a list's, not a table's)
    std::vector<std::pair<size_t, size_t>> entries;
};

// A grading file's text with its TOML and its statements.
struct Layout {
    const std::string *text = nullptr;
    std::vector<TomlNode> nodes;
    TomlLexer lexer;
    std::map<size_t, int> values; // the node of the value that begins at each byte
    std::vector<Statement> statements;
    std::vector<Container> inlineTables;
    std::set<size_t> commentLines; // the first byte of each line that holds a comment alone
};

// The first byte at or after at that is no blank.
static size_t pastBlanks(const std::string &text, size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        at++;
    return at;
}

// The first byte at or after at that is no blank, line end or comment.
static size_t pastSpace(TomlLexer *lexer, size_t at)
{
    moveLexer(lexer, at);
    return peekPastSpace(lexer).begin;
}

static TomlToken tokenAt(TomlLexer *lexer, size_t at)
{
    moveLexer(lexer, at);
    return nextToken(lexer);
}

// The first byte of the line at stands on.
static size_t lineStartOf(const std::string &text, size_t at)
{
    while (at > 0 && text[at - 1] != '\n')
        at--;
    return at;
}

// When only blanks and a comment stand from at to its line's end, the byte
// past that line's end (or the text's); otherwise npos.
static size_t pastLineEnd(TomlLexer lexer, size_t at)
{
    moveLexer(&lexer, at);
    TomlToken token = peekPastBlanks(&lexer);
    if (token.kind == TOKEN_COMMENT) {
        nextToken(&lexer);
        token = nextToken(&lexer);
    }
    return token.kind == TOKEN_END || token.kind == TOKEN_LINE_END ? token.end : std::string::npos;
}

// True when only blanks stand between the bytes from and to.
static bool onlyBlanks(const std::string &text, size_t from, size_t to)
{
    return from <= to && pastBlanks(text, from) >= to;
}

// Reads the key at byte at into *parts, and sets *at past it; false when
// no key stands there.
static bool readKey(Layout *layout, size_t *at, std::vector<TomlKeyPart> *parts)
{
    moveLexer(&layout->lexer, *at);
    if (!readTomlKey(&layout->lexer, parts))
        return false;
    *at = layout->lexer.at;
    return true;
}

// The names of parts after those of above: the key's whole path.
static std::vector<std::string> pathOf(const std::vector<std::string> &above,
                                       const std::vector<TomlKeyPart> &parts)
{
    std::vector<std::string> path = above;
    std::transform(parts.begin(), parts.end(), std::back_inserter(path),
                   [](const TomlKeyPart &part) { return part.name; });
    return path;
}

static bool readValue(Layout *layout, size_t *at, const std::vector<std::string> &path);

// Reads the key = value at *at, in the table of path above (in the inline
// table container, or on a line of its own with -1), and sets *at past it.
static bool readKeyValue(Layout *layout, size_t *at, const std::vector<std::string> &above,
                         int container)
{
    const std::string &text = *layout->text;
    Statement statement;
    statement.above = above;
    statement.container = container;
    statement.begin = pastBlanks(text, *at);
    if (!readKey(layout, at, &statement.parts))
        return false;
    *at = pastBlanks(text, *at);
    if (*at >= text.size() || text[*at] != '=')
        return false;
    *at = pastBlanks(text, *at + 1);
    const size_t index = layout->statements.size();
    layout->statements.push_back(statement);
    if (!readValue(layout, at, pathOf(above, statement.parts)))
        return false;
    layout->statements[index].end = *at;
    if (container >= 0)
        layout->inlineTables[static_cast<size_t>(container)].entries.emplace_back(
            layout->statements[index].begin, *at);
    return true;
}

// Passes over the value that begins at *at, the value of the key path: the
// keys of an inline table are read as statements of their own.
static bool readValue(Layout *layout, size_t *at, const std::vector<std::string> &path)
{
    auto value = layout->values.find(*at);
    if (value == layout->values.end())
        return false;
    const TomlNode &node = layout->nodes[static_cast<size_t>(value->second)];
    const size_t end = node.end.offset;
    if (node.kind == TOML_INLINE_TABLE) {
        const std::string &text = *layout->text;
        auto container = static_cast<int>(layout->inlineTables.size());
        Container table;
        table.open = *at;
        table.close = end - 1;
        table.trailingComma = false;
        layout->inlineTables.push_back(table);
        size_t next = pastSpace(&layout->lexer, *at + 1);
        while (next < table.close) {
            if (!readKeyValue(layout, &next, path, container))
                return false;
            next = pastSpace(&layout->lexer, next);
            if (next < table.close && text[next] == ',')
                next = pastSpace(&layout->lexer, next + 1);
        }
    }
    *at = end;
    return true;
}

// Reads text into *layout: its TOML, and each statement where it stands.
// False when it is not TOML (*fault says why), or when its statements cannot
// be followed.
static bool readLayout(const std::string &text, Layout *layout, Reason *fault)
{
    *layout = Layout{};
    layout->text = &text;
    if (!readTomlText(text, &layout->nodes, fault))
        return false;
    layout->lexer = tomlLexer(text);
    bool lineStart = true;
    TomlLexer all = layout->lexer;
    for (TomlToken token = nextToken(&all); token.kind != TOKEN_END; token = nextToken(&all)) {
        if (token.kind == TOKEN_COMMENT && lineStart)
            layout->commentLines.insert(lineStartOf(text, token.begin));
        if (token.kind != TOKEN_BLANKS)
            lineStart = token.kind == TOKEN_LINE_END;
    }
    for (size_t index = 0; index < layout->nodes.size(); index++)
        if (layout->nodes[index].kind != TOML_TABLE)
            layout->values.emplace(layout->nodes[index].begin.offset, static_cast<int>(index));
    *fault = {1, "the text could not be followed as TOML"};
    std::vector<std::string> table;
    size_t at = layout->lexer.at;
    while (at < text.size()) {
        at = pastSpace(&layout->lexer, at);
        if (at >= text.size())
            break;
        if (text[at] != '[') {
            if (!readKeyValue(layout, &at, table, -1))
                return false;
            continue;
        }
        const bool list = at + 1 < text.size() && text[at + 1] == '[';
        Statement header;
        header.header = true;
        header.begin = at;
        at += list ? 2 : 1;
        if (!readKey(layout, &at, &header.parts))
            return false;
        at = pastBlanks(text, at);
        if (text.compare(at, list ? 2 : 1, list ? "]]" : "]") != 0)
            return false;
        at += list ? 2 : 1;
        header.end = at;
        table = pathOf({}, header.parts);
        layout->statements.push_back(header);
    }
    *fault = Reason{};
    return true;
}

// ---- The entries that name the student or column ----

// Where an entry naming the student or column stands: a part of a
// statement's key, or a string of a list (a node).
struct Entry {
    int statement = -1;
    int part = -1;
    int node = -1;
};

// The tables whose keys name students, or columns.
const char *const STUDENT_TABLES[] = {"excused", "missing", "ungraded", "students"};
const char *const COLUMN_TABLES[] = {"points", "lms_ids"};

// The lists of a category, a period, and a student's cells, that name columns.
const char *const CATEGORY_LISTS[] = {"columns", "extra", "never_drop"};
const char *const PERIOD_LISTS[] = {"columns"};

// The list of tables of the root ("category", "period") whose table holds
// the node list, or empty when no table of such a list holds it.
static std::string ownerOfList(const Layout &layout, int list)
{
    int table = layout.nodes[static_cast<size_t>(list)].parent;
    int tables = table > 0 ? layout.nodes[static_cast<size_t>(table)].parent : -1;
    if (tables <= 0 || layout.nodes[static_cast<size_t>(tables)].parent != 0 ||
        layout.nodes[static_cast<size_t>(tables)].kind != TOML_ARRAY)
        return "";
    return layout.nodes[static_cast<size_t>(tables)].key;
}

static bool isOneOf(const std::string &name, const char *const names[], size_t count)
{
    return std::find(names, names + count, name) != names + count;
}

// Calls take(list, string, table) for each string of the lists of the root
// table's list of tables key ("category"), of the keys lists, with the index
// of its table in the list.
template <typename Take>
static void forEachListString(const Layout &layout, const char *key, const char *const lists[],
                              size_t listCount, Take take)
{
    int tables = childOf(layout.nodes, 0, key);
    if (tables < 0 || layout.nodes[static_cast<size_t>(tables)].kind != TOML_ARRAY)
        return;
    std::vector<int> each = childrenOf(layout.nodes, tables);
    for (size_t table = 0; table < each.size(); table++)
        for (size_t list = 0; list < listCount; list++) {
            int entries = childOf(layout.nodes, each[table], lists[list]);
            if (entries < 0 || layout.nodes[static_cast<size_t>(entries)].kind != TOML_ARRAY)
                continue;
            for (int string : childrenOf(layout.nodes, entries))
                if (layout.nodes[static_cast<size_t>(string)].kind == TOML_STRING)
                    take(entries, string, static_cast<int>(table));
        }
}

// The entries of the text that name the student or column name, in the
// order they are written.
static std::vector<Entry> namingEntries(const Layout &layout, EditedKind kind,
                                        const std::string &name)
{
    std::vector<Entry> entries;
    const bool student = kind == EDIT_STUDENT;
    for (size_t index = 0; index < layout.statements.size(); index++) {
        const Statement &statement = layout.statements[index];
        if (statement.above.size() > 1 || statement.above.size() + statement.parts.size() < 2)
            continue;
        std::vector<std::string> path = pathOf(statement.above, statement.parts);
        bool named = student ? isOneOf(path[0], STUDENT_TABLES, 4)
                             : isOneOf(path[0], COLUMN_TABLES, 2) &&
                                   !(path[0] == "points" && isColumnPattern(name));
        if (named && path[1] == name)
            entries.push_back(
                {static_cast<int>(index), static_cast<int>(1 - statement.above.size()), -1});
    }
    if (!student) {
        auto exact = [&](int, int string, int) {
            if (!isColumnPattern(name) && layout.nodes[static_cast<size_t>(string)].text == name)
                entries.push_back({-1, -1, string});
        };
        forEachListString(layout, "category", CATEGORY_LISTS, 3, exact);
        forEachListString(layout, "period", PERIOD_LISTS, 1, exact);
        // A student's cells name columns by their titles alone.
        for (const char *marks : MARK_TABLES) {
            int table = childOf(layout.nodes, 0, marks);
            if (table < 0)
                continue;
            for (int list : childrenOf(layout.nodes, table))
                for (int string : childrenOf(layout.nodes, list))
                    if (layout.nodes[static_cast<size_t>(string)].kind == TOML_STRING &&
                        layout.nodes[static_cast<size_t>(string)].text == name)
                        entries.push_back({-1, -1, string});
        }
    }
    auto placeOf = [&](const Entry &entry) {
        return entry.node >= 0 ? layout.nodes[static_cast<size_t>(entry.node)].begin.offset
                               : layout.statements[static_cast<size_t>(entry.statement)]
                                     .parts[static_cast<size_t>(entry.part)]
                                     .begin;
    };
    std::sort(entries.begin(), entries.end(),
              [&](const Entry &one, const Entry &other) { return placeOf(one) < placeOf(other); });
    return entries;
}

// ---- Renaming ----

// True when name may be written between single quotes.
static bool fitsLiteral(const std::string &name)
{
    return std::none_of(name.begin(), name.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return c == '\'' || (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

// Returns name written as a key part that was written with quote.
static std::string keyWritten(const std::string &name, char quote)
{
    if (quote == 0 && !name.empty() && std::all_of(name.begin(), name.end(), isBareKeyCharacter))
        return name;
    if (quote == '\'' && fitsLiteral(name))
        return "'" + name + "'";
    return tomlString(name.c_str());
}

// Returns name written as a string in the quotes of written.
static std::string stringWritten(const std::string &name, const TomlToken &written)
{
    if (written.quote == '"' && written.triple)
        return "\"\"" + tomlString(name.c_str()) + "\"\"";
    if (written.quote == '\'' && fitsLiteral(name))
        return written.triple ? "'''" + name + "'''" : "'" + name + "'";
    return tomlString(name.c_str());
}

// A change of the text: the bytes from begin to end replaced by text.
struct Change {
    size_t begin, end;
    std::string text;
};

// Returns text with the changes made, those that overlap taken together as
// one removal.
static std::string changed(const std::string &text, std::vector<Change> changes)
{
    std::sort(changes.begin(), changes.end(),
              [](const Change &one, const Change &other) { return one.begin < other.begin; });
    std::string out;
    size_t at = 0;
    for (const Change &change : changes) {
        if (change.end <= at && change.begin < at)
            continue;
        out.append(text, at, std::max(at, change.begin) - at);
        out += change.text;
        at = std::max(at, change.end);
    }
    out.append(text, at, std::string::npos);
    return out;
}

// ---- Keeping a renamed column where its patterns took it ----

// The name of the index-th table of the root's list of tables key
// ("category" or "period"), as the grades show it.
static std::string tableName(const Layout &layout, const char *key, int index)
{
    int tables = childOf(layout.nodes, 0, key);
    std::vector<int> each = childrenOf(layout.nodes, tables);
    int name = childOf(layout.nodes, each[static_cast<size_t>(index)], "name");
    if (name >= 0 && layout.nodes[static_cast<size_t>(name)].kind == TOML_STRING)
        return layout.nodes[static_cast<size_t>(name)].text;
    return std::string(std::strcmp(key, "period") == 0 ? "Period " : "Category ") +
           std::to_string(index + 1);
}

// True when entry, exact or a pattern, takes title.
static bool entryTakes(const std::string &entry, const std::string &title)
{
    return isColumnPattern(entry) ? patternTakes(entry, title.c_str()) : entry == title;
}

// What one list of a category or period makes of a rename: whether it took
// the old title, takes the new one once renamed, and its first pattern
// that took the old title, and that takes the new one.
struct ListTaking {
    bool tookOld = false, takesNew = false;
    int lostPattern = -1, newPattern = -1; // nodes
    int table = 0;
};

// Names newTitle beside each pattern of the lists of key's tables that took
// oldTitle where that list would not take newTitle; notes each pattern of a
// category's columns or extra, or of a period's columns, that would take
// newTitle and did not take oldTitle (edit->takenElsewhere, the first of
// them in edit->taker).
static void keepListsTaking(const Layout &layout, const char *key, const char *const lists[],
                            size_t listCount, const std::string &oldTitle,
                            const std::string &newTitle, std::vector<Change> *changes,
                            GradingEdit *edit)
{
    std::map<int, ListTaking> taking; // by the list's node, in the order written
    forEachListString(layout, key, lists, listCount, [&](int list, int string, int table) {
        const std::string &entry = layout.nodes[static_cast<size_t>(string)].text;
        const bool pattern = isColumnPattern(entry);
        ListTaking &each = taking[list];
        each.table = table;
        if (entryTakes(entry, oldTitle)) {
            each.tookOld = true;
            each.takesNew = each.takesNew || !pattern || patternTakes(entry, newTitle.c_str());
            if (pattern && !patternTakes(entry, newTitle.c_str()) && each.lostPattern < 0)
                each.lostPattern = string;
        } else if (pattern && patternTakes(entry, newTitle.c_str())) {
            each.takesNew = true;
            if (each.newPattern < 0)
                each.newPattern = string;
        }
    });
    for (const auto &list : taking) {
        const ListTaking &each = list.second;
        const bool period = std::strcmp(key, "period") == 0;
        GradingEditNote note;
        note.column = newTitle;
        note.oldColumn = oldTitle;
        note.period = period;
        note.category = tableName(layout, key, each.table);
        if (!each.tookOld && each.newPattern >= 0 &&
            layout.nodes[static_cast<size_t>(list.first)].key != "never_drop") {
            const TomlNode &pattern = layout.nodes[static_cast<size_t>(each.newPattern)];
            note.pattern = pattern.text;
            note.line = pattern.begin.line;
            if (!edit->takenElsewhere || note.line < edit->taker.line)
                edit->taker = note;
            edit->takenElsewhere = true;
        }
        if (each.tookOld && !each.takesNew) {
            const TomlNode &pattern = layout.nodes[static_cast<size_t>(each.lostPattern)];
            TomlLexer lexer = layout.lexer;
            changes->push_back(
                {pattern.end.offset, pattern.end.offset,
                 ", " + stringWritten(newTitle, tokenAt(&lexer, pattern.begin.offset))});
            note.pattern = pattern.text;
            note.line = pattern.begin.line;
            edit->notes.push_back(note);
            edit->places++;
        }
    }
}

// The statement of [points] that gives title its points: its exact key,
// else the longest pattern, the first of equal ones (-1 for none); *exact
// tells which.
static int pointsOf(const Layout &layout, const std::string &title, bool *exact)
{
    int found = -1;
    size_t rank = 0;
    *exact = false;
    for (size_t index = 0; index < layout.statements.size(); index++) {
        const Statement &statement = layout.statements[index];
        if (statement.header || statement.above.size() > 1 ||
            statement.above.size() + statement.parts.size() != 2)
            continue;
        std::vector<std::string> path = pathOf(statement.above, statement.parts);
        if (path[0] != "points")
            continue;
        if (!isColumnPattern(path[1])) {
            if (path[1] == title) {
                *exact = true;
                return static_cast<int>(index);
            }
        } else if (patternTakes(path[1], title.c_str()) && path[1].size() > rank) {
            rank = path[1].size();
            found = static_cast<int>(index);
        }
    }
    return found;
}

// Names newTitle in [points] with the points of the pattern that gave
// oldTitle its points, where no longer that one would give them to newTitle.
static void keepPointsTaking(const Layout &layout, const std::string &oldTitle,
                             const std::string &newTitle, std::vector<Change> *changes,
                             GradingEdit *edit)
{
    bool exact = false;
    int given = pointsOf(layout, oldTitle, &exact);
    if (given < 0 || exact || pointsOf(layout, newTitle, &exact) == given)
        return;
    const std::string &text = *layout.text;
    const Statement &statement = layout.statements[static_cast<size_t>(given)];
    const TomlKeyPart &part = statement.parts.back();
    std::string entry = text.substr(statement.begin, part.begin - statement.begin) +
                        keyWritten(newTitle, part.quote) +
                        text.substr(part.end, statement.end - part.end);
    if (statement.container >= 0) {
        changes->push_back({statement.end, statement.end, ", " + entry});
    } else {
        const size_t lineStart = lineStartOf(text, statement.begin);
        std::string indent = onlyBlanks(text, lineStart, statement.begin)
                                 ? text.substr(lineStart, statement.begin - lineStart)
                                 : "";
        size_t lineEnd = pastLineEnd(layout.lexer, statement.end);
        if (lineEnd == std::string::npos || text[lineEnd - 1] != '\n')
            changes->push_back({statement.end, statement.end, "\n" + indent + entry});
        else
            changes->push_back({lineEnd, lineEnd, indent + entry + "\n"});
    }
    edit->places++;
    if (!patternTakes(part.name, newTitle.c_str())) {
        GradingEditNote note;
        note.pattern = part.name;
        note.line = part.line;
        note.column = newTitle;
        note.oldColumn = oldTitle;
        edit->notes.push_back(note);
    }
}

// ---- Removing ----

// The bytes that the entry of index of container takes with it.
static std::vector<Change> entryRemoval(TomlLexer lexer, const Container &container, size_t index)
{
    const std::string &text = *lexer.text;
    const size_t begin = container.entries[index].first;
    const size_t end = container.entries[index].second;
    const bool oneLine = text.find('\n', container.open) > container.close;
    if (container.entries.size() == 1 && oneLine)
        return {{container.open + 1, container.close, ""}};
    const size_t after = pastSpace(&lexer, end);
    const bool comma = after < container.close && text[after] == ',';
    const bool commaOnLine = comma && onlyBlanks(text, end, after);
    // The comma after the one before, which a table's last entry takes.
    size_t commaBefore = std::string::npos;
    if (index > 0) {
        commaBefore = pastSpace(&lexer, container.entries[index - 1].second);
        if (commaBefore >= begin || text[commaBefore] != ',')
            commaBefore = std::string::npos;
    }
    std::vector<Change> removal;
    if (comma && !commaOnLine)
        removal.push_back({after, after + 1, ""});
    else if (!comma && commaBefore != std::string::npos && !container.trailingComma)
        removal.push_back({commaBefore, commaBefore + 1, ""});
    // Alone on its lines: the lines go.
    const size_t lineEnd = pastLineEnd(lexer, commaOnLine ? after + 1 : end);
    const size_t lineStart = lineStartOf(text, begin);
    if (onlyBlanks(text, lineStart, begin) && lineEnd != std::string::npos &&
        lineStart > container.open && lineEnd <= container.close) {
        removal.push_back({lineStart, lineEnd, ""});
        return removal;
    }
    if (commaOnLine) {
        size_t next = pastBlanks(text, after + 1);
        if (index + 1 < container.entries.size() && next == container.entries[index + 1].first)
            return {{begin, next, ""}};
        size_t from = begin;
        while (from > container.open + 1 && (text[from - 1] == ' ' || text[from - 1] == '\t'))
            from--;
        return {{from, after + 1, ""}};
    }
    if (!comma && commaBefore != std::string::npos &&
        onlyBlanks(text, container.entries[index - 1].second, commaBefore) &&
        onlyBlanks(text, commaBefore + 1, begin))
        return {{container.entries[index - 1].second, end, ""}};
    removal.push_back({begin, end, ""});
    return removal;
}

// The bytes of the table whose header is statement that its removal takes.
static Change tableRemoval(const Layout &layout, size_t statement)
{
    const std::string &text = *layout.text;
    size_t start = lineStartOf(text, layout.statements[statement].begin);
    // The comment lines right above its header go with it.
    while (start > 0) {
        size_t above = lineStartOf(text, start - 1);
        if (layout.commentLines.count(above) == 0)
            break;
        start = above;
    }
    size_t headerEnd = layout.statements[statement].end;
    size_t end = text.size();
    for (size_t next = statement + 1; next < layout.statements.size(); next++)
        if (layout.statements[next].header) {
            end = lineStartOf(text, layout.statements[next].begin);
            break;
        }
    if (end == text.size()) {
        // The blank lines above it go with the last table.
        while (start > 0) {
            size_t above = lineStartOf(text, start - 1);
            if (text.find_first_not_of(" \t\r\n", above) < start)
                break;
            start = above;
        }
        return {start, end, ""};
    }
    // The comment lines right above the next header stay with it.
    while (end > headerEnd) {
        size_t above = lineStartOf(text, end - 1);
        if (above <= headerEnd || layout.commentLines.count(above) == 0)
            break;
        end = above;
    }
    return {start, end, ""};
}

// The change that removes entry from the text of layout.
static std::vector<Change> removalOf(const Layout &layout, const Entry &entry)
{
    const std::string &text = *layout.text;
    if (entry.node >= 0) {
        const TomlNode &string = layout.nodes[static_cast<size_t>(entry.node)];
        const TomlNode &list = layout.nodes[static_cast<size_t>(string.parent)];
        Container container;
        container.open = list.begin.offset;
        container.close = list.end.offset - 1;
        size_t index = 0;
        for (int each : childrenOf(layout.nodes, string.parent)) {
            if (each == entry.node)
                index = container.entries.size();
            const TomlNode &node = layout.nodes[static_cast<size_t>(each)];
            container.entries.emplace_back(node.begin.offset, node.end.offset);
        }
        return entryRemoval(layout.lexer, container, index);
    }
    const auto index = static_cast<size_t>(entry.statement);
    const Statement &statement = layout.statements[index];
    if (statement.header)
        return {tableRemoval(layout, index)};
    if (statement.container < 0) {
        size_t end = pastLineEnd(layout.lexer, statement.end);
        return {{lineStartOf(text, statement.begin), end == std::string::npos ? statement.end : end,
                 ""}};
    }
    const Container &container = layout.inlineTables[static_cast<size_t>(statement.container)];
    size_t at = 0;
    while (at < container.entries.size() && container.entries[at].first != statement.begin)
        at++;
    return entryRemoval(layout.lexer, container, at);
}

// True when the category of index in the list of categories takes a column
// of the book, by columns or extra.
static bool takesAColumn(const Layout &layout, int category, const Text columnTitles[],
                         int numberOfScores)
{
    bool takes = false;
    forEachListString(layout, "category", CATEGORY_LISTS, 2, [&](int, int string, int table) {
        if (table != category)
            return;
        const std::string &entry = layout.nodes[static_cast<size_t>(string)].text;
        for (int column = 0; column < numberOfScores; column++)
            takes = takes || (isColumnPattern(entry) ? patternTakes(entry, columnTitles[column])
                                                     : entry == columnTitles[column]);
    });
    return takes;
}

// ---- Editing ----

bool editGradingText(const std::string &text, EditedKind kind, const char *name,
                     const char *newName, const Text studentNames[], const Text columnTitles[],
                     int numberOfStudents, int numberOfScores, GradingEdit *edit, Reason *refusal)
{
    (void)studentNames;
    (void)numberOfStudents;
    *edit = GradingEdit{};
    edit->text = text;
    const bool student = kind == EDIT_STUDENT;
    *refusal = Reason{};
    if (newName != nullptr &&
        !isUtf8Text(newName, student ? "the new name" : "the new title", &refusal->detail))
        return false;
    Layout layout;
    if (!readLayout(text, &layout, refusal))
        return false;
    Reason fault;
    std::vector<Entry> entries = namingEntries(layout, kind, name);
    if (newName != nullptr) {
        std::vector<Change> changes;
        for (const Entry &entry : entries) {
            // Where an entry ending in * is a pattern, the new title cannot stand exactly.
            bool patterned = false;
            int line = 0;
            if (entry.node >= 0) {
                const TomlNode &string = layout.nodes[static_cast<size_t>(entry.node)];
                size_t begin = string.begin.offset;
                patterned = !ownerOfList(layout, string.parent).empty();
                line = string.begin.line;
                changes.push_back({begin, string.end.offset,
                                   stringWritten(newName, tokenAt(&layout.lexer, begin))});
            } else {
                const Statement &statement =
                    layout.statements[static_cast<size_t>(entry.statement)];
                const TomlKeyPart &part = statement.parts[static_cast<size_t>(entry.part)];
                patterned = pathOf(statement.above, statement.parts)[0] == "points";
                line = part.line;
                changes.push_back({part.begin, part.end, keyWritten(newName, part.quote)});
            }
            if (patterned && !student && isColumnPattern(newName)) {
                *refusal = {line, "the new title " + quotedForMessage(newName) +
                                      " ends in *, which would make the title there a pattern"};
                return false;
            }
        }
        edit->places = static_cast<int>(entries.size());
        if (!student) {
            keepPointsTaking(layout, name, newName, &changes, edit);
            keepListsTaking(layout, "category", CATEGORY_LISTS, 3, name, newName, &changes, edit);
            keepListsTaking(layout, "period", PERIOD_LISTS, 1, name, newName, &changes, edit);
            if (edit->takenElsewhere)
                return false;
            std::stable_sort(edit->notes.begin(), edit->notes.end(),
                             [](const GradingEditNote &one, const GradingEditNote &other) {
                                 return one.line < other.line;
                             });
        }
        edit->text = changed(text, changes);
    } else {
        // One entry at a time, each found again in the text the one before
        // left, so that two entries of one list or table take one comma each.
        std::set<int> categories;
        for (; !entries.empty(); entries = namingEntries(layout, kind, name)) {
            const Entry &entry = entries.front();
            if (entry.node >= 0) {
                int list = layout.nodes[static_cast<size_t>(entry.node)].parent;
                const TomlNode &table =
                    layout
                        .nodes[static_cast<size_t>(layout.nodes[static_cast<size_t>(list)].parent)];
                if (ownerOfList(layout, list) == "category" &&
                    layout.nodes[static_cast<size_t>(list)].key != "never_drop") {
                    std::vector<int> each = childrenOf(layout.nodes, table.parent);
                    categories.insert(
                        static_cast<int>(std::find(each.begin(), each.end(),
                                                   layout.nodes[static_cast<size_t>(list)].parent) -
                                         each.begin()));
                }
            }
            std::string next = changed(*layout.text, removalOf(layout, entry));
            if (next.size() >= layout.text->size()) {
                *refusal = {0, "an entry could not be removed"};
                return false;
            }
            edit->text = next;
            edit->places++;
            if (!readLayout(edit->text, &layout, &fault)) {
                *refusal = {fault.line, "the text left by a removal is not TOML: " + fault.detail};
                return false;
            }
        }
        for (int category : categories)
            if (!takesAColumn(layout, category, columnTitles, numberOfScores)) {
                GradingEditNote empty;
                empty.categoryLeftEmpty = true;
                empty.category = tableName(layout, "category", category);
                edit->notes.push_back(empty);
            }
        return true;
    }
    if (!readLayout(edit->text, &layout, &fault)) {
        *refusal = {fault.line, "the renamed text is not TOML: " + fault.detail};
        return false;
    }
    return true;
}

// ---- A new column's points ----

// Returns the byte after the line of the [points] header that node stands
// at, or std::string::npos when no header stands there.
static size_t afterPointsHeader(const std::string &text, const TomlNode &node)
{
    TomlLexer lexer = tomlLexer(text);
    moveLexer(&lexer, node.begin.offset);
    TomlToken open = peekPastBlanks(&lexer);
    if (open.kind != TOKEN_MARK || open.value != "[")
        return std::string::npos;
    nextToken(&lexer);
    TomlToken name = peekPastBlanks(&lexer);
    if ((name.kind != TOKEN_WORD && name.kind != TOKEN_STRING) || name.value != "points")
        return std::string::npos;
    nextToken(&lexer);
    TomlToken close = peekPastBlanks(&lexer);
    if (close.kind != TOKEN_MARK || close.value != "]")
        return std::string::npos;
    size_t lineEnd = text.find('\n', close.end);
    return lineEnd == std::string::npos ? text.size() : lineEnd + 1;
}

bool addPointsEntries(const std::string &text, const char *const titles[], const double points[],
                      int count, std::string *edited)
{
    std::vector<TomlNode> nodes;
    TomlError error;
    if (!outlineToml(text, &nodes, &error))
        return false;
    std::string entry;
    for (int index = 0; index < count; index++)
        entry += tomlString(titles[index]) + " = " + tomlNumber(points[index]) + "\n";
    *edited = text;
    int table = childOf(nodes, 0, "points");
    if (table < 0) {
        if (!edited->empty() && edited->back() != '\n')
            *edited += '\n';
        *edited += (edited->empty() ? "" : "\n") + std::string("[points]\n") + entry;
        return true;
    }
    size_t at =
        nodes[table].kind == TOML_TABLE ? afterPointsHeader(text, nodes[table]) : std::string::npos;
    if (at == std::string::npos)
        return false;
    edited->insert(at,
                   (at == text.size() && !text.empty() && text.back() != '\n' ? "\n" : "") + entry);
    return true;
}
