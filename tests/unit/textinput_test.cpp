// Unit tests of the text helpers: the columns a text takes on a terminal,
// whatever the locale.
#include "textinput.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

struct WidthCase {
    const char *name;
    const char *text;
    // Terminal columns, not bytes or characters: one character may take two columns or none.
    int columns;
};

class DisplayWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(DisplayWidth, CountsTheColumnsATerminalShows)
{
    EXPECT_EQ(displayWidth(GetParam().text), GetParam().columns);
}

// Bytes that form no valid UTF-8 character count one column each: "Caf\xE9 \xB0\xBD" has seven
// such or plain bytes and takes 7, and the unfinished character after "ab" adds 2. A literal is
// split before "b" because that letter is also a hex digit and would otherwise join the escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayWidth,
    testing::Values(WidthCase{"Empty", "", 0}, WidthCase{"Ascii", "Adams, Ann", 10},
                    WidthCase{"LatinPrecomposed", "Chlo\xC3\xA9", 5},
                    WidthCase{"CombiningAccent", "Chloe\xCC\x81", 5},
                    WidthCase{"ChineseWide", "\xE6\x9D\x8E, \xE6\x98\x8E", 6},
                    WidthCase{"FullwidthLetters", "\xEF\xBC\xA1\xEF\xBC\xA2", 4},
                    WidthCase{"Emoji", "\xF0\x9F\x98\x80", 2},
                    WidthCase{"ZeroWidthSpaceAndJoiner",
                              "a\xE2\x80\x8B\xE2\x80\x8D"
                              "b",
                              2},
                    WidthCase{"ByteOrderMark", "\xEF\xBB\xBFx", 1},
                    // A Hangul syllable decomposed, as some file systems keep it: the
                    // leading consonant takes two columns, its vowel and final none.
                    WidthCase{"ConjoiningHangul", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 2},
                    WidthCase{"HangulSyllable", "\xED\x95\x9C", 2},
                    WidthCase{"TabAndDeleteOneEach", "a\tb\x7F", 4},
                    WidthCase{"Latin1ByteEach", "Caf\xE9 \xB0\xBD", 7},
                    WidthCase{"StrayContinuationByte",
                              "a\x80"
                              "b",
                              3},
                    WidthCase{"OverlongSlash", "\xC0\xAF", 2},
                    WidthCase{"CutShortCharacter", "ab\xE6\x9D", 4}),
    [](const testing::TestParamInfo<WidthCase> &info) { return std::string(info.param.name); });

TEST(DisplayWidthInTheCLocale, IsTheSameAsInAUtf8One)
{
    const char *texts[] = {"\xE6\x9D\x8E, \xE6\x98\x8E", "Chloe\xCC\x81", "Caf\xE9"};
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    std::string before = std::setlocale(LC_ALL, nullptr);
    int inC[3];
    std::setlocale(LC_ALL, "C");
    for (int text = 0; text < 3; text++)
        inC[text] = displayWidth(texts[text]);
    // A system without this locale returns null; the comparison loop is then skipped and only the
    // fixed widths at the end are checked.
    bool utf8 = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    for (int text = 0; utf8 && text < 3; text++)
        EXPECT_EQ(displayWidth(texts[text]), inC[text]) << texts[text];
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // EXPECT checks above do not leave the function when they fail, so this line is still reached.
    std::setlocale(LC_ALL, before.c_str());
    // Equal results in both locales could still be equally wrong, so two are tied to known widths:
    // two wide characters plus comma and blank make 6.
    EXPECT_EQ(inC[0], 6);
    EXPECT_EQ(inC[1], 5);
}

} // namespace
