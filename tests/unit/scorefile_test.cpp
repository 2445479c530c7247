// Unit tests of the score file: the exact bytes the writer produces, what the
// loader accepts and rejects, and the round trip between the two.
#include "console_capture.h"
#include "messages.h"
#include "scorefile.h"
#include "scratch_directory.h"
#include "test_book.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using caselabel::operator<<;

// A grade book in a scratch directory, with the console redirected so that the
// loader's prompt can be answered and its messages read.
class ScoreFile : public ScratchDirectoryTest, protected TestBook {
protected:
    Text fileName = {};

    // Runs the loader with typed as the console input; returns the console output.
    std::string load(const std::string &typed)
    {
        students = -1; // counts that no load has given yet
        columns = -1;
        return withConsole(typed, [this] {
            LoadDetails details;
            if (askForScoreFileName(fileName) == CONSOLE_READ &&
                loadScoresForDialogue(fileName, names, titles, scores, &students, &columns,
                                      &details) == LOAD_REJECTED)
                std::cout << loadFailureMessage(fileName, LOAD_REJECTED, details.fault)
                          << std::endl;
        });
    }

    // Writes content as a file and loads it; returns the console output after the prompt.
    std::string loadContent(const std::string &content)
    {
        writeFile("in.txt", content);
        std::string shown = load(path("in.txt") + "\n");
        const std::string prompt = "Enter the file containing student scores: ";
        EXPECT_EQ(shown.substr(0, prompt.size()), prompt);
        return shown.substr(prompt.size());
    }

    WriteResult save(const std::string &name)
    {
        return writeScoresToFile(name.c_str(), names, titles, scores, &students, &columns,
                                 SAVE_REPLACE);
    }
};

const char EXAMPLE[] = "2 3\n"
                       "Student A\n"
                       "90 85.5 77 \n"
                       "Student B\n"
                       "88 92 100 \n"
                       "Exam 1\n"
                       "Exam 2\n"
                       "Quiz\n";

const std::string LONG_49(49, 'x');

// ---- Loading files in the layout ----

TEST_F(ScoreFile, LoadsTheExampleIntoTheTables)
{
    EXPECT_EQ(loadContent(EXAMPLE), "");
    ASSERT_EQ(students, 2);
    ASSERT_EQ(columns, 3);
    EXPECT_STREQ(names[0], "Student A");
    EXPECT_STREQ(names[1], "Student B");
    EXPECT_STREQ(titles[2], "Quiz");
    EXPECT_EQ(scores[0][1], 85.5);
    EXPECT_EQ(scores[1][2], 100);
    EXPECT_STREQ(fileName, path("in.txt").c_str());
}

TEST_F(ScoreFile, AcceptsWhatTheNumberReadsSkip)
{
    // Counts on two lines, scores spread over lines, no line end at the very end,
    // and text after the last title that is never read.
    EXPECT_EQ(loadContent("1\n2\n  Adams  \n 7.5\n\n-3e2 extra text\nExam\nQuiz "), "");
    ASSERT_EQ(students, 1);
    ASSERT_EQ(columns, 2);
    EXPECT_STREQ(names[0], "  Adams  ");
    EXPECT_EQ(scores[0][0], 7.5);
    EXPECT_EQ(scores[0][1], -300);
    EXPECT_STREQ(titles[1], "Quiz ");

    EXPECT_EQ(loadContent("1 1\nAdams\n5 \nExam\nleft over\n"), "");
    EXPECT_EQ(students, 1);
}

TEST_F(ScoreFile, LoadsEmptyGradeBooksAndEmptyNames)
{
    EXPECT_EQ(loadContent("0 0\n"), "");
    EXPECT_EQ(students, 0);
    EXPECT_EQ(columns, 0);

    EXPECT_EQ(loadContent("2 0\n\n\nBaker\n\n"), "");
    EXPECT_EQ(students, 2);
    EXPECT_STREQ(names[0], "");
    EXPECT_STREQ(names[1], "Baker");
}

// A file that touch made, or an editor saved empty, holds no book to lose:
// it is a new class. So is one that holds only a byte order mark.
TEST_F(ScoreFile, AnEmptyFileIsANewClass)
{
    for (const char *content : {"", "\xEF\xBB\xBF"}) {
        EXPECT_EQ(loadContent(content), "");
        EXPECT_EQ(students, 0);
        EXPECT_EQ(columns, 0);
    }
}

// Some editors start a UTF-8 file with a byte order mark: it is skipped,
// and a save does not write it back.
TEST_F(ScoreFile, AByteOrderMarkAtTheStartIsSkippedAndNotSaved)
{
    EXPECT_EQ(loadContent(std::string("\xEF\xBB\xBF") + EXAMPLE), "");
    ASSERT_EQ(students, 2);
    EXPECT_STREQ(names[0], "Student A");
    ASSERT_EQ(save(path("out.txt")), WRITE_DONE);
    EXPECT_EQ(fileContent("out.txt"), EXAMPLE);
}

// A file larger than any grade book's is refused, however valid its start,
// at the line of its first byte past 16 MB: an endless input is never read on.
TEST_F(ScoreFile, AFileOver16MegabytesIsRefused)
{
    const size_t limit = size_t{16} * 1024 * 1024;
    std::string blankLines = "0 0\n" + std::string(limit - 4, '\n');
    EXPECT_EQ(loadContent(blankLines), "") << "16 MB exactly still loads";
    // 16 MB hold limit - 3 line ends, so the byte after them is on line limit - 2.
    EXPECT_EQ(loadContent(blankLines + "x"),
              "Error reading file <" + path("in.txt") + ">: line " + std::to_string(limit - 2) +
                  ": the file is larger than any grade book's score file (16 MB)\n");
    EXPECT_EQ(students, 0);
}

TEST_F(ScoreFile, CarriageReturnsBeforeLineEndsBelongToTheLineEnds)
{
    // The LF file and its CRLF twin load into the same tables, and the
    // length limit counts only the text.
    const std::string lf = "2 2\nBaker\n72 81\n" + LONG_49 + "\n85 92.4 \nExam\nQuiz";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(loadContent(crlf + "\r\n"), "");
    ASSERT_EQ(students, 2);
    EXPECT_STREQ(names[0], "Baker");
    EXPECT_EQ(std::string(names[1]), LONG_49);
    EXPECT_STREQ(titles[0], "Exam");
    EXPECT_STREQ(titles[1], "Quiz") << "a carriage return at the very end is a line end too";
    ASSERT_EQ(save(path("out.txt")), WRITE_DONE);
    EXPECT_EQ(fileContent("out.txt"),
              "2 2\nBaker\n72 81 \n" + LONG_49 + "\n85 92.4 \nExam\nQuiz\n");

    const std::string rest49(48, ' ');
    EXPECT_EQ(loadContent("1 0" + rest49 + "\r\nAdams\r\n\r\n"), "")
        << "49 characters and a CRLF after the last number";
    EXPECT_EQ(loadContent("1 0\r\n" + LONG_49 + "\r\r\n\r\n"), "")
        << "every carriage return before the line end belongs to it";
    EXPECT_EQ(std::string(names[0]), LONG_49);
    EXPECT_EQ(loadContent("1 0\r\nA 1e999z\r\r"), "");
    EXPECT_STREQ(names[0], "A 1e999z") << "a name never ends with a carriage return";
    EXPECT_EQ(loadContent("1 0\r\n" + LONG_49 + "x\r\n\r\n"),
              "Error reading file <" + path("in.txt") +
                  ">: line 2: student name longer than 49 characters\n");
}

TEST_F(ScoreFile, LoadsStudentsAndColumnsInOrder)
{
    EXPECT_EQ(loadContent("3 2\nClark\n3 30 \nAdams\n1 10 \nBaker\n2 20 \nQuiz\nExam\n"), "");
    const char *wanted[] = {"Adams", "Baker", "Clark"};
    for (int row = 0; row < 3; row++) {
        EXPECT_STREQ(names[row], wanted[row]);
        EXPECT_EQ(scores[row][0], (row + 1) * 10) << "Exam of " << wanted[row];
        EXPECT_EQ(scores[row][1], row + 1) << "Quiz of " << wanted[row];
    }
    EXPECT_STREQ(titles[0], "Exam");
    EXPECT_STREQ(titles[1], "Quiz");
}

// ---- Rejected files and failed opens ----

struct BadFile {
    const char *label;
    std::string content;
    const char *reason;
};

class RejectedFile : public ScoreFile, public testing::WithParamInterface<BadFile> {};

TEST_P(RejectedFile, IsReportedAndLeavesTheGradeBookEmpty)
{
    const BadFile &bad = GetParam();
    std::string shown = loadContent(bad.content);
    EXPECT_EQ(shown, "Error reading file <" + path("in.txt") + ">: " + bad.reason + "\n");
    EXPECT_EQ(students, 0);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(fileContent("in.txt"), bad.content) << "the file was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedFile,
    testing::Values(
        BadFile{"OnlyALineEnd", "\n", "line 2: the header must be two whole numbers"},
        BadFile{"ByteOrderMarkNotAtTheStart",
                "\n\xEF\xBB\xBF"
                "0 0\n",
                "line 2: the header must be two whole numbers"},
        BadFile{"OneCount", "2\n", "line 2: the header must be two whole numbers"},
        BadFile{"WordInHeader", "two 3\n", "line 1: the header must be two whole numbers"},
        BadFile{"FractionInHeader", "2 3.5\n", "line 1: the header must be two whole numbers"},
        BadFile{"NegativeCount", "-1 0\n", "line 1: a count cannot be negative"},
        BadFile{"TooManyStudents", "101 1\n", "line 1: more than 100 students"},
        BadFile{"TooManyColumns", "1 51\n", "line 1: more than 50 score columns"},
        BadFile{"LongHeaderRest", "0 0 ##################################################\n",
                "line 1: more than 50 characters after the last number"},
        BadFile{"MissingName", "2 1\nAdams\n5 \n", "line 4: missing student name"},
        BadFile{"MissingScore", "1 2\nAdams\n5 \n", "line 4: missing score"},
        BadFile{"ScoreNotANumber", "1 2\nAdams\n5 x\nA\nB\n", "line 3: score is not a number"},
        BadFile{"ScoreWithLetters", "1 1\nAdams\n5x \nA\n", "line 3: score is not a number"},
        BadFile{"FewerScoresThanColumns", "2 2\nAdams\n5 \nBaker\n6 7 \nA\nB\n",
                "line 4: score is not a number"},
        BadFile{"LongScoreRest",
                "1 1\nAdams\n5 ##################################################\nA\n",
                "line 3: more than 50 characters after the last number"},
        BadFile{"LongName", "1 0\nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n\n",
                "line 2: student name longer than 49 characters"},
        BadFile{"LongTitle", "0 1\nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n",
                "line 2: column title longer than 49 characters"},
        BadFile{"MissingTitle", "1 2\nAdams\n5 6 \nExam\n", "line 5: missing column title"},
        BadFile{"EscapeInName", "1 0\nAd\x1b]0;owned\x07ams\n\n",
                "line 2: student name holds a control character: escape (0x1B)"},
        BadFile{"CarriageReturnInName", "1 0\nAd\rams\n\n",
                "line 2: student name holds a control character: carriage return (0x0D)"},
        BadFile{"NulInTitle", std::string("0 1\nEx\0am\n", 10),
                "line 2: column title holds a control character: NUL (0x00)"},
        BadFile{"BellInTitleAfterCrlf", "0 1\r\nQuiz\a\r\n",
                "line 2: column title holds a control character: 0x07"},
        // Out of order, as a file edited by hand may be: the second one is named.
        BadFile{"ANameTwice", "3 1\nBaker, Ben\n1 \nAdams, Ann\n2 \nBaker, Ben\n3 \nQuiz\n",
                "line 6: student name given twice: \"Baker, Ben\""},
        BadFile{"ATitleTwice", "1 3\nAdams\n1 2 3 \nQuiz\nExam\nQuiz\n",
                "line 6: column title given twice: \"Quiz\""},
        BadFile{"ANameTwiceAfterCrlf", "2 0\r\nAdams\r\n\r\nAdams\r\n\r\n",
                "line 4: student name given twice: \"Adams\""}),
    CaseLabel());

TEST_F(ScoreFile, AcceptsLinesJustInsideTheLimits)
{
    std::string rest49(48, ' ');
    EXPECT_EQ(loadContent("1 1" + rest49 + "\n" + LONG_49 + "\n5" + rest49 + "\n" + LONG_49 + "\n"),
              "");
    EXPECT_EQ(students, 1);
    EXPECT_EQ(std::string(names[0]), LONG_49);
    EXPECT_EQ(std::string(titles[0]), LONG_49);
}

// A file name can hold any byte but NUL and '/': in a message, a control
// character of it (the tab aside) is shown as \xHH and never reaches the
// terminal; everything else is shown as it is.
TEST_F(ScoreFile, ControlCharactersOfAFileNameAreShownAsHexCodes)
{
    const struct {
        const char *name;
        const char *shown;
    } cases[] = {{"plain name.txt", "plain name.txt"},
                 {"\x1b]0;owned\x07.txt", "\\x1b]0;owned\\x07.txt"},
                 {"line\nbreak\r.txt", "line\\x0abreak\\x0d.txt"},
                 {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
                 {"tab\tand back\\slash \xC3\xA9\x80", "tab\tand back\\slash \xC3\xA9\x80"}};
    for (const auto &named : cases)
        EXPECT_EQ(loadFailureMessage(named.name, LOAD_OPEN_FAILED, Reason{}),
                  std::string("Error opening file <") + named.shown + "> for reading!");
}

TEST_F(ScoreFile, FailedOpenIsReportedWithoutLineEndAndEmptiesTheGradeBook)
{
    std::string missing = path("missing.txt");
    EXPECT_EQ(load(missing + "\n"),
              "Enter the file containing student scores: Error opening file <" + missing +
                  "> for reading!");
    EXPECT_EQ(students, 0);
    EXPECT_EQ(columns, 0);
}

// ---- Writing ----

TEST_F(ScoreFile, WritesTheLayoutByteForByte)
{
    loadContent(EXAMPLE);
    ASSERT_EQ(save(path("out.txt")), WRITE_DONE);
    EXPECT_EQ(fileContent("out.txt"), EXAMPLE);
}

TEST_F(ScoreFile, WritesScoresInDefaultNotationWhateverTheConsoleUses)
{
    students = 1;
    columns = 4;
    strcpy_s(names[0], STRING_SIZE, "Adams");
    const double values[] = {88.888888, 100, 7.50, 85};
    for (int column = 0; column < columns; column++) {
        scores[0][column] = values[column];
        strcpy_s(titles[column], STRING_SIZE, "T");
    }
    std::ios_base::fmtflags oldFlags = std::cout.flags();
    std::streamsize oldPrecision = std::cout.precision();
    std::cout << std::fixed << std::setprecision(1);
    WriteResult result = save(path("out.txt"));
    std::cout.flags(oldFlags);
    std::cout.precision(oldPrecision);
    ASSERT_EQ(result, WRITE_DONE);
    EXPECT_EQ(fileContent("out.txt"), "1 4\nAdams\n88.8889 100 7.5 85 \nT\nT\nT\nT\n");
}

TEST_F(ScoreFile, SavedFileLoadsBackAndSavesToTheSameBytes)
{
    std::string content = "3 2\n\n1e+06 -0.5 \n " + LONG_49.substr(1) +
                          "\n0.0001 1e-05 \nZ \n5 6 \n"
                          " A\nB\n";
    loadContent(content);
    ASSERT_EQ(students, 3);
    ASSERT_EQ(save(path("first.txt")), WRITE_DONE);
    EXPECT_EQ(fileContent("first.txt"), content);
    loadContent(fileContent("first.txt"));
    ASSERT_EQ(save(path("second.txt")), WRITE_DONE);
    EXPECT_EQ(fileContent("second.txt"), content);
}

TEST_F(ScoreFile, EmptyGradeBookIsTheHeaderAlone)
{
    students = 0;
    columns = 0;
    ASSERT_EQ(save(path("out.txt")), WRITE_DONE);
    EXPECT_EQ(fileContent("out.txt"), "0 0\n");
}

} // namespace
