// The slips of a grading file's TOML: the parser's error read by what it
// was reading and what it says, the text around it looked at again, and the
// words a teacher gets. Nothing here parses TOML: the text is read with
// tomltext's lexer only as far as it takes to find the quotes and brackets
// open at a point, or a line's = and comment.
#include "tomlslips.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// ---- Lines ----

std::string lineOfText(const std::string &text, int line)
{
    size_t start = 0;
    for (int at = 1; at < line && start != std::string::npos; at++) {
        start = text.find('\n', start);
        start = start == std::string::npos ? start : start + 1;
    }
    if (start == std::string::npos || line < 1)
        return "";
    std::string found = text.substr(start, text.find('\n', start) - start);
    if (!found.empty() && found.back() == '\r')
        found.pop_back();
    return found;
}

static std::string withoutBlanks(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Returns the first token of line that is a comment or an =, outside
// quotes; the end when there is none.
static TomlToken commentOrEquals(const std::string &line)
{
    TomlLexer lexer = tomlLexer(line);
    TomlToken token = nextToken(&lexer);
    while (token.kind != TOKEN_END && token.kind != TOKEN_COMMENT &&
           !(token.kind == TOKEN_MARK && token.value == "="))
        token = nextToken(&lexer);
    return token;
}

// Returns where in line the first = stands outside quotes and before a
// comment, or npos.
static size_t equalsOutsideQuotes(const std::string &line)
{
    TomlToken token = commentOrEquals(line);
    return token.kind == TOKEN_MARK ? token.begin : std::string::npos;
}

// Returns line without a comment after a #, outside quotes.
static std::string withoutComment(const std::string &line)
{
    TomlLexer lexer = tomlLexer(line);
    TomlToken token = nextToken(&lexer);
    while (token.kind != TOKEN_END && token.kind != TOKEN_COMMENT)
        token = nextToken(&lexer);
    return line.substr(0, token.begin);
}

// Returns the key of line as the line writes it: what stands before its =,
// without the blanks around it.
static std::string keyAsWritten(const std::string &line)
{
    size_t equals = equalsOutsideQuotes(line);
    return equals == std::string::npos ? "" : withoutBlanks(line.substr(0, equals));
}

// ---- What is open at a point ----

// The lists and tables in braces of a value that are open at a point,
// innermost last, each with the line it began on; and a text in quotes
// that runs on there, with its quote and first line.
struct OpenParts {
    std::vector<char> brackets;
    std::vector<int> bracketLines;
    std::string quote; // ", ', """ or ''', or empty
    int quoteLine = 0;
};

// Returns what is open at byte end of text.
static OpenParts openAt(const std::string &text, size_t end)
{
    OpenParts open;
    bool inValue = false;  // after a key's =, until its line and its brackets end
    bool lineStart = true; // nothing but blanks yet on the line
    TomlLexer lexer = tomlLexer(text);
    for (TomlToken token = nextToken(&lexer); token.kind != TOKEN_END && token.begin < end;
         token = nextToken(&lexer)) {
        if (token.kind == TOKEN_LINE_END) {
            lineStart = true;
            inValue = inValue && !open.brackets.empty();
            if (open.quote.size() == 1)
                open.quote.clear();
            continue;
        }
        if (token.kind == TOKEN_BLANKS || token.value == "\r")
            continue;
        const bool first = lineStart;
        lineStart = false;
        if (token.kind == TOKEN_STRING) {
            // Open at end when its closing quotes do not begin before it.
            const size_t quotes = token.triple ? 3 : 1;
            const bool closed = token.closed && token.end - quotes < end;
            open.quote = closed ? "" : std::string(quotes, token.quote);
            open.quoteLine = token.line;
            continue;
        }
        const char c = token.kind == TOKEN_MARK ? token.value[0] : '\0';
        if (c == '[' && first && !inValue && open.brackets.empty()) {
            // A table's header: nothing of its line is open after it.
            moveLexer(&lexer, std::min(text.size(), text.find('\n', token.begin)));
            continue;
        }
        if ((c == '[' || c == '{') && (inValue || !open.brackets.empty())) {
            open.brackets.push_back(c);
            open.bracketLines.push_back(token.line);
        } else if (!open.brackets.empty() && (c == ']' || c == '}') &&
                   open.brackets.back() == (c == ']' ? '[' : '{')) {
            open.brackets.pop_back();
            open.bracketLines.pop_back();
        } else if (c == '=' && open.brackets.empty()) {
            inValue = true;
        }
    }
    return open;
}

// ---- Names ----

// Returns name cut to the characters a message quotes, with "..." when
// more stood there.
static std::string shortened(const std::string &name)
{
    size_t at = 0;
    for (int shown = 0; shown < QUOTED_TEXT_LIMIT && at < name.size(); shown++) {
        size_t length = utf8Length(name, at);
        at += length == 0 ? 1 : length;
    }
    return at < name.size() ? name.substr(0, at) + "..." : name;
}

std::string tomlString(const char *text)
{
    std::string quoted = "\"";
    for (const char *c = text; *c != '\0'; c++) {
        const auto byte = static_cast<unsigned char>(*c);
        if (*c == '"' || *c == '\\')
            quoted += '\\';
        if (*c == '\t') {
            quoted += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            // Every other control character, which TOML takes only escaped.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            quoted += escape;
        } else {
            quoted += *c;
        }
    }
    return quoted + "\"";
}

const char QUOTES_NEEDED[] =
    "a name with letters other than A to Z, a to z, digits, - and _ goes in double quotes: ";
// The one character of an ellipsis, where the rest of a line goes.
const char ELLIPSIS[] = "\xE2\x80\xA6";

// Returns the words for a key line whose name, as written before its =,
// is no bare key.
static std::string keyQuotesReason(const std::string &name)
{
    return QUOTES_NEEDED + tomlString(shortened(withoutBlanks(name)).c_str()) + " = " + ELLIPSIS;
}

// Returns the words for a table's name, header as the line writes it from
// its bracket, that needs quotes: a first part that is a bare key and a dot
// (students.) stay, the rest goes in quotes.
static std::string headerQuotesReason(const std::string &header)
{
    size_t open = std::min(header.size(), header.find_first_not_of("[ \t"));
    size_t close = std::min(header.size(), header.find(']', open));
    std::string brackets = header.substr(0, open);
    brackets.erase(std::remove_if(brackets.begin(), brackets.end(),
                                  [](char c) { return c == ' ' || c == '\t'; }),
                   brackets.end());
    std::string name = withoutBlanks(header.substr(open, close - open));
    size_t bare = 0;
    while (bare < name.size() && isBareKeyCharacter(name[bare]))
        bare++;
    std::string kept;
    if (bare > 0 && bare < name.size() && name[bare] == '.') {
        kept = name.substr(0, bare + 1);
        name = withoutBlanks(name.substr(bare + 1));
    }
    std::string closing(brackets.size(), ']');
    return QUOTES_NEEDED + brackets + kept + tomlString(shortened(name).c_str()) + closing;
}

// ---- Numbers ----

// True when text is a number as a grading file writes one: digits, with
// no leading zero, a point with digits after it, an exponent; a sign.
static bool isPlainNumber(const std::string &text)
{
    size_t at = text.compare(0, 1, "+") == 0 || text.compare(0, 1, "-") == 0 ? 1 : 0;
    auto digits = [&]() {
        size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            at++;
        return at - from;
    };
    size_t whole = digits();
    if (whole == 0 || (whole > 1 && text[at - whole] == '0'))
        return false;
    if (at < text.size() && text[at] == '.') {
        at++;
        if (digits() == 0)
            return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        at++;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            at++;
        if (digits() == 0)
            return false;
    }
    return at == text.size();
}

// Returns the number a teacher most likely meant by text, written as TOML
// reads it (7,5 as 7.5, 30% as 30, 2; as 2, 07 as 7, .5 as 0.5, 1_000 as 1000), or
// empty when text is no such slip.
static std::string mendedNumber(const std::string &given)
{
    std::string text = withoutBlanks(given);
    if (!text.empty() && (text.back() == '%' || text.back() == ';'))
        text = withoutBlanks(text.substr(0, text.size() - 1));
    text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
    size_t comma = text.find(',');
    if (comma != std::string::npos && text.find(',', comma + 1) == std::string::npos &&
        text.find('.') == std::string::npos)
        text[comma] = '.';
    std::string sign =
        text.compare(0, 1, "-") == 0 || text.compare(0, 1, "+") == 0 ? text.substr(0, 1) : "";
    text = text.substr(sign.size());
    if (text.compare(0, 1, ".") == 0)
        text = "0" + text;
    if (!text.empty() && text.back() == '.')
        text += "0";
    while (text.size() > 1 && text[0] == '0' && text[1] >= '0' && text[1] <= '9')
        text.erase(0, 1);
    text = sign + text;
    return isPlainNumber(text) && text != withoutBlanks(given) ? text : "";
}

// ---- The parser's error ----

// What the parser said, and where: what it was reading ("array", "string",
// "table header"...), its words, the line and the byte where it stopped.
struct ParserError {
    const std::string &text;
    std::string scope;
    std::string words;
    int line;
    size_t offset;    // where the parser stopped
    size_t lineStart; // where its line begins
    std::string lineText;

    bool says(const char *part) const { return words.find(part) != std::string::npos; }
    bool in(const char *what) const { return scope == what; }
};

static Reason faultAt(int line, const std::string &reason)
{
    return Reason{std::max(1, line), reason};
}

// Returns the first line of text that is the table's name header (as
// "[points]" or "[[category]]"), or 0 when there is none.
static int headerLine(const std::string &text, const std::string &header)
{
    int line = 1;
    for (size_t start = 0; start < text.size(); line++) {
        size_t end = text.find('\n', start);
        std::string shown = withoutBlanks(withoutComment(text.substr(start, end - start)));
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [](char c) { return c == ' ' || c == '\t'; }),
                    shown.end());
        if (shown == header)
            return line;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return 0;
}

// Returns the text between the first two ' of the parser's words.
static std::string quotedInWords(const ParserError &error)
{
    size_t open = error.words.find('\'');
    size_t close = error.words.find('\'', open + 1);
    return open == std::string::npos || close == std::string::npos
               ? ""
               : error.words.substr(open + 1, close - open - 1);
}

// The lists of tables of a grading file: each written [[name]], once for each.
const char *const TABLE_LISTS[] = {"category", "period"};

std::string tableListReason(const std::string &name)
{
    return "[" + name + "] is written [[" + name + "]], with two brackets, once for each " + name;
}

// The words for a table given once as [name] and once as [[name]].
static Reason bracketsOfTable(const ParserError &error)
{
    const std::string words = error.words;
    const std::string name = quotedInWords(error);
    bool list = std::find_if(std::begin(TABLE_LISTS), std::end(TABLE_LISTS), [&](const char *each) {
                    return name == each;
                }) != std::end(TABLE_LISTS);
    if (list) {
        int line = headerLine(error.text, "[" + name + "]");
        return faultAt(line > 0 ? line : error.line, tableListReason(name));
    }
    int line = headerLine(error.text, "[[" + name + "]]");
    return faultAt(line > 0 ? line : error.line,
                   "[[" + name + "]] is written [" + name + "], with one bracket, once");
}

// Returns the value that stands around the parser's stop: from after the =,
// the [, the , or the { before it, to the , ] } # or line end after it (to
// the # or the line end alone, toLineEnd); *afterKey says whether it
// follows a key's =.
static std::string valueAround(const ParserError &error, bool toLineEnd, bool *afterKey)
{
    const std::string &text = error.text;
    size_t start = std::min(error.offset, text.size());
    while (start > 0 && std::strchr("=[,{\n", text[start - 1]) == nullptr)
        start--;
    *afterKey = start > 0 && text[start - 1] == '=';
    size_t end =
        text.find_first_of(toLineEnd ? "#\n" : ",]}#\n", std::min(error.offset, text.size()));
    return withoutBlanks(text.substr(start, end - start));
}

// Returns the words for a key with nothing after its =.
static std::string noValueReason(const ParserError &error)
{
    return shortened(keyAsWritten(error.lineText)) +
           " = has no value: after an = comes a number, a text in double quotes or a list in "
           "brackets";
}

// The words for value, which is neither a text in quotes nor a number as
// TOML writes one: a text to quote, or a number to mend.
static Reason valueSlip(const ParserError &error, const std::string &value, bool afterKey)
{
    const std::string key = afterKey ? keyAsWritten(error.lineText) + " = " : "";
    const std::string shown = shortened(value);
    if (error.says("not representable in 64 bits"))
        return faultAt(error.line, shown + " is too large for a whole number: write " + key +
                                       shown + ".0, with a point");
    const auto first = static_cast<unsigned char>(value.empty() ? '\0' : value[0]);
    bool numeric = first != '\0' && std::strchr("0123456789+-.", first) != nullptr;
    bool letter = first >= 0x80 || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (letter)
        return faultAt(error.line,
                       "a text is written in double quotes: " + key + tomlString(shown.c_str()));
    if (!numeric && value.empty() && afterKey)
        return faultAt(error.line, noValueReason(error));
    if (!numeric)
        return faultAt(error.line, "\"" + shown +
                                       "\" is no value: after an = comes a number, a text in "
                                       "double quotes or a list in brackets");
    std::string mended = mendedNumber(value);
    return faultAt(
        error.line,
        shown + " is not a number as TOML writes one: write " +
            (mended.empty() ? "digits with at most one point, as " + key + "7.5" : key + mended));
}

// The words for a list: one not closed, an entry without its comma, a comma
// without its entry.
static Reason listSlip(const ParserError &error)
{
    if (error.says("saw comma"))
        return faultAt(error.line,
                       "a list has a comma with no entry before it: take that comma out");
    bool ended = error.says("end-of-file");
    OpenParts open = openAt(error.text, ended ? error.text.size() : error.offset);
    int opened = open.bracketLines.empty() ? error.line : open.bracketLines.back();
    const std::string line = withoutBlanks(error.lineText);
    const std::string shown = withoutBlanks(withoutComment(line));
    bool keyOrTable = equalsOutsideQuotes(line) != std::string::npos ||
                      (shown.compare(0, 1, "[") == 0 && shown.back() == ']');
    if (ended || (opened < error.line && keyOrTable))
        return faultAt(opened, "a list in brackets is not closed: add the closing ]");
    // A quote left out makes the next text's quotes the wrong way round.
    std::string rest = withoutComment(
        error.lineText.substr(std::min(error.lineText.size(), error.offset - error.lineStart)));
    if (std::count(rest.begin(), rest.end(), '"') % 2 == 1)
        return faultAt(error.line,
                       "the quotes of the texts in this list are out of step: a text in "
                       "double quotes lacks its closing \"");
    // An entry that begins its line lacks the comma at the end of the line before.
    int missing = error.line;
    if (opened < error.line &&
        error.lineText.find_first_not_of(" \t") == error.offset - error.lineStart) {
        missing--;
        while (missing > opened &&
               withoutBlanks(withoutComment(lineOfText(error.text, missing))).empty())
            missing--;
    }
    return faultAt(missing, "the entries of a list are separated by commas: add the comma that is "
                            "missing between two of them");
}

// The words for a table in braces, { id = "S-1", login = "ann" }.
static Reason bracesSlip(const ParserError &error)
{
    if (error.says("dangling comma"))
        return faultAt(error.line,
                       "a table in braces { } ends with a comma: take the last comma out");
    if (error.says("saw comma"))
        return faultAt(
            error.line,
            "a table in braces { } has a comma with no key before it: take that comma out");
    if (error.says("saw '\\n'") || error.says("end-of-file"))
        return faultAt(error.line,
                       "a table in braces { } is not closed on its line: add the closing }");
    if (error.says("expected comma"))
        return faultAt(error.line, "the keys of a table in braces { } are separated by commas: add "
                                   "the comma that is missing");
    return faultAt(error.line, "a table in braces { } holds keys with their values, separated by "
                               "commas: { id = \"S-1001\", login = \"ann.adams\" }");
}

// The words for a table's name in brackets.
static Reason headerSlip(const ParserError &error)
{
    const std::string line = withoutBlanks(error.lineText);
    if (error.says("blank bare keys"))
        return faultAt(error.line,
                       "a table's name is missing between its brackets: write it, as [points]");
    if (error.says("contiguous"))
        return faultAt(error.line,
                       "the two brackets of a list of tables stand together: write [[category]]");
    if (error.says("expected a comment or whitespace"))
        return faultAt(error.line,
                       "a table's name stands alone on its line: put what follows it on "
                       "a line of its own");
    std::string name = withoutComment(line);
    bool closed = name.find(name.compare(0, 2, "[[") == 0 ? "]]" : "]") != std::string::npos;
    if (error.says("expected ']'") && closed)
        return faultAt(error.line, headerQuotesReason(line));
    if (error.says("expected ']'") || error.says("end-of-file"))
        return faultAt(error.line, "a table's name is not closed: add the closing ]");
    return Reason{};
}

// The words for a line that is no key = value: a name that needs quotes, a
// key without its =, an = without its key.
static Reason keySlip(const ParserError &error)
{
    const std::string line = withoutBlanks(error.lineText);
    if (error.says("multi-line strings are prohibited"))
        return faultAt(error.line, "a name in three quotes cannot be a key: write it in double "
                                   "quotes, as \"HW 1\" = 10");
    if (line.compare(0, 1, "[") == 0)
        return faultAt(error.line, headerQuotesReason(line));
    size_t equals = equalsOutsideQuotes(line);
    if (equals == std::string::npos)
        equals = line.find('='); // a name with a quote in it, as O'Brien
    if (equals == 0)
        return faultAt(error.line,
                       "the = has no key before it: write the key first, as decimals = 2");
    if (equals != std::string::npos)
        return faultAt(error.line, keyQuotesReason(line.substr(0, equals)));
    return faultAt(error.line,
                   "the line is no key = value, [table] or # comment: write the key, an "
                   "=, then its value");
}

// The words for a character a grading file cannot hold.
static Reason characterSlip(const ParserError &error)
{
    if (error.says("utf-8"))
        return faultAt(error.line,
                       "the file is not UTF-8 text, which a grading file must be: save it "
                       "as UTF-8");
    if (error.says("after '\\r'"))
        return faultAt(error.line,
                       "a carriage return stands without a line feed after it: save the "
                       "file with ordinary line ends");
    if (error.says("expected space or tab"))
        return faultAt(error.line, "the line holds a blank that is neither a space nor a tab (a "
                                   "no-break space?): write a plain space");
    std::string line = error.lineText;
    int control = findControlCharacter(line.data(), line.size());
    if (control >= 0)
        return faultAt(error.line, "the line holds a control character, " +
                                       describeControlCharacter(control) + ": take it out");
    return Reason{};
}

// The words for a text in quotes: one not closed, a backslash.
static Reason stringSlip(const ParserError &error)
{
    if (error.says("unknown escape sequence"))
        return faultAt(error.line,
                       "a backslash in a text in double quotes begins an escape, as \\n: "
                       "write \\\\ for a backslash itself, or put the text in single "
                       "quotes");
    if (error.says("surrogates") || error.says("U+10FFFF") || error.in("unicode scalar sequence"))
        return faultAt(error.line,
                       "\\u in a text is followed by four hex digits, \\U by eight, that "
                       "name a character: mend it, or write the character itself");
    OpenParts open = openAt(error.text, error.says("end-of-file") ? error.text.size() : 0);
    if (open.quote.size() == 3)
        return faultAt(open.quoteLine, "a text in three quotes " + open.quote +
                                           " is not closed: add the closing " + open.quote);
    if (error.in("literal string"))
        return faultAt(error.line, "a text in single quotes is not closed on its line: add the "
                                   "closing '");
    return faultAt(error.line,
                   "a text in double quotes is not closed on its line: add the closing \"");
}

// The words for what follows a key's =: no value, or more than one.
static Reason pairSlip(const ParserError &error)
{
    const bool noValue =
        error.says("saw '\\n'") || error.says("end-of-file") || error.says("saw '#'");
    if (error.says("expected value") && noValue)
        return faultAt(error.line, noValueReason(error));
    bool afterKey = false;
    if (error.says("expected a comment or whitespace")) {
        std::string value = valueAround(error, true, &afterKey);
        if (mendedNumber(value).empty() || !afterKey)
            return faultAt(error.line,
                           "a line holds one key = value: put what follows the value on "
                           "a line of its own, or after a #");
        return valueSlip(error, value, afterKey);
    }
    std::string value = valueAround(error, false, &afterKey);
    return valueSlip(error, value, afterKey);
}

Reason tomlSlip(const std::string &text, const std::string &description, int line, int column)
{
    ParserError error{text, "", description, std::max(1, line), 0, 0, lineOfText(text, line)};
    error.offset = offsetOf(text, error.line, column);
    error.lineStart = offsetOf(text, error.line, 1);
    const std::string lead = "Error while parsing ";
    size_t colon = description.find(": ");
    if (description.compare(0, lead.size(), lead) == 0 && colon != std::string::npos) {
        error.scope = description.substr(lead.size(), colon - lead.size());
        error.words = description.substr(colon + 2);
    }
    Reason fault = characterSlip(error);
    if (!fault.detail.empty())
        return fault;
    if (error.says("as array-of-tables") || error.says("' as table"))
        return bracketsOfTable(error);
    if (error.says("cannot insert")) {
        // The parser has read past the table's name when it finds the braces.
        int header = error.line;
        while (header > 1 && withoutBlanks(lineOfText(error.text, header)).compare(0, 1, "[") != 0)
            header--;
        return faultAt(header,
                       "a table written in braces { } takes no more keys: write all of its keys "
                       "in the braces, or each under its [table]");
    }
    if (error.says("cannot redefine existing")) {
        const std::string shown = withoutBlanks(withoutComment(error.lineText));
        if (shown.compare(0, 1, "[") == 0)
            return faultAt(error.line,
                           shown + " is given twice: put all of its keys under the first one");
        return faultAt(error.line, shortened(keyAsWritten(error.lineText)) +
                                       " is given twice: keep one of them");
    }
    if (error.in("string") || error.in("literal string") || error.in("unicode scalar sequence"))
        return stringSlip(error);
    if (error.in("array"))
        return listSlip(error);
    if (error.in("inline table"))
        return bracesSlip(error);
    if (error.says("exceeded maximum nested value depth"))
        return faultAt(error.line,
                       "lists are nested more than 256 deep: a grading file's lists hold "
                       "texts, as [\"HW*\", \"Essay\"]");
    if (error.in("table header"))
        fault = headerSlip(error);
    if (!fault.detail.empty())
        return fault;
    if (error.in("key") || error.says("expected keys, tables") || error.says("expected '='"))
        return keySlip(error);
    if (error.in("key-value pair"))
        return pairSlip(error);
    if (!error.scope.empty() && !error.in("root table")) {
        bool afterKey = false;
        std::string value = valueAround(error, false, &afterKey);
        return valueSlip(error, value, afterKey);
    }
    return faultAt(error.line, "the line does not read as TOML (" + description +
                                   "): man gradebook shows how a grading file is written");
}

std::string numberAsTextReason(const std::string &subjectIs, const std::string &lineText,
                               const std::string &content)
{
    std::string number = withoutBlanks(content);
    if (!isPlainNumber(number))
        number = mendedNumber(number);
    if (number.empty())
        return "";
    std::string key = keyAsWritten(lineText);
    return subjectIs + " a number, not a text: write " + (key.empty() ? "" : key + " = ") + number;
}

bool readTomlText(const std::string &text, std::vector<TomlNode> *nodes, Reason *fault)
{
    TomlError error;
    if (outlineToml(text, nodes, &error))
        return true;
    *fault = tomlSlip(text, error.description, error.place.line, error.place.column);
    // With what a terminal would act on written out.
    fault->detail = escapedForMessage(fault->detail);
    return false;
}
