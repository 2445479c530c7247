// Unit tests of the text helpers: the columns a text takes on a terminal,
// whatever the locale.
#include "textinput.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// A case's name goes into the GoogleTest test name, which takes only ASCII letters, digits and
// underscores and must be unique within the suite, hence the run-together words.
struct WidthCase {
    const char *name;
    // A hex escape in a C++ literal swallows every hex digit after it, so a text is split in two
    // wherever a letter from a to f follows an escape: "\x8D" "b" is two characters, "\x8Db" one
    // escape too large for a char.
    const char *text;
    // Neither bytes nor characters: the text of ChineseWide has 8 bytes and 4 characters, and
    // takes 2 + 1 + 1 + 2 = 6 columns.
    int columns;
};

class DisplayWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(DisplayWidth, CountsTheColumnsATerminalShows)
{
    EXPECT_EQ(displayWidth(GetParam().text), GetParam().columns);
}

// Bytes that form no valid UTF-8 character count one column each. "Caf\xE9 \xB0\xBD" is three
// letters, a stray byte, a blank and two more stray bytes, so 7; "ab\xE6\x9D" ends inside a
// three-byte character, so 2 + 2 = 4.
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
    // With a null name setlocale only asks for the current locale. The string it returns may be
    // overwritten by the next call, so it is copied before the locale is changed.
    std::string before = std::setlocale(LC_ALL, nullptr);
    int inC[3];
    std::setlocale(LC_ALL, "C");
    for (int text = 0; text < 3; text++)
        inC[text] = displayWidth(texts[text]);
    // On a system without this locale setlocale returns null and leaves "C" in force. The
    // comparison is then skipped, while the fixed widths further down are still checked.
    bool utf8 = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    for (int text = 0; utf8 && text < 3; text++)
        EXPECT_EQ(displayWidth(texts[text]), inC[text]) << texts[text];
    // The locale belongs to the whole process, so it is put back for the tests that run later. The
    // checks above are EXPECT, not ASSERT, so a failure there can't skip this line.
    std::setlocale(LC_ALL, before.c_str());
    // Agreement between the locales alone would also hold if both gave the same wrong width, so
    // fixed numbers are checked too.
    EXPECT_EQ(inC[0], 6);
    EXPECT_EQ(inC[1], 5);
}

// ---- Near names ----

struct DistanceCase {
    const char *name;
    const char *one;
    const char *other;
    int edits; // at most 3: past 2 the count stops at 3
};

class EditDistance : public testing::TestWithParam<DistanceCase> {};

TEST_P(EditDistance, CountsEditsOfCharactersNotBytes)
{
    const DistanceCase &given = GetParam();
    // The last argument is the limit. "Diaz, Maria" and "Evans, Tom" are much further apart than
    // 3, but the count stops at one past the limit.
    EXPECT_EQ(editDistance(given.one, given.other, 2), given.edits);
    // The distance must not depend on the order of the texts, so each pair is measured both ways.
    EXPECT_EQ(editDistance(given.other, given.one, 2), given.edits);
}

// Swapping two neighbours is one edit, not two replacements: "Bakre, Bem" becomes "Baker, Ben" by
// one swap and one replacement, so 2.
INSTANTIATE_TEST_SUITE_P(
    Texts, EditDistance,
    testing::Values(
        DistanceCase{"Same", "Adams, Ann", "Adams, Ann", 0},
        DistanceCase{"OneLetterMore", "grade", "grades", 1},
        DistanceCase{"NeighboursSwapped", "Baker, Ben", "Bakre, Ben", 1},
        DistanceCase{"SwapAndReplace", "Bakre, Bem", "Baker, Ben", 2},
        DistanceCase{"TwoLettersMore", "Chen, Li", "Chen, Lily", 2},
        DistanceCase{"FarApart", "Diaz, Maria", "Evans, Tom", 3},
        DistanceCase{"EmptyAgainstThree", "", "abc", 3},
        // Two letters of two bytes each: two edits, though four bytes differ.
        DistanceCase{"NorwegianTwoLetters", "Ore, \xC3\x85se", "\xC3\x98re, \xC3\x85sa", 2},
        DistanceCase{"CyrillicOneLetter", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD",
                     "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xB0", 1},
        DistanceCase{"ChineseSwapped", "\xE6\x9D\x8E\xE6\x98\x8E", "\xE6\x98\x8E\xE6\x9D\x8E", 1},
        DistanceCase{"EmojiReplaced", "Quiz \xF0\x9F\x98\x80", "Quiz \xF0\x9F\x98\x81", 1},
        DistanceCase{"GreekThreeLetters", "\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\xB4\xCE\xB5\xCE\xB6",
                     3},
        // A Latin-1 byte is a character of its own, as is its UTF-8 form.
        DistanceCase{"Latin1AgainstUtf8", "Caf\xE9", "Caf\xC3\xA9", 1}),
    [](const testing::TestParamInfo<DistanceCase> &info) { return std::string(info.param.name); });

TEST(NearestName, IsTheOneNameWithinTwoEditsOrNone)
{
    // The Norwegian name stands last so that a count of 3 leaves it out. "Baker, Ben" and "Bakker,
    // Ben" are one edit apart, and "Baker, Bn" is 1 from the first and 2 from the second: the
    // closer one does not win, as two names within the limit give null.
    const Text names[] = {"Adams, Ann", "Baker, Ben", "Bakker, Ben", "\xC3\x98re, \xC3\x85sa"};
    EXPECT_STREQ(nearestName("Adams, Anne", names, 4), "Adams, Ann");
    EXPECT_STREQ(nearestName("Ore, \xC3\x85se", names, 4), "\xC3\x98re, \xC3\x85sa");
    // Two names are near "Baker, Bn": neither is offered.
    EXPECT_EQ(nearestName("Baker, Bn", names, 4), nullptr);
    EXPECT_EQ(nearestName("Chen, Li", names, 4), nullptr);
    // A name is not near itself: the one other near it is offered.
    EXPECT_STREQ(nearestName("Baker, Ben", names, 4), "Bakker, Ben");
    // Only the first count entries are looked at.
    EXPECT_EQ(nearestName("Ore, \xC3\x85se", names, 3), nullptr);
}

struct NearCase {
    const char *name;
    const char *typed;
    NearKind kind;
    // Cases of kind NEAR_NONE put "" here and 0 in both counts, which the test doesn't compare.
    const char *entry;
    // Each blank or tab counts one: "\t Adams, Ann" has 2 at its start.
    size_t startBlanks;
    size_t endBlanks;
};

class NearDuplicates : public testing::TestWithParam<NearCase> {};

TEST_P(NearDuplicates, AreFoundOnlyForBlanksAtTheEndsOrLetterCase)
{
    // The last two names differ only by a blank inside, so " Chen, Li  " must find the first of
    // them. The e of the fourth name is written \x65 because a plain e would be read as part of
    // the escape \x9F.
    const Text names[] = {
        "Adams, Ann",           "\xC3\x85se, Bo", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD",
        "Stra\xC3\x9F\x65, Jo", "Chen, Li",       "Chen,  Li"};
    const NearCase &given = GetParam();
    NearDuplicate near = findNearDuplicate(given.typed, names, 6);
    EXPECT_EQ(near.kind, given.kind);
    if (given.kind == NEAR_NONE)
        return;
    EXPECT_EQ(near.entry, given.entry);
    EXPECT_EQ(near.startBlanks, given.startBlanks);
    EXPECT_EQ(near.endBlanks, given.endBlanks);
}

// A name may differ by blanks at its ends or by letter case, not both: "adams, ann " gives
// NEAR_NONE. Case is compared by folding, so the ss of "STRASSE" equals a sharp s though the
// lengths differ. The lone byte \xC5 is not the UTF-8 form of the letter, so it matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, NearDuplicates,
    testing::Values(
        NearCase{"BlankAtEnd", "Adams, Ann ", NEAR_BLANKS, "Adams, Ann", 0, 1},
        NearCase{"TabAndBlankAtStart", "\t Adams, Ann", NEAR_BLANKS, "Adams, Ann", 2, 0},
        NearCase{"BlanksAtBothEnds", " Chen, Li  ", NEAR_BLANKS, "Chen, Li", 1, 2},
        NearCase{"LowerCase", "adams, ann", NEAR_CASE, "Adams, Ann", 0, 0},
        NearCase{"UpperCaseRingA", "\xC3\x85SE, BO", NEAR_CASE, "\xC3\x85se, Bo", 0, 0},
        // "A" and a combining ring above fold as the one letter does.
        NearCase{"DecomposedRingA",
                 "A\xCC\x8A"
                 "se, bo",
                 NEAR_CASE, "\xC3\x85se, Bo", 0, 0},
        NearCase{"CyrillicUpper", "\xD0\x98\xD0\x92\xD0\x90\xD0\x9D", NEAR_CASE,
                 "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", 0, 0},
        NearCase{"SharpSFoldsToSs", "STRASSE, JO", NEAR_CASE, "Stra\xC3\x9F\x65, Jo", 0, 0},
        // Blanks inside the name are part of it.
        NearCase{"BlankInside", "Adams,  Ann", NEAR_NONE, "", 0, 0},
        NearCase{"BlanksAndCase", "adams, ann ", NEAR_NONE, "", 0, 0},
        NearCase{"AnotherLetter", "Adams, Anne", NEAR_NONE, "", 0, 0},
        NearCase{"Latin1IsNoCase", "\xC5SE, BO", NEAR_NONE, "", 0, 0}),
    [](const testing::TestParamInfo<NearCase> &info) { return std::string(info.param.name); });

} // namespace
