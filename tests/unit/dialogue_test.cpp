// Unit tests of the dialogue's commands: what an end-to-end run cannot see,
// the tables themselves, when a table is full or the input ends halfway
// through a command.
#include "console.h"
#include "console_capture.h"
#include "dialogue.h"
#include "scratch_directory.h"
#include "signals.h"
#include "test_book.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A small class, with a copy of its tables to compare with after a command.
class Dialogue : public testing::Test, protected TestBook {
protected:
    std::vector<char> namesBefore, titlesBefore, scoresBefore;
    int studentsBefore = 0, columnsBefore = 0;

    void SetUp() override
    {
        addTitles({"Exam", "Quiz"});
        addStudent("Baker", {72, 81});
        addStudent("Clark", {64, 70});
        remember();
    }

    void remember()
    {
        const char *nameBytes = reinterpret_cast<const char *>(names);
        const char *titleBytes = reinterpret_cast<const char *>(titles);
        const char *cells = reinterpret_cast<const char *>(scores);
        namesBefore.assign(nameBytes, nameBytes + sizeof(Text) * MAX_STUDENTS);
        titlesBefore.assign(titleBytes, titleBytes + sizeof(Text) * MAX_SCORES);
        scoresBefore.assign(cells, cells + sizeof(ScoreRow) * MAX_STUDENTS);
        studentsBefore = students;
        columnsBefore = columns;
    }

    // True when every byte of every table, and both counts, are as remembered.
    bool unchanged() const
    {
        const char *cells = reinterpret_cast<const char *>(scores);
        return students == studentsBefore && columns == columnsBefore &&
               std::memcmp(names, namesBefore.data(), namesBefore.size()) == 0 &&
               std::memcmp(titles, titlesBefore.data(), titlesBefore.size()) == 0 &&
               std::memcmp(cells, scoresBefore.data(), scoresBefore.size()) == 0;
    }
};

// The input ends at each point of each command: the command says so, and the
// grade book is exactly as it was, the student or column half typed nowhere.
TEST_F(Dialogue, InputEndingHalfwayThroughACommandChangesNothing)
{
    const struct {
        const char *command;
        const char *typed;
    } cuts[] = {
        {"new student", ""},          {"new student", "Adams\n"},
        {"new student", "Adams\n90"}, {"new student", "Adams\nx\n"},
        {"new column", ""},           {"new column", "Essay\n1\n"},
        {"new column", "Essay\n"},    {"change", "Baker\n"},
        {"change", "Baker\nQuiz\n"},  {"change", "Baker\nQuiz\nabc\n"},
    };
    for (const auto &cut : cuts) {
        CommandResult result = COMMAND_CHANGED;
        std::string typed = cut.typed;
        std::string command = cut.command;
        withConsole(typed, [&] {
            if (command == "new student")
                result = addNewStudent(names, titles, scores, &students, columns);
            else if (command == "new column")
                result = addColumnOfScores(names, titles, scores, students, &columns);
            else
                result = changeScore(names, titles, scores, &students, columns);
        });
        EXPECT_EQ(result, COMMAND_ENDED) << command << " " << typed;
        EXPECT_TRUE(unchanged()) << command << " " << typed;
    }
}

// The last score of a new cell typed without a line end still completes it.
TEST_F(Dialogue, ACommandCompletedJustBeforeTheEndIsKept)
{
    CommandResult result = COMMAND_ENDED;
    withConsole("Adams\n90 95",
                [&] { result = addNewStudent(names, titles, scores, &students, columns); });
    EXPECT_EQ(result, COMMAND_CHANGED);
    ASSERT_EQ(students, 3);
    EXPECT_STREQ(names[0], "Adams");
    EXPECT_EQ(scores[0][1], 95);
    EXPECT_STREQ(names[2], "Clark");
    EXPECT_EQ(scores[2][0], 64);
}

// A full table refuses before it reads anything, and nothing is written past it.
TEST_F(Dialogue, AFullTableRefusesAndKeepsWithinItsCapacity)
{
    fill([](int row, int column) { return row + column / 100.0; });
    remember();
    std::string shown = withConsole("Zed\n1\n", [&] {
        EXPECT_EQ(addNewStudent(names, titles, scores, &students, columns), COMMAND_UNCHANGED);
        EXPECT_EQ(addColumnOfScores(names, titles, scores, students, &columns), COMMAND_UNCHANGED);
    });
    EXPECT_EQ(shown, "Cannot add a student: the grade book holds at most 100 students.\n"
                     "Cannot add a column: the grade book holds at most 50 score columns.\n");
    EXPECT_TRUE(unchanged());
}

// The menu tells quitting from the end of the input, and says whether a
// command changed the book: not an add of a name that is there, nor a
// change of a student who is not.
TEST_F(Dialogue, TheMenuEndsOnQuitOrAtTheEndOfTheInputAndTellsAChange)
{
    bool quit = false;
    bool changed = false;
    withConsole("x\nn\nBaker\nc\nZed\nq\n",
                [&] { quit = processMenu(names, titles, scores, &students, &columns, &changed); });
    EXPECT_TRUE(quit);
    EXPECT_FALSE(changed);
    withConsole("c\nBaker\nQuiz\n81\n",
                [&] { quit = processMenu(names, titles, scores, &students, &columns, &changed); });
    EXPECT_FALSE(quit);
    EXPECT_TRUE(changed) << "a change counts even when the score stays the same";
    EXPECT_TRUE(unchanged());
}

// ---- The recovery file ----

// A book to recover, in a scratch directory; the working folder and HOME are
// set back as they were after each test.
class Recovery : public ScratchDirectoryTest, protected TestBook {
protected:
    std::filesystem::path workingFolder = std::filesystem::current_path();
    std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";

    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        addTitles({"Exam"});
        addStudent("Adams", {85});
    }

    void TearDown() override
    {
        holdStopSignals(false); // the recovery file holds them back for good
        std::filesystem::current_path(workingFolder);
        setenv("HOME", home.c_str(), 1);
        ScratchDirectoryTest::TearDown();
    }

    std::string recover(const std::string &openedName)
    {
        return writeRecoveryFile(openedName, names, titles, scores, students, columns);
    }
};

TEST_F(Recovery, GoesBesideTheFileAndNeverReplacesOne)
{
    EXPECT_EQ(recover(path("book.txt")), path("book.txt.save"));
    EXPECT_EQ(fileContent("book.txt.save"), "1 1\nAdams\n85 \nExam\n");
    writeFile("book.txt.save.1", "taken");
    EXPECT_EQ(recover(path("book.txt")), path("book.txt.save.2"));
    EXPECT_EQ(fileContent("book.txt.save.1"), "taken");
}

// The numbered names stop at FILE.save.99: with every one taken, the
// recovery file goes to the current folder.
TEST_F(Recovery, NumberedNamesStopAtNinetyNine)
{
    std::filesystem::current_path(directory);
    writeFile("book.txt.save", "taken");
    for (int number = 1; number <= 98; number++)
        writeFile("book.txt.save." + std::to_string(number), "taken");
    EXPECT_EQ(recover("book.txt"), "book.txt.save.99");
    EXPECT_EQ(recover("book.txt"), "gradebook.save");
    EXPECT_FALSE(std::filesystem::exists(path("book.txt.save.100")));
}

// Where nothing can be written beside the file, the current folder; where
// nothing can be written there either, the home folder; then nowhere.
TEST_F(Recovery, FallsBackToTheCurrentFolderThenTheHomeFolder)
{
    std::filesystem::current_path(directory);
    EXPECT_EQ(recover(path("no/such/folder/book.txt")), "gradebook.save");
    EXPECT_EQ(fileContent("gradebook.save"), "1 1\nAdams\n85 \nExam\n");

    std::filesystem::create_directory(path("home"));
    setenv("HOME", path("home").c_str(), 1);
    std::filesystem::current_path("/proc"); // takes no file, not even from root
    EXPECT_EQ(recover(path("no/such/folder/book.txt")), path("home") + "/gradebook.save");
    EXPECT_EQ(fileContent("home/gradebook.save"), "1 1\nAdams\n85 \nExam\n");

    unsetenv("HOME");
    EXPECT_EQ(recover(""), "");
}

} // namespace
