// Unit tests of the undo and redo stacks and of the checks before a step:
// the stacks a history's rows make, steps back and forward over real
// histories, a history cut anywhere in its last save, forged rows, the
// grading file put back, and a name followed back through its renames.
#include "undostack.h"

#include "gradingfile.h"
#include "scorefile.h"
#include "scratch_directory.h"
#include "wholefile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// ---- The stacks ----

// A row of the file "class.txt": its save, what it does and of which save.
HistoryRow stackedRow(long save, HistoryAction action, long of, const char *file = "class.txt")
{
    HistoryRow row;
    row.save = save;
    row.action = action;
    row.of = of;
    row.file = file;
    return row;
}

HistoryRow savedRow(long save)
{
    return stackedRow(save, ACTION_SAVE, 0);
}

HistoryRow undoRow(long save, long of)
{
    return stackedRow(save, ACTION_UNDO, of);
}

HistoryRow redoRow(long save, long of)
{
    return stackedRow(save, ACTION_REDO, of);
}

// Returns a stack from the top down, as "3 2 1".
std::string fromTop(SaveStack stack)
{
    std::string saves;
    for (long save = topSave(stack); save != 0; save = topSave(stack)) {
        saves += (saves.empty() ? "" : " ") + std::to_string(save);
        popSave(&stack);
    }
    return saves;
}

struct StackCase {
    const char *what;
    std::vector<HistoryRow> rows;
    const char *undo; // the undo stack, from its top
    const char *redo;
};

class Stacks : public testing::TestWithParam<StackCase> {};

TEST_P(Stacks, AreWhatTheRowsMake)
{
    SaveStacks stacks;
    stacks.file = "class.txt";
    for (const HistoryRow &row : GetParam().rows)
        stackRow(row, &stacks);
    EXPECT_EQ(fromTop(stacks.undo), GetParam().undo);
    EXPECT_EQ(fromTop(stacks.redo), GetParam().redo);
}

INSTANTIATE_TEST_SUITE_P(
    EachHistory, Stacks,
    testing::Values(
        StackCase{"saves", {savedRow(1), savedRow(2), savedRow(2), savedRow(3)}, "3 2 1", ""},
        StackCase{"an undo", {savedRow(1), savedRow(2), undoRow(3, 2), undoRow(3, 2)}, "1", "2"},
        StackCase{"two undos",
                  {savedRow(1), savedRow(2), savedRow(3), undoRow(4, 3), undoRow(5, 2)},
                  "1",
                  "2 3"},
        StackCase{"an undo done again",
                  {savedRow(1), savedRow(2), undoRow(3, 2), redoRow(4, 2)},
                  "2 1",
                  ""},
        StackCase{"an undo of an undo's redo",
                  {savedRow(1), savedRow(2), undoRow(3, 2), redoRow(4, 2), undoRow(5, 2)},
                  "1",
                  "2"},
        StackCase{
            "back two, forward one",
            {savedRow(1), savedRow(2), savedRow(3), undoRow(4, 3), undoRow(5, 2), redoRow(6, 2)},
            "2 1",
            "3"},
        StackCase{"a save empties the redo stack",
                  {savedRow(1), savedRow(2), undoRow(3, 2), savedRow(4)},
                  "4 1",
                  ""},
        StackCase{"an undo of a save not on top moves nothing",
                  {savedRow(1), savedRow(2), undoRow(3, 1), redoRow(4, 2)},
                  "2 1",
                  ""},
        StackCase{"another file's rows",
                  {savedRow(1), stackedRow(2, ACTION_SAVE, 0, "class.bak"),
                   stackedRow(3, ACTION_UNDO, 1, "class.bak"), savedRow(4)},
                  "4 1",
                  ""}),
    [](const testing::TestParamInfo<StackCase> &info) {
        std::string name;
        for (const char *c = info.param.what; *c != '\0'; c++)
            name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(Stacks, KeepRunsOfSavesNotTheSaves)
{
    SaveStacks stacks;
    stacks.file = "class.txt";
    for (long save = 1; save <= 100000; save++)
        stackRow(savedRow(save), &stacks);
    for (long save = 100001; save <= 100100; save++)
        stackRow(undoRow(save, 100000 - (save - 100001)), &stacks);
    EXPECT_EQ(stacks.undo.runs.size(), 1u);
    EXPECT_EQ(stacks.redo.runs.size(), 1u);
    EXPECT_EQ(topSave(stacks.undo), 99900);
    EXPECT_EQ(topSave(stacks.redo), 99901);
}

// ---- Steps over a real history ----

const char BOOK_A[] = "2 2\nAdams\n85 92 \nBaker\n72 81 \nExam\nQuiz\n";
const char BOOK_B[] = "3 2\nAdams\n85 93 \nBaker\n72 81 \nCho\n60 70 \nExam\nQuiz\n";
const char BOOK_C[] = "2 3\nAdams\n85 1 94 \nCho\n60 2 70 \nExam\nLab\nQuiz\n";
// A grading file before and after the student's excused work was taken out.
const char GRADING_BEFORE[] =
    "[points]\nExam = 100\nQuiz = 20\n\n[excused]\n\"Adams\" = [\"Quiz\"]\n";
const char GRADING_AFTER[] = "[points]\nExam = 100\nQuiz = 20\n";

class Steps : public ScratchDirectoryTest {
protected:
    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        setenv("TZ", "UTC", 1);
        setenv("SOURCE_DATE_EPOCH", "1766322192", 1);
        tzset();
    }
    void TearDown() override
    {
        unsetenv("SOURCE_DATE_EPOCH");
        unsetenv("TZ");
        ScratchDirectoryTest::TearDown();
    }
    std::string file() const { return path("class.txt"); }
    // Saves text as the class and records it against before (nullptr: a
    // new class).
    void save(const char *before, const char *text)
    {
        writeFile("class.txt", text);
        std::string old = before == nullptr ? "" : before;
        HistoryAppend outcome = APPEND_FAILED;
        ASSERT_EQ(
            recordSave(file().c_str(), before == nullptr ? nullptr : &old, text, &outcome).error,
            0);
        ASSERT_EQ(outcome, APPEND_DONE);
    }
    // Plans a step on the class as it stands now.
    StepResult plan(StepKind kind, StepPlan *plan)
    {
        std::string grading = fileContent("class.grading.toml");
        bool there = access(path("class.grading.toml").c_str(), F_OK) == 0;
        return planStep(kind, file().c_str(), fileContent("class.txt"), there ? &grading : nullptr,
                        plan);
    }
    // Takes a step as the command does: its files, then its rows.
    StepResult step(StepKind kind)
    {
        StepPlan planned;
        StepResult result = plan(kind, &planned);
        if (result != STEP_READY)
            return result;
        if (planned.gradingChanges)
            writeFile("class.grading.toml", planned.gradingText);
        writeFile("class.txt", planned.scoreText);
        HistoryAppend outcome = APPEND_FAILED;
        EXPECT_EQ(appendHistory(file().c_str(), planned.rows, &outcome).error, 0);
        return result;
    }
    // The class saved as BOOK_A, then changed to BOOK_B with its grading
    // file from gradingBefore to GRADING_AFTER: the files as that save left
    // them, and the rows it would record.
    std::vector<HistoryRow> rowsOfGradedSave(const char *gradingBefore)
    {
        save(nullptr, BOOK_A);
        writeFile("class.grading.toml", GRADING_AFTER);
        writeFile("class.txt", BOOK_B);
        std::string before = BOOK_A;
        std::vector<HistoryRow> rows;
        appendSaveChanges(&before, BOOK_B, &rows);
        appendGradingChanges(gradingBefore, GRADING_AFTER, &rows);
        return rows;
    }
};

// One step, and the book it must leave, or how it is refused.
struct Walk {
    StepKind kind;
    StepResult result;
    const char *book; // nullptr: as it was
};

TEST_F(Steps, WalkBackAndForwardThroughTheSaves)
{
    save(nullptr, BOOK_A);
    save(BOOK_A, BOOK_B);
    save(BOOK_B, BOOK_C);
    const Walk walk[] = {
        {STEP_REDO, STEP_NOTHING_TO_REDO, nullptr},
        {STEP_UNDO, STEP_READY, BOOK_B},
        {STEP_UNDO, STEP_READY, BOOK_A},
        {STEP_UNDO, STEP_MADE_CLASS, nullptr},
        {STEP_REDO, STEP_READY, BOOK_B},
        {STEP_UNDO, STEP_READY, BOOK_A},
        {STEP_REDO, STEP_READY, BOOK_B},
        {STEP_REDO, STEP_READY, BOOK_C},
        {STEP_REDO, STEP_NOTHING_TO_REDO, nullptr},
        {STEP_UNDO, STEP_READY, BOOK_B},
    };
    int at = 0;
    for (const Walk &next : walk) {
        std::string before = fileContent("class.txt");
        EXPECT_EQ(step(next.kind), next.result) << "step " << at;
        EXPECT_EQ(fileContent("class.txt"), next.book == nullptr ? before : next.book)
            << "step " << at;
        at++;
    }
    // A save after an undo empties the redo stack.
    save(BOOK_B, BOOK_A);
    EXPECT_EQ(step(STEP_REDO), STEP_NOTHING_TO_REDO);
    EXPECT_EQ(step(STEP_UNDO), STEP_READY);
    EXPECT_EQ(fileContent("class.txt"), BOOK_B);
}

TEST_F(Steps, SayWhichSaveAndHowManyChanges)
{
    save(nullptr, BOOK_A);
    save(BOOK_A, BOOK_B);
    StepPlan planned;
    ASSERT_EQ(plan(STEP_UNDO, &planned), STEP_READY);
    EXPECT_EQ(planned.time, "2025-12-21T13:03:12+00:00");
    EXPECT_EQ(planned.changes, 3); // Adams's Quiz, and Cho's two cells
    EXPECT_EQ(planned.save, 2);
    for (const HistoryRow &row : planned.rows) {
        EXPECT_EQ(row.action, ACTION_UNDO);
        EXPECT_EQ(row.of, 2);
        EXPECT_EQ(row.before, bytesHash(BOOK_B));
        EXPECT_EQ(row.book, bytesHash(BOOK_A));
    }
}

TEST_F(Steps, AreRefusedWhereTheBookIsNotAsTheSaveLeftIt)
{
    save(nullptr, BOOK_A);
    save(BOOK_A, BOOK_B);
    writeFile("class.txt", BOOK_C);
    EXPECT_EQ(step(STEP_UNDO), STEP_BOOK_CHANGED);
    writeFile("class.txt", BOOK_B);
    ASSERT_EQ(step(STEP_UNDO), STEP_READY);
    writeFile("class.txt", BOOK_C);
    EXPECT_EQ(step(STEP_REDO), STEP_BOOK_CHANGED);
}

TEST_F(Steps, AHistoryCutInItsLastSaveNeverHalfUndoes)
{
    save(nullptr, BOOK_A);
    save(BOOK_A, BOOK_B);
    std::string whole = fileContent("class.history.csv");
    save(BOOK_B, BOOK_C);
    std::string longer = fileContent("class.history.csv");
    ASSERT_GT(longer.size(), whole.size());
    for (size_t cut = whole.size(); cut < longer.size(); cut++) {
        writeFile("class.history.csv", longer.substr(0, cut));
        StepPlan planned;
        StepResult result = plan(STEP_UNDO, &planned);
        // Never half undone: refused, or (a cut after the last row's CR,
        // which may leave it whole) undone whole.
        if (result == STEP_READY) {
            EXPECT_EQ(planned.scoreText, BOOK_B) << "cut at " << cut;
        } else {
            EXPECT_TRUE(result == STEP_ROWS_DO_NOT_ADD_UP || result == STEP_BOOK_CHANGED)
                << "cut at " << cut << ": " << result;
        }
        if (cut + 1 < longer.size()) {
            EXPECT_NE(result, STEP_READY) << "cut at " << cut;
        }
    }
}

// Appends a save of rows to the history, as a forger would.
void forge(const std::string &file, std::vector<HistoryRow> rows)
{
    HistoryAppend outcome = APPEND_FAILED;
    ASSERT_EQ(appendHistory(file.c_str(), std::move(rows), &outcome).error, 0);
}

HistoryRow scoreRow(const char *student, const char *column, const char *old, const char *now,
                    const char *before, const char *after)
{
    HistoryRow row;
    row.change = CHANGE_SCORE;
    row.student = student;
    row.column = column;
    row.oldValue = old;
    row.newValue = now;
    row.before = bytesHash(before);
    row.book = bytesHash(after);
    return row;
}

TEST_F(Steps, AForgedSaveWhoseHashesDoNotAddUpIsRefused)
{
    save(nullptr, BOOK_A);
    save(BOOK_A, BOOK_B);
    // Claims to have turned BOOK_A into the book there, with a score that
    // was never in it.
    forge(file(), {scoreRow("Adams", "Quiz", "10", "93", BOOK_A, BOOK_B)});
    EXPECT_EQ(step(STEP_UNDO), STEP_ROWS_DO_NOT_ADD_UP);
    EXPECT_EQ(fileContent("class.txt"), BOOK_B);
    // Rows of one save that record two different books.
    forge(file(), {scoreRow("Adams", "Quiz", "92", "93", BOOK_A, BOOK_B),
                   scoreRow("Cho", "Quiz", "1", "70", BOOK_C, BOOK_B)});
    EXPECT_EQ(step(STEP_UNDO), STEP_ROWS_DO_NOT_ADD_UP);
    EXPECT_EQ(fileContent("class.txt"), BOOK_B);
}

TEST_F(Steps, ACopyIsRefusedAsANewClass)
{
    writeFile("class.txt", BOOK_A);
    HistoryRow copy;
    copy.change = CHANGE_COPY;
    copy.oldValue = "/elsewhere/class.txt";
    copy.before = bytesHash(BOOK_A);
    copy.book = bytesHash(BOOK_A);
    forge(file(), {copy});
    EXPECT_EQ(step(STEP_UNDO), STEP_MADE_CLASS);
    EXPECT_EQ(step(STEP_REDO), STEP_NOTHING_TO_REDO);
}

TEST_F(Steps, WithoutAHistoryOrASaveOfTheFile)
{
    writeFile("class.txt", BOOK_A);
    EXPECT_EQ(step(STEP_UNDO), STEP_NO_HISTORY);
    EXPECT_EQ(step(STEP_REDO), STEP_NO_HISTORY);
    writeFile("class.bak", BOOK_A);
    std::string old = BOOK_A;
    HistoryAppend outcome = APPEND_FAILED;
    ASSERT_EQ(recordSave(path("class.bak").c_str(), &old, BOOK_B, &outcome).error, 0);
    EXPECT_EQ(step(STEP_UNDO), STEP_NOTHING_TO_UNDO);
    EXPECT_EQ(step(STEP_REDO), STEP_NOTHING_TO_REDO);
}

// ---- The grading file ----

class GradingSteps : public Steps {
protected:
    // A save that removed Adams from the book and the grading file.
    void SetUp() override
    {
        Steps::SetUp();
        save(nullptr, BOOK_A);
        writeFile("class.grading.toml", GRADING_AFTER);
        writeFile("class.txt", AFTER);
        std::string before = BOOK_A;
        std::vector<HistoryRow> rows;
        appendSaveChanges(&before, AFTER, &rows);
        appendGradingChanges(GRADING_BEFORE, GRADING_AFTER, &rows);
        forge(file(), rows);
    }
    static constexpr const char *AFTER = "1 2\nBaker\n72 81 \nExam\nQuiz\n";
};

TEST_F(GradingSteps, TheGradingFileIsPutBackAndDoneAgain)
{
    StepPlan planned;
    ASSERT_EQ(plan(STEP_UNDO, &planned), STEP_READY);
    EXPECT_TRUE(planned.gradingChanges);
    EXPECT_EQ(planned.gradingText, GRADING_BEFORE);
    EXPECT_EQ(planned.changes, 2);
    ASSERT_EQ(step(STEP_UNDO), STEP_READY);
    EXPECT_EQ(fileContent("class.grading.toml"), GRADING_BEFORE);
    EXPECT_EQ(fileContent("class.txt"), BOOK_A);
    ASSERT_EQ(step(STEP_REDO), STEP_READY);
    EXPECT_EQ(fileContent("class.grading.toml"), GRADING_AFTER);
    EXPECT_EQ(fileContent("class.txt"), AFTER);
}

TEST_F(GradingSteps, AnUndoCutShortBetweenItsFilesIsCompletedWithItsRows)
{
    // Killed after the grading file took its name, before the class did.
    writeFile("class.grading.toml", GRADING_BEFORE);
    StepPlan planned;
    ASSERT_EQ(plan(STEP_UNDO, &planned), STEP_READY);
    EXPECT_FALSE(planned.gradingChanges);
    EXPECT_EQ(planned.scoreText, BOOK_A);
    int gradingRows = 0;
    for (const HistoryRow &row : planned.rows)
        gradingRows += row.change == CHANGE_GRADING_FILE;
    EXPECT_GT(gradingRows, 0);
}

TEST_F(GradingSteps, AreRefusedWhereTheGradingFileIsNeitherTextOfTheSave)
{
    writeFile("class.grading.toml", "[points]\nExam = 50\n");
    EXPECT_EQ(step(STEP_UNDO), STEP_GRADING_CHANGED);
    std::remove(path("class.grading.toml").c_str());
    EXPECT_EQ(step(STEP_UNDO), STEP_GRADING_CHANGED);
    EXPECT_EQ(fileContent("class.txt"), AFTER);
}

TEST_F(Steps, AForgedGradingLineIsRefused)
{
    std::vector<HistoryRow> rows = rowsOfGradedSave(GRADING_BEFORE);
    // A line that fits where it stands, but is not the one the hash records.
    bool forged = false;
    for (HistoryRow &row : rows)
        if (row.change == CHANGE_GRADING_FILE && row.oldValue == "[excused]") {
            row.oldValue = "[missing]";
            forged = true;
        }
    ASSERT_TRUE(forged);
    forge(file(), rows);
    EXPECT_EQ(step(STEP_UNDO), STEP_ROWS_DO_NOT_ADD_UP);
    EXPECT_EQ(fileContent("class.grading.toml"), GRADING_AFTER);
    EXPECT_EQ(fileContent("class.txt"), BOOK_B);
}

TEST_F(Steps, AGradingFileThatWouldNotReadIsNotPutBack)
{
    // Hashes that add up, of a text that is no grading file.
    std::vector<HistoryRow> rows = rowsOfGradedSave("[points\nExam = 100\n");
    forge(file(), rows);
    EXPECT_EQ(step(STEP_UNDO), STEP_GRADING_REFUSED);
    EXPECT_EQ(fileContent("class.grading.toml"), GRADING_AFTER);
    EXPECT_EQ(fileContent("class.txt"), BOOK_B);
}

// ---- A name back through its renames ----

HistoryRow renameRow(long save, HistoryChange change, const char *old, const char *now)
{
    HistoryRow row = savedRow(save);
    row.change = change;
    row.oldValue = old;
    row.newValue = now;
    return row;
}

TEST(SaveRows, GiveBackABookWithEmptyNames)
{
    // A student renamed to an empty name, and an empty title added.
    HistoryRow rename = renameRow(1, CHANGE_RENAME_STUDENT, "Adams", "");
    HistoryRow added = savedRow(1);
    added.change = CHANGE_ADD_COLUMN;
    added.student = "Baker";
    added.newValue = "7";
    std::unique_ptr<Book> book(new Book);
    ASSERT_TRUE(loadBook(BOOK_A, book.get()));
    applySaveRows({rename, added}, false, book.get());
    std::string after =
        scoreFileText(book->names, book->titles, book->scores, book->students, book->columns);
    EXPECT_EQ(after, "2 3\n\n0 85 92 \nBaker\n7 72 81 \n\nExam\nQuiz\n");
    applySaveRows({rename, added}, true, book.get());
    EXPECT_EQ(scoreFileText(book->names, book->titles, book->scores, book->students, book->columns),
              BOOK_A);
}

TEST(NamesBack, FollowTheRenamesIntoTheName)
{
    std::vector<HistoryRow> renames{
        renameRow(3, CHANGE_RENAME_STUDENT, "Ore, Asa", "Øre, Åsa"),
        renameRow(5, CHANGE_RENAME_COLUMN, "Quiz", "Øre, Åsa"),
        renameRow(7, CHANGE_RENAME_STUDENT, "Asa", "Ore, Asa"),
        renameRow(9, CHANGE_RENAME_STUDENT, "Øre, Åsa", "Öre, Åsa"),
        renameRow(11, CHANGE_RENAME_STUDENT, "Öre, Åsa", "Øre, Åsa"), // an undo's
    };
    std::vector<NameSpan> spans = namesBack("Øre, Åsa", CHANGE_RENAME_STUDENT, renames);
    EXPECT_EQ(nameAt(spans, 12), "Øre, Åsa");
    EXPECT_EQ(nameAt(spans, 10), "Öre, Åsa");
    EXPECT_EQ(nameAt(spans, 9), "Öre, Åsa");
    EXPECT_EQ(nameAt(spans, 8), "Øre, Åsa");
    EXPECT_EQ(nameAt(spans, 3), "Øre, Åsa");
    EXPECT_EQ(nameAt(spans, 2), "Ore, Asa");
    EXPECT_EQ(nameAt(spans, 1), "Ore, Asa");
    spans = namesBack("Øre, Åsa", CHANGE_RENAME_COLUMN, renames);
    EXPECT_EQ(nameAt(spans, 5), "Øre, Åsa");
    EXPECT_EQ(nameAt(spans, 4), "Quiz");
}

} // namespace
