// Keeping the grading file in step with a renamed or removed student or
// column. The text is read as TOML for where each value stands; the keys of
// every line and inline table are then followed again in the text itself
// (toml++ keeps a dotted key's place only where it is first written), and
// only the entries that name the student or column are changed: every
// other byte, comments and blank lines among them, is kept.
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

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>

// ---- The text as TOML writes it ----

// One part of a key as the text writes it (students."Baker, Ben" has two).
struct KeyPart {
    std::string name;          // as it reads
    size_t begin = 0, end = 0; // its bytes in the text, quotes included
    char quote = 0;            // '"', '\'' or 0 for a bare key
};

// A key = value, or a table's header, as the text writes it.
struct Statement {
    bool header = false;
    std::vector<std::string> above; // the keys of the table it is written in
    std::vector<KeyPart> parts;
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
    std::vector<size_t> lineStarts;
    std::map<size_t, int> values; // the node of the value that begins at each byte
    std::vector<Statement> statements;
    std::vector<Container> inlineTables;
};

// The byte where place stands in the text, its columns counted in characters.
static size_t offsetOf(const Layout &layout, TomlPlace place)
{
    const std::string &text = *layout.text;
    if (place.line < 1 || static_cast<size_t>(place.line) > layout.lineStarts.size())
        return text.size();
    size_t at = layout.lineStarts[static_cast<size_t>(place.line) - 1];
    for (int column = 1; column < place.column && at < text.size(); column++) {
        at++;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            at++;
    }
    return at;
}

// The first byte at or after at that is no blank.
static size_t pastBlanks(const std::string &text, size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        at++;
    return at;
}

// The first byte at or after at that is no blank, line end or comment.
static size_t pastSpace(const std::string &text, size_t at)
{
    for (;;) {
        at = pastBlanks(text, at);
        if (at < text.size() && (text[at] == '\n' || text[at] == '\r'))
            at++;
        else if (at < text.size() && text[at] == '#')
            at = std::min(text.size(), text.find('\n', at));
        else
            return at;
    }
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
static size_t pastLineEnd(const std::string &text, size_t at)
{
    at = pastBlanks(text, at);
    if (at < text.size() && text[at] == '#')
        at = std::min(text.size(), text.find('\n', at));
    if (at < text.size() && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
        at++;
    if (at == text.size())
        return at;
    return text[at] == '\n' ? at + 1 : std::string::npos;
}

// True when only blanks stand between the bytes from and to.
static bool onlyBlanks(const std::string &text, size_t from, size_t to)
{
    return from <= to && pastBlanks(text, from) >= to;
}

// Appends code point to *out in UTF-8.
static void appendUtf8(unsigned long code, std::string *out)
{
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (code >> 18));
        *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads the escape at *at (its backslash) of a key in double quotes into
// *name; false when it is none TOML knows.
static bool readEscape(const std::string &text, size_t *at, std::string *name)
{
    const std::string simple = "btnfr\"\\";
    const std::string meant = "\b\t\n\f\r\"\\";
    size_t kind = *at + 1 < text.size() ? simple.find(text[*at + 1]) : std::string::npos;
    if (kind != std::string::npos) {
        *name += meant[kind];
        *at += 2;
        return true;
    }
    if (*at + 1 >= text.size() || (text[*at + 1] != 'u' && text[*at + 1] != 'U'))
        return false;
    size_t digits = text[*at + 1] == 'u' ? 4 : 8;
    if (*at + 2 + digits > text.size())
        return false;
    unsigned long code = 0;
    for (size_t digit = 0; digit < digits; digit++) {
        char c = text[*at + 2 + digit];
        int value = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (value < 0)
            return false;
        code = code * 16 + static_cast<unsigned long>(value);
    }
    appendUtf8(code, name);
    *at += 2 + digits;
    return true;
}

// Reads the key that begins at *at, its dotted parts, into *parts, and sets
// *at past it; false when no key stands there.
static bool readKey(const std::string &text, size_t *at, std::vector<KeyPart> *parts)
{
    parts->clear();
    for (;;) {
        KeyPart part;
        size_t next = pastBlanks(text, *at);
        part.begin = next;
        if (next < text.size() && text[next] == '"') {
            part.quote = '"';
            next++;
            while (next < text.size() && text[next] != '"' && text[next] != '\n') {
                if (text[next] != '\\')
                    part.name += text[next++];
                else if (!readEscape(text, &next, &part.name))
                    return false;
            }
            if (next >= text.size() || text[next] != '"')
                return false;
            next++;
        } else if (next < text.size() && text[next] == '\'') {
            part.quote = '\'';
            size_t close = text.find('\'', next + 1);
            if (close == std::string::npos)
                return false;
            part.name = text.substr(next + 1, close - next - 1);
            next = close + 1;
        } else {
            while (next < text.size() && isBareKeyCharacter(text[next]))
                part.name += text[next++];
            if (part.name.empty())
                return false;
        }
        part.end = next;
        parts->push_back(part);
        *at = next;
        next = pastBlanks(text, next);
        if (next >= text.size() || text[next] != '.')
            return true;
        *at = next + 1;
    }
}

// The names of parts after those of above: the key's whole path.
static std::vector<std::string> pathOf(const std::vector<std::string> &above,
                                       const std::vector<KeyPart> &parts)
{
    std::vector<std::string> path = above;
    std::transform(parts.begin(), parts.end(), std::back_inserter(path),
                   [](const KeyPart &part) { return part.name; });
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
    if (!readKey(text, at, &statement.parts))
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
    const size_t end = offsetOf(*layout, node.end);
    if (node.kind == TOML_INLINE_TABLE) {
        const std::string &text = *layout->text;
        auto container = static_cast<int>(layout->inlineTables.size());
        Container table;
        table.open = *at;
        table.close = end - 1;
        table.trailingComma = false;
        layout->inlineTables.push_back(table);
        size_t next = pastSpace(text, *at + 1);
        while (next < table.close) {
            if (!readKeyValue(layout, &next, path, container))
                return false;
            next = pastSpace(text, next);
            if (next < table.close && text[next] == ',')
                next = pastSpace(text, next + 1);
        }
    }
    *at = end;
    return true;
}

// Reads text into *layout: its TOML, and each statement where it stands.
// False when it is not TOML (*fault says why), or when its statements cannot
// be followed.
static bool readLayout(const std::string &text, Layout *layout, ReadFault *fault)
{
    *layout = Layout{};
    layout->text = &text;
    if (!outlineToml(text, &layout->nodes, fault))
        return false;
    // A byte order mark is no column of the first line.
    const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    layout->lineStarts.push_back(start);
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        layout->lineStarts.push_back(at + 1);
    for (size_t index = 0; index < layout->nodes.size(); index++)
        if (layout->nodes[index].kind != TOML_TABLE)
            layout->values.emplace(offsetOf(*layout, layout->nodes[index].begin),
                                   static_cast<int>(index));
    *fault = {1, "the text could not be followed as TOML"};
    std::vector<std::string> table;
    size_t at = start;
    while (at < text.size()) {
        at = pastSpace(text, at);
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
        if (!readKey(text, &at, &header.parts))
            return false;
        at = pastBlanks(text, at);
        if (text.compare(at, list ? 2 : 1, list ? "]]" : "]") != 0)
            return false;
        at += list ? 2 : 1;
        header.end = at;
        table = pathOf({}, header.parts);
        layout->statements.push_back(header);
    }
    *fault = ReadFault{};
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

// The children of node parent, in their order: the nodes after it up to the
// first that it does not hold, as the outline lists a node's before the next.
static std::vector<int> childrenOf(const Layout &layout, int parent)
{
    std::vector<int> children;
    for (size_t index = static_cast<size_t>(parent) + 1;
         index < layout.nodes.size() && layout.nodes[index].parent >= parent; index++)
        if (layout.nodes[index].parent == parent)
            children.push_back(static_cast<int>(index));
    return children;
}

// The child of node parent under key, or -1.
static int childOf(const Layout &layout, int parent, const std::string &key)
{
    std::vector<int> children = childrenOf(layout, parent);
    auto found = std::find_if(children.begin(), children.end(), [&](int child) {
        return layout.nodes[static_cast<size_t>(child)].key == key;
    });
    return found == children.end() ? -1 : *found;
}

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

// True when the table name is one of the count of names.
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
    int tables = childOf(layout, 0, key);
    if (tables < 0 || layout.nodes[static_cast<size_t>(tables)].kind != TOML_ARRAY)
        return;
    std::vector<int> each = childrenOf(layout, tables);
    for (size_t table = 0; table < each.size(); table++)
        for (size_t list = 0; list < listCount; list++) {
            int entries = childOf(layout, each[table], lists[list]);
            if (entries < 0 || layout.nodes[static_cast<size_t>(entries)].kind != TOML_ARRAY)
                continue;
            for (int string : childrenOf(layout, entries))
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
            int table = childOf(layout, 0, marks);
            if (table < 0)
                continue;
            for (int list : childrenOf(layout, table))
                for (int string : childrenOf(layout, list))
                    if (layout.nodes[static_cast<size_t>(string)].kind == TOML_STRING &&
                        layout.nodes[static_cast<size_t>(string)].text == name)
                        entries.push_back({-1, -1, string});
        }
    }
    auto placeOf = [&](const Entry &entry) {
        return entry.node >= 0
                   ? offsetOf(layout, layout.nodes[static_cast<size_t>(entry.node)].begin)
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

// Returns name written as a string that was written from the byte at on.
static std::string stringWritten(const std::string &name, const std::string &text, size_t at)
{
    if (text.compare(at, 3, "\"\"\"") == 0) {
        std::string quoted = tomlString(name.c_str());
        return "\"\"" + quoted + "\"\"";
    }
    if (text.compare(at, 3, "'''") == 0 && fitsLiteral(name))
        return "'''" + name + "'''";
    if (text.compare(at, 1, "'") == 0 && fitsLiteral(name))
        return "'" + name + "'";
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

// The notes of a rename of the column oldTitle to newTitle: each pattern
// that took it and no longer does.
static void noteLostPatterns(const Layout &layout, const std::string &oldTitle,
                             const std::string &newTitle, std::vector<GradingEditNote> *notes)
{
    auto note = [&](const std::string &pattern, int line) {
        if (isColumnPattern(pattern) && patternTakes(pattern, oldTitle.c_str()) &&
            !patternTakes(pattern, newTitle.c_str())) {
            GradingEditNote lost;
            lost.pattern = pattern;
            lost.line = line;
            lost.column = newTitle;
            notes->push_back(lost);
        }
    };
    auto listed = [&](int, int string, int) {
        const TomlNode &node = layout.nodes[static_cast<size_t>(string)];
        note(node.text, node.begin.line);
    };
    forEachListString(layout, "category", CATEGORY_LISTS, 3, listed);
    forEachListString(layout, "period", PERIOD_LISTS, 1, listed);
    int points = childOf(layout, 0, "points");
    if (points >= 0)
        for (int key : childrenOf(layout, points))
            note(layout.nodes[static_cast<size_t>(key)].key,
                 layout.nodes[static_cast<size_t>(key)].keyBegin.line);
    std::stable_sort(notes->begin(), notes->end(),
                     [](const GradingEditNote &one, const GradingEditNote &other) {
                         return one.line < other.line;
                     });
}

// ---- Removing ----

// The bytes that the entry of index of container takes with it.
static std::vector<Change> entryRemoval(const std::string &text, const Container &container,
                                        size_t index)
{
    const size_t begin = container.entries[index].first;
    const size_t end = container.entries[index].second;
    const bool oneLine = text.find('\n', container.open) > container.close;
    if (container.entries.size() == 1 && oneLine)
        return {{container.open + 1, container.close, ""}};
    const size_t after = pastSpace(text, end);
    const bool comma = after < container.close && text[after] == ',';
    const bool commaOnLine = comma && onlyBlanks(text, end, after);
    // The comma after the one before, which a table's last entry takes.
    size_t commaBefore = std::string::npos;
    if (index > 0) {
        commaBefore = pastSpace(text, container.entries[index - 1].second);
        if (commaBefore >= begin || text[commaBefore] != ',')
            commaBefore = std::string::npos;
    }
    std::vector<Change> removal;
    if (comma && !commaOnLine)
        removal.push_back({after, after + 1, ""});
    else if (!comma && commaBefore != std::string::npos && !container.trailingComma)
        removal.push_back({commaBefore, commaBefore + 1, ""});
    // Alone on its lines: the lines go.
    const size_t lineEnd = pastLineEnd(text, commaOnLine ? after + 1 : end);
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
        if (text[pastBlanks(text, above)] != '#')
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
        size_t first = pastBlanks(text, above);
        if (above <= headerEnd || text[first] != '#')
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
        container.open = offsetOf(layout, list.begin);
        container.close = offsetOf(layout, list.end) - 1;
        size_t index = 0;
        for (int each : childrenOf(layout, string.parent)) {
            if (each == entry.node)
                index = container.entries.size();
            const TomlNode &node = layout.nodes[static_cast<size_t>(each)];
            container.entries.emplace_back(offsetOf(layout, node.begin),
                                           offsetOf(layout, node.end));
        }
        return entryRemoval(text, container, index);
    }
    const auto index = static_cast<size_t>(entry.statement);
    const Statement &statement = layout.statements[index];
    if (statement.header)
        return {tableRemoval(layout, index)};
    if (statement.container < 0) {
        size_t end = pastLineEnd(text, statement.end);
        return {{lineStartOf(text, statement.begin), end == std::string::npos ? statement.end : end,
                 ""}};
    }
    const Container &container = layout.inlineTables[static_cast<size_t>(statement.container)];
    size_t at = 0;
    while (at < container.entries.size() && container.entries[at].first != statement.begin)
        at++;
    return entryRemoval(text, container, at);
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

// The name of the category of index, as the grades show it.
static std::string categoryName(const Layout &layout, int category)
{
    int tables = childOf(layout, 0, "category");
    std::vector<int> each = childrenOf(layout, tables);
    int name = childOf(layout, each[static_cast<size_t>(category)], "name");
    if (name >= 0 && layout.nodes[static_cast<size_t>(name)].kind == TOML_STRING)
        return layout.nodes[static_cast<size_t>(name)].text;
    return "Category " + std::to_string(category + 1);
}

// ---- Editing ----

bool editGradingText(const std::string &text, EditedKind kind, const char *name,
                     const char *newName, const Text studentNames[], const Text columnTitles[],
                     int numberOfStudents, int numberOfScores, GradingEdit *edit,
                     std::string *reason)
{
    (void)studentNames;
    (void)numberOfStudents;
    *edit = GradingEdit{};
    edit->text = text;
    const bool student = kind == EDIT_STUDENT;
    if (newName != nullptr &&
        !isUtf8Text(newName, student ? "the new name" : "the new title", reason))
        return false;
    Layout layout;
    ReadFault fault;
    if (!readLayout(text, &layout, &fault)) {
        *reason = "line " + std::to_string(fault.line) + ": " + fault.reason;
        return false;
    }
    std::vector<Entry> entries = namingEntries(layout, kind, name);
    if (newName != nullptr) {
        std::vector<Change> changes;
        for (const Entry &entry : entries) {
            // Where an entry ending in * is a pattern, the new title cannot stand exactly.
            bool patterned = false;
            int line = 0;
            if (entry.node >= 0) {
                const TomlNode &string = layout.nodes[static_cast<size_t>(entry.node)];
                size_t begin = offsetOf(layout, string.begin);
                patterned = !ownerOfList(layout, string.parent).empty();
                line = string.begin.line;
                changes.push_back(
                    {begin, offsetOf(layout, string.end), stringWritten(newName, text, begin)});
            } else {
                const Statement &statement =
                    layout.statements[static_cast<size_t>(entry.statement)];
                const KeyPart &part = statement.parts[static_cast<size_t>(entry.part)];
                patterned = pathOf(statement.above, statement.parts)[0] == "points";
                line = 1 + static_cast<int>(std::count(
                               text.begin(), text.begin() + static_cast<long>(part.begin), '\n'));
                changes.push_back({part.begin, part.end, keyWritten(newName, part.quote)});
            }
            if (patterned && !student && isColumnPattern(newName)) {
                *reason = "line " + std::to_string(line) + ": the new title " +
                          quotedForMessage(newName) +
                          " ends in *, which would make the title there a pattern";
                return false;
            }
        }
        edit->text = changed(text, changes);
        edit->places = static_cast<int>(entries.size());
        if (!student)
            noteLostPatterns(layout, name, newName, &edit->notes);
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
                    std::vector<int> each = childrenOf(layout, table.parent);
                    categories.insert(
                        static_cast<int>(std::find(each.begin(), each.end(),
                                                   layout.nodes[static_cast<size_t>(list)].parent) -
                                         each.begin()));
                }
            }
            std::string next = changed(*layout.text, removalOf(layout, entry));
            if (next.size() >= layout.text->size()) {
                *reason = "an entry could not be removed";
                return false;
            }
            edit->text = next;
            edit->places++;
            if (!readLayout(edit->text, &layout, &fault)) {
                *reason = "the text left by a removal is not TOML at line " +
                          std::to_string(fault.line) + ": " + fault.reason;
                return false;
            }
        }
        for (int category : categories)
            if (!takesAColumn(layout, category, columnTitles, numberOfScores)) {
                GradingEditNote empty;
                empty.categoryLeftEmpty = true;
                empty.category = categoryName(layout, category);
                edit->notes.push_back(empty);
            }
        return true;
    }
    if (!readLayout(edit->text, &layout, &fault)) {
        *reason = "the renamed text is not TOML at line " + std::to_string(fault.line) + ": " +
                  fault.reason;
        return false;
    }
    return true;
}
