// Unit tests of CSV: the exact bytes written, what a spreadsheet's file gives,
// what is refused and on which line, and the way back to the same grade book.
#include "csvfile.h"
#include "grades.h"
#include "lmsfile.h"
#include "scratch_directory.h"
#include "test_book.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using caselabel::operator<<;

class Csv : public ScratchDirectoryTest, protected TestBook {
protected:
    // Writes content as a CSV file and reads it, as --import does (a Canvas
    // export as one) when canvas is given; returns where and why it was refused ("line
    // 3: missing score"), empty when it was read.
    std::string read(const std::string &content, CanvasExport *canvas = nullptr)
    {
        writeFile("in.csv", content);
        std::unique_ptr<Book> book(new Book());
        book->students = -1; // counts that no read has given yet
        book->columns = -1;
        Reason fault;
        LoadResult result =
            canvas == nullptr
                ? readScoresFromCsv(path("in.csv").c_str(), book.get(), &fault)
                : readCsvForImport(path("in.csv").c_str(), book.get(), &fault, canvas);
        take(*book);
        EXPECT_EQ(result == LOAD_DONE, fault.detail.empty()) << fault.detail;
        if (result != LOAD_DONE) {
            EXPECT_EQ(students, 0);
            EXPECT_EQ(columns, 0);
            return "line " + std::to_string(fault.line) + ": " + fault.detail;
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
                         "\"Adams, Ann\",88.888888,7.5\r\n");
}

// Every score is written as the shortest text that reads back as the same
// double, without an exponent for any score a class can have.
TEST_F(Csv, WritesEveryScoreExactly)
{
    addTitles({"A", "B", "C", "D", "E"});
    addStudent("Adams", {1234567, 0.1 + 0.2, 1e-5, -0.0001, 2e6});
    EXPECT_EQ(written(), "Student,A,B,C,D,E\r\nAdams,1234567,0.30000000000000004,1e-05,-0.0001,"
                         "2000000\r\n");
    std::string csv = written();
    EXPECT_EQ(read(csv), "");
    EXPECT_EQ(scores[0][1], 0.1 + 0.2);
    EXPECT_EQ(written(), csv);
}

// A name or title that a spreadsheet would run as a formula gets a ' before
// it, and the import takes one ' off again: the round trip stays exact.
TEST_F(Csv, NoNameOrTitleRunsAsAFormula)
{
    addTitles({"=SUM(A1)", "Quiz"});
    addStudent("=1+1", {1, 2});
    addStudent("=HYPERLINK(\"http://x\")", {3, 4});
    addStudent("@SUM(A1)", {5, 6});
    addStudent("'quoted", {7, 8});
    addStudent("+1", {9, 10});
    addStudent("-Smith", {11, 12});
    addStudent("\tTab", {13, 14});
    addStudent("Plain=1", {15, 16});
    std::string csv = written();
    EXPECT_EQ(csv, "Student,'=SUM(A1),Quiz\r\n"
                   "'=1+1,1,2\r\n"
                   "\"'=HYPERLINK(\"\"http://x\"\")\",3,4\r\n"
                   "'@SUM(A1),5,6\r\n"
                   "''quoted,7,8\r\n"
                   "'+1,9,10\r\n"
                   "'-Smith,11,12\r\n"
                   "\"'\tTab\",13,14\r\n"
                   "Plain=1,15,16\r\n");
    std::vector<std::string> before(names, names + students);
    EXPECT_EQ(read(csv), "");
    std::sort(before.begin(), before.end());
    EXPECT_EQ(std::vector<std::string>(names, names + students), before);
    EXPECT_STREQ(titles[0], "=SUM(A1)");
}

// Where the comma is the decimal separator, spreadsheets write semicolons or
// tabs between cells, and a score may have a decimal comma.
TEST_F(Csv, ReadsSemicolonsTabsAndDecimalCommas)
{
    EXPECT_EQ(read("Name;Quiz 1;\"Quiz;2\"\r\nAdams Ann;8,5;9\r\nBaker;7.25; 10,0 \r\n"), "");
    ASSERT_EQ(columns, 2);
    EXPECT_STREQ(titles[1], "Quiz;2");
    EXPECT_STREQ(names[0], "Adams Ann");
    EXPECT_EQ(scores[0][0], 8.5);
    EXPECT_EQ(scores[1][0], 7.25);
    EXPECT_EQ(scores[1][1], 10);
    EXPECT_EQ(read("Name\tQuiz, one\tExam\nAdams\t-0,5\t,5\n"), "");
    EXPECT_STREQ(titles[1], "Quiz, one");
    EXPECT_EQ(scores[0][1], -0.5);
    EXPECT_EQ(scores[0][0], 0.5);
}

// The separator that stands most often outside quotes in the header row;
// a comma when two tie. The first row of empty cells does not count.
// A cell is a score exactly where the score file's reading (a stream's >>,
// the number standing alone, blanks after it) takes one, to the same value.
TEST(CsvCell, ReadsAScoreExactlyWhereAStreamReadsANumberStandingAlone)
{
    const char *const cells[] = {
        "88.5",  " 7 ",    "\t-0.5\r", "+.5",  "1.",  ".5e1", "00012", "1e300", "1E-3",  "1e-400",
        "1e400", "-1e400", "",         " ",    ".",   "+",    "-",     "e5",    "1e",    "1e+",
        "1.2.3", "1 2",    "5x",       "0x10", "inf", "nan",  "--1",   "+-1",   "1e5.5", "1,5"};
    for (const char *cell : cells) {
        std::istringstream in(cell);
        double expected = 0;
        bool number = static_cast<bool>(in >> expected) && numberStandsAlone(in);
        in >> std::ws;
        number = number && in.eof();
        double score = -7;
        EXPECT_EQ(readCellScore(cell, ',', &score), number) << "cell \"" << cell << "\"";
        if (number) {
            EXPECT_EQ(score, expected) << "cell \"" << cell << "\"";
        }
    }
}

TEST_F(Csv, TheHeaderRowChoosesTheSeparator)
{
    EXPECT_EQ(read(";;;\nStudent;A,B;C\nAdams;1;2\n"), "");
    EXPECT_STREQ(titles[0], "A,B");
    EXPECT_EQ(read("\"x;y;z\",A;B\nAdams,1;2\n"),
              "line 2: the score for A;B is not a number: \"1;2\"");
    EXPECT_EQ(read("Student,A;B\tC\nAdams,1;2\t3\n"),
              "line 2: the score for A;B\tC is not a number: \"1;2\\x093\"");
}

// Empty columns and rows that spreadsheets write at the end are dropped; an
// empty title with scores below it is a column, as a score file allows.
TEST_F(Csv, EmptyColumnsAndRowsAtTheEndAreDropped)
{
    EXPECT_EQ(read("Student,Quiz 1,Quiz 2,,\r\nAdams,1,2,,\r\nBaker,3,4\r\n,,,,\r\n\r\n"), "");
    EXPECT_EQ(students, 2);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(read("Student,Exam,\nAdams,1,5\nBaker,2,6\n"), "");
    ASSERT_EQ(columns, 2);
    EXPECT_STREQ(titles[0], "");
    EXPECT_EQ(scores[1][0], 6);
    EXPECT_EQ(read("Student,Exam,\nAdams,1,5\nBaker,2,\n"),
              "line 3: no score for the column without a title");
    EXPECT_EQ(read("Student,Exam,,\nAdams,1,,7\n"),
              "line 2: a score under a second column without a title");
    EXPECT_EQ(read("Student,,Exam,\nAdams,1,2,3\n"),
              "line 2: a score under a second column without a title");
}

// A workbook or text in another encoding is refused for what it is.
TEST_F(Csv, AFileThatIsNotCsvTextIsRefusedForWhatItIs)
{
    const std::string hint = ": save it as \"CSV UTF-8\" first";
    EXPECT_EQ(read(std::string("PK\x03\x04\x14\0\0\0", 8) + "[Content_Types].xml"),
              "line 1: this is a workbook (xlsx or ods), not CSV text" + hint);
    EXPECT_EQ(read("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"),
              "line 1: this is an Excel 97-2003 workbook (xls), not CSV text" + hint);
    EXPECT_EQ(read(std::string("\xFF\xFES\0t\0", 6)), "line 1: this is UTF-16 text" + hint);
    EXPECT_EQ(read(std::string("\xFE\xFF\0S", 4)), "line 1: this is UTF-16 text" + hint);
    EXPECT_EQ(read(std::string("\xFF\xFE\0\0S\0\0\0", 8)), "line 1: this is UTF-32 text" + hint);
}

// Reading stops at what no grade book's CSV can be: a line without end, a
// file of many megabytes.
TEST_F(Csv, ReadingIsBounded)
{
    EXPECT_EQ(read(std::string(size_t{300} * 1024, '\0')),
              "line 1: the line is longer than any row of a grade book");
    std::string emptyRows = "Student,Exam\n";
    while (emptyRows.size() <= size_t{17} * 1024 * 1024)
        emptyRows += std::string(4096, ',') + "\n";
    std::string message = read(emptyRows);
    EXPECT_NE(message.find("the file is larger than any grade book's CSV"), std::string::npos)
        << message;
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
    std::string reason;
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
        BadCsv{"EmptyScore", "Student,Exam\nAdams,\n", "line 2: no score for Exam"},
        BadCsv{"WordScore", "Student,Exam\nAdams,85x\n",
               "line 2: the score for Exam is not a number: \"85x\""},
        BadCsv{"CommaDecimal", "Student,Exam\nAdams,\"8,5\"\n",
               "line 2: the score for Exam is not a number: \"8,5\" (a decimal comma: save the "
               "CSV with semicolons between cells)"},
        BadCsv{"ThousandsBesideSemicolons", "Student;Exam\nAdams;1.234,5\n",
               "line 2: the score for Exam is not a number: \"1.234,5\""},
        BadCsv{"ThousandsBesideCommas", "Student,Exam\nAdams,\"1,234.5\"\n",
               "line 2: the score for Exam is not a number: \"1,234.5\""},
        BadCsv{"TwoDecimalCommas", "Student;Exam\nAdams;1,2,3\n",
               "line 2: the score for Exam is not a number: \"1,2,3\""},
        BadCsv{"NumberAndWord", "Student,Exam\nAdams,85 points\n",
               "line 2: the score for Exam is not a number: \"85 points\""},
        // The cell as a message shows it: 40 characters at most, and no
        // byte that a terminal would act on.
        BadCsv{"LongCell", "Student,Exam\nAdams," + std::string(45, '9') + "x\n",
               "line 2: the score for Exam is not a number: \"" + std::string(40, '9') + "\"..."},
        BadCsv{"ControlCharactersInCell",
               "Student,Exam\nAdams,\"\x1b]0;owned\x07\r\xc2\x9b\xff\xc3\xa9\xe2\x82\"\n",
               "line 2: the score for Exam is not a number: "
               "\"\\x1B]0;owned\\x07\\x0D\\xC2\\x9B\\xFF\xc3\xa9\\xE2\\x82\""},
        BadCsv{"ScoreFile", "2 1\nAdams\n85 \nBaker\n72 \nExam\n",
               "line 1: this looks like a score file, not CSV: gradebook opens it as it is"},
        BadCsv{"LongName", "Student\n" + std::string(50, 'n') + "\n",
               "line 2: student name longer than 49 characters"},
        BadCsv{"LongTitle", "Student," + std::string(50, 't') + "\n",
               "line 1: column title longer than 49 characters"},
        BadCsv{"NameTwice", "Student,Exam\nAdams,1\nBaker,2\nAdams,3\n",
               "line 4: student name given twice: \"Adams\""},
        BadCsv{"TitleTwice", "Student,Exam,Exam\n", "line 1: column title given twice: \"Exam\""},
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
                                ",1000000,-0.0001\r\n"
                                "\" Adams\t\",85,92.4\r\n" +
                                std::string(49, 'z') + ",0,100\r\n";
    EXPECT_EQ(read(content), "");
    EXPECT_EQ(written(), content);
}

// What the reader would take another way is written so that it cannot: a
// semicolon or a tab is quoted, an empty title at the end is the bare mark.
TEST_F(Csv, NothingWrittenReadsBackAnotherWay)
{
    addTitles({""});
    EXPECT_EQ(written(), "Student,'\r\n");
    EXPECT_EQ(read(written()), "");
    ASSERT_EQ(columns, 1);
    EXPECT_STREQ(titles[0], "");
    columns = 0;
    students = 0;
    addTitles({"a;b;c"});
    addStudent("x\ty", {1});
    EXPECT_EQ(written(), "Student,\"a;b;c\"\r\n\"x\ty\",1\r\n");
    EXPECT_EQ(read(written()), "");
    EXPECT_STREQ(titles[0], "a;b;c");
}

TEST_F(Csv, MissingFileIsAnOpenFailure)
{
    Reason fault;
    std::unique_ptr<Book> book(new Book());
    EXPECT_EQ(readScoresFromCsv((directory + "/none.csv").c_str(), book.get(), &fault),
              LOAD_OPEN_FAILED);
    EXPECT_EQ(fault.line, 0);
}

// What a command that opens a score file takes for CSV, to say so: a first
// line with a separator that is not a score file's header.
TEST_F(Csv, LooksLikeCsvByItsFirstLine)
{
    const struct {
        const char *content;
        bool csv;
    } files[] = {{"Student,Exam\n2 3\n", true}, {"\xEF\xBB\xBFName;Quiz 1\r\n", true},
                 {"Name\tQuiz", true},          {"2 3;\n", true},
                 {"2 3\nAdams, Ann\n", false},  {"2\t3\t\r\n", false},
                 {"Student\n", false},          {"", false}};
    for (const auto &file : files) {
        writeFile("in.txt", file.content);
        EXPECT_EQ(looksLikeCsv(path("in.txt").c_str()), file.csv) << file.content;
    }
    EXPECT_FALSE(looksLikeCsv(path("none.csv").c_str()));
}

// ---- A Canvas gradebook export ----

// A Canvas export as Canvas writes it: the Points Possible row's first cell
// begins with blanks, a row of Manual Posting before it, totals read only.
const char CANVAS_EXPORT[] =
    "Student,ID,SIS User ID,SIS Login ID,Section,Quiz 1 (4711),\"Essay, draft (4712)\","
    "Lab (2),Current Score,Final Grade\r\n"
    ",,,,,Manual Posting,,,,\r\n"
    "    Points Possible,,,,,10.00,50,2.5,(read only),(read only)\r\n"
    "\"Chen, Li\",103,,'=li,Period 3,10.00,,2.5,95.45,A\r\n"
    "\"Adams, Ann\",101,S-1001,ann.adams,\"Period 2, north\",9.50,44,EX,88.44,B+\r\n";

TEST_F(Csv, ACanvasExportGivesItsAssignmentsAndWhoCanvasKnowsEachStudentAs)
{
    CanvasExport canvas;
    ASSERT_EQ(read(CANVAS_EXPORT, &canvas), "");
    EXPECT_TRUE(canvas.recognised);
    EXPECT_EQ(written(), "Student,\"Essay, draft\",Lab,Quiz 1\r\n"
                         "\"Adams, Ann\",44,0,9.5\r\n"
                         "\"Chen, Li\",0,2.5,10\r\n");
    ASSERT_EQ(canvas.columns.size(), 3u);
    EXPECT_EQ(canvas.columns[0].title, "Quiz 1");
    EXPECT_EQ(canvas.columns[0].lmsId, "4711");
    EXPECT_EQ(canvas.columns[0].points, 10);
    EXPECT_EQ(canvas.columns[1].title, "Essay, draft");
    EXPECT_EQ(canvas.columns[1].points, 50);
    EXPECT_EQ(canvas.columns[2].title, "Lab");
    EXPECT_EQ(canvas.columns[2].lmsId, "2");
    EXPECT_EQ(canvas.columns[2].points, 2.5);
    EXPECT_EQ(canvas.leftOut, (std::vector<std::string>{"Current Score", "Final Grade"}));
    ASSERT_EQ(canvas.students.size(), 2u);
    EXPECT_EQ(canvas.students[0].name, "Chen, Li");
    EXPECT_EQ(canvas.students[0].id, "");
    EXPECT_EQ(canvas.students[0].login, "=li");
    EXPECT_EQ(canvas.students[1].id, "S-1001");
    EXPECT_EQ(canvas.students[1].section, "Period 2, north");
    ASSERT_EQ(canvas.blank.size(), 1u);
    EXPECT_EQ(canvas.blank[0].student, "Chen, Li");
    EXPECT_EQ(canvas.blank[0].title, "Essay, draft");
    ASSERT_EQ(canvas.excused.size(), 1u);
    EXPECT_EQ(canvas.excused[0].student, "Adams, Ann");
    EXPECT_EQ(canvas.excused[0].title, "Lab");
}

TEST_F(Csv, AnIntegrationIdAndARootAccountBeforeTheSectionAreNotKept)
{
    CanvasExport canvas;
    ASSERT_EQ(read("Student,ID,SIS User ID,SIS Login ID,Integration ID,Root Account,Section,"
                   "Quiz (9)\n"
                   "Points Possible,,,,,,,10\n"
                   "Adams,101,S-1,ann,int-1,school.example,Period 2,7\n",
                   &canvas),
              "");
    EXPECT_EQ(written(), "Student,Quiz\r\nAdams,7\r\n");
    ASSERT_EQ(canvas.students.size(), 1u);
    EXPECT_EQ(canvas.students[0].id, "S-1");
    EXPECT_EQ(canvas.students[0].login, "ann");
    EXPECT_EQ(canvas.students[0].section, "Period 2");
    EXPECT_TRUE(canvas.leftOut.empty());
    // Without its Section, a header is no Canvas export's.
    EXPECT_EQ(
        read("Student,ID,SIS User ID,SIS Login ID,Integration ID,Quiz\nAdams,1,2,3,4,5\n", &canvas),
        "");
    EXPECT_FALSE(canvas.recognised);
}

TEST_F(Csv, AnyOtherCsvIsReadAsWithoutCanvasAndItsBlankCellsAreRefused)
{
    CanvasExport canvas;
    EXPECT_EQ(read("Student,ID,Quiz 1 (4711)\nAdams,101,\n", &canvas), "line 2: no score for "
                                                                       "Quiz 1 (4711)");
    EXPECT_FALSE(canvas.recognised);
    EXPECT_EQ(read("Student,Quiz\nAdams,EX\n", &canvas),
              "line 2: the score for Quiz is not a number: \"EX\"");
    EXPECT_EQ(read("Student,Quiz (12)\nAdams,1\n", &canvas), "");
    EXPECT_FALSE(canvas.recognised);
    EXPECT_STREQ(titles[0], "Quiz (12)");
    // Without being asked for, a Canvas export is CSV like any other.
    EXPECT_EQ(read(CANVAS_EXPORT), "line 2: no score for ID");
}

struct BadCanvas {
    const char *label;
    std::string rows; // after the header
    std::string reason;
};

class RefusedCanvas : public Csv, public testing::WithParamInterface<BadCanvas> {};

TEST_P(RefusedCanvas, IsRefusedWithItsLineAsAnExportAndTellsNothingMore)
{
    CanvasExport canvas;
    EXPECT_EQ(read("Student,ID,SIS User ID,SIS Login ID,Section,Quiz (1),Test (2),Total\n" +
                       GetParam().rows,
                   &canvas),
              GetParam().reason);
    EXPECT_TRUE(canvas.recognised);
    EXPECT_TRUE(canvas.columns.empty() && canvas.students.empty() && canvas.blank.empty());
}

const char POINTS[] = "Points Possible,,,,,10,20,(read only)\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCanvas,
    testing::Values(
        BadCanvas{"NoRowAfterTheHeader", "",
                  "line 2: a Canvas gradebook export has its Points Possible row right after its "
                  "header"},
        BadCanvas{"AStudentBeforeThePoints", "Adams,1,,,,1,2,3\n",
                  "line 2: a Canvas gradebook export has its Points Possible row right after its "
                  "header"},
        BadCanvas{"PointsOfZero", "Points Possible,,,,,10,0,(read only)\n",
                  "line 2: the points possible of Test must be a number above 0: \"0\""},
        BadCanvas{"PointsThatAreNoNumber", "Points Possible,,,,,10,ten,(read only)\n",
                  "line 2: the points possible of Test must be a number above 0: \"ten\""},
        BadCanvas{"NoPoints", "Points Possible,,,,,10,,(read only)\n",
                  "line 2: the points possible of Test must be a number above 0: \"\""},
        BadCanvas{"AScoreThatIsNoNumber", std::string(POINTS) + "Adams,1,,,,9,x,3\n",
                  "line 3: the score for Test is not a number: \"x\""},
        BadCanvas{"FewerCells", std::string(POINTS) + "Adams,1,,,,9\n",
                  "line 3: the row has 6 cells, the header 8"},
        BadCanvas{"MoreCells", std::string(POINTS) + "Adams,1,,,,9,8,7,6\n",
                  "line 3: the row has 9 cells, the header 8"},
        BadCanvas{"ALineBreakInALogin", std::string(POINTS) + "Adams,1,,\"a\nb\",,9,8,7\n",
                  "line 3: SIS Login ID holds a control character: line feed (0x0A)"},
        BadCanvas{"ALongSection",
                  std::string(POINTS) + "Adams,1,,,\"" + std::string(128, 's') + "\",9,8,7\n",
                  "line 3: Section longer than 127 characters"},
        BadCanvas{"PointsBeyondTheHeader", "Points Possible,,,,,10,20,(read only),5\n",
                  "line 2: the row has 9 cells, the header 8"},
        BadCanvas{"AStudentTwice", std::string(POINTS) + "Adams,1,,,,9,8,7\nAdams,2,,,,9,8,7\n",
                  "line 4: student name given twice: \"Adams\""}),
    CaseLabel());

// What the header's cells hold is refused at the header's line, though it
// is read with the Points Possible row under it.
TEST_F(Csv, ACanvasHeadersFaultsStandAtItsLine)
{
    CanvasExport canvas;
    EXPECT_EQ(read("Student,ID,SIS User ID,SIS Login ID,Section,Quiz (1),Quiz (2)\n"
                   "Points Possible,,,,,10,10\n",
                   &canvas),
              "line 1: column title given twice: \"Quiz\"");
    // An id Canvas gives is never cut short: Canvas would not know the column by what is left.
    EXPECT_EQ(read("\n\nStudent,ID,SIS User ID,SIS Login ID,Section,Quiz (1),Week (" +
                       std::string(128, '7') + ")\nPoints Possible,,,,,10,10\n",
                   &canvas),
              "line 3: the id of \"Week\" longer than 127 characters");
    EXPECT_EQ(read("Student,ID,SIS User ID,SIS Login ID,Section,Week (" + std::string(127, '7') +
                       ")\nPoints Possible,,,,,10,\nAdams,,,,,5\n",
                   &canvas),
              "");
    ASSERT_EQ(canvas.columns.size(), 1u);
    EXPECT_EQ(canvas.columns[0].lmsId, std::string(127, '7'));
}

} // namespace
