// Unit tests of the history beside a class: the rows a save makes, their
// CSV, the time, the append after a row cut short, and reading it back.
#include "history.h"
#include "scorefile.h"
#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A row as a string, for comparing: Change|Student|Column|Old|New.
std::string shown(const HistoryRow &row)
{
    return changeWords(row) + "|" + row.student + "|" + row.column + "|" + row.oldValue + "|" +
           row.newValue;
}

// The rows of a save of the score file text after over before.
std::vector<std::string> rowsOfSave(const char *before, const char *after)
{
    std::vector<HistoryRow> rows;
    std::string old = before == nullptr ? "" : before;
    appendSaveChanges(before == nullptr ? nullptr : &old, after, &rows);
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const HistoryRow &row : rows)
        texts.push_back(shown(row));
    return texts;
}

// ---- The rows of each kind of change ----

struct SaveCase {
    const char *what;
    const char *before; // nullptr: no book there
    const char *after;
    std::vector<std::string> rows;
};

class HistoryRows : public testing::TestWithParam<SaveCase> {};

TEST_P(HistoryRows, AreTheChangesBetweenTheBooks)
{
    EXPECT_EQ(rowsOfSave(GetParam().before, GetParam().after), GetParam().rows);
}

const char BOOK[] = "2 2\nAdams\n85 92.4 \nBaker\n72 81 \nExam\nQuiz\n";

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
    [](const testing::TestParamInfo<SaveCase> &info) {
        std::string name = info.param.what;
        for (char &c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// ---- Scores ----

TEST(HistoryScore, ReadsBackAsTheSameDouble)
{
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
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].newValue, "88.8889");
}

// ---- The CSV ----

HistoryRow rowWith(HistoryChange change, const char *student, const char *column,
                   const char *oldValue, const char *newValue)
{
    HistoryRow row;
    row.time = "2026-12-21T14:03:12+01:00";
    row.change = change;
    row.student = student;
    row.column = column;
    row.oldValue = oldValue;
    row.newValue = newValue;
    row.book = "0123456789abcdef";
    return row;
}

TEST(HistoryText, QuotesAndGuardsAsTheCsvElsewhere)
{
    std::vector<HistoryRow> rows{
        rowWith(CHANGE_SCORE, "Baker, Ben", "=1+1", "-2", "+3"),
        rowWith(CHANGE_RENAME_STUDENT, "@x", "", "-2", "say \"hi\""),
        rowWith(CHANGE_GRADING_FILE, "", "", "[points]\r\n\"Quiz\" = 10\n", "0123456789abcdef"),
    };
    rows[1].undo = true;
    EXPECT_EQ(historyRowsText(rows),
              "2026-12-21T14:03:12+01:00,change score,\"Baker, Ben\",'=1+1,-2,+3,"
              "0123456789abcdef\r\n"
              "2026-12-21T14:03:12+01:00,undo rename student,'@x,,'-2,\"say \"\"hi\"\"\","
              "0123456789abcdef\r\n"
              "2026-12-21T14:03:12+01:00,grading file,,,\"[points]\r\n\"\"Quiz\"\" = 10\n\","
              "0123456789abcdef,0123456789abcdef\r\n");
}

TEST(HistoryText, ReadsBackAsWritten)
{
    std::vector<HistoryRow> rows{
        rowWith(CHANGE_SCORE, "Ærøskøbing, Åse", "Ελληνικά", "1e-05", "-2"),
        rowWith(CHANGE_RENAME_COLUMN, "", "'quoted", "=1+1", "@x, \"y\""),
        rowWith(CHANGE_ADD_STUDENT, "李小龍 👩‍🎓", " blanks around\t", "", ""),
        rowWith(CHANGE_GRADING_FILE, "", "", "# a comment\n[points]\n", "fedcba9876543210"),
    };
    rows[2].undo = true;
    std::vector<HistoryRow> read;
    readHistoryText(historyJoint("") + historyRowsText(rows), &read);
    ASSERT_EQ(read.size(), rows.size());
    for (size_t at = 0; at < rows.size(); at++) {
        EXPECT_EQ(shown(read[at]), shown(rows[at]));
        EXPECT_EQ(read[at].time, rows[at].time);
        EXPECT_EQ(read[at].book, rows[at].book);
    }
}

TEST(HistoryText, PassesOverRowsNotOurs)
{
    std::string good = historyRowsText({rowWith(CHANGE_SCORE, "A", "B", "1", "2")});
    std::string text = "Time,Change,Student,Column,Old,New,Book\r\n" + good +
                       "t,change score,A,B,1,2\r\n"                           // 6 cells
                       "t,change score,A,B,1,2,0123456789abcdef,x\r\n"        // 8 cells
                       "t,change scores,A,B,1,2,0123456789abcdef\r\n"         // no such change
                       "t,undo undo add student,A,B,1,2,0123456789abcdef\r\n" // twice undone
                       "t,change score,A,B,1,2,0123456789ABCDEF\r\n"          // upper case
                       "t,change score,A,B,1,2,0123456789abcde\r\n" +         // 15 digits
                       good +
                       good.substr(0, good.size() - 2); // no line end
    std::vector<HistoryRow> read;
    readHistoryText(text, &read);
    EXPECT_EQ(read.size(), 2u);
}

// ---- The time ----

struct TimeCase {
    const char *zone;
    const char *epoch;
    const char *time;
};

class HistoryTime : public testing::TestWithParam<TimeCase> {
protected:
    void TearDown() override
    {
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

INSTANTIATE_TEST_SUITE_P(
    ZonesAndEpochs, HistoryTime,
    testing::Values(TimeCase{"Europe/Berlin", "1766322192", "2025-12-21T14:03:12+01:00"},
                    TimeCase{"Europe/Berlin", "1782000000", "2026-06-21T02:00:00+02:00"},
                    TimeCase{"UTC", "0", "1970-01-01T00:00:00+00:00"},
                    TimeCase{"America/St_Johns", "1766322192", "2025-12-21T09:33:12-03:30"},
                    TimeCase{"Asia/Kolkata", "1766322192", "2025-12-21T18:33:12+05:30"}));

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
        EXPECT_EQ(time.substr(0, 14), std::string(now)) << bad;
        EXPECT_EQ(time.substr(19), "+00:00");
    }
}

// ---- Appending to the file ----

class HistoryFile : public ScratchDirectoryTest {
protected:
    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        setenv("TZ", "UTC", 1);
        setenv("SOURCE_DATE_EPOCH", "1766322192", 1);
        tzset();
        writeFile("class.txt", BOOK);
        chmod(path("class.txt").c_str(), 0640);
    }
    void TearDown() override
    {
        unsetenv("SOURCE_DATE_EPOCH");
        unsetenv("TZ");
        ScratchDirectoryTest::TearDown();
    }
    std::string append(std::vector<HistoryRow> rows)
    {
        return appendHistory(path("class.txt").c_str(), BOOK, std::move(rows));
    }
    std::vector<HistoryRow> read()
    {
        std::vector<HistoryRow> rows;
        std::string reason;
        EXPECT_EQ(readHistory(path("class.txt").c_str(), &rows, &reason), HISTORY_READ);
        return rows;
    }
};

TEST_F(HistoryFile, IsMadeWithTheHeaderAndTheClassFilesMode)
{
    EXPECT_EQ(append({}), "");
    struct stat info {};
    EXPECT_NE(stat(path("class.history.csv").c_str(), &info), 0);
    mode_t before = umask(0);
    EXPECT_EQ(append({rowWith(CHANGE_NEW_CLASS, "", "", "", "")}), "");
    umask(before);
    EXPECT_EQ(fileContent("class.history.csv"), "Time,Change,Student,Column,Old,New,Book\r\n"
                                                "2025-12-21T13:03:12+00:00,new class,,,,," +
                                                    bytesHash(BOOK) + "\r\n");
    ASSERT_EQ(stat(path("class.history.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(HistoryFile, IsNeverOpenerThanTheClassFile)
{
    writeFile("new.txt", BOOK);
    chmod(path("new.txt").c_str(), 0600);
    mode_t before = umask(0);
    EXPECT_EQ(
        appendHistory(path("new.txt").c_str(), BOOK, {rowWith(CHANGE_NEW_CLASS, "", "", "", "")}),
        "");
    umask(before);
    struct stat info {};
    ASSERT_EQ(stat(path("new.history.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(HistoryFile, ACutRowIsPassedOverAndTheNextBeginsOnItsOwnLine)
{
    std::string whole = "Time,Change,Student,Column,Old,New,Book\r\n" +
                        historyRowsText({rowWith(CHANGE_SCORE, "Adams", "Quiz", "1", "2")});
    for (const char *cut : {"2025-12-21T13:03:12+00:00,change sc",
                            "2025-12-21T13:03:12+00:00,change score,\"Baker, B",
                            "2025-12-21T13:03:12+00:00,grading file,,,\"[points]\r\n",
                            "2025-12-21T13:03:12+00:00,change score,Adams,Quiz,1,2,01234",
                            "2025-12-21T13:03:12+00:00,change score,Adams,Quiz,1,2,\r"}) {
        writeFile("class.history.csv", whole + cut);
        EXPECT_EQ(read().size(), 1u) << cut;
        ASSERT_EQ(append({rowWith(CHANGE_SCORE, "Baker, Ben", "Quiz", "3", "4")}), "");
        std::vector<HistoryRow> rows = read();
        ASSERT_EQ(rows.size(), 2u) << cut;
        EXPECT_EQ(shown(rows[1]), "change score|Baker, Ben|Quiz|3|4") << cut;
        std::string text = fileContent("class.history.csv");
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    }
}

TEST_F(HistoryFile, IsNeverWrittenThroughALinkOrToADirectory)
{
    writeFile("elsewhere", "kept");
    ASSERT_EQ(symlink("elsewhere", path("class.history.csv").c_str()), 0);
    EXPECT_NE(append({rowWith(CHANGE_NEW_CLASS, "", "", "", "")}), "");
    EXPECT_EQ(fileContent("elsewhere"), "kept");
    std::remove(path("class.history.csv").c_str());
    ASSERT_EQ(mkdir(path("class.history.csv").c_str(), 0700), 0);
    EXPECT_EQ(append({rowWith(CHANGE_NEW_CLASS, "", "", "", "")}), std::strerror(EISDIR));
}

TEST_F(HistoryFile, LastSaveIsTheRowsSharingTimeAndBook)
{
    std::vector<HistoryRow> rows{rowWith(CHANGE_SCORE, "A", "B", "1", "2"),
                                 rowWith(CHANGE_SCORE, "A", "C", "1", "2"),
                                 rowWith(CHANGE_SCORE, "A", "D", "1", "2")};
    EXPECT_EQ(lastSaveStart({}), 0u);
    EXPECT_EQ(lastSaveStart(rows), 0u);
    rows[0].book = "fedcba9876543210";
    EXPECT_EQ(lastSaveStart(rows), 1u);
    rows[1].time = "2025-12-21T13:03:13+00:00";
    EXPECT_EQ(lastSaveStart(rows), 2u);
}

TEST_F(HistoryFile, IsNotKeptForADevice)
{
    EXPECT_EQ(appendHistory("/dev/null", BOOK, {rowWith(CHANGE_NEW_CLASS, "", "", "", "")}), "");
    struct stat info {};
    EXPECT_NE(stat("/dev/null.history.csv", &info), 0);
}

TEST_F(HistoryFile, MissingIsToldApart)
{
    std::vector<HistoryRow> rows;
    std::string reason;
    EXPECT_EQ(readHistory(path("class.txt").c_str(), &rows, &reason), HISTORY_MISSING);
    EXPECT_EQ(historyFileName("dir/term1"), "dir/term1.history.csv");
    EXPECT_EQ(historyFileName("dir.x/term1.txt"), "dir.x/term1.history.csv");
}

} // namespace
