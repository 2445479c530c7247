// Unit tests of the history beside a class: the rows a save makes, the
// grading file's lines, their CSV, the time, the append (after a row cut
// short, over a 1.3.0 history, beside a history too large or not the
// class's own) and reading it back.
#include "history.h"
#include "scorefile.h"
#include "scratch_directory.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A row as a string, for comparing: Change|Student|Column|Old|New.
std::string shown(const HistoryRow &row)
{
    // Leaves out time, File, Save, Of, the hashes, hasOld and hasNew, so a value that is not there
    // looks the same as an empty one. Tests that need the difference use shownLine or whole.
    return changeWords(row) + "|" + row.student + "|" + row.column + "|" + row.oldValue + "|" +
           row.newValue;
}

// The rows of a save of the score file text after over before.
std::vector<std::string> rowsOfSave(const char *before, const char *after)
{
    std::vector<HistoryRow> rows;
    // A null before is handed on as a null pointer, not as "", so that no book at all stays apart
    // from a text that is empty.
    std::string old = before == nullptr ? "" : before;
    appendSaveChanges(before == nullptr ? nullptr : &old, after, &rows);
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const HistoryRow &row : rows)
        texts.push_back(shown(row));
    return texts;
}

// The name of a case of a table, from its what: each character not a
// letter or a digit made "_".
template <class Case> std::string caseName(const testing::TestParamInfo<Case> &info)
{
    // GoogleTest takes only letters, digits and underscores in the name of a parameterized test,
    // so "new class" becomes "new_class". Names must also differ within a suite: two cases whose
    // what differs in punctuation alone would clash.
    std::string name;
    // The cast matters: std::isalnum is undefined for a negative char, which a byte above 127 is
    // where char is signed.
    for (const char *c = info.param.what; *c != '\0'; c++)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// ---- The rows of each kind of change ----

struct SaveCase {
    const char *what;
    const char *before; // nullptr: no book there
    const char *after;
    // In the form shown gives. The vectors are compared whole, so the order of the rows counts
    // too.
    std::vector<std::string> rows;
};

class HistoryRows : public testing::TestWithParam<SaveCase> {};

TEST_P(HistoryRows, AreTheChangesBetweenTheBooks)
{
    EXPECT_EQ(rowsOfSave(GetParam().before, GetParam().after), GetParam().rows);
}

// The counts of students and columns, then each student's name with a line of scores, then the
// column names in the order of the scores. Adams has 85 in Exam and 92.4 in Quiz. The cases below
// are this text with one thing changed.
const char BOOK[] = "2 2\nAdams\n85 92.4 \nBaker\n72 81 \nExam\nQuiz\n";

// A student or column added or removed gives one row for each score that came or went, and one row
// with blank scores where there are none. In the last case both students go first, taking their
// Exam and Quiz scores along, so the removed Exam column has no student left to name and gets a
// single bare row.
INSTANTIATE_TEST_SUITE_P(
    EachShape, HistoryRows,
    testing::Values(
        SaveCase{"unchanged", BOOK, BOOK, {}},
        SaveCase{"new class", nullptr, BOOK, {"new class||||"}},
        SaveCase{"no book before", "not a book", BOOK, {"new class||||"}},
        SaveCase{"score",
                 BOOK,
                 "2 2\nAdams\n85 92.5 \nBaker\n72 81 \nExam\nQuiz\n",
                 {"change score|Adams|Quiz|92.4|92.5"}},
        SaveCase{"student added",
                 BOOK,
                 "3 2\nAdams\n85 92.4 \nBaker\n72 81 \nCho\n-2 1e+20 \nExam\nQuiz\n",
                 {"add student|Cho|Exam||-2", "add student|Cho|Quiz||1e+20"}},
        SaveCase{"student added without columns", "0 0\n", "1 0\nCho\n\n", {"add student|Cho|||"}},
        SaveCase{"column added",
                 BOOK,
                 "2 3\nAdams\n85 0 92.4 \nBaker\n72 7.5 81 \nExam\nLab\nQuiz\n",
                 {"add column|Adams|Lab||0", "add column|Baker|Lab||7.5"}},
        SaveCase{"column added without students", "0 0\n", "0 1\nLab\n", {"add column||Lab||"}},
        SaveCase{"student removed",
                 BOOK,
                 "1 2\nBaker\n72 81 \nExam\nQuiz\n",
                 {"remove student|Adams|Exam|85|", "remove student|Adams|Quiz|92.4|"}},
        SaveCase{"column removed",
                 BOOK,
                 "2 1\nAdams\n92.4 \nBaker\n81 \nQuiz\n",
                 {"remove column|Adams|Exam|85|", "remove column|Baker|Exam|72|"}},
        SaveCase{"every student and a column removed",
                 BOOK,
                 "0 1\nQuiz\n",
                 {"remove student|Adams|Exam|85|", "remove student|Adams|Quiz|92.4|",
                  "remove student|Baker|Exam|72|", "remove student|Baker|Quiz|81|",
                  "remove column||Exam||"}}),
    caseName<SaveCase>);

// ---- Scores ----

TEST(HistoryScore, ReadsBackAsTheSameDouble)
{
    // The values sit at the edges of printing a double: 0.1 + 0.2 is 0.30000000000000004 and would
    // come back as another number if written as 0.3, 4.9e-324 is the smallest double above zero,
    // and the last is the largest finite one. The comparison is therefore exact, without a
    // tolerance.
    for (double score : {85.0, 92.4, 88.8889, 0.1 + 0.2, -2.0, 1e-5, 1e20, 123456789012345.0,
                         4.9e-324, 1.7976931348623157e308}) {
        double read = 0;
        ASSERT_TRUE(readHistoryScore(historyScore(score), &read)) << historyScore(score);
        EXPECT_EQ(read, score) << historyScore(score);
    }
}

TEST(HistoryScore, OfABookIsAsTheScoreFileHoldsIt)
{
    // A score typed as 88.888888 is saved as 88.8889: the history tells
    // what the file holds.
    std::vector<HistoryRow> rows;
    std::string before = "1 1\nAdams\n80 \nExam\n";
    appendSaveChanges(&before, "1 1\nAdams\n88.8889 \nExam\n", &rows);
    // Stops the test here if the count is off, since rows[0] of an empty vector would be undefined
    // behaviour.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].newValue, "88.8889");
}

// ---- The grading file's lines ----

struct LinesCase {
    const char *what;
    // Both texts serve twice, as input of the comparison and as the result expected when its rows
    // are applied in one direction or the other.
    const char *before;
    const char *after;
    std::vector<std::string> rows; // Column|Old|New, "-" where a line is not there
};

class GradingLines : public testing::TestWithParam<LinesCase> {};

// A grading file row as Column|Old|New, "-" for a line that is not there.
std::string shownLine(const HistoryRow &row)
{
    return row.column + "|" + (row.hasOld ? row.oldValue : "-") + "|" +
           (row.hasNew ? row.newValue : "-");
}

TEST_P(GradingLines, AreAUnifiedDiffWithoutContextThatGoesBothWays)
{
    std::vector<HistoryRow> rows;
    appendGradingChanges(GetParam().before, GetParam().after, &rows);
    // This name hides the function shown for the rest of the body, so rows are turned to text with
    // shownLine here.
    std::vector<std::string> shown;
    for (const HistoryRow &row : rows) {
        shown.push_back(shownLine(row));
        EXPECT_EQ(row.change, CHANGE_GRADING_FILE);
        // Each row carries the hashes of both whole texts: before is that of the text it starts
        // from, book that of the text it leads to.
        EXPECT_EQ(row.before, bytesHash(GetParam().before));
        EXPECT_EQ(row.book, bytesHash(GetParam().after));
    }
    EXPECT_EQ(shown, GetParam().rows);
    std::string text;
    // The same rows have to rebuild the later text from the earlier one and, read backwards, the
    // earlier from the later. That is what makes them enough for undo and redo.
    ASSERT_TRUE(applyGradingRows(GetParam().before, rows, ROWS_FORWARDS, &text));
    EXPECT_EQ(text, GetParam().after);
    ASSERT_TRUE(applyGradingRows(GetParam().after, rows, ROWS_BACKWARDS, &text));
    EXPECT_EQ(text, GetParam().before);
}

INSTANTIATE_TEST_SUITE_P(
    EachShape, GradingLines,
    testing::Values(LinesCase{"unchanged", "a\nb\n", "a\nb\n", {}},
                    LinesCase{"replaced", "a\nb\nc\n", "a\nB\nc\n", {"line 2|b|B"}},
                    LinesCase{"taken out", "a\nb\nc\n", "a\nc\n", {"line 2|b|-"}},
                    LinesCase{"put in", "a\nc\n", "a\nb\nc\n", {"line 2|-|b"}},
                    LinesCase{"two hunks, numbered before and after",
                              "a\nb\nc\nd\ne\n",
                              "a\nc\nd\nx\ny\ne\n",
                              {"line 2|b|-", "line 4|-|x", "line 5|-|y"}},
                    LinesCase{"a hunk of more out than in",
                              "k\n1\n2\n3\nk\n",
                              "k\nA\nk\n",
                              {"line 2|1|A", "line 3|2|-", "line 4|3|-"}},
                    LinesCase{"a hunk of more in than out",
                              "k\n1\nk\n",
                              "k\nA\nB\nk\n",
                              {"line 2|1|A", "line 3|-|B"}},
                    LinesCase{"empty lines are told from none",
                              "a\n\nb",
                              "a\nb\n\n",
                              {"line 2||-", "line 3|-|", "line 4|-|"}},
                    LinesCase{"a line end put at the end", "a", "a\n", {"line 2|-|"}},
                    LinesCase{"from nothing", "", "x = 1\n", {"line 1|-|x = 1"}},
                    LinesCase{"to nothing", "x\n", "", {"line 1|x|-"}},
                    LinesCase{"an empty line replaced", "a\n\nb", "a\nx\nb", {"line 2||x"}},
                    LinesCase{"carriage returns are part of their line",
                              "a\r\nb\r\n",
                              "a\r\nc\r\n",
                              {"line 2|b\r|c\r"}},
                    LinesCase{"names in many scripts",
                              "[points]\n\"Ærø\" = 1\n\"李\" = 2\n",
                              "[points]\n\"Ærø\" = 1\n\"Ελένη\" = 2\n",
                              {"line 3|\"李\" = 2|\"Ελένη\" = 2"}}),
    caseName<LinesCase>);

TEST(GradingLines, AreTheShortestEditEvenPastItsStepLimit)
{
    // Lines that all differ: beyond the walk's limit every line is replaced,
    // which still gives each text back.
    std::string before;
    std::string after;
    // The two texts share no line but the empty one after the last line end. A full edit would
    // take 3000 lines out and put 3000 in; paired as replacements they make 3000 rows.
    for (int line = 0; line < 3000; line++) {
        before += "b" + std::to_string(line) + "\n";
        after += "a" + std::to_string(line) + "\n";
    }
    std::vector<HistoryRow> rows;
    appendGradingChanges(before, after, &rows);
    EXPECT_EQ(rows.size(), 3000u);
    std::string text;
    ASSERT_TRUE(applyGradingRows(after, rows, ROWS_BACKWARDS, &text));
    EXPECT_EQ(text, before);
    // One line moved among many: two rows, not a replacement of all between.
    std::string moved = before.substr(before.find('\n') + 1) + "b0\n";
    // appendGradingChanges adds to the vector it is given, so the rows of the first comparison
    // have to go before the count below means anything.
    rows.clear();
    appendGradingChanges(before, moved, &rows);
    EXPECT_EQ(rows.size(), 2u);
}

struct MisfitCase {
    const char *what;
    // The text the rows are applied to, in place of the one they were made from or lead to.
    const char *text;
    RowsDirection direction;
};

class GradingMisfit : public testing::TestWithParam<MisfitCase> {};

TEST_P(GradingMisfit, IsRefused)
{
    std::vector<HistoryRow> rows;
    appendGradingChanges("a\nb\nc\n", "a\nB\nc\nd\n", &rows);
    // A value no case could produce, to show that a refusal leaves the caller's text as it was,
    // even when an earlier row did fit.
    std::string text = "kept";
    EXPECT_FALSE(applyGradingRows(GetParam().text, rows, GetParam().direction, &text));
    EXPECT_EQ(text, "kept");
}

INSTANTIATE_TEST_SUITE_P(
    EachMisfit, GradingMisfit,
    testing::Values(MisfitCase{"another line", "a\nX\nc\n", ROWS_FORWARDS},
                    MisfitCase{"too short", "a\n", ROWS_FORWARDS},
                    MisfitCase{"the text after changed", "a\nB\nc\nX\n", ROWS_BACKWARDS},
                    MisfitCase{"the line put in elsewhere", "a\nB\nd\nc\n", ROWS_BACKWARDS}),
    caseName<MisfitCase>);

TEST(GradingLines, RowsOutOfOrderOrNotOfLinesAreRefused)
{
    std::vector<HistoryRow> rows;
    appendGradingChanges("a\nb\nc\n", "A\nb\nC\n", &rows);
    ASSERT_EQ(rows.size(), 2u);
    std::string text;
    std::swap(rows[0], rows[1]);
    EXPECT_FALSE(applyGradingRows("a\nb\nc\n", rows, ROWS_FORWARDS, &text));
    // Lines count from 1. The row is passed alone here and below, so that the order of the rows
    // cannot be what gets it refused.
    rows[0].column = "line 0";
    EXPECT_FALSE(applyGradingRows("a\nb\nc\n", {rows[0]}, ROWS_FORWARDS, &text));
    rows[0].column = "";
    EXPECT_FALSE(applyGradingRows("a\nb\nc\n", {rows[0]}, ROWS_FORWARDS, &text));
}

TEST(EscapedLineEnds, GoBothWaysAndRefuseAStrayBackslash)
{
    // Holds real line ends, a backslash followed by the letter n, and a backslash at the very end.
    // Escaping the backslash as well keeps the typed \n apart from a line end: the first becomes
    // \\n, the second \n.
    std::string text = "[points]\r\nQuiz = \"a\\nb\"\n\\";
    EXPECT_EQ(escapedLineEnds(text), "[points]\\r\\nQuiz = \"a\\\\nb\"\\n\\\\");
    std::string back;
    ASSERT_TRUE(readEscapedLineEnds(escapedLineEnds(text), &back));
    EXPECT_EQ(back, text);
    // A backslash may be followed by r, n or another backslash as the escaping writes them; one
    // before a t, or with nothing after it, cannot have come from there.
    EXPECT_FALSE(readEscapedLineEnds("a\\tb", &back));
    EXPECT_FALSE(readEscapedLineEnds("a\\", &back));
}

// ---- The CSV ----

HistoryRow rowWith(HistoryChange change, const char *student, const char *column,
                   const char *oldValue, const char *newValue)
{
    // action, of, before, hasOld and hasNew keep the defaults of HistoryRow; a test that needs
    // others sets them afterwards. The Save of 7 is what later tests count on from, expecting 8
    // for the next append.
    HistoryRow row;
    row.time = "2026-12-21T14:03:12+01:00";
    row.change = change;
    row.student = student;
    row.column = column;
    row.oldValue = oldValue;
    row.newValue = newValue;
    row.file = "class.txt";
    row.save = 7;
    row.book = "0123456789abcdef";
    return row;
}

// Gathers the rows a reader hands over.
bool gather(const HistoryRow &row, void *context)
{
    // context must point to a vector of HistoryRow, as nothing checks the cast. Returning true
    // asks the reader to go on; returning false ends the reading.
    static_cast<std::vector<HistoryRow> *>(context)->push_back(row);
    return true;
}

std::vector<HistoryRow> readText(const std::string &text, size_t chunk = 0)
{
    // The file name given here becomes the File of rows from a 1.3.0 history, which has no such
    // column. Rows in the present form bring their own.
    std::vector<HistoryRow> rows;
    readHistoryText(text, "class.txt", chunk, gather, &rows);
    return rows;
}

// Everything a row holds, as one string.
std::string whole(const HistoryRow &row)
{
    // Adds to shown what that leaves out, with "o" and "n" for an old and a new value that are
    // there, so two rows that differ in either flag, a number or a hash compare as different.
    return row.time + "|" + shown(row) + "|" + (row.hasOld ? "o" : "-") + (row.hasNew ? "n" : "-") +
           "|" + row.file + "|" + std::to_string(row.save) + "|" + std::to_string(row.of) + "|" +
           row.before + "|" + row.book;
}

TEST(HistoryText, IsOneLineARowQuotedAndGuardedAsTheCsvElsewhere)
{
    // A cell with a comma or a quote is put in quotes, its own quotes doubled. A cell a
    // spreadsheet could take for a formula gets a leading apostrophe: =1+1 and @x do, and so does
    // -2 as a student's name, but -2 and +3 as scores stay plain numbers.
    std::vector<HistoryRow> rows{
        rowWith(CHANGE_SCORE, "Baker, Ben", "=1+1", "-2", "+3"),
        rowWith(CHANGE_RENAME_STUDENT, "@x", "", "-2", "say \"hi\""),
        rowWith(CHANGE_GRADING_FILE, "", "line 3", "", "=x"),
        rowWith(CHANGE_GRADING_FILE, "", "line 4", "", ""),
    };
    rows[1].action = ACTION_UNDO;
    rows[1].of = 6;
    rows[1].before = "fedcba9876543210";
    // Together with the next line this sets the two ways to be empty side by side. The line that
    // is not there is written as a blank cell, the empty line that is there as a lone apostrophe,
    // so reading can restore hasOld and hasNew.
    rows[2].hasOld = false;
    rows[3].hasNew = false;
    EXPECT_EQ(historyRowsText(rows),
              "2026-12-21T14:03:12+01:00,change score,\"Baker, Ben\",'=1+1,-2,+3,class.txt,7,,,"
              "0123456789abcdef\r\n"
              "2026-12-21T14:03:12+01:00,undo rename student,'@x,,'-2,\"say \"\"hi\"\"\","
              "class.txt,7,6,fedcba9876543210,0123456789abcdef\r\n"
              "2026-12-21T14:03:12+01:00,grading file,,line 3,,'=x,class.txt,7,,,"
              "0123456789abcdef\r\n"
              "2026-12-21T14:03:12+01:00,grading file,,line 4,',,class.txt,7,,,"
              "0123456789abcdef\r\n");
}

TEST(HistoryText, ReadsBackAsWrittenInPiecesOfAnySize)
{
    // Values that the quoting and guarding could spoil: a name that itself begins with an
    // apostrophe, blanks at both ends, a formula as a name or file, characters of several bytes,
    // and grading lines with one side not there.
    std::vector<HistoryRow> rows{
        rowWith(CHANGE_SCORE, "Ærøskøbing, Åse", "Ελληνικά", "1e-05", "-2"),
        rowWith(CHANGE_RENAME_COLUMN, "", "'quoted", "=1+1", "@x, \"y\""),
        rowWith(CHANGE_ADD_STUDENT, "李小龍 👩‍🎓", " blanks around\t", "", ""),
        rowWith(CHANGE_GRADING_FILE, "", "line 12", "# a comment", ""),
        rowWith(CHANGE_GRADING_FILE, "", "line 13", "", "'[points]"),
        rowWith(CHANGE_COPY, "", "", "/home/ann/old class.txt", ""),
    };
    rows[2].action = ACTION_REDO;
    rows[2].of = 3;
    rows[3].hasNew = false;
    rows[4].hasOld = false;
    rows[5].file = "=new.txt";
    std::string text = std::string(HISTORY_START) + historyRowsText(rows);
    // Pieces of one or two bytes split characters, doubled quotes and the two bytes of a line end,
    // so the reader has to carry its state from one piece to the next.
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{64}}) {
        std::vector<HistoryRow> read = readText(text, chunk);
        ASSERT_EQ(read.size(), rows.size()) << chunk;
        for (size_t at = 0; at < rows.size(); at++)
            EXPECT_EQ(whole(read[at]), whole(rows[at])) << chunk;
    }
}

TEST(HistoryText, PassesOverRowsNotOurs)
{
    // The one good row, placed before the bad ones, after them, and once more without its line
    // end.
    std::string good = historyRowsText({rowWith(CHANGE_SCORE, "A", "B", "1", "2")});
    // A row counts when it has eleven cells, a known change with at most one undo or redo before
    // it, a File, a Save from 1 up without leading zeros, an Of exactly when it is an undo or
    // redo, and hashes of 16 lower-case hex digits.
    const char *const bad[] = {
        "t,change score,A,B,1,2,f,1,,,0123456789abcdef,x\r\n",         // 12 cells
        "t,change score,A,B,1,2,f,1,,0123456789abcdef\r\n",            // 10 cells
        "t,change scores,A,B,1,2,f,1,,,0123456789abcdef\r\n",          // no such change
        "t,undo undo add student,A,B,1,2,f,1,2,,0123456789abcdef\r\n", // twice undone
        "t,change score,A,B,1,2,f,1,,,0123456789ABCDEF\r\n",           // upper case
        "t,change score,A,B,1,2,f,1,,,0123456789abcde\r\n",            // 15 digits
        "t,change score,A,B,1,2,f,1,,0123,0123456789abcdef\r\n",       // a Before of 4
        "t,change score,A,B,1,2,f,01,,,0123456789abcdef\r\n",          // Save 01
        "t,change score,A,B,1,2,f,0,,,0123456789abcdef\r\n",           // Save 0
        "t,change score,A,B,1,2,f,x,,,0123456789abcdef\r\n",           // Save x
        "t,change score,A,B,1,2,f,1,1,,0123456789abcdef\r\n",          // Of on a save
        "t,undo change score,A,B,1,2,f,2,,,0123456789abcdef\r\n",      // no Of on an undo
        "t,change score,A,B,1,2,,1,,,0123456789abcdef\r\n",            // no File
        "t,change score,\"A\"B,B,1,2,f,1,,,0123456789abcdef\r\n",      // text after a quote
        "t,change score,A\"B,B,1,2,f,1,,,0123456789abcdef\r\n",        // a quote inside
        "t,change score,\"A,B,1,2,f,1,,,0123456789abcdef\r\n",         // a quote never closed
        "Time,Change,Student,Column,Old,New,Book\r\n",                 // 1.3.0's header, later on
        "t,change score,\"A\rB\",B,1,2,f,1,,,0123456789abcdef\r\n",    // a line end in a name
    };
    std::string text = HISTORY_START + good;
    for (const char *row : bad)
        text += row;
    text += good + good.substr(0, good.size() - 2); // the last without its line end
    // The two are the good rows before and after the bad ones. Were the quote that is never closed
    // to run on past its line, it would swallow the second and leave one. The copy without its
    // line end does not count, as it could be a row still being cut short.
    EXPECT_EQ(readText(text).size(), 2u);
    EXPECT_EQ(readText(text, 3).size(), 2u);
    // A NUL, which no name holds.
    EXPECT_EQ(readText(HISTORY_START + std::string("t,change score,A") + std::string(1, '\0') +
                       ",B,1,2,f,1,,,0123456789abcdef\r\n")
                  .size(),
              0u);
    // No byte order mark, a mark alone, a header alone.
    EXPECT_EQ(readText(good + good).size(), 2u);
    EXPECT_EQ(readText("\xEF\xBB\xBF").size(), 0u);
    EXPECT_EQ(readText(HISTORY_START).size(), 0u);
}

TEST(HistoryText, StopsWhenTheReaderAsks)
{
    std::string text = HISTORY_START;
    for (int row = 0; row < 5; row++)
        text += historyRowsText({rowWith(CHANGE_SCORE, "A", "B", "1", "2")});
    int seen = 0;
    // The lambda captures nothing, so that it converts to a plain function pointer, and counts
    // through context. It returns true for the first row (1 < 2) and false for the second, which
    // leaves the other three unread.
    readHistoryText(
        text, "class.txt", 0,
        [](const HistoryRow &, void *context) { return ++*static_cast<int *>(context) < 2; },
        &seen);
    EXPECT_EQ(seen, 2);
}

// ---- A 1.3.0 history ----

// A 1.3.0 history: a save of two rows, a rename with the grading file's
// whole text across lines, an undo of that, and a row cut short.
const char OLD_HISTORY[] =
    "Time,Change,Student,Column,Old,New,Book\r\n"
    "2026-01-05T10:00:00+01:00,change score,Adams,Quiz,1,2,1111111111111111\r\n"
    "2026-01-05T10:00:00+01:00,change score,Baker,Quiz,3,4,1111111111111111\r\n"
    "2026-01-05T10:05:00+01:00,rename student,Cho,,Ada,Cho,2222222222222222\r\n"
    "2026-01-05T10:05:00+01:00,grading file,,,\"[points]\r\n\"\"Ada\"\" = 1\n\","
    "aaaaaaaaaaaaaaaa,2222222222222222\r\n"
    "2026-01-05T10:05:00+01:00,change score,Baker,Quiz,4,5,3333333333333333\r\n"
    "2026-01-05T10:09:00+01:00,undo change score,Baker,Quiz,5,4,2222222222222222\r\n"
    "2026-01-05T10:09:00+01:00,change score,Cho,Lab,1,\"2";

TEST(OldHistory, IsReadAsItsRewriteGivesItInPiecesOfAnySize)
{
    // Old rows have no Save, so they are numbered by runs of equal time and Book. The rows of
    // 10:05 fall into saves 2 and 3 because the Book changes between them, though the time does
    // not. The undo at 10:09 is save 4 and gets Of 3, the save whose 4 to 5 it turns back. A
    // grading file row takes the hash in its New as its Book, and the row cut short is dropped.
    const std::vector<std::string> expected{
        "2026-01-05T10:00:00+01:00|change score|Adams|Quiz|1|2|on|class.txt|1|0||1111111111111111",
        "2026-01-05T10:00:00+01:00|change score|Baker|Quiz|3|4|on|class.txt|1|0||1111111111111111",
        "2026-01-05T10:05:00+01:00|rename student|Cho||Ada|Cho|on|class.txt|2|0||2222222222222222",
        std::string("2026-01-05T10:05:00+01:00|grading file|||[points]\\r\\n\"Ada\" = 1\\n|") +
            "aaaaaaaaaaaaaaaa|on|class.txt|2|0||aaaaaaaaaaaaaaaa",
        "2026-01-05T10:05:00+01:00|change score|Baker|Quiz|4|5|on|class.txt|3|0||3333333333333333",
        std::string("2026-01-05T10:09:00+01:00|undo change score|Baker|Quiz|5|4|on|") +
            "class.txt|4|3||2222222222222222",
    };
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{5}, size_t{100}}) {
        std::vector<std::string> read;
        for (const HistoryRow &row : readText(OLD_HISTORY, chunk))
            read.push_back(whole(row));
        EXPECT_EQ(read, expected) << chunk;
    }
    // Its rewrite reads back as the same rows, one line each.
    std::string rewritten = rewrittenHistory(OLD_HISTORY, "class.txt");
    EXPECT_EQ(rewritten.compare(0, std::strlen(HISTORY_START), HISTORY_START), 0);
    // The header and six rows. The grading file's text no longer spreads over lines, since its
    // line ends are now escaped.
    EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), '\n'), 7);
    std::vector<std::string> again;
    for (const HistoryRow &row : readText(rewritten))
        again.push_back(whole(row));
    EXPECT_EQ(again, expected);
}

// ---- The end an append reads ----

TEST(HistoryTail, TellsACutRowAndTheHighestSave)
{
    HistoryRow row = rowWith(CHANGE_SCORE, "A", "B", "1", "2");
    std::string five = historyRowsText({row});
    row.save = 9;
    std::string nine = historyRowsText({row});
    row.save = 4;
    std::string four = historyRowsText({row});
    // The saves stand in the order 5, 9, 4: the highest is wanted, not the last, or the next save
    // could be given a number already used.
    HistoryTail tail = readHistoryTail(HISTORY_START + five + nine + four, WHOLE_HISTORY);
    EXPECT_FALSE(tail.cut);
    EXPECT_TRUE(tail.saveFound);
    EXPECT_EQ(tail.highestSave, 9);
    EXPECT_EQ(historyJoint(tail), "");
    // Not whole: its first line may be the end of a longer row, and is not
    // taken, whatever it looks like.
    tail = readHistoryTail(nine + four + "t,change score,\"Baker, B", END_OF_HISTORY);
    EXPECT_TRUE(tail.cut);
    EXPECT_TRUE(tail.inQuotes);
    EXPECT_EQ(tail.highestSave, 4);
    // Closes the open quote, then adds a comma before the line end. The comma keeps a cut row from
    // ever counting: one cut just before its line end has eleven cells and becomes one of twelve,
    // and one cut after ten cells becomes eleven with a blank Book, which is no hash.
    EXPECT_EQ(historyJoint(tail), "\",\r\n");
    tail = readHistoryTail(five + "t,change sc", WHOLE_HISTORY);
    EXPECT_EQ(historyJoint(tail), ",\r\n");
    // The single line is only the end of a row, so its 7 is not taken, and saveFound says that
    // highestSave holds no number from the history.
    tail = readHistoryTail("ore,A,B,1,2,class.txt,7,,,0123456789abcdef\r\n", END_OF_HISTORY);
    EXPECT_FALSE(tail.saveFound);
}

// ---- The time ----

struct TimeCase {
    const char *zone;
    // Seconds since 1970 as text, since it goes into the environment variable as it is.
    const char *epoch;
    const char *time;
};

class HistoryTime : public testing::TestWithParam<TimeCase> {
protected:
    void TearDown() override
    {
        // The environment belongs to the whole process, so a zone or epoch left behind would reach
        // the tests that run later. tzset makes the C library take up the changed TZ.
        unsetenv("SOURCE_DATE_EPOCH");
        unsetenv("TZ");
        tzset();
    }
};

TEST_P(HistoryTime, IsLocalWithItsOffset)
{
    setenv("TZ", GetParam().zone, 1);
    tzset();
    setenv("SOURCE_DATE_EPOCH", GetParam().epoch, 1);
    EXPECT_EQ(historyTime(), GetParam().time);
}

// 1766322192 is 13:03:12 in UTC: an hour later in Berlin's winter, 09:33:12 at -03:30, 18:33:12 at
// +05:30. The half hours check that the minutes of an offset are written and go the right way
// below zero, and 1782000000 falls in Berlin's summer time. The cases have no what, so GoogleTest
// numbers them.
INSTANTIATE_TEST_SUITE_P(
    ZonesAndEpochs, HistoryTime,
    testing::Values(TimeCase{"Europe/Berlin", "1766322192", "2025-12-21T14:03:12+01:00"},
                    TimeCase{"Europe/Berlin", "1782000000", "2026-06-21T02:00:00+02:00"},
                    TimeCase{"UTC", "0", "1970-01-01T00:00:00+00:00"},
                    TimeCase{"America/St_Johns", "1766322192", "2025-12-21T09:33:12-03:30"},
                    TimeCase{"Asia/Kolkata", "1766322192", "2025-12-21T18:33:12+05:30"}));

// Uses the fixture for its TearDown alone. A TEST_F has no parameter, so GetParam must not be
// called here.
TEST_F(HistoryTime, FromTheClockWhenTheEpochIsNoWholeNumber)
{
    setenv("TZ", "UTC", 1);
    tzset();
    for (const char *bad : {"12.5", "-1", "soon", ""}) {
        setenv("SOURCE_DATE_EPOCH", bad, 1);
        std::time_t before = std::time(nullptr);
        std::string time = historyTime();
        char now[64];
        std::tm parts{};
        gmtime_r(&before, &parts);
        std::strftime(now, sizeof now, "%Y-%m-%dT%H:", &parts);
        // The first 14 characters reach through the hour, as in "2025-12-21T13:", so minutes and
        // seconds that pass between the two readings of the clock do not matter. The offset begins
        // at character 19.
        EXPECT_EQ(time.substr(0, 14), std::string(now)) << bad;
        EXPECT_EQ(time.substr(19), "+00:00");
    }
}

// ---- Appending to the file ----

class HistoryFile : public ScratchDirectoryTest {
protected:
    // A fixed zone and epoch make every appended row begin with 2025-12-21T13:03:12+00:00, so
    // tests can compare whole file contents.
    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        setenv("TZ", "UTC", 1);
        setenv("SOURCE_DATE_EPOCH", "1766322192", 1);
        tzset();
        writeFile("class.txt", BOOK);
        // Set by chmod, which the umask does not touch, so the mode the history is measured
        // against is exactly 0640.
        chmod(path("class.txt").c_str(), 0640);
    }
    void TearDown() override
    {
        unsetenv("SOURCE_DATE_EPOCH");
        unsetenv("TZ");
        ScratchDirectoryTest::TearDown();
    }
    HistoryAppend outcome = APPEND_DONE;
    // Appends rows; returns the system's reason where that failed, "" where not.
    std::string append(std::vector<HistoryRow> rows, const char *name = "class.txt")
    {
        Reason reason = appendHistory(path(name).c_str(), std::move(rows), &outcome);
        // "" is returned for APPEND_NOT_OWN and APPEND_TOO_LARGE as well, so a test that cares
        // whether rows were written has to look at outcome too.
        return outcome == APPEND_FAILED ? std::strerror(reason.error) : "";
    }
    std::vector<HistoryRow> read(const char *name = "class.txt")
    {
        std::vector<HistoryRow> rows;
        Reason reason;
        // A failed expectation marks the test but does not stop it; the caller still gets whatever
        // rows there are and should check their number before taking one by its index.
        EXPECT_EQ(readHistory(path(name).c_str(), &rows, &reason), HISTORY_READ)
            << std::strerror(reason.error);
        return rows;
    }
};

// A row of a save, its time, File and Save left for the append.
HistoryRow saveRow(HistoryChange change, const char *student = "", const char *column = "",
                   const char *oldValue = "", const char *newValue = "")
{
    HistoryRow row = rowWith(change, student, column, oldValue, newValue);
    row.time.clear();
    row.file.clear();
    row.save = 0;
    return row;
}

TEST_F(HistoryFile, IsMadeWithTheMarkTheHeaderAndTheClassFilesMode)
{
    // No rows, no file: a save that changed nothing must not leave an empty history behind.
    EXPECT_EQ(append({}), "");
    struct stat info {};
    EXPECT_NE(stat(path("class.history.csv").c_str(), &info), 0);
    // With no umask, the mode found below is the one the append asked for and not one the process
    // happened to narrow. The old umask is put back right after.
    mode_t before = umask(0);
    EXPECT_EQ(append({saveRow(CHANGE_NEW_CLASS)}), "");
    umask(before);
    EXPECT_EQ(outcome, APPEND_DONE);
    EXPECT_EQ(fileContent("class.history.csv"),
              "\xEF\xBB\xBFTime,Change,Student,Column,Old,New,File,Save,Of,Before,Book\r\n"
              "2025-12-21T13:03:12+00:00,new class,,,,,class.txt,1,,,0123456789abcdef\r\n");
    ASSERT_EQ(stat(path("class.history.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(HistoryFile, NumbersEachSaveOneMoreThanTheHighestOfAnyFile)
{
    // class.bak and class.txt share class.history.csv, as the ending is replaced. Their saves are
    // therefore numbered in one series, and File tells them apart.
    writeFile("class.bak", BOOK);
    ASSERT_EQ(append({saveRow(CHANGE_SCORE, "A", "Q", "1", "2"),
                      saveRow(CHANGE_SCORE, "B", "Q", "1", "2")}),
              "");
    ASSERT_EQ(append({saveRow(CHANGE_SCORE, "A", "Q", "2", "3")}, "class.bak"), "");
    ASSERT_EQ(append({saveRow(CHANGE_SCORE, "A", "Q", "3", "4")}), "");
    std::vector<std::string> saves;
    for (const HistoryRow &row : read())
        saves.push_back(row.file + " " + std::to_string(row.save));
    EXPECT_EQ(saves, (std::vector<std::string>{"class.txt 1", "class.txt 1", "class.bak 2",
                                               "class.txt 3"}));
}

TEST_F(HistoryFile, IsNeverOpenerThanTheClassFile)
{
    writeFile("new.txt", BOOK);
    chmod(path("new.txt").c_str(), 0600);
    // Without a umask, a history made wider than 0600, even for a moment before being narrowed for
    // good, could not be blamed on or hidden by the process's own mask.
    mode_t before = umask(0);
    EXPECT_EQ(append({saveRow(CHANGE_NEW_CLASS)}, "new.txt"), "");
    umask(before);
    struct stat info {};
    ASSERT_EQ(stat(path("new.history.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(HistoryFile, OneOpenerThanTheClassIsNarrowedFirst)
{
    writeFile("class.history.csv", "");
    chmod(path("class.history.csv").c_str(), 0666);
    EXPECT_EQ(append({saveRow(CHANGE_NEW_CLASS)}), "");
    EXPECT_EQ(outcome, APPEND_DONE);
    struct stat info {};
    ASSERT_EQ(stat(path("class.history.csv").c_str(), &info), 0);
    // Asks that no permission bit outside 0640 is left, so a mode narrower still would pass as
    // well.
    EXPECT_EQ(info.st_mode & 0777 & ~0640u, 0u);
}

TEST_F(HistoryFile, OneWithAnotherNameTooGetsNoRows)
{
    writeFile("class.history.csv", HISTORY_START);
    // A hard link makes both names the same file, so rows appended to the history would land in
    // period2.txt. Append and read both have to turn it down.
    ASSERT_EQ(link(path("class.history.csv").c_str(), path("period2.txt").c_str()), 0);
    EXPECT_EQ(append({saveRow(CHANGE_NEW_CLASS)}), "");
    EXPECT_EQ(outcome, APPEND_NOT_OWN);
    EXPECT_EQ(fileContent("period2.txt"), HISTORY_START);
    std::vector<HistoryRow> rows;
    Reason reason;
    EXPECT_EQ(readHistory(path("class.txt").c_str(), &rows, &reason), HISTORY_NOT_OWN);
}

TEST_F(HistoryFile, OneLargerThanAnyClassNeedsGetsNoRows)
{
    writeFile("class.history.csv", HISTORY_START);
    // truncate makes the file longer without writing its bytes, so the test needs no data of that
    // size.
    ASSERT_EQ(truncate(path("class.history.csv").c_str(), MOST_HISTORY_BYTES + 1), 0);
    EXPECT_EQ(append({saveRow(CHANGE_NEW_CLASS)}), "");
    EXPECT_EQ(outcome, APPEND_TOO_LARGE);
    struct stat info {};
    ASSERT_EQ(stat(path("class.history.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, MOST_HISTORY_BYTES + 1);
    // At the very size it still takes rows, read from its end only.
    std::string row = "\r\n" + historyRowsText({rowWith(CHANGE_SCORE, "A", "B", "1", "2")});
    off_t size = MOST_HISTORY_BYTES - static_cast<off_t>(row.size());
    ASSERT_EQ(truncate(path("class.history.csv").c_str(), size), 0);
    int fd = open(path("class.history.csv").c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(write(fd, row.data(), row.size()), static_cast<ssize_t>(row.size()));
    close(fd);
    // The limit is held against the size before the append, so a history of exactly
    // MOST_HISTORY_BYTES may still grow past it once.
    EXPECT_EQ(append({saveRow(CHANGE_NEW_CLASS)}), "");
    EXPECT_EQ(outcome, APPEND_DONE);
    std::string end(200, '\0');
    fd = open(path("class.history.csv").c_str(), O_RDONLY);
    // Starts 100 bytes before the old end and so takes in the new row behind it. The file ends
    // before 200 bytes are read, hence the resize to what came; got is checked first, as -1 would
    // turn into a huge size.
    ssize_t got = pread(fd, &end[0], end.size(), MOST_HISTORY_BYTES - 100);
    close(fd);
    ASSERT_GT(got, 0);
    end.resize(static_cast<size_t>(got));
    EXPECT_NE(end.find("new class,,,,,class.txt,8,,,"), std::string::npos) << end;
}

TEST_F(HistoryFile, ACutRowIsPassedOverAndTheNextBeginsOnItsOwnLine)
{
    std::string whole =
        HISTORY_START + historyRowsText({rowWith(CHANGE_SCORE, "Adams", "Quiz", "1", "2")});
    // Cut inside the change, inside quotes, right after the Save, between the two bytes of the
    // line end, and just before it. The later ones already show a Save of 8.
    for (const char *cut : {"2025-12-21T13:03:12+00:00,change sc",
                            "2025-12-21T13:03:12+00:00,change score,\"Baker, B",
                            "2025-12-21T13:03:12+00:00,change score,Adams,Quiz,1,2,class.txt,8",
                            "2025-12-21T13:03:12+00:00,change score,Adams,Quiz,1,2,class.txt,8,,,"
                            "0123456789abcdef\r",
                            // Only the line end cut off: still not a row, and its
                            // Save not taken.
                            "2025-12-21T13:03:12+00:00,change score,Adams,Quiz,1,2,class.txt,8,,,"
                            "0123456789abcdef"}) {
        writeFile("class.history.csv", whole + cut);
        chmod(path("class.history.csv").c_str(), 0600);
        EXPECT_EQ(read().size(), 1u) << cut;
        ASSERT_EQ(append({saveRow(CHANGE_SCORE, "Baker, Ben", "Quiz", "3", "4")}), "");
        std::vector<HistoryRow> rows = read();
        ASSERT_EQ(rows.size(), 2u) << cut;
        EXPECT_EQ(shown(rows[1]), "change score|Baker, Ben|Quiz|3|4") << cut;
        // One more than the whole row's 7. Had the 8 of a cut row been counted, this would be 9.
        EXPECT_EQ(rows[1].save, 8) << cut;
        std::string text = fileContent("class.history.csv");
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    }
}

TEST_F(HistoryFile, AnOldOneIsRewrittenOnceAtItsFirstAppend)
{
    writeFile("class.history.csv", OLD_HISTORY);
    chmod(path("class.history.csv").c_str(), 0600);
    ASSERT_EQ(append({saveRow(CHANGE_SCORE, "Adams", "Quiz", "2", "3")}), "");
    std::string rewritten = rewrittenHistory(OLD_HISTORY, "class.txt");
    std::string text = fileContent("class.history.csv");
    ASSERT_EQ(text.compare(0, rewritten.size(), rewritten), 0);
    // The rewrite numbers the old rows up to 4, so the first new save is 5. The row cut short at
    // the old end is gone, and nothing has to be joined on before the new one.
    EXPECT_EQ(text.substr(rewritten.size()),
              "2025-12-21T13:03:12+00:00,change score,Adams,Quiz,2,3,class.txt,5,,,"
              "0123456789abcdef\r\n");
    // It is made as a new history is, with the class file's access.
    struct stat info {};
    ASSERT_EQ(stat(path("class.history.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_EQ(append({saveRow(CHANGE_SCORE, "Adams", "Quiz", "3", "4")}), "");
    // All that was there stays byte for byte at the front: the second append finds the present
    // form and only adds to it.
    EXPECT_EQ(fileContent("class.history.csv").compare(0, text.size(), text), 0);
    EXPECT_EQ(read().back().save, 6);
}

TEST_F(HistoryFile, WaitsForTheLockOfAnotherAppendAndIsCutByAStopSignal)
{
    writeFile("class.history.csv", HISTORY_START);
    int holder = open(path("class.history.csv").c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    // A flock lock belongs to the open file, which parent and child share after the fork. The
    // parent's close below therefore does not release it; the child's LOCK_UN does.
    pid_t child = fork();
    if (child == 0) {
        // Let go after a moment: the append waits for it, and then writes.
        usleep(300000);
        flock(holder, LOCK_UN);
        // _exit leaves without running the destructors and exit handlers the child copied from the
        // test process.
        _exit(0);
    }
    close(holder);
    EXPECT_EQ(append({saveRow(CHANGE_NEW_CLASS)}), "");
    EXPECT_EQ(outcome, APPEND_DONE);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(read().size(), 1u);

    // Held for good: a stop signal ends the wait at once, and nothing is
    // written. In a child of its own, since a stop signal stays recorded.
    holder = open(path("class.history.csv").c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    std::string before = fileContent("class.history.csv");
    child = fork();
    if (child == 0) {
        catchStopSignals();
        // The append opens the history by its path, and that separate opening has to wait for the
        // lock even though the child inherited holder.
        std::string reason = append({saveRow(CHANGE_NEW_CLASS)});
        // An expectation that fails in the child would not reach the parent's test result, so the
        // exit status carries the verdict.
        _exit(outcome == APPEND_FAILED && reason == std::strerror(EINTR) ? 0 : 1);
    }
    // Gives the child time to set its handlers and reach the wait for the lock before the signal
    // comes.
    usleep(200000);
    std::time_t sent = std::time(nullptr);
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
    EXPECT_LE(std::time(nullptr) - sent, 2);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(fileContent("class.history.csv"), before);
    close(holder);
}

TEST_F(HistoryFile, IsNeverWrittenThroughALinkOrToADirectory)
{
    writeFile("elsewhere", "kept");
    // The target is relative and so is looked up beside the link, in the scratch directory.
    // Following the link would add rows to elsewhere.
    ASSERT_EQ(symlink("elsewhere", path("class.history.csv").c_str()), 0);
    EXPECT_NE(append({saveRow(CHANGE_NEW_CLASS)}), "");
    EXPECT_EQ(outcome, APPEND_FAILED);
    EXPECT_EQ(fileContent("elsewhere"), "kept");
    // Removes the link itself, not what it points to, to free the name for the directory.
    std::remove(path("class.history.csv").c_str());
    ASSERT_EQ(mkdir(path("class.history.csv").c_str(), 0700), 0);
    EXPECT_EQ(append({saveRow(CHANGE_NEW_CLASS)}), std::strerror(EISDIR));
    std::vector<HistoryRow> rows;
    Reason reason;
    EXPECT_EQ(readHistory(path("class.txt").c_str(), &rows, &reason), HISTORY_UNREADABLE);
    EXPECT_EQ(reason.error, EISDIR);
}

TEST_F(HistoryFile, IsNotKeptForADevice)
{
    // Saving to a device is no error, but gives no history either: the reason stays 0 and nothing
    // is made beside it in /dev.
    EXPECT_EQ(appendHistory("/dev/null", {saveRow(CHANGE_NEW_CLASS)}, &outcome).error, 0);
    struct stat info {};
    EXPECT_NE(stat("/dev/null.history.csv", &info), 0);
}

TEST_F(HistoryFile, MissingIsToldApart)
{
    std::vector<HistoryRow> rows;
    Reason reason;
    EXPECT_EQ(readHistory(path("class.txt").c_str(), &rows, &reason), HISTORY_MISSING);
    // A name without an ending gets the new one added. The dot in dir.x belongs to the directory
    // and is not taken for an ending, and the File cell holds the last part of the path alone.
    EXPECT_EQ(historyFileName("dir/term1"), "dir/term1.history.csv");
    EXPECT_EQ(historyFileName("dir.x/term1.txt"), "dir.x/term1.history.csv");
    EXPECT_EQ(historyFileCell("dir.x/term1.txt"), "term1.txt");
    EXPECT_EQ(historyFileCell("term1"), "term1");
}

} // namespace
