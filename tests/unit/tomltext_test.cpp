// Unit tests of the one reading of TOML text: each token the lexer reads
// keeps its line and its column in bytes (names in several scripts, strings
// of characters of several bytes, a byte order mark, CR LF line ends), a
// string's text has its escapes read, a dotted key its parts; the outline's
// places give the byte each node begins at.
#include "tomltext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A token as a test writes it: its kind, its line and byte column, and its
// text (a string's with its escapes read).
struct Seen {
    TomlTokenKind kind;
    int line;
    int column;
    std::string value;

    bool operator==(const Seen &other) const
    {
        return kind == other.kind && line == other.line && column == other.column &&
               value == other.value;
    }
};

void PrintTo(const Seen &seen, std::ostream *out)
{
    *out << "{" << seen.kind << " " << seen.line << ":" << seen.column << " \"" << seen.value
         << "\"}";
}

// The tokens of text that are no blanks, line ends or comments.
std::vector<Seen> tokensOf(const std::string &text)
{
    std::vector<Seen> seen;
    TomlLexer lexer = tomlLexer(text);
    for (TomlToken token = peekPastSpace(&lexer); token.kind != TOKEN_END;
         token = peekPastSpace(&lexer)) {
        seen.push_back({token.kind, token.line, token.column, token.value});
        nextToken(&lexer);
    }
    return seen;
}

struct PlaceCase {
    const char *what;
    std::string text;
    std::vector<Seen> tokens;
};

TEST(TomlLexer, KeepsEachTokensLineAndByteColumn)
{
    const PlaceCase cases[] = {
        {"names in several scripts, and a comment",
         "[points] # \xC3\xA9\n\"\xC3\x96zdemir\" = 10\n\"\xE6\x9D\x8E\" = 5\n",
         {{TOKEN_MARK, 1, 1, "["},
          {TOKEN_WORD, 1, 2, "points"},
          {TOKEN_MARK, 1, 8, "]"},
          {TOKEN_STRING, 2, 1, "\xC3\x96zdemir"},
          {TOKEN_MARK, 2, 12, "="},
          {TOKEN_WORD, 2, 14, "10"},
          {TOKEN_STRING, 3, 1, "\xE6\x9D\x8E"},
          {TOKEN_MARK, 3, 7, "="},
          {TOKEN_WORD, 3, 9, "5"}}},
        {"characters of several bytes before a token on its line",
         "a = [\"\xF0\x9F\x8E\x89\", '\xCE\xB1\xCE\xB2']\n",
         {{TOKEN_WORD, 1, 1, "a"},
          {TOKEN_MARK, 1, 3, "="},
          {TOKEN_MARK, 1, 5, "["},
          {TOKEN_STRING, 1, 6, "\xF0\x9F\x8E\x89"},
          {TOKEN_MARK, 1, 12, ","},
          {TOKEN_STRING, 1, 14, "\xCE\xB1\xCE\xB2"},
          {TOKEN_MARK, 1, 20, "]"}}},
        {"a byte order mark, which is no column",
         "\xEF\xBB\xBF"
         "a = 1\nb = 2\n",
         {{TOKEN_WORD, 1, 1, "a"},
          {TOKEN_MARK, 1, 3, "="},
          {TOKEN_WORD, 1, 5, "1"},
          {TOKEN_WORD, 2, 1, "b"},
          {TOKEN_MARK, 2, 3, "="},
          {TOKEN_WORD, 2, 5, "2"}}},
        {"CR LF line ends, each one line end",
         "a = 'x' # c\r\n\r\nb = \"y\"\r\n",
         {{TOKEN_WORD, 1, 1, "a"},
          {TOKEN_MARK, 1, 3, "="},
          {TOKEN_STRING, 1, 5, "x"},
          {TOKEN_WORD, 3, 1, "b"},
          {TOKEN_MARK, 3, 3, "="},
          {TOKEN_STRING, 3, 5, "y"}}},
        {"a string in three quotes over lines, and what follows it",
         "a = \"\"\"x\ny\n\"\"\" # c\nb = 1.5\n",
         {{TOKEN_WORD, 1, 1, "a"},
          {TOKEN_MARK, 1, 3, "="},
          {TOKEN_STRING, 1, 5, "x\ny\n"},
          {TOKEN_WORD, 4, 1, "b"},
          {TOKEN_MARK, 4, 3, "="},
          {TOKEN_WORD, 4, 5, "1"},
          {TOKEN_MARK, 4, 6, "."},
          {TOKEN_WORD, 4, 7, "5"}}},
        {"escapes read, a no-break space a token of its own",
         "\"\\u00e9\\t\\\"\" = \xC2\xA0\n",
         {{TOKEN_STRING, 1, 1, "\xC3\xA9\t\""},
          {TOKEN_MARK, 1, 14, "="},
          {TOKEN_OTHER, 1, 16, "\xC2\xA0"}}},
    };
    for (const PlaceCase &each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(tokensOf(each.text), each.tokens);
    }
}

TEST(TomlLexer, EndsAStringNotClosedAtItsLinesEndOrTheTextsEnd)
{
    const std::string text = "a = \"open\r\nb = '''x\ny";
    TomlLexer lexer = tomlLexer(text);
    std::vector<TomlToken> strings;
    for (TomlToken token = nextToken(&lexer); token.kind != TOKEN_END; token = nextToken(&lexer))
        if (token.kind == TOKEN_STRING)
            strings.push_back(token);
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_FALSE(strings[0].closed);
    EXPECT_EQ(strings[0].value, "open");
    EXPECT_EQ(text.substr(strings[0].end, 2), "\r\n");
    EXPECT_FALSE(strings[1].closed);
    EXPECT_TRUE(strings[1].triple);
    EXPECT_EQ(strings[1].line, 2);
    EXPECT_EQ(strings[1].end, text.size());
    EXPECT_EQ(lexer.line, 3);
}

TEST(TomlLexer, ReadsADottedKeyByItsParts)
{
    const std::string text = "\xEF\xBB\xBFstudents . \"Z\\u00F6e\".'id' = 1\n\"bad\\q\" = 2\n";
    TomlLexer lexer = tomlLexer(text);
    std::vector<TomlKeyPart> parts;
    ASSERT_TRUE(readTomlKey(&lexer, &parts));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name, "students");
    EXPECT_EQ(parts[1].name, "Z\xC3\xB6"
                             "e");
    EXPECT_EQ(parts[1].quote, '"');
    EXPECT_EQ(text.substr(parts[1].begin, parts[1].end - parts[1].begin), "\"Z\\u00F6e\"");
    EXPECT_EQ(parts[2].name, "id");
    EXPECT_EQ(parts[2].quote, '\'');
    EXPECT_EQ(text.substr(lexer.at, 4), " = 1");
    // An escape that TOML does not know makes no key.
    moveLexer(&lexer, text.find('\n') + 1);
    EXPECT_FALSE(readTomlKey(&lexer, &parts));
}

TEST(TomlOutline, PlacesEachNodeAtItsByte)
{
    const std::string text =
        "\xEF\xBB\xBF[points]\r\n\"\xC3\x96z\" = 10\r\nq = [\"\xE6\x9D\x8E\", 'b']\r\n";
    std::vector<TomlNode> nodes;
    TomlError error;
    ASSERT_TRUE(outlineToml(text, &nodes, &error)) << error.description;
    int points = childOf(nodes, 0, "points");
    ASSERT_GE(points, 0);
    const TomlNode &ten = nodes[static_cast<size_t>(childOf(nodes, points, "\xC3\x96z"))];
    EXPECT_EQ(ten.kind, TOML_INTEGER);
    EXPECT_EQ(ten.integer, 10);
    EXPECT_EQ(text.substr(ten.begin.offset, ten.end.offset - ten.begin.offset), "10");
    EXPECT_EQ(text.substr(ten.keyBegin.offset, 4), "\"\xC3\x96z");
    std::vector<int> entries = childrenOf(nodes, childOf(nodes, points, "q"));
    ASSERT_EQ(entries.size(), 2u);
    const TomlNode &second = nodes[static_cast<size_t>(entries[1])];
    EXPECT_EQ(text.substr(second.begin.offset, second.end.offset - second.begin.offset), "'b'");
    // Where the parser stops on a slip, as a byte too.
    const std::string slip = "\xEF\xBB\xBF"
                             "a = [\"\xC3\xA9\" \"x\"]\n";
    ASSERT_FALSE(outlineToml(slip, &nodes, &error));
    EXPECT_EQ(error.place.line, 1);
    EXPECT_EQ(slip.substr(error.place.offset, 3), "\"x\"");
}

} // namespace
