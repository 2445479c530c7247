// Unit tests of the learning platforms' CSV: the bytes Canvas and Moodle are
// given, the students they could not match, and the titles Canvas passes
// over.
#include "gradingfile.h"
#include "lmsfile.h"
#include "messages.h"
#include "scratch_directory.h"
#include "test_book.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace {

using caselabel::operator<<;

// A book of two students and three columns, graded by text.
struct PlatformBook : TestBook {
    // The constructor fills both through readGradingText, and csv() and unmatched() read them
    // afterwards. Their entries follow the book's row and column order, so the book must not be
    // reordered once they are filled.
    std::unique_ptr<Grading> grading = std::make_unique<Grading>();
    std::unique_ptr<PlatformIds> ids = std::make_unique<PlatformIds>();

    // The titles and students go in before the grading text is read, because readGradingText is
    // given the names, titles and counts to work with. The check is an EXPECT because googletest's
    // fatal assertions return from the function, which a constructor does not allow.
    explicit PlatformBook(const char *gradingText)
    {
        // The title beginning with an equals sign is one that a spreadsheet would take for a
        // formula. The expected files below have it with an apostrophe in front.
        addTitles({"Exam", "Quiz", "=Sum"});
        addStudent("Adams, Ann", {84, 9.5, 1});
        addStudent("Baker, Ben", {70, 8, 2});
        Reason fault;
        EXPECT_EQ(readGradingText(gradingText, "g.toml", names, titles, students, columns,
                                  grading.get(), &fault, ids.get()),
                  GRADING_READ)
            << fault.detail;
    }

    std::string csv(Platform platform) const
    {
        std::ostringstream out;
        writePlatformCsv(out, platform, view(), *grading, *ids);
        return out.str();
    }

    // Gives an empty text when the platform can match every student, else the refusal naming the
    // first one it cannot. Passing false for read asks for the wording used when there is no
    // grading file at all.
    std::string unmatched(Platform platform, bool read = true) const
    {
        // Starting below zero lets the next check tell "none found" from row 0, which is a real
        // student. A count of zero and a negative row must come together, and names[first] is
        // looked up only when the count is not zero.
        int first = -1;
        int count = unmatchedStudents(platform, students, *ids, &first);
        EXPECT_EQ(count == 0, first < 0);
        return count == 0 ? "" : unmatchedRefusal(platform, names[first], count, "g.toml", read);
    }
};

// Between them the two students cover the kinds of cell: an excused one, a missing one, an
// ungraded one and plain scores. Ids stand both as bare integers and as quoted text, and the comma
// in "a,b" forces quotes in the CSV. Exam and =Sum are given no points.
const char IDENTIFIED[] = "missing_percent = 50\n"
                          "[points]\nQuiz = 10\n"
                          "[lms_ids]\nQuiz = 4711\n\"=Sum\" = \"a,b\"\n"
                          "[students.\"Adams, Ann\"]\nid = \"S-1\"\nlogin = \"ann\"\n"
                          "section = \"Period 2, north\"\n"
                          "[students.\"Baker, Ben\"]\nid = 17\nemail = \"ben@school.example\"\n"
                          "[excused]\n\"Adams, Ann\" = [\"Exam\"]\n"
                          "[missing]\n\"Baker, Ben\" = [\"Quiz\"]\n"
                          "[ungraded]\n\"Baker, Ben\" = [\"=Sum\"]\n";

// Baker's missing Quiz counts for 50 percent of its 10 points, so the file has 5 and not the 8 in
// the book. The excused Exam becomes EX, while the ungraded =Sum stays empty. Columns without
// points of their own are out of 100, and the students' ids go under SIS User ID, leaving Canvas's
// own ID column blank.
TEST(Platforms, CanvasGetsItsHeaderThePointsAndTheStudentsIdentifiers)
{
    PlatformBook book(IDENTIFIED);
    EXPECT_EQ(book.csv(PLATFORM_CANVAS),
              "Student,ID,SIS User ID,SIS Login ID,Section,Exam,Quiz (4711),\"'=Sum (a,b)\"\r\n"
              "Points Possible,,,,,100,10,100\r\n"
              "\"Adams, Ann\",,S-1,ann,\"Period 2, north\",EX,9.5,1\r\n"
              "\"Baker, Ben\",,17,,,70,5,\r\n");
    EXPECT_EQ(book.unmatched(PLATFORM_CANVAS), "");
}

// Moodle's file has neither a row of points nor ids behind the titles, and here an excused cell is
// as empty as an ungraded one. Adams has no email, so her row has two empty cells in a row: the
// address and the excused Exam. Without the id in its title, '=Sum has no comma and needs no
// quotes.
TEST(Platforms, MoodleGetsTheIdNumberAndTheEmailAddress)
{
    PlatformBook book(IDENTIFIED);
    EXPECT_EQ(book.csv(PLATFORM_MOODLE), "ID number,Email address,Exam,Quiz,'=Sum\r\n"
                                         "S-1,,,9.5,1\r\n"
                                         "17,ben@school.example,70,5,\r\n");
    EXPECT_EQ(book.unmatched(PLATFORM_MOODLE), "");
}

TEST(Platforms, AStudentThePlatformCannotMatchIsNamed)
{
    // One student has just a login and the other just an email, so each platform fails on exactly
    // one of them, and not on the same one.
    PlatformBook loginOnly("[students.\"Adams, Ann\"]\nlogin = \"ann\"\n"
                           "[students.\"Baker, Ben\"]\nemail = \"ben@school.example\"\n");
    EXPECT_EQ(loginOnly.unmatched(PLATFORM_CANVAS),
              "gradebook: \"Baker, Ben\" has neither an id nor a login in <g.toml>: Canvas could "
              "not match the row");
    // Here the unmatched student is row 0, the case that a test for a positive row would miss.
    EXPECT_EQ(loginOnly.unmatched(PLATFORM_MOODLE),
              "gradebook: \"Adams, Ann\" has neither an id nor an email in <g.toml>: Moodle "
              "could not match the row");
    // With an empty grading text both students are unmatched: the first is named and the remaining
    // one is counted, so a count of 2 reads "and 1 other student".
    PlatformBook none("");
    EXPECT_EQ(none.unmatched(PLATFORM_CANVAS),
              "gradebook: \"Adams, Ann\" and 1 other student have neither an id nor a login in "
              "<g.toml>: Canvas could not match their rows");
    // Without a grading file the message names no student, since the advice is the same for the
    // whole class.
    EXPECT_EQ(none.unmatched(PLATFORM_MOODLE, false),
              "gradebook: Moodle matches each row to a student by an id or an email, and there "
              "is no <g.toml> to give them under [students]");
}

// A title ending in a number in brackets is one Canvas would take for its
// assignment of that id: without an id of its own it is named.
TEST(Platforms, ATitleCanvasWouldTakeForAnIdIsNamed)
{
    // Columns 2 and 3 are the ones to be found. The others come close without matching: letters in
    // the brackets, no space before them, or nothing inside them.
    TestBook book;
    book.addTitles({"Lab (a)", "Week(3)", "Week (3)", "Week (4)", "Week ()"});
    // The ids are emptied before the first search, because a column that has an id of its own is
    // passed over.
    PlatformIds ids;
    clearPlatformIds(&ids);
    std::string id;
    EXPECT_EQ(misreadColumn(book.titles, book.columns, ids, &id), 2);
    EXPECT_EQ(id, "3");
    EXPECT_EQ(misreadTitleRefusal(book.titles[2], id, "g.toml"),
              "gradebook: \"Week (3)\" would be read by Canvas as its assignment 3: give its id "
              "in [lms_ids] of <g.toml>, or rename the column");
    // Once column 2 has its own id the search moves on to column 3, although the title itself
    // still ends in a bracketed number.
    strcpy_s(ids.columns[2], IDENTIFIER_SIZE, "4711");
    EXPECT_EQ(misreadColumn(book.titles, book.columns, ids, &id), 3);
    EXPECT_EQ(id, "4");
    strcpy_s(ids.columns[3], IDENTIFIER_SIZE, "12");
    // With nothing left to name, the result is -1 and the id is emptied, so the "4" from the
    // search before does not linger in it.
    EXPECT_EQ(misreadColumn(book.titles, book.columns, ids, &id), -1);
    EXPECT_EQ(id, "");
}

struct FinalCase {
    const char *label;
    const char *title;
    bool holds;
};

class FinalWord : public testing::TestWithParam<FinalCase> {};

// The word counts only if what touches it on both sides is not part of a word. The cases below
// show that a letter, a digit, an underscore and the first byte of a UTF-8 accented letter do
// belong to a word, while a space, a slash, a bracket and a hyphen end it.
TEST_P(FinalWord, IsAWholeWordInAnyCase)
{
    EXPECT_EQ(holdsFinalAsAWord(GetParam().title), GetParam().holds);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, FinalWord,
    testing::Values(
        FinalCase{"Alone", "Final", true}, FinalCase{"FirstWord", "Final Exam", true},
        FinalCase{"LastWord", "Exam final", true}, FinalCase{"UpperCase", "MIDTERM / FINAL", true},
        FinalCase{"InBrackets", "Essay (final)", true}, FinalCase{"WithADigit", "Final2", false},
        FinalCase{"InsideAWord", "Semifinal", false}, FinalCase{"Finals", "Finals week", false},
        FinalCase{"Finale", "Finale", false},
        FinalCase{"AnAccentedLetterAfter", "Final\xC3\xA9", false},
        FinalCase{"Underscore", "final_draft", false}, FinalCase{"Hyphen", "pre-final", true},
        FinalCase{"Nothing", "", false}, FinalCase{"Shorter", "fina", false}),
    CaseLabel());

// ---- From a Canvas export ----

class CanvasImport : public ScratchDirectoryTest, protected TestBook {};

// The cells of two reads of a Canvas export, by student and title: blank,
// EX, or the score.
static std::map<std::pair<std::string, std::string>, std::string>
cellsOf(const Book &book, const CanvasExport &canvas)
{
    // Keyed by name and title instead of by index, because the book's order differs from the
    // export's: Quiz 1 is the first score column of the export but the last one of the book.
    std::map<std::pair<std::string, std::string>, std::string> cells;
    for (int row = 0; row < book.students; row++)
        for (int column = 0; column < book.columns; column++)
            cells[{book.names[row], book.titles[column]}] =
                std::to_string(book.scores[row][column]);
    // The marks go in after the scores, so that they replace whatever number the book holds for a
    // blank or excused cell. The other way round, the numbers would hide the marks.
    for (const CanvasCell &cell : canvas.blank)
        cells[{cell.student, cell.title}] = "blank";
    for (const CanvasCell &cell : canvas.excused)
        cells[{cell.student, cell.title}] = "EX";
    return cells;
}

// Imported, then written for Canvas, an export gives its cells back: a
// blank cell blank, EX as EX, every score as it was; and its points, its
// ids and who each student is.
TEST_F(CanvasImport, ItsGradingFileReadsBackAndCanvasGetsItsCellsBack)
{
    // The export has a points row with leading spaces, a read-only total, names with a comma and
    // with doubled quotes, a student without a SIS id, a blank essay and an excused lab. Neither
    // its rows nor its columns are in the order that the book gives them.
    const std::string exported =
        "Student,ID,SIS User ID,SIS Login ID,Section,Quiz 1 (4711),Essay (4712),Lab,"
        "Current Score\r\n"
        "    Points Possible,,,,,10.00,50.00,2.5,(read only)\r\n"
        "\"Chen, Li\",103,,li.chen,Period 3,10.00,,2.5,95.45\r\n"
        "\"Adams, Ann\",101,S-1001,ann.adams,\"Period 2, north\",9.50,44.25,EX,88.44\r\n"
        "\"Caf\xC3\xA9 \"\"Al\"\"\",102,1002,,,0,50,1,1\r\n";
    writeFile("export.csv", exported);
    CanvasExport canvas;
    Reason fault;
    auto book = std::make_unique<Book>();
    ASSERT_EQ(readCsvForImport(path("export.csv").c_str(), book.get(), &fault, &canvas), LOAD_DONE)
        << fault.detail;
    // From here on view(), names and titles of the fixture are those of the imported book, so this
    // must come before canvasGrading and the calls after it.
    take(*book);
    auto grading = std::make_unique<Grading>();
    auto ids = std::make_unique<PlatformIds>();
    // The export's points, marks and ids pass through the grading file's text before anything is
    // written for Canvas. Writing from readBack and idsBack, not from these two, makes the test
    // fail if that text loses something.
    canvasGrading(canvas, view(), grading.get(), ids.get());
    std::string text;
    Reason problem;
    ASSERT_TRUE(importedGradingText(view(), *grading, *ids, &text, &problem));
    auto readBack = std::make_unique<Grading>();
    auto idsBack = std::make_unique<PlatformIds>();
    ASSERT_EQ(readGradingText(text, "g.toml", names, titles, students, columns, readBack.get(),
                              &fault, idsBack.get()),
              GRADING_READ)
        << fault.detail << "\n"
        << text;
    std::ostringstream out;
    writePlatformCsv(out, PLATFORM_CANVAS, view(), *readBack, *idsBack);
    // Rows and columns come out in the book's order, and Current Score is gone. Numbers lose their
    // padding, as 10.00 becomes 10 and 9.50 becomes 9.5. Canvas's own ids 101 to 103 are not
    // carried over, so the ID column is empty, and Chen has just a login.
    EXPECT_EQ(out.str(),
              "Student,ID,SIS User ID,SIS Login ID,Section,Essay (4712),Lab,Quiz 1 (4711)\r\n"
              "Points Possible,,,,,50,2.5,10\r\n"
              "\"Adams, Ann\",,S-1001,ann.adams,\"Period 2, north\",44.25,EX,9.5\r\n"
              "\"Caf\xC3\xA9 \"\"Al\"\"\",,1002,,,50,1,0\r\n"
              "\"Chen, Li\",,,li.chen,Period 3,,2.5,10\r\n");
    // The indexes are those of the book: Chen is row 2 though first in the export, and Essay is
    // column 0 though second there.
    EXPECT_EQ(readBack->marks[2][0], MARK_UNGRADED); // Chen's blank essay
    EXPECT_EQ(readBack->marks[0][1], MARK_EXCUSED);  // Adams's lab
    // The quotes in the name are escaped for a TOML quoted key, and the id kept is the SIS one,
    // 1002, not Canvas's 102.
    EXPECT_NE(text.find("[students.\"Caf\xC3\xA9 \\\"Al\\\"\"]\nid = \"1002\"\n"),
              std::string::npos)
        << text;

    writeFile("again.csv", out.str());
    CanvasExport canvasAgain;
    auto bookAgain = std::make_unique<Book>();
    ASSERT_EQ(readCsvForImport(path("again.csv").c_str(), bookAgain.get(), &fault, &canvasAgain),
              LOAD_DONE)
        << fault.detail;
    EXPECT_EQ(cellsOf(*bookAgain, canvasAgain), cellsOf(*book, canvas));
    // The order of the columns may differ, so equal counts are required first and then each column
    // is looked for by title, id and points. Without the count, an extra column in the second
    // export would go unnoticed.
    ASSERT_EQ(canvasAgain.columns.size(), canvas.columns.size());
    for (const CanvasColumn &column : canvas.columns)
        EXPECT_TRUE(std::any_of(canvasAgain.columns.begin(), canvasAgain.columns.end(),
                                [&](const CanvasColumn &again) {
                                    return again.title == column.title &&
                                           again.lmsId == column.lmsId &&
                                           again.points == column.points;
                                }))
            << column.title;
}

// Points too large for TOML's integers are written so that they read back
// as the same number (the fuzzer found 1.5e19 written as a bare integer).
TEST_F(CanvasImport, PointsOfAnySizeReadBackTheSame)
{
    addTitles({"Huge", "Large", "Small"});
    addStudent("Adams", {1, 2, 3});
    auto grading = std::make_unique<Grading>();
    setDefaultGrading(grading.get());
    // The first number is above 9223372036854775807, the largest signed 64-bit integer, the second
    // is large but fits, and the third has a fraction.
    const double points[] = {15354460328353420516.0, 9e15, 0.25};
    ASSERT_EQ(columns, 3);
    for (int column = 0; column < 3; column++)
        grading->points[column] = points[column];
    auto ids = std::make_unique<PlatformIds>();
    std::string text;
    Reason problem;
    ASSERT_TRUE(importedGradingText(view(), *grading, *ids, &text, &problem));
    auto readBack = std::make_unique<Grading>();
    Reason fault;
    ASSERT_EQ(
        readGradingText(text, "g.toml", names, titles, students, columns, readBack.get(), &fault),
        GRADING_READ)
        << fault.detail << "\n"
        << text;
    // Compared exactly, with no tolerance, so the text in the file must give back the very same
    // double.
    for (int column = 0; column < 3; column++)
        EXPECT_EQ(readBack->points[column], points[column]) << titles[column];
}

// A lone byte E9 is é in Latin-1 but starts a longer sequence in UTF-8, so the text is not valid.
// The message shows the byte as a code and thus stays printable itself.
TEST_F(CanvasImport, AGradingFileThatCannotBeTomlIsNotMade)
{
    addTitles({"Quiz"});
    addStudent("Caf\xE9", {1});
    auto grading = std::make_unique<Grading>();
    setDefaultGrading(grading.get());
    auto ids = std::make_unique<PlatformIds>();
    clearPlatformIds(ids.get());
    std::string text;
    Reason problem;
    EXPECT_FALSE(importedGradingText(view(), *grading, *ids, &text, &problem));
    EXPECT_EQ(problem.detail,
              "the student name \"Caf\\xE9\" is not UTF-8 text, which a grading file "
              "must be");
    // The name is mended first, since it would otherwise be reported again in place of the
    // section.
    strcpy_s(names[0], STRING_SIZE, "Cafe");
    strcpy_s(ids->students[0].section, IDENTIFIER_SIZE, "B\xE9");
    EXPECT_FALSE(importedGradingText(view(), *grading, *ids, &text, &problem));
    EXPECT_EQ(problem.detail,
              "the section \"B\\xE9\" is not UTF-8 text, which a grading file must be");
}

} // namespace
