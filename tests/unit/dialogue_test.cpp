// Unit tests of the dialogue's commands: what an end-to-end run cannot see,
// the tables themselves, when a table is full or the input ends halfway
// through a command.
#include "changedfile.h"
#include "console.h"
#include "console_capture.h"
#include "dialogue.h"
#include "locks.h"
#include "messages.h"
#include "recovery.h"
#include "scratch_directory.h"
#include "signals.h"
#include "test_book.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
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
    withConsole("x\nn\nBaker\nc\nZed\nq\n", [&] {
        quit = processMenu(names, titles, scores, &students, &columns, &changed, nullptr);
    });
    EXPECT_TRUE(quit);
    EXPECT_FALSE(changed);
    withConsole("c\nBaker\nQuiz\n81\n", [&] {
        quit = processMenu(names, titles, scores, &students, &columns, &changed, nullptr);
    });
    EXPECT_FALSE(quit);
    EXPECT_TRUE(changed) << "a change counts even when the score stays the same";
    EXPECT_TRUE(unchanged());
}

// ---- The recovery file ----

// A book to recover, in a scratch directory; the working folder, HOME and
// the time zone are set back as they were after each test.
class Recovery : public ScratchDirectoryTest, protected TestBook {
protected:
    std::filesystem::path workingFolder = std::filesystem::current_path();
    std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    const char *state = std::getenv("XDG_STATE_HOME");
    std::string stateHome = state != nullptr ? state : "";
    std::string zone = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
    bool zoneSet = std::getenv("TZ") != nullptr;
    std::ostringstream errors;
    std::streambuf *standardError = nullptr;

    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        addTitles({"Exam"});
        addStudent("Adams", {85});
        standardError = std::cerr.rdbuf(errors.rdbuf());
        unsetenv("XDG_STATE_HOME");
    }

    void TearDown() override
    {
        std::cerr.rdbuf(standardError);
        holdStopSignals(false); // the end of a run holds them back for good
        std::filesystem::current_path(workingFolder);
        setenv("HOME", home.c_str(), 1);
        if (!stateHome.empty())
            setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        if (zoneSet)
            setenv("TZ", zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ScratchDirectoryTest::TearDown();
    }

    // Keeps the book in a new run's recovery file beside openedName.
    std::string recover(const std::string &openedName)
    {
        RecoveryFile recovery;
        recovery.besideName = openedName;
        return keepBookInRecovery(&recovery, view());
    }

    // Gives the file name the record of a run that found no class file at
    // classPath, as a recovery file of that class has.
    void recordClass(const std::string &name, const std::string &classPath)
    {
        OpenedFile opened;
        noteFileNotLoaded(classPath.c_str(), &opened);
        std::string record = "gradebook recovery 1\nclass absent\nplace " + opened.place;
        ASSERT_EQ(setxattr(path(name).c_str(), RECORD_ATTRIBUTE, record.data(), record.size(), 0),
                  0);
    }

    // Writes content as the file name, last changed at seconds after the epoch.
    void writeFileAt(const std::string &name, const std::string &content, time_t seconds)
    {
        writeFile(name, content);
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        utimensat(AT_FDCWD, path(name).c_str(), times, 0);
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
// recovery file goes to the user's own folder.
TEST_F(Recovery, NumberedNamesStopAtNinetyNine)
{
    std::filesystem::current_path(directory);
    setenv("HOME", path("home").c_str(), 1);
    writeFile("book.txt.save", "taken");
    for (int number = 1; number <= 98; number++)
        writeFile("book.txt.save." + std::to_string(number), "taken");
    EXPECT_EQ(recover("book.txt"), "book.txt.save.99");
    EXPECT_EQ(recover("book.txt"), path("home/.local/state/gradebook/gradebook.save"));
    EXPECT_FALSE(std::filesystem::exists(path("book.txt.save.100")));
}

// Where nothing can be written beside the file, the user's own folder,
// made 0700 with each folder above it that was missing: $XDG_STATE_HOME's
// (a path from the root only), else the home folder's; never the current
// folder; without either, nowhere.
TEST_F(Recovery, FallsBackToTheUsersOwnFolderOnly)
{
    std::filesystem::current_path(directory);
    std::filesystem::create_directory(path("home"));
    setenv("HOME", path("home").c_str(), 1);
    EXPECT_EQ(recover(path("no/such/folder/book.txt")),
              path("home/.local/state/gradebook/gradebook.save"));
    EXPECT_EQ(fileContent("home/.local/state/gradebook/gradebook.save"), "1 1\nAdams\n85 \nExam\n");
    for (const char *made : {"home/.local", "home/.local/state", "home/.local/state/gradebook"}) {
        struct stat info {};
        ASSERT_EQ(stat(path(made).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
    }
    EXPECT_FALSE(std::filesystem::exists(path("gradebook.save")));

    setenv("XDG_STATE_HOME", "state", 1); // not from the root: passed over
    EXPECT_EQ(recover(path("no/such/folder/book.txt")),
              path("home/.local/state/gradebook/gradebook.save.1"));
    setenv("XDG_STATE_HOME", path("state").c_str(), 1);
    EXPECT_EQ(recover(path("no/such/folder/book.txt")), path("state/gradebook/gradebook.save"));

    unsetenv("XDG_STATE_HOME");
    setenv("HOME", "/proc", 1); // takes no folder, not even from root
    EXPECT_EQ(recover(path("no/such/folder/book.txt")), "");
    unsetenv("HOME");
    EXPECT_EQ(recover(""), "");
    EXPECT_FALSE(std::filesystem::exists(path("gradebook.save")));
}

// After every command that changed the book, the menu brings the one
// recovery file up to date, locked for as long as the run holds it: a
// command cut short by the end of the input is not in it.
TEST_F(Recovery, TheMenuKeepsTheRecoveryFileUpToDateAfterEveryChange)
{
    RecoveryFile recovery;
    recovery.besideName = path("book.txt");
    bool changed = false;
    withConsole("c\nAdams\nExam\n90\nd\n", [&] {
        processMenu(names, titles, scores, &students, &columns, &changed, &recovery);
    });
    EXPECT_EQ(recovery.name, path("book.txt.save"));
    EXPECT_EQ(fileContent("book.txt.save"), "1 1\nAdams\n90 \nExam\n");
    withConsole("n\nBaker\n70\nn\nClark\n", [&] {
        processMenu(names, titles, scores, &students, &columns, &changed, &recovery);
    });
    EXPECT_EQ(fileContent("book.txt.save"), "2 1\nAdams\n90 \nBaker\n70 \nExam\n");
    EXPECT_EQ(recovery.name, path("book.txt.save")) << "one recovery file for the whole run";
    bool heldElsewhere = false;
    EXPECT_EQ(lockRecoveryFile(path("book.txt.save").c_str(), &heldElsewhere), -1);
    EXPECT_TRUE(heldElsewhere) << "the run's recovery file is not locked";
    EXPECT_EQ(errors.str(), "");

    removeRecoveryFile(&recovery);
    EXPECT_FALSE(std::filesystem::exists(path("book.txt.save")));
}

// An update that cannot be written leaves the recovery file as it was and
// tells why, however often it fails (the dialogue says so once a run).
TEST_F(Recovery, AFailedUpdateTellsWhyAndLeavesTheFileAsItWas)
{
    RecoveryFile recovery;
    recovery.besideName = path("book.txt");
    Reason failure;
    ASSERT_TRUE(updateRecoveryFile(&recovery, view(), &failure));
    std::string before = fileContent("book.txt.save");
    fill([](int row, int column) { return row * 1000 + column; });
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limit = saved;
    limit.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    Reason second;
    bool firstUpdated = updateRecoveryFile(&recovery, view(), &failure);
    bool secondUpdated = updateRecoveryFile(&recovery, view(), &second);
    signal(SIGXFSZ, oldHandler);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(firstUpdated);
    EXPECT_FALSE(secondUpdated);
    EXPECT_EQ(fileContent("book.txt.save"), before);
    EXPECT_EQ(failure.file, path("book.txt.save"));
    EXPECT_EQ(failure.error, EFBIG);
    EXPECT_EQ(second.file, failure.file);
    EXPECT_EQ(recoveryFailureNote(failure),
              "Note: the recovery file <" + path("book.txt.save") +
                  "> could not be brought up to date: File too large");
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(keepBookInRecovery(&recovery, view()), path("book.txt.save"))
        << "the end of the run tries once more";
    EXPECT_TRUE(recovery.upToDate);
}

// The recovery files beside a file, newest first (of equal times the higher
// number first), each with its counts or that it does not load; one that a
// live run holds, and names that are no recovery file's, are left out; a
// file at a recovery file's name without a record of the class, or with
// another class's, is named once and left alone.
TEST_F(Recovery, EarlierRunsRecoveryFilesAreListedNewestFirst)
{
    setenv("TZ", "UTC0", 1);
    tzset();
    const time_t earlier = 1797861780; // 2026-12-21 14:03 UTC
    writeFileAt("book.txt.save", "1 1\nAdams\n85 \nExam\n", earlier);
    writeFileAt("book.txt.save.1", "2 0\nAdams\n\nBaker\n\n", earlier + 60);
    writeFileAt("book.txt.save.7", "x", earlier);
    writeFileAt("book.txt.save.12", "", earlier);
    for (const char *name :
         {"book.txt.save", "book.txt.save.1", "book.txt.save.7", "book.txt.save.12"})
        recordClass(name, path("book.txt"));
    for (const char *other : {"book.txt.save.01", "book.txt.saved", "book.txt.save.x",
                              "book.txt.save.1.save", "abook.txt.save"}) {
        writeFile(other, "1 0\nZed\n\n");
        recordClass(other, path("book.txt"));
    }
    writeFile("book.txt.save.3", "1 0\nHeld\n\n");
    bool heldElsewhere = false;
    int held = lockRecoveryFile(path("book.txt.save.3").c_str(), &heldElsewhere);
    ASSERT_GE(held, 0);
    writeFile("book.txt.save.4", "1 0\nCopied\n\n");
    writeFile("book.txt.save.5", "1 0\nOther class\n\n");
    recordClass("book.txt.save.5", path("other.txt"));
    std::filesystem::create_directory(path("book.txt.save.6"));

    std::vector<std::string> notOffered;
    std::vector<FoundRecovery> found = findRecoveryFiles(path("book.txt"), &notOffered);
    close(held);
    std::sort(notOffered.begin(), notOffered.end());
    EXPECT_EQ(notOffered,
              (std::vector<std::string>{path("book.txt.save.4"), path("book.txt.save.5"),
                                        path("book.txt.save.6")}));
    EXPECT_EQ(notOfferedNote("class.txt.save"),
              "Note: <class.txt.save> was not made by your gradebook runs, so it is not offered: "
              "look at it, and remove it yourself if it is not needed");
    std::string listed;
    for (const FoundRecovery &recovery : found)
        listed += recoveryListLine(recovery, path("book.txt")) + "\n";
    EXPECT_EQ(listed, "<" + path("book.txt.save.1") +
                          ">: 2026-12-21 14:04, 2 students, 0 columns\n"
                          "<" +
                          path("book.txt.save.12") +
                          ">: 2026-12-21 14:03, 0 students, 0 columns\n"
                          "<" +
                          path("book.txt.save.7") +
                          ">: 2026-12-21 14:03, does not load\n"
                          "<" +
                          path("book.txt.save") + ">: 2026-12-21 14:03, 1 student, 1 column\n");
    ASSERT_EQ(found.size(), 4u);
    for (const FoundRecovery &recovery : found) {
        bool elsewhere = false;
        EXPECT_EQ(lockRecoveryFile(recovery.name.c_str(), &elsewhere), -1)
            << recovery.name << " is not locked while the question waits";
    }

    RecoveryFile recovery;
    takeRecoveryFile(&found[0], &recovery);
    releaseRecoveryFiles(&found);
    EXPECT_EQ(recovery.name, path("book.txt.save.1"));
    EXPECT_TRUE(recovery.onlyCopy);
    int released = lockRecoveryFile(path("book.txt.save").c_str(), &heldElsewhere);
    EXPECT_GE(released, 0) << "released, the others are nobody's";
    close(released);
    EXPECT_EQ(lockRecoveryFile(recovery.name.c_str(), &heldElsewhere), -1)
        << "the one taken stays locked";
    close(recovery.lockFd);
}

// The record of the class file: read from the attribute, or from blanks and
// tabs after the book; anything that is not a whole record is none.
TEST_F(Recovery, ARecordReadsOnlyWhole)
{
    const std::string read = "gradebook recovery 1\nclass read\nsize 4\ntime 5.000000006\n"
                             "hash fnv1a64 0123456789abcdef\nplace /a b\nc";
    ClassRecord record;
    ASSERT_TRUE(readClassRecord(&read, "", &record));
    EXPECT_TRUE(record.existed && record.read);
    EXPECT_EQ(record.size, 4);
    EXPECT_EQ(record.modified.tv_sec, 5);
    EXPECT_EQ(record.modified.tv_nsec, 6);
    EXPECT_EQ(record.place, "/a b\nc") << "the place runs to the end, line ends and all";
    const std::string absent = "gradebook recovery 1\nclass absent\nplace /x";
    ASSERT_TRUE(readClassRecord(&absent, "", &record));
    EXPECT_FALSE(record.existed);
    const std::string broken[] = {
        std::string(""),
        read.substr(0, 40),
        "gradebook recovery 2" + read.substr(20),
        "gradebook recovery 1\nclass read\nsize x\n",
        "gradebook recovery 1\nclass gone\nplace /",
        std::string("gradebook recovery 1\nclass read\nsize 4\ntime 5.6\n") +
            "hash fnv1a64 0123456789abcdef\nplace /"};
    for (const std::string &one : broken)
        EXPECT_FALSE(readClassRecord(&one, "", &record)) << one;
    // In blanks: a tab for each 1 bit, a blank for each 0, on the last line.
    std::string blanks;
    for (unsigned char byte : absent)
        for (int bit = 7; bit >= 0; bit--)
            blanks += (byte >> bit) & 1 ? '\t' : ' ';
    ASSERT_TRUE(readClassRecord(nullptr, "0 0\n" + blanks + "\n", &record));
    EXPECT_EQ(record.place, "/x");
    EXPECT_FALSE(readClassRecord(nullptr, "0 0\n" + blanks.substr(1) + "\n", &record));
    EXPECT_FALSE(readClassRecord(nullptr, "0 0\n\n", &record));
}

// An update of the recovery file records the class file as the run loaded
// it; a run that finds it sees whether the class was changed since, and
// finds it in a fallback place only by its record.
TEST_F(Recovery, TheRecordTellsAnOlderFileAndFindsAFallbackOne)
{
    setenv("TZ", "UTC0", 1);
    tzset();
    std::filesystem::current_path(directory);
    std::filesystem::create_directory(path("home"));
    setenv("HOME", path("home").c_str(), 1);
    writeFile("book.txt", "1 1\nAdams\n85 \nExam\n");
    OpenedFile opened;
    noteLoadedFile(path("book.txt").c_str(), nullptr, &opened);
    RecoveryFile recovery;
    recovery.besideName = path("book.txt");
    noteClassFile(&recovery, opened);
    Reason failure;
    ASSERT_TRUE(updateRecoveryFile(&recovery, view(), &failure));
    close(recovery.lockFd);
    RecoveryFile elsewhere;
    elsewhere.record = recovery.record;
    ASSERT_EQ(keepBookInRecovery(&elsewhere, view()),
              path("home/.local/state/gradebook/gradebook.save"));
    close(elsewhere.lockFd);
    writeFile("home/gradebook.save", "1 1\nOther\n1 \nT\n"); // no record: not this class's
    writeFile("gradebook.save", "1 1\nOther\n1 \nT\n");      // another class's
    recordClass("gradebook.save", path("other.txt"));

    std::vector<std::string> notOffered;
    std::vector<FoundRecovery> found = findRecoveryFiles(path("book.txt"), &notOffered);
    EXPECT_TRUE(notOffered.empty()) << "neither claims to be this class's";
    ASSERT_EQ(found.size(), 2u);
    for (const FoundRecovery &one : found) {
        EXPECT_FALSE(one.older) << one.name;
        EXPECT_EQ(recoveryOffer(one, "book.txt"), "Open <" + one.name + "> instead (y or n)? ");
    }
    releaseRecoveryFiles(&found);

    writeFile("book.txt", "1 1\nAdams\n99 \nExam\n");              // saved by a later run
    struct timespec times[2] = {{1797892260, 0}, {1797892260, 0}}; // 2026-12-21 22:31
    utimensat(AT_FDCWD, path("book.txt").c_str(), times, 0);
    found = findRecoveryFiles(path("book.txt"), &notOffered);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].older && found[1].older);
    EXPECT_EQ(recoveryListLine(found[0], "book.txt").substr(found[0].name.size() + 20),
              ", 1 student, 1 column, older than <book.txt> (2026-12-21 22:31)");
    EXPECT_EQ(recoveryOffer(found[0], "book.txt"),
              "<book.txt> was changed after the run that left <" + found[0].name +
                  "> opened it: open <" + found[0].name +
                  "> instead, and lose those changes (y or n)? ");
    EXPECT_EQ(removeQuestion("book.txt.save"),
              "Remove <book.txt.save> and the work in it for good (y or n)? ");
    for (FoundRecovery &one : found)
        removeFoundRecovery(&one);
    EXPECT_FALSE(std::filesystem::exists(path("book.txt.save")));
    EXPECT_FALSE(std::filesystem::exists(path("home/.local/state/gradebook/gradebook.save")));
    EXPECT_TRUE(std::filesystem::exists(path("home/gradebook.save")));
    EXPECT_TRUE(std::filesystem::exists(path("gradebook.save")));

    // Left by 1.3.0 in the current and the home folder: found by the record.
    recordClass("gradebook.save", path("book.txt"));
    recordClass("home/gradebook.save", path("book.txt"));
    found = findRecoveryFiles(path("book.txt"), &notOffered);
    EXPECT_EQ(found.size(), 2u);
    releaseRecoveryFiles(&found);
    std::filesystem::remove(path("gradebook.save"));
    std::filesystem::remove(path("home/gradebook.save"));

    std::filesystem::remove(path("book.txt")); // no class there: none is older
    writeFile("book.txt.save", "0 0\n");
    recordClass("book.txt.save", path("book.txt"));
    found = findRecoveryFiles(path("book.txt"), &notOffered);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].older);
    releaseRecoveryFiles(&found);
}

// Whatever takes the recovery file's name is left alone: the next update
// goes to the next free name, which the run is told once.
TEST_F(Recovery, AnUpdateMovesOnPastWhatTookItsName)
{
    RecoveryFile recovery;
    recovery.besideName = path("book.txt");
    Reason failure;
    ASSERT_TRUE(updateRecoveryFile(&recovery, view(), &failure));
    writeFile("profile", "keep");
    std::filesystem::remove(path("book.txt.save"));
    std::filesystem::create_symlink("profile", path("book.txt.save"));
    ASSERT_TRUE(updateRecoveryFile(&recovery, view(), &failure));
    EXPECT_EQ(recovery.name, path("book.txt.save.1"));
    EXPECT_EQ(leftAloneNote(recovery.leftAlone, recovery.name),
              "Note: <" + path("book.txt.save") +
                  "> is no longer the recovery file this run made, so it is left alone: the "
                  "recovery file is now <" +
                  path("book.txt.save.1") + ">");
    EXPECT_EQ(fileContent("profile"), "keep");
    recovery.leftAlone.clear();
    ASSERT_TRUE(updateRecoveryFile(&recovery, view(), &failure));
    EXPECT_EQ(recovery.leftAlone, "") << "said once";
    removeRecoveryFile(&recovery);
    EXPECT_TRUE(std::filesystem::is_symlink(path("book.txt.save")));
    EXPECT_FALSE(std::filesystem::exists(path("book.txt.save.1")));
}

// A second run on a file sees the first; once it is gone, no lock is left.
TEST_F(Recovery, ASecondRunOnAFileSeesTheFirst)
{
    writeFile("book.txt", "0 0\n");
    int otherRun = 0;
    ClassLock classLock = CLASS_NOT_LOCKABLE;
    int first = lockWorkedFile(path("book.txt").c_str(), 0, &otherRun, &classLock);
    EXPECT_EQ(classLock, CLASS_LOCKED);
    ASSERT_GE(first, 0);
    EXPECT_EQ(otherRun, -1);
    int second = lockWorkedFile(path("book.txt").c_str(), 0, &otherRun, &classLock);
    ASSERT_GE(second, 0) << "both runs hold the file";
    EXPECT_EQ(otherRun, 0) << "its own process's number is never given";
    close(first);
    close(second);
    int third = lockWorkedFile(path("book.txt").c_str(), 0, &otherRun, &classLock);
    EXPECT_EQ(otherRun, -1);
    close(third);
    EXPECT_EQ(lockWorkedFile(path("missing.txt").c_str(), 0, &otherRun, &classLock), -1);
    EXPECT_EQ(lockWorkedFile("/dev/null", 0, &otherRun, &classLock), -1)
        << "only a regular file is locked";
}

// While the class's lock is held, a run that opens it does not wait longer
// than it is told, and says so; a reader's lock on the class file itself
// (this process through another descriptor stands for one) holds no mark.
TEST_F(Recovery, AnOpenWaitsForTheClasssLock)
{
    writeFile("book.txt", "0 0\n");
    ClassLock classLock = CLASS_NOT_LOCKABLE;
    int held = lockClass(path("book.txt").c_str(), 0, &classLock);
    ASSERT_GE(held, 0);
    int otherRun = 0;
    EXPECT_EQ(lockWorkedFile(path("book.txt").c_str(), 20, &otherRun, &classLock), -1);
    EXPECT_EQ(classLock, CLASS_BUSY);
    unlockClass(held);
    int fd = lockWorkedFile(path("book.txt").c_str(), 0, &otherRun, &classLock);
    EXPECT_GE(fd, 0) << "the class's lock was not let go";
    close(fd);
}

} // namespace
