// Reading TOML text, the one way every unit reads it: the parse (toml++) as
// an outline of nodes that know where they stand, and a lexer of the text's
// tokens that keeps each token's line and its column in bytes, for what the
// parse does not keep (each part of a dotted key, the quotes and brackets
// open at a point). Also the columns a pattern of the grading file takes.
#ifndef TOMLTEXT_H
#define TOMLTEXT_H

#include "textinput.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- Columns by title or by pattern ----

// Returns whether entry, a column as the grading file names it in [points],
// columns, extra, never_drop and a period's columns, is a pattern: it ends
// in *, and takes every title that begins with what stands before the *.
bool isColumnPattern(const std::string &entry);

// pattern: an entry ending in *.
bool patternTakes(const std::string &pattern, const char *title);

// ---- Places ----

// A place in a text: its line and its column, counted in characters (not
// bytes), each from 1, as the parser counts them; and its byte.
struct TomlPlace {
    int line = 0;
    int column = 0;
    size_t offset = 0;
};

// Returns the byte of text where line and column (in characters, from 1)
// stand: the end of that line when it is shorter, the end of the text past
// its last line. A byte order mark is no column of the first line.
size_t offsetOf(const std::string &text, int line, int column);

// ---- The parse ----

enum TomlNodeKind {
    TOML_TABLE,
    TOML_INLINE_TABLE,
    TOML_ARRAY,
    TOML_STRING,
    TOML_INTEGER,
    TOML_FLOAT,
    TOML_OTHER
};

struct TomlNode {
    TomlNodeKind kind = TOML_OTHER;
    int parent = -1;    // the index of the table or list that holds it; -1 for the root
    std::string key;    // its key in the table that holds it; empty in a list
    TomlPlace keyBegin; // where that key is written first
    std::string text;   // a string's value
    int64_t integer = 0;
    double number = 0;
    TomlPlace begin, end; // its first character, and the one after its last
};

// Where and why the parser refused a text, in its own words.
struct TomlError {
    std::string description;
    TomlPlace place;
};

// Sets *nodes to the nodes of text read as TOML: the root table first, each
// table or list before what it holds, a table's keys in their byte order, a
// list's entries in their order. Returns false, with *error, when text is
// not TOML.
bool outlineToml(const std::string &text, std::vector<TomlNode> *nodes, TomlError *error);

// In the outline's order.
std::vector<int> childrenOf(const std::vector<TomlNode> &nodes, int parent);

// -1 for none.
int childOf(const std::vector<TomlNode> &nodes, int parent, const std::string &key);

// ---- The lexer ----

// What a token of a TOML text is. A word is a run of the characters a bare
// key may hold (a bare key, a number's digits, true); a mark one of
// [ ] { } = , . ; any other character is a token of its own.
enum TomlTokenKind {
    TOKEN_END,
    TOKEN_BLANKS,
    TOKEN_LINE_END, // \n, or \r\n
    TOKEN_COMMENT,  // from # to the line end
    TOKEN_WORD,
    TOKEN_STRING, // in quotes: " ' """ or '''
    TOKEN_MARK,
    TOKEN_OTHER
};

struct TomlToken {
    TomlTokenKind kind = TOKEN_END;
    size_t begin = 0, end = 0; // its bytes
    int line = 1;              // from 1
    int column = 1;            // in bytes, from 1; a byte order mark is none
    char quote = 0;            // a string's: '"' or '\''
    bool triple = false;       // a string in three quotes
    bool closed = false;       // a string's closing quotes stand in the text
    bool escapesRead = true;   // every escape of a string is one TOML knows
    std::string value;         // a string's text, its escapes read; a word or a mark itself
};

struct TomlLexer {
    const std::string *text = nullptr;
    size_t at = 0;
    int line = 1;
    size_t lineStart = 0; // the byte that column 1 of the line stands at
};

// Past a byte order mark.
TomlLexer tomlLexer(const std::string &text);

// Moves *lexer to byte at of its text, counting the lines on the way.
void moveLexer(TomlLexer *lexer, size_t at);

// A string in one quote ends at its line's end when it is not closed before,
// one in three at the text's end.
TomlToken nextToken(TomlLexer *lexer);

// Blanks: blanks, line ends and comments; *lexer moves to the token.
TomlToken peekPastBlanks(TomlLexer *lexer);
TomlToken peekPastSpace(TomlLexer *lexer);

bool isBareKeyCharacter(char c);

// One part of a key as the text writes it (students."Baker, Ben" has two).
struct TomlKeyPart {
    std::string name;          // as it reads
    size_t begin = 0, end = 0; // its bytes, quotes included
    int line = 0;
    char quote = 0; // '"', '\'' or 0 for a bare key
};

// Past blanks; false when no key stands there.
bool readTomlKey(TomlLexer *lexer, std::vector<TomlKeyPart> *parts);

#endif
