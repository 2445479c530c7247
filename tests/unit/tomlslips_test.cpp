// Unit tests of the slips in a grading file's TOML: every kind of error the
// parser reports, read as a teacher wrote it, gets its own line and words
// that say what is wrong and how to mend it; a number given as a text is
// told as one.
#include "gradingfile.h"
#include "messages.h"
#include "test_book.h"
#include "tomlslips.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using caselabel::operator<<;

// A book of two students and the columns HW 1, HW 2 and Quiz.
struct SlipCase {
    // Labels say what the slip is, not which words it gets, since several slips share one message:
    // four of them end in "a list in brackets"-style advice only by way of different mistakes.
    // They are single words because a GoogleTest parameter name can't hold blanks or punctuation.
    const char *label;
    const char *text;
    const char *refusal; // after "Error reading grading file <g.toml>: "
};

// Holds no state: each case builds its own book and grading in the test body, so the cases can run
// in any order or alone. Two instantiations feed it, and a new kind of slip needs only a new entry
// in one of them.
class Slips : public testing::TestWithParam<SlipCase> {};

TEST_P(Slips, AreToldAtTheirOwnLineInATeachersWords)
{
    TestBook book;
    // The cases use these titles as keys and list entries. "HW 1" holds a blank, so as a key it
    // needs quotes, while Quiz can stand bare; both forms occur in the texts.
    book.addTitles({"HW 1", "HW 2", "Quiz"});
    // One mark for each of the three titles, in the same order. The expected messages are about
    // how the file is written, so the values of the marks don't matter to them.
    book.addStudent("Adams, Ann", {1, 2, 3});
    // A name beyond ASCII, used by the case that writes it as a key without quotes. The literal is
    // split before the e because e is a hex digit and would otherwise be taken into the escape
    // \x9F.
    book.addStudent("\xC3\x96zdemir, Ay\xC5\x9F"
                    "e",
                    {1, 2, 3});
    // The test owns the grading and lends readGradingText a plain pointer to it. The unique_ptr
    // frees it on every way out, including the early return of a failed ASSERT.
    auto grading = std::make_unique<Grading>();
    // Carries the refusal from one call to the next: readGradingText fills it in, and
    // gradingFailure turns it into the sentence that is compared.
    Reason fault;
    // ASSERT, because a text that was accepted leaves no refusal to compare, and the check below
    // would then only add a confusing second failure. The content comes from the case as a string;
    // "g.toml" is the name that goes with it and returns in the message. The names and titles are
    // passed along with their counts, students first and then columns.
    ASSERT_EQ(readGradingText(GetParam().text, "g.toml", book.names, book.titles, book.students,
                              book.columns, grading.get(), &fault),
              GRADING_REFUSED);
    // The full sentence is compared, so a change to the line number, the explanation or the
    // suggested mend shows up here. Suggestions are worked out from what was typed: 7,5 gives 7.5,
    // 07 gives 7, .5 gives 0.5, 1__0 gives 10, and the quoted " 5% " gives 5. Where no single
    // number can be meant, as in 2024-13-01, the advice falls back on a general example. A quoted
    // word such as "sixty" gets the ordinary message about the range of a weight.
    EXPECT_EQ(gradingFailure("g.toml", fault),
              std::string("Error reading grading file <g.toml>: ") + GetParam().refusal);
}

// The closing quote, the brackets of [[category]], a list's ], a table's ],
// a name beyond ASCII and a number in quotes: the slips a teacher makes most.
INSTANTIATE_TEST_SUITE_P(
    TheCommonOnes, Slips,
    testing::Values(
        SlipCase{"AClosingQuoteMissing",
                 "decimals = 2\n[[category]]\nname = \"Homework\nweight = 30\n",
                 "line 3: a text in double quotes is not closed on its line: add the closing \""},
        SlipCase{"AClosingQuoteMissingAtTheEnd", "[[category]]\nname = \"Homework",
                 "line 2: a text in double quotes is not closed on its line: add the closing \""},
        SlipCase{"AClosingSingleQuoteMissing", "[[category]]\nname = 'Homework\n",
                 "line 2: a text in single quotes is not closed on its line: add the closing '"},
        SlipCase{"ThreeQuotesNotClosed", "[[category]]\nname = \"\"\"Home\nwork\n",
                 "line 2: a text in three quotes \"\"\" is not closed: add the closing \"\"\""},
        SlipCase{"OneBracketForTheFirstCategory",
                 "[category]\nname = \"A\"\ncolumns = [\"HW*\"]\n\n[[category]]\nname = \"B\"\n",
                 "line 1: [category] is written [[category]], with two brackets, once for each "
                 "category"},
        SlipCase{"OneBracketForALaterCategory",
                 "[[category]]\nname = \"A\"\n\n[category]\nname = \"B\"\n",
                 "line 4: [category] is written [[category]], with two brackets, once for each "
                 "category"},
        SlipCase{"OneBracketForTheOnlyCategory", "# one\n[category]\nname = \"A\"\n",
                 "line 2: [category] is written [[category]], with two brackets, once for each "
                 "category"},
        SlipCase{"TwoBracketsForATable", "[points]\nQuiz = 10\n[[points]]\n",
                 "line 3: [[points]] is written [points], with one bracket, once"},
        SlipCase{"AListNotClosedBeforeAKey",
                 "[[category]]\ncolumns = [\"HW 1\", \"HW 2\"\ndrop_lowest = 1\n",
                 "line 2: a list in brackets is not closed: add the closing ]"},
        SlipCase{"AListOfLinesNotClosedBeforeATable",
                 "[[category]]\ncolumns = [\n  \"HW 1\",\n  \"HW 2\"\n[letters]\nA = 90\n",
                 "line 2: a list in brackets is not closed: add the closing ]"},
        SlipCase{"AListNotClosedAtTheEnd", "[[category]]\ncolumns = [\n  \"HW 1\",\n",
                 "line 2: a list in brackets is not closed: add the closing ]"},
        SlipCase{"ATableNameNotClosed", "[points\n\"HW 1\" = 10\n",
                 "line 1: a table's name is not closed: add the closing ]"},
        SlipCase{"AListOfTablesNameNotClosed", "\n[[category]\nname = \"A\"\n",
                 "line 2: a table's name is not closed: add the closing ]"},
        SlipCase{"ANameBeyondAsciiWithoutQuotes",
                 "[excused]\n\xC3\x96zdemir, Ay\xC5\x9F"
                 "e = [\"Quiz\"]\n",
                 "line 2: a name with letters other than A to Z, a to z, digits, - and _ goes in "
                 "double quotes: \"\xC3\x96zdemir, Ay\xC5\x9F"
                 "e\" = \xE2\x80\xA6"},
        SlipCase{"ANameWithACommaWithoutQuotes", "[excused]\n  Adams, Ann   = [\"Quiz\"]\n",
                 "line 2: a name with letters other than A to Z, a to z, digits, - and _ goes in "
                 "double quotes: \"Adams, Ann\" = \xE2\x80\xA6"},
        SlipCase{"ATitleWithABlankWithoutQuotes", "[points]\nHW 1 = 10\n",
                 "line 2: a name with letters other than A to Z, a to z, digits, - and _ goes in "
                 "double quotes: \"HW 1\" = \xE2\x80\xA6"},
        SlipCase{"ANameWithAnApostrophe", "[excused]\nO'Brien = [\"Quiz\"]\n",
                 "line 2: a name with letters other than A to Z, a to z, digits, - and _ goes in "
                 "double quotes: \"O'Brien\" = \xE2\x80\xA6"},
        SlipCase{"ATableNameBeyondAscii", "[students.\xC3\x96zdemir]\nid = \"1\"\n",
                 "line 1: a name with letters other than A to Z, a to z, digits, - and _ goes in "
                 "double quotes: [students.\"\xC3\x96zdemir\"]"},
        SlipCase{"ATableNameWithABlank", "[students.Adams Ann]\nid = \"1\"\n",
                 "line 1: a name with letters other than A to Z, a to z, digits, - and _ goes in "
                 "double quotes: [students.\"Adams Ann\"]"},
        SlipCase{"AWeightInQuotes", "[[category]]\nname = \"Homework\"\nweight = \"60\"\n",
                 "line 3: weight is a number, not a text: write weight = 60"},
        SlipCase{"DecimalsInQuotes", "decimals = \"2\"\n",
                 "line 1: decimals is a number, not a text: write decimals = 2"},
        SlipCase{"DropLowestInQuotes", "[[category]]\ndrop_lowest = \"1\"\n",
                 "line 2: drop_lowest is a number, not a text: write drop_lowest = 1"},
        SlipCase{"MissingPercentInQuotesWithItsSign", "missing_percent = \" 5% \"\n",
                 "line 1: missing_percent is a number, not a text: write missing_percent = 5"},
        SlipCase{"PointsInQuotes", "[points]\n\"HW 1\" = \"7,5\"\n",
                 "line 2: the points of \"HW 1\" are a number, not a text: write \"HW 1\" = 7.5"},
        SlipCase{"ALetterBoundInQuotes", "[letters]\nA = \"90\"\n",
                 "line 2: the bound of the letter \"A\" is a number, not a text: write A = 90"},
        SlipCase{"AWordInQuotesIsNoNumber", "[[category]]\nweight = \"sixty\"\n",
                 "line 2: weight must be a finite number above 0"}),
    CaseLabel());

// Every other kind of error the parser reports.
INSTANTIATE_TEST_SUITE_P(
    EveryOtherKind, Slips,
    testing::Values(
        SlipCase{"ATextWithoutQuotes", "[[category]]\nname = Homework # all of it\n",
                 "line 2: a text is written in double quotes: name = \"Homework\""},
        SlipCase{"ATitleWithoutQuotesInAList", "[[category]]\ncolumns = [\"HW 1\", HW*]\n",
                 "line 2: a text is written in double quotes: \"HW*\""},
        SlipCase{"ATrueMistyped", "decimals = tru\n",
                 "line 1: a text is written in double quotes: decimals = \"tru\""},
        SlipCase{"ADecimalComma", "[[category]]\nweight = 7,5\n",
                 "line 2: 7,5 is not a number as TOML writes one: write weight = 7.5"},
        SlipCase{"ALeadingZero", "[[category]]\nweight = 07\n",
                 "line 2: 07 is not a number as TOML writes one: write weight = 7"},
        SlipCase{"APointWithoutDigitsAfterIt", "[[category]]\nweight = 7.\n",
                 "line 2: 7. is not a number as TOML writes one: write weight = 7.0"},
        SlipCase{"APointWithoutDigitsBeforeIt", "[[category]]\nweight = .5\n",
                 "line 2: .5 is not a number as TOML writes one: write weight = 0.5"},
        SlipCase{"APercentSign", "[[category]]\nweight = 30%\n",
                 "line 2: 30% is not a number as TOML writes one: write weight = 30"},
        SlipCase{"ASemicolonAfterANumber", "decimals = 2;\n",
                 "line 1: 2; is not a number as TOML writes one: write decimals = 2"},
        SlipCase{"UnderscoresTogether", "decimals = 1__0\n",
                 "line 1: 1__0 is not a number as TOML writes one: write decimals = 10"},
        SlipCase{"ADate", "decimals = 2024-13-01\n",
                 "line 1: 2024-13-01 is not a number as TOML writes one: write digits with at "
                 "most one point, as decimals = 7.5"},
        SlipCase{"AHexadecimalFraction", "decimals = 0x1.8p1\n",
                 "line 1: 0x1.8p1 is not a number as TOML writes one: write digits with at most "
                 "one point, as decimals = 7.5"},
        SlipCase{"AWholeNumberTooLarge", "[points]\nQuiz = 99999999999999999999\n",
                 "line 2: 99999999999999999999 is too large for a whole number: write Quiz = "
                 "99999999999999999999.0, with a point"},
        SlipCase{"NoValue", "[[category]]\nweight =\n",
                 "line 2: weight = has no value: after an = comes a number, a text in double "
                 "quotes or a list in brackets"},
        SlipCase{"NoValueBeforeAComment", "[[category]]\nweight = # later\n",
                 "line 2: weight = has no value: after an = comes a number, a text in double "
                 "quotes or a list in brackets"},
        SlipCase{"ABracketForAValue", "decimals = ]\n",
                 "line 1: decimals = has no value: after an = comes a number, a text in double "
                 "quotes or a list in brackets"},
        SlipCase{"TwoEqualsSigns", "decimals = = 2\n",
                 "line 1: \"= 2\" is no value: after an = comes a number, a text in double "
                 "quotes or a list in brackets"},
        SlipCase{"NoEqualsSign", "[[category]]\nweight 30\n",
                 "line 2: the line is no key = value, [table] or # comment: write the key, an "
                 "=, then its value"},
        SlipCase{"AKeyAlone", "decimals\n",
                 "line 1: the line is no key = value, [table] or # comment: write the key, an "
                 "=, then its value"},
        SlipCase{"NoKeyBeforeTheEqualsSign", "= 5\n",
                 "line 1: the = has no key before it: write the key first, as decimals = 2"},
        SlipCase{"TwoValuesOnALine", "decimals = 2 3\n",
                 "line 1: a line holds one key = value: put what follows the value on a line of "
                 "its own, or after a #"},
        SlipCase{"AKeyTwice", "[[category]]\nweight = 30\nweight = 40\n",
                 "line 3: weight is given twice: keep one of them"},
        SlipCase{"ATableTwice", "[points]\nQuiz = 10\n\n[points] # again\nQuiz = 20\n",
                 "line 4: [points] is given twice: put all of its keys under the first one"},
        SlipCase{"ATableWithoutAName", "[]\n",
                 "line 1: a table's name is missing between its brackets: write it, as [points]"},
        SlipCase{"TheBracketsOfAListOfTablesApart", "[ [category] ]\n",
                 "line 1: the two brackets of a list of tables stand together: write "
                 "[[category]]"},
        SlipCase{"MoreAfterATableName", "[points] Quiz = 10\n",
                 "line 1: a table's name stands alone on its line: put what follows it on a line "
                 "of its own"},
        SlipCase{"AListEntryWithoutItsComma", "[[category]]\ncolumns = [\"HW 1\" \"HW 2\"]\n",
                 "line 2: the entries of a list are separated by commas: add the comma that is "
                 "missing between two of them"},
        SlipCase{"AListLineWithoutItsComma",
                 "[[category]]\ncolumns = [\n  \"HW 1\"\n\n  \"HW 2\",\n]\n",
                 "line 3: the entries of a list are separated by commas: add the comma that is "
                 "missing between two of them"},
        SlipCase{"AQuoteLeftOutInAList", "[[category]]\ncolumns = [\"HW 1, \"HW 2\"]\n",
                 "line 2: the quotes of the texts in this list are out of step: a text in "
                 "double quotes lacks its closing \""},
        SlipCase{"TwoCommasInAList", "[[category]]\ncolumns = [\"HW 1\",, \"HW 2\"]\n",
                 "line 2: a list has a comma with no entry before it: take that comma out"},
        SlipCase{"ListsTooDeep",
                 "decimals = [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                 "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                 "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                 "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]\n",
                 "line 1: lists are nested more than 256 deep: a grading file's lists hold texts, "
                 "as [\"HW*\", \"Essay\"]"},
        SlipCase{"BracesNotClosed", "[students]\n\"Adams, Ann\" = { id = \"1\"\n",
                 "line 2: a table in braces { } is not closed on its line: add the closing }"},
        SlipCase{"BracesEndingInAComma", "[students]\n\"Adams, Ann\" = { id = \"1\", }\n",
                 "line 2: a table in braces { } ends with a comma: take the last comma out"},
        SlipCase{"BracesWithoutACommaBetweenKeys",
                 "[students]\n\"Adams, Ann\" = { id = \"1\" login = \"a\" }\n",
                 "line 2: the keys of a table in braces { } are separated by commas: add the "
                 "comma that is missing"},
        SlipCase{"BracesBeginningWithAComma", "[students]\n\"Adams, Ann\" = { , id = \"1\" }\n",
                 "line 2: a table in braces { } has a comma with no key before it: take that "
                 "comma out"},
        SlipCase{"BracesWithoutAKey", "[students]\n\"Adams, Ann\" = { = \"1\" }\n",
                 "line 2: a table in braces { } holds keys with their values, separated by "
                 "commas: { id = \"S-1001\", login = \"ann.adams\" }"},
        SlipCase{"BracesThenATableInThem", "students = {}\n[students.\"Adams, Ann\"]\nid = \"1\"\n",
                 "line 2: a table written in braces { } takes no more keys: write all of its "
                 "keys in the braces, or each under its [table]"},
        SlipCase{"BracesThenTheirTable",
                 "[students]\n\"Adams, Ann\" = { id = \"1\" }\n[students.\"Adams, Ann\"]\n",
                 "line 3: [students.\"Adams, Ann\"] is given twice: put all of its keys under the "
                 "first one"},
        SlipCase{"AKeyInThreeQuotes", "\"\"\"HW 1\"\"\" = 10\n",
                 "line 1: a name in three quotes cannot be a key: write it in double quotes, as "
                 "\"HW 1\" = 10"},
        SlipCase{"ABackslash", "[[category]]\nname = \"C:\\Homework\"\n",
                 "line 2: a backslash in a text in double quotes begins an escape, as \\n: write "
                 "\\\\ for a backslash itself, or put the text in single quotes"},
        SlipCase{"AShortUnicodeEscape", "[[category]]\nname = \"\\u12\"\n",
                 "line 2: \\u in a text is followed by four hex digits, \\U by eight, that name "
                 "a character: mend it, or write the character itself"},
        SlipCase{"ASurrogateEscape", "[[category]]\nname = \"\\uD800\"\n",
                 "line 2: \\u in a text is followed by four hex digits, \\U by eight, that name "
                 "a character: mend it, or write the character itself"},
        SlipCase{"AControlCharacterInAText", "[[category]]\nname = \"Home\x1Bwork\"\n",
                 "line 2: the line holds a control character, escape (0x1B): take it out"},
        SlipCase{"AControlCharacterInAComment", "# a\x07 comment\n",
                 "line 1: the line holds a control character, 0x07: take it out"},
        SlipCase{"AVerticalTab", "decimals = 2\v\n",
                 "line 1: the line holds a control character, 0x0B: take it out"},
        SlipCase{"ACarriageReturnAlone", "decimals = 2\r\nmissing_percent = 0\rx\n",
                 "line 2: a carriage return stands without a line feed after it: save the file "
                 "with ordinary line ends"},
        SlipCase{"ANoBreakSpace",
                 "[[category]]\nweight =\xC2\xA0"
                 "30\n",
                 "line 2: the line holds a blank that is neither a space nor a tab (a no-break "
                 "space?): write a plain space"},
        SlipCase{"NotUtf8", "[[category]]\nname = \"Caf\xE9\"\n",
                 "line 2: the file is not UTF-8 text, which a grading file must be: save it as "
                 "UTF-8"}),
    CaseLabel());

// Windows line ends and a byte order mark are no slips.
TEST(Slips, CrlfAndAByteOrderMarkAreRead)
{
    // One column and no students are enough here: the text names Quiz under [points] and no
    // student at all. The counts 0 and 1 in the call below match this book.
    TestBook book;
    book.addTitles({"Quiz"});
    auto grading = std::make_unique<Grading>();
    Reason fault;
    // The mark is the three bytes EF BB BF, and the literal is split after it because the d of
    // decimals is a hex digit. Read as part of the first key, the mark would make it a name beyond
    // ASCII. Each carriage return here has its line feed; the case ACarriageReturnAlone shows that
    // one without it is refused. If the text is refused after all, the failure prints the reason's
    // detail.
    EXPECT_EQ(readGradingText("\xEF\xBB\xBF"
                              "decimals = 2\r\n[points]\r\nQuiz = 10\r\n",
                              "g.toml", book.names, book.titles, 0, 1, grading.get(), &fault),
              GRADING_READ)
        << fault.detail;
}

// Words the parser might give that no slip above matches still name the line.
TEST(Slips, AnErrorOfAnotherKindStillNamesItsLine)
{
    // Calls tomlSlip directly with invented parser words, since no text could be relied on to
    // bring out a message nobody has foreseen. Both lines are valid TOML, so nothing in the text
    // itself hints at a known slip, and the general answer has to come back.
    Reason fault = tomlSlip("a = 1\nb = 2\n", "something new went wrong", 2, 3);
    EXPECT_EQ(fault.line, 2);
    // The parser's own words are kept in the parentheses, so whatever it reported still reaches
    // the reader, together with the place where the format is explained.
    EXPECT_EQ(fault.detail, "the line does not read as TOML (something new went wrong): man "
                            "gradebook shows how a grading file is written");
}

// A plain TEST uses Slips as a suite name only: it takes no SlipCase and runs once, beside the
// parameterised tests. It checks two helpers on their own, where a wrong result is easier to trace
// than through a whole message.
TEST(Slips, LinesOfTheText)
{
    // Lines are counted from 1, and the carriage return of a Windows line end is dropped with the
    // line feed. Left in, it would end up in the middle of a message that quotes the line.
    EXPECT_EQ(lineOfText("a\r\nb\nc", 1), "a");
    // The last line counts even without a line feed after it, as in a file saved without a final
    // line end.
    EXPECT_EQ(lineOfText("a\r\nb\nc", 3), "c");
    // Past the end the answer is an empty text, not a failure: the text has three lines and the
    // fourth is asked for.
    EXPECT_EQ(lineOfText("a\r\nb\nc", 4), "");
    // An empty answer means that the quoted text is no number, so this message doesn't apply and
    // the caller's ordinary check can speak, as in the case AWordInQuotesIsNoNumber. The first
    // argument opens the sentence and brings its own verb, because a weight "is" a number while
    // the points of a column "are" one.
    EXPECT_EQ(numberAsTextReason("weight is", "weight = \"sixty\"", "sixty"), "");
}

} // namespace
