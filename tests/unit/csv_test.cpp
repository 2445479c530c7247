// Unit tests of CSV: the exact bytes written, what a spreadsheet's file gives,
// what is refused and on which line, and the way back to the same grade book.
#include "csvfile.h"
#include "scratch_directory.h"
#include "test_book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class Csv : public ScratchDirectoryTest, protected TestBook {
protected:
    // Counts that no read has given yet.
    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        students = -1;
        columns = -1;
    }

    // Writes content as a CSV file and reads it; returns the message, empty when it was read.
    std::string read(const std::string &content)
    {
        writeFile("in.csv", content);
        std::string message;
        LoadResult result = readScoresFromCsv(path("in.csv").c_str(), names, titles, scores,
                                              &students, &columns, &message);
        EXPECT_EQ(result == LOAD_DONE, message.empty()) << message;
        if (result != LOAD_DONE) {
            EXPECT_EQ(students, 0);
            EXPECT_EQ(columns, 0);
            return message.substr(message.find(">: ") + 3);
        }
        return "";
    }

    std::string written()
    {
        std::ostringstream out;
        writeScoresAsCsv(out, names, titles, scores, students, columns);
        return out.str();
    }
};

TEST_F(Csv, WritesQuotedFieldsOnlyWhereNeededAndCrlfRows)
{
    EXPECT_EQ(read("Student,\"Exam, \"\"final\"\"\",Quiz\n"
                   "\"Adams, Ann\",88.888888,7.50\n"
                   " Baker ,100,-0.5\n"),
              "");
    EXPECT_EQ(written(), "Student,\"Exam, \"\"final\"\"\",Quiz\r\n"
                         " Baker ,100,-0.5\r\n"
                         "\"Adams, Ann\",88.8889,7.5\r\n");
}

TEST_F(Csv, ReadsASpreadsheetsFile)
{
    // A byte order mark, CRLF rows, quoted cells, an empty row, rows and columns out of order.
    EXPECT_EQ(read("\xEF\xBB\xBFName,Quiz,\"Exam\"\r\n"
                   "Clark,3,30\r\n"
                   "\r\n"
                   "\"Adams\",\" 1 \",10\r\n"
                   "Baker,2,20"),
              "");
    ASSERT_EQ(students, 3);
    ASSERT_EQ(columns, 2);
    EXPECT_STREQ(titles[0], "Exam");
    EXPECT_STREQ(titles[1], "Quiz");
    EXPECT_STREQ(names[0], "Adams");
    EXPECT_STREQ(names[2], "Clark");
    EXPECT_EQ(scores[0][0], 10);
    EXPECT_EQ(scores[0][1], 1);
    EXPECT_EQ(scores[2][1], 3);
}

TEST_F(Csv, AnEmptyNameAloneOnItsRowIsQuoted)
{
    EXPECT_EQ(read("Student\n\"\"\nBaker\n"), "");
    ASSERT_EQ(students, 2);
    EXPECT_EQ(written(), "Student\r\n\"\"\r\nBaker\r\n");
}

struct BadCsv {
    const char *label;
    std::string content;
    const char *reason;
};

class RefusedCsv : public Csv, public testing::WithParamInterface<BadCsv> {};

TEST_P(RefusedCsv, IsRefusedWithItsLine)
{
    EXPECT_EQ(read(GetParam().content), GetParam().reason);
}

std::string manyColumns(int count)
{
    std::string row = "Student";
    for (int column = 0; column < count; column++)
        row += ",T" + std::to_string(column + 100);
    return row + "\n";
}

std::string manyStudents(int count)
{
    std::string rows = "Student,Exam\n";
    for (int row = 0; row < count; row++)
        rows += "S" + std::to_string(row + 100) + ",1\n";
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCsv,
    testing::Values(
        BadCsv{"Empty", "", "line 1: missing header row"},
        BadCsv{"FewerCells", "Student,Exam,Quiz\nAdams,1,2\nBaker,1\n",
               "line 3: the row has 2 cells, the header 3"},
        BadCsv{"MoreCells", "Student,Exam\n\nAdams,1,2\n",
               "line 3: the row has 3 cells, the header 2"},
        BadCsv{"EmptyScore", "Student,Exam\nAdams,\n", "line 2: score is not a number"},
        BadCsv{"WordScore", "Student,Exam\nAdams,85x\n", "line 2: score is not a number"},
        BadCsv{"CommaDecimal", "Student,Exam\nAdams,\"8,5\"\n", "line 2: score is not a number"},
        BadCsv{"NumberAndWord", "Student,Exam\nAdams,85 points\n", "line 2: score is not a number"},
        BadCsv{"LongName", "Student\n" + std::string(50, 'n') + "\n",
               "line 2: student name longer than 49 characters"},
        BadCsv{"LongTitle", "Student," + std::string(50, 't') + "\n",
               "line 1: column title longer than 49 characters"},
        BadCsv{"NameTwice", "Student,Exam\nAdams,1\nBaker,2\nAdams,3\n",
               "line 4: student name given twice"},
        BadCsv{"TitleTwice", "Student,Exam,Exam\n", "line 1: column title given twice"},
        BadCsv{"LineBreakInName", "Student,Exam\n\"Ad\nams\",1\n",
               "line 2: student name holds a control character: line feed (0x0A)"},
        BadCsv{"EscapeInName", "Student,Exam\n\x1b[2J,1\n",
               "line 2: student name holds a control character: escape (0x1B)"},
        BadCsv{"CarriageReturnInName", "Student,Exam\n\"Ad\rams\",1\n",
               "line 2: student name holds a control character: carriage return (0x0D)"},
        BadCsv{"NulInTitle", std::string("Student,Ex\0am\n", 14),
               "line 1: column title holds a control character: NUL (0x00)"},
        BadCsv{"TooManyColumns", manyColumns(51), "line 1: more than 50 score columns"},
        BadCsv{"TooManyStudents", manyStudents(101), "line 102: more than 100 students"},
        BadCsv{"StrayQuote", "Student,Exam\nAd\"ams,1\n", "line 2: a double quote out of place"},
        BadCsv{"OpenQuote", "Student,Exam\n\"Adams,1\n", "line 2: a quoted cell is not closed"}),
    CaseLabel());

TEST_F(Csv, TakesTheCapacityExactly)
{
    EXPECT_EQ(read(manyColumns(50)), "");
    EXPECT_EQ(columns, 50);
    EXPECT_EQ(read(manyStudents(100)), "");
    EXPECT_EQ(students, 100);
}

TEST_F(Csv, WrittenCsvReadsBackToTheSameGradeBook)
{
    const std::string content = "Student, Lab,\"Q,\"\"1\"\"\"\r\n"
                                ",1e+06,-0.0001\r\n"
                                " Adams\t,85,92.4\r\n" +
                                std::string(49, 'z') + ",0,100\r\n";
    EXPECT_EQ(read(content), "");
    EXPECT_EQ(written(), content);
}

TEST_F(Csv, MissingFileIsAnOpenFailure)
{
    std::string message;
    EXPECT_EQ(readScoresFromCsv((directory + "/none.csv").c_str(), names, titles, scores, &students,
                                &columns, &message),
              LOAD_OPEN_FAILED);
    EXPECT_EQ(message, "Error opening file <" + directory + "/none.csv> for reading!");
}

} // namespace
