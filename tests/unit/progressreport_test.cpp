// Unit tests of the progress reports: what a sheet shows of its student, the
// worked example cell by cell, nothing of any other student, the class's
// figures only from five scores up, one printed page set per sheet, and the
// date from SOURCE_DATE_EPOCH.
#include "gradingfile.h"
#include "messages.h"
#include "progressreport.h"
#include "test_book.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>

namespace {

using caselabel::operator<<;

// A graded book and its progress reports.
struct GradedBook : TestBook {
    std::unique_ptr<Grading> grading = std::make_unique<Grading>();
    std::unique_ptr<Grades> grades = std::make_unique<Grades>();

    // Reads the grading text against the titles and students already in the book and fills grades
    // from it, so a test adds titles first, then students, then grades, and only then asks for a
    // page. An empty text leaves the defaults in force. Nothing here clears grading or grades
    // between calls; each test grades its book once.
    void grade(const char *gradingText)
    {
        Reason fault;
        // A fatal assertion returns from grade alone, not from the test that called it: after a
        // text that is not read, computeGrades is skipped and the test goes on to fail on its page
        // as well.
        ASSERT_EQ(readGradingText(gradingText, "g.toml", names, titles, students, columns,
                                  grading.get(), &fault),
                  GRADING_READ)
            << fault.detail;
        computeGrades(scores, students, columns, *grading, grades.get());
    }

    // onlyRow picks the one student whose sheet is written; -1 writes the sheets of the whole
    // class. The date is fixed, so the page does not depend on the clock, and the path has a
    // folder in front so that the tests can see only "class 7b.txt" reach the page.
    std::string page(int onlyRow) const
    {
        std::ostringstream out;
        writeProgressReport(out, "terms/class 7b.txt", "2026-12-21", view(), *grading, *grades,
                            onlyRow);
        return out.str();
    }
};

// How many times part stands in text.
int countOf(const std::string &text, const std::string &part)
{
    // The search moves on by one character after a match, so overlapping matches count too: "aa"
    // stands twice in "aaa".
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// The two weights add up to 100. HW4 is excused and HW5 missing for the first student only, and
// Bonus is extra credit: its points add to those earned in Exams but not to those possible.
const char WORKED_EXAMPLE[] = "decimals = 2\n"
                              "[points]\nHW1 = 50\nHW2 = 100\nHW3 = 24\nHW4 = 30\nHW5 = 20\n"
                              "Bonus = 5\n"
                              "[[category]]\nname = \"Homework\"\nweight = 30\n"
                              "columns = [\"HW*\"]\ndrop_lowest = 2\n"
                              "[[category]]\nname = \"Exams\"\nweight = 70\n"
                              "columns = [\"Exam*\"]\nextra = [\"Bonus*\"]\n"
                              "[excused]\n\"Adams, Ann\" = [\"HW4\"]\n"
                              "[missing]\n\"Adams, Ann\" = [\"HW5\"]\n";

// Homework without the excused HW4 is 50/50, 65/100, 12/24 and 0/20. Dropping HW2 and HW5 leaves
// 62 of 74, 83.78 %; dropping the two lowest percentages, HW5 and HW3, would leave only 115 of
// 150, 76.67 %. So the row tells the best choice from the simple one. Exams are 84 + 90 + 5 = 179
// of 200, 89.50 %. The total is 0.3 * 83.78 + 0.7 * 89.50 = 87.79.
TEST(ProgressReport, TheWorkedExampleOnItsStudentsSheet)
{
    GradedBook book;
    book.addTitles({"Bonus", "Exam 1", "Exam 2", "HW1", "HW2", "HW3", "HW4", "HW5"});
    // The 20 entered for HW5 must give way to the missing mark, which makes it 0 of 20, and the 0
    // entered for HW4 must show as a dash, since excused work has no score.
    book.addStudent("Adams, Ann", {5, 84, 90, 50, 65, 12, 0, 20});
    book.addStudent("Baker, Ben", {3, 70, 78, 44, 90, 20, 25, 15});
    book.grade(WORKED_EXAMPLE);
    std::string page = book.page(0);
    // Each fragment is looked for by itself, so the order of the sections is not checked, and one
    // run names every fragment that is not found.
    for (const char *shown : {
             "<title>Progress report: Adams, Ann, class 7b.txt</title>",
             "<h1 id=\"sheet1\">Progress report: Adams, Ann</h1>",
             "<dt>Class</dt><dd>class 7b.txt</dd><dt>Date</dt><dd>2026-12-21</dd>",
             "<strong>87.79 %</strong>, letter <strong>B+</strong>",
             "<th scope=\"row\">Homework</th><td>30</td><td>30.0 %</td><td>62</td><td>74</td>"
             "<td>83.78 %</td><td class=\"text\">HW2, HW5</td>",
             "<th scope=\"row\">Exams</th><td>70</td><td>70.0 %</td><td>179</td><td>200</td>"
             "<td>89.50 %</td>",
             "<th scope=\"row\">Bonus</th><td class=\"text\">Exams</td><td>5</td><td>5</td>"
             "<td>100.00 %</td><td class=\"text\">Extra credit</td>",
             "<th scope=\"row\">HW2</th><td class=\"text\">Homework</td><td>65</td><td>100</td>"
             "<td>65.00 %</td><td class=\"text\">Dropped</td>",
             "<th scope=\"row\">HW4</th><td class=\"text\">Homework</td><td>&ndash;</td>"
             "<td>30</td><td>&ndash;</td><td class=\"text\">Excused</td>",
             "<th scope=\"row\">HW5</th><td class=\"text\">Homework</td><td>0</td><td>20</td>"
             "<td>0.00 %</td><td class=\"text\">Missing, dropped</td>",
             "<h2>Missing work</h2>\n<ul>\n<li>HW5</li>\n</ul>",
             "<tr><th scope=\"row\">Letter</th><td>A</td><td>A-</td><td>B+</td>",
         })
        EXPECT_NE(page.find(shown), std::string::npos) << shown;
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(ProgressReport, WithoutCategoriesEveryColumnCountsOutOf100)
{
    GradedBook book;
    book.addTitles({"Essay", "Quiz"});
    book.addStudent("Adams, Ann", {80, 9});
    book.grade("");
    std::string page = book.page(0);
    // Without a [points] table both columns are out of 100, the quiz as well: 80 + 9 = 89 of 200,
    // which is 44.5 % at the default single decimal.
    EXPECT_NE(page.find("Every column counts, each out of its points: 89 points earned of 200 "
                        "possible."),
              std::string::npos);
    EXPECT_NE(page.find("<strong>44.5 %</strong>, letter <strong>F</strong>"), std::string::npos);
    EXPECT_NE(page.find("<h2>Missing work</h2>\n<p>None.</p>"), std::string::npos);
    EXPECT_EQ(page.find("Category</th>"), std::string::npos);
}

// A class of six: every score is a number no other score, mean or median of
// the class is, so that a page holding one can be told.
void fillDistinctClass(GradedBook *book)
{
    book->addTitles({"Essay", "Quiz", "Test"});
    const char *names[] = {"Adams, Ann",  "Baker, Ben", "Chen, Li",
                           "Diaz, Maria", "Evans, Tom", "Fox, <Jo> & Co"};
    // Row 2, for example, gets 62.25, 7.325 and 77.5. The last name carries markup characters, so
    // it also shows whether names are escaped.
    for (int row = 0; row < 6; row++)
        book->addStudent(names[row], {60.25 + row, 7.125 + row / 10.0, 71.5 + 3 * row});
}

TEST(ProgressReport, OneStudentsPageHoldsNothingOfAnyoneElse)
{
    GradedBook book;
    fillDistinctClass(&book);
    // The identifiers and the excused and missing marks belong to different students, so a sheet
    // that took its data from the wrong row would have something to give away.
    book.grade("[students.\"Chen, Li\"]\nid = \"S-3\"\n[students.\"Baker, Ben\"]\nid = \"S-2\"\n"
               "[excused]\n\"Baker, Ben\" = [\"Test\"]\n[missing]\n\"Diaz, Maria\" = [\"Quiz\"]\n");
    for (int row = 0; row < book.students; row++) {
        std::string page = book.page(row);
        EXPECT_EQ(countOf(page, "<article"), 1);
        for (int other = 0; other < book.students; other++) {
            // The stream prints the score as the page does, 60.25 for row 0. The search below puts
            // > and < around it, so only a whole cell matches, not digits inside a longer number.
            std::ostringstream score;
            score << book.scores[other][0];
            bool own = other == row;
            // Names are looked for as the page escapes them, and by their first word.
            std::string name = book.names[other];
            std::string firstWord = name.substr(0, name.find(','));
            if (name[0] == 'F')
                firstWord = "Fox";
            EXPECT_EQ(page.find(firstWord) != std::string::npos, own)
                << book.names[row] << "'s page and " << name;
            EXPECT_EQ(page.find(">" + score.str() + "<") != std::string::npos, own)
                << book.names[row] << "'s page and the essay score " << score.str();
        }
        // An identifier is kept off every sheet, even that of the student who has it.
        EXPECT_EQ(page.find("S-"), std::string::npos) << "an identifier on " << book.names[row];
    }
    EXPECT_NE(book.page(5).find("Progress report: Fox, &lt;Jo&gt; &amp; Co</h1>"),
              std::string::npos);
}

TEST(ProgressReport, EverySheetBeginsAPrintedPageAndTheTitleNamesTheClass)
{
    GradedBook book;
    fillDistinctClass(&book);
    book.grade("");
    std::string page = book.page(-1);
    EXPECT_EQ(countOf(page, "<article class=\"sheet\""), book.students);
    EXPECT_NE(page.find("<title>Progress reports: class 7b.txt</title>"), std::string::npos);
    // The selector matches a sheet that directly follows another, so the first one gets no break
    // and no blank page comes out ahead of it: six sheets, five breaks.
    EXPECT_NE(page.find(".sheet + .sheet { break-before: page;"), std::string::npos);
    for (int row = 0; row < book.students; row++) {
        // Each name stands on its own sheet alone: in its heading.
        std::string heading = "Progress report: " + std::string(book.names[row]);
        if (row == 5)
            heading = "Progress report: Fox, &lt;Jo&gt; &amp; Co";
        // The closing tag ties the match to the heading. The title says "Progress reports", so it
        // cannot add to the count.
        EXPECT_EQ(countOf(page, heading + "</h1>"), 1) << heading;
    }
    // A class without students must still grade and give a page, with a sentence in place of the
    // sheets.
    GradedBook empty;
    empty.grade("");
    EXPECT_NE(empty.page(-1).find("<h1>Progress reports: class 7b.txt</h1>\n<p>The class has no "
                                  "students yet.</p>"),
              std::string::npos);
}

TEST(ProgressReport, TheClassFiguresOfAColumnNeedFiveScores)
{
    GradedBook book;
    fillDistinctClass(&book);
    // Essay: six scores; Quiz: five, one excused; Test: four, one excused and
    // one not graded yet.
    book.grade("missing_percent = 50\n[points]\nQuiz = 10\n"
               "[excused]\n\"Adams, Ann\" = [\"Quiz\", \"Test\"]\n"
               "[ungraded]\n\"Baker, Ben\" = [\"Test\"]\n"
               "[missing]\n\"Chen, Li\" = [\"Quiz\"]\n");
    // The first student is excused from Quiz and Test, so this sheet also shows that the class's
    // figures do not hang on the student's own score: Quiz has them, Test does not.
    std::string page = book.page(0);
    // Essay: 60.25 to 65.25, mean and median 62.75.
    EXPECT_NE(page.find("<td class=\"text\"></td><td>62.8</td><td>62.8</td></tr>"),
              std::string::npos);
    // Quiz: 7.225, 5 (missing: half of 10), 7.425, 7.525, 7.625: mean 6.96, median 7.425.
    EXPECT_NE(page.find("<td class=\"text\">Excused</td><td>7.0</td><td>7.4</td></tr>"),
              std::string::npos);
    // Test: four scores only.
    EXPECT_NE(page.find("<td class=\"text\">Excused</td><td>&ndash;</td><td>&ndash;</td></tr>\n"
                        "</tbody>"),
              std::string::npos);
    // Not graded yet: no score, no percentage.
    EXPECT_NE(book.page(1).find("<td>&ndash;</td><td>100</td><td>&ndash;</td><td "
                                "class=\"text\">Not graded yet</td><td>&ndash;</td><td>&ndash;</"
                                "td></tr>\n</tbody>"),
              std::string::npos)
        << book.page(1);
}

struct DateCase {
    const char *label;
    const char *epoch;
    const char *date; // empty: refused
};

class ReportDate : public testing::TestWithParam<DateCase> {};

TEST_P(ReportDate, ComesFromSourceDateEpochInUtc)
{
    // The environment belongs to the whole process, so the variable is removed right after the
    // call, before any check, and cannot reach a later test.
    setenv("SOURCE_DATE_EPOCH", GetParam().epoch, 1);
    std::string date = "unset";
    std::string badEpoch;
    bool made = reportDate(&date, &badEpoch);
    unsetenv("SOURCE_DATE_EPOCH");
    // An empty date in the row chooses the refusal: the text comes back unchanged in badEpoch, and
    // the message quotes it.
    if (GetParam().date[0] == '\0') {
        EXPECT_FALSE(made);
        EXPECT_EQ(badEpoch, GetParam().epoch);
        EXPECT_EQ(badEpochRefusal(badEpoch),
                  "gradebook: SOURCE_DATE_EPOCH is not a whole number of seconds since "
                  "1970 up to the year 9999: \"" +
                      std::string(GetParam().epoch) + "\"");
    } else {
        EXPECT_TRUE(made) << badEpoch;
        EXPECT_EQ(date, GetParam().date);
    }
}

// The rows stand on both sides of each limit: 86399 is 23:59:59 of the first day and 86400 the
// next midnight; 253402300799 is the last second of 9999 and one more is refused. The leading
// blank matters because strtoll and its kin would skip it, and the last number does not fit in 64
// bits. A variable set to nothing is refused, unlike one that is not set.
INSTANTIATE_TEST_SUITE_P(
    Epochs, ReportDate,
    testing::Values(DateCase{"TheStart", "0", "1970-01-01"},
                    DateCase{"TheLastSecondOfADay", "86399", "1970-01-01"},
                    DateCase{"TheNextDay", "86400", "1970-01-02"},
                    DateCase{"ALeapDay", "1709164800", "2024-02-29"},
                    DateCase{"TheLastDay", "253402300799", "9999-12-31"},
                    DateCase{"BeyondTheYear9999", "253402300800", ""},
                    DateCase{"Negative", "-1", ""}, DateCase{"NotANumber", "yesterday", ""},
                    DateCase{"ANumberAndMore", "86400s", ""}, DateCase{"ABlankFirst", " 86400", ""},
                    DateCase{"Empty", "", ""}, DateCase{"Overflowing", "99999999999999999999", ""}),
    CaseLabel());

TEST(ReportDate, WithoutSourceDateEpochIsToday)
{
    unsetenv("SOURCE_DATE_EPOCH");
    std::string date;
    std::string badEpoch;
    // The clock is read on both sides of the call because midnight may pass in between; either day
    // is then right. Without the variable the day is the local one, hence localtime_r, where the
    // cases above are in UTC.
    std::time_t before = std::time(nullptr);
    ASSERT_TRUE(reportDate(&date, &badEpoch));
    std::time_t after = std::time(nullptr);
    char today[2][16];
    for (int at = 0; at < 2; at++) {
        std::tm parts{};
        localtime_r(at == 0 ? &before : &after, &parts);
        std::strftime(today[at], sizeof today[at], "%Y-%m-%d", &parts);
    }
    EXPECT_TRUE(date == today[0] || date == today[1]) << date;
}

} // namespace
