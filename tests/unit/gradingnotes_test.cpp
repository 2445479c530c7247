// Unit tests of what a grading file gives each column and says of it: the
// points of [points] by title or by pattern (an exact title first, then the
// longer pattern), and the notes of the grading in their order, each in its
// words.
#include "gradesreport.h"
#include "gradingfile.h"
#include "messages.h"
#include "test_book.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A book of the titles HW 1, HW 10, HW 2, Lab* and Quiz, graded by text.
struct NotedBook : TestBook {
    std::unique_ptr<Grading> grading = std::make_unique<Grading>();

    explicit NotedBook(const char *gradingText)
    {
        addTitles({"HW 1", "HW 10", "HW 2", "Lab*", "Quiz"});
        addStudent("Adams", {1, 2, 3, 4, 5});
        Reason fault;
        EXPECT_EQ(readGradingText(gradingText, "g.toml", names, titles, students, columns,
                                  grading.get(), &fault),
                  GRADING_READ)
            << fault.detail;
    }

    std::vector<double> points() const
    {
        return std::vector<double>(grading->points, grading->points + columns);
    }

    std::vector<std::string> notes() const
    {
        std::vector<std::string> words;
        for (const GradeNote &note : gradingNotes(*grading, columns))
            words.push_back(gradeNoteText(note, "g.toml", view(), *grading));
        return words;
    }
};

TEST(Points, AnExactTitleWinsThenTheLongerPattern)
{
    NotedBook book("[points]\n\"HW 2\" = 30\n\"HW 1*\" = 20\n\"*\" = 5\n\"HW*\" = 10\n"
                   "\"Lab**\" = 7\n\"Exam*\" = 50\n");
    EXPECT_EQ(book.points(), (std::vector<double>{20, 20, 30, 7, 5}));
    EXPECT_TRUE(book.notes().empty());
}

TEST(Points, AColumnThatPointsGivesNothingCountsOutOf100WithANote)
{
    NotedBook book("[points]\n\"HW*\" = 10\n");
    EXPECT_EQ(book.points(), (std::vector<double>{10, 10, 10, 100, 100}));
    const std::string outOf100 = " no points: it counts out of 100";
    EXPECT_EQ(book.notes(),
              (std::vector<std::string>{"Note: <g.toml> gives the column \"Lab*\"" + outOf100,
                                        "Note: <g.toml> gives the column \"Quiz\"" + outOf100}));
    // Without a [points] table, every column is out of 100 as said.
    NotedBook none("decimals = 2\n");
    EXPECT_TRUE(none.notes().empty());
    // An exact title the book does not hold is still refused.
    TestBook book2;
    book2.addTitles({"Quiz"});
    auto grading = std::make_unique<Grading>();
    Reason fault;
    EXPECT_EQ(readGradingText("[points]\n\"Exam\" = 10\n", "g.toml", book2.names, book2.titles, 0,
                              1, grading.get(), &fault),
              GRADING_REFUSED);
    EXPECT_EQ(fault.detail, "the book has no column \"Exam\"");
}

// The columns without points first, then the letters above 100, then the
// columns in no category.
TEST(Notes, OfTheGradingInTheirOrder)
{
    NotedBook book("[points]\n\"HW*\" = 10\nQuiz = 10\n"
                   "[[category]]\ncolumns = [\"HW*\"]\n"
                   "[letters]\nA = 930\nB = 80\n\"A+\" = 100.5\nF = 0\n");
    const std::string extraCredit = ", above 100%: only extra credit can reach it";
    EXPECT_EQ(book.notes(),
              (std::vector<std::string>{
                  "Note: <g.toml> gives the column \"Lab*\" no points: it counts out of 100",
                  "Note: the letter \"A\" starts at 930" + extraCredit,
                  "Note: the letter \"A+\" starts at 100.5" + extraCredit,
                  "Note: <g.toml> puts the column \"Lab*\" in no category: it does not count",
                  "Note: <g.toml> puts the column \"Quiz\" in no category: it does not count"}));
}

} // namespace
