// Unit tests of the whole-or-nothing save: what stands in the directory
// after a save that worked and after one that failed.
#include "scratch_directory.h"
#include "wholefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class WholeFile : public ScratchDirectoryTest {
protected:
    // The names in the directory, hidden ones included.
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(directory))
            names.insert(entry.path().filename().string());
        return names;
    }

    mode_t modeOf(const std::string &name) const { return infoOf(name).st_mode & 07777; }

    struct stat infoOf(const std::string &name) const
    {
        struct stat info {};
        stat(path(name).c_str(), &info);
        return info;
    }

    // Saves content as name in the directory (or as a full path); keeps the message.
    WriteResult save(const std::string &name, const std::string &content,
                     SaveMode mode = SAVE_REPLACE)
    {
        std::string target = name.empty() || name[0] == '/' ? name : path(name);
        message.clear();
        return saveWholeFile(target.c_str(), content, mode, &message);
    }

    std::string message;
};

TEST_F(WholeFile, ReplacesAFileAndKeepsItsMode)
{
    std::ofstream(path("book.txt")) << "old";
    chmod(path("book.txt").c_str(), 0640);
    ASSERT_EQ(save("book.txt", "new grades\n", SAVE_REPLACE), WRITE_DONE);
    EXPECT_EQ(fileContent("book.txt"), "new grades\n");
    EXPECT_EQ(modeOf("book.txt"), 0640u);
    EXPECT_EQ(entries(), std::set<std::string>{"book.txt"});
}

TEST_F(WholeFile, NewFileGetsTheUmasksMode)
{
    mode_t old = umask(027);
    WriteResult result = save("new.txt", "x", SAVE_REPLACE);
    umask(old);
    ASSERT_EQ(result, WRITE_DONE);
    EXPECT_EQ(modeOf("new.txt"), 0640u);
}

TEST_F(WholeFile, AFailedWriteLeavesTheOldFileAndNothingElse)
{
    std::string old(3000, 'o');
    std::ofstream(path("book.txt")) << old;
    // A file-size limit of 1 KB, with its signal ignored, fails the write.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limit = saved;
    limit.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    WriteResult result = save("book.txt", std::string(5000, 'n'), SAVE_REPLACE);
    signal(SIGXFSZ, oldHandler);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, WRITE_FAILED);
    EXPECT_EQ(fileContent("book.txt"), old);
    EXPECT_EQ(entries(), std::set<std::string>{"book.txt"});
}

TEST_F(WholeFile, NewOnlySaveNeverReplaces)
{
    std::ofstream(path("taken.txt")) << "keep";
    EXPECT_EQ(save("taken.txt", "x", SAVE_NEW_ONLY), WRITE_EXISTS);
    EXPECT_EQ(fileContent("taken.txt"), "keep");
    std::filesystem::create_symlink("nowhere.txt", path("dangling.txt"));
    EXPECT_EQ(save("dangling.txt", "x", SAVE_NEW_ONLY), WRITE_EXISTS);
    EXPECT_EQ(save("fresh.txt", "x", SAVE_NEW_ONLY), WRITE_DONE);
    EXPECT_EQ(fileContent("fresh.txt"), "x");
    EXPECT_EQ(entries(), (std::set<std::string>{"dangling.txt", "fresh.txt", "taken.txt"}));
}

TEST_F(WholeFile, AReadOnlyFileIsNotReplaced)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    writeFile("book.txt", "kept");
    chmod(path("book.txt").c_str(), 0444);
    EXPECT_EQ(save("book.txt", "new", SAVE_REPLACE), WRITE_OPEN_FAILED);
    EXPECT_EQ(fileContent("book.txt"), "kept");
    EXPECT_EQ(entries(), std::set<std::string>{"book.txt"});
}

TEST_F(WholeFile, NamesThatCannotBeCreatedOrWritten)
{
    EXPECT_EQ(save("", "x"), WRITE_OPEN_FAILED);
    EXPECT_EQ(save("no/such/dir.txt", "x", SAVE_REPLACE), WRITE_OPEN_FAILED);
    EXPECT_EQ(save(directory, "x"), WRITE_OPEN_FAILED);
    EXPECT_EQ(save("/dev/full", "x"), WRITE_FAILED);
    EXPECT_EQ(message, "Error writing file </dev/full>!");
    EXPECT_TRUE(entries().empty());
}

TEST_F(WholeFile, EachFailureHasItsMessage)
{
    EXPECT_EQ(save("no/such/dir.txt", "x"), WRITE_OPEN_FAILED);
    EXPECT_EQ(message, "Error opening file <" + path("no/such/dir.txt") + "> for writing!");
    writeFile("taken.txt", "keep");
    EXPECT_EQ(save("taken.txt", "x", SAVE_NEW_ONLY), WRITE_EXISTS);
    EXPECT_EQ(message, "<" + path("taken.txt") + "> exists: not replaced");
    EXPECT_EQ(save("fresh.txt", "x"), WRITE_DONE);
    EXPECT_EQ(message, "");
}

// A file with a second name: the name saved to gets the new text as a new
// file, the other name keeps the old one whole.
TEST_F(WholeFile, AHardLinkedFileIsReplacedAndItsOtherNameKeepsTheOldText)
{
    writeFile("book.txt", "old");
    ASSERT_EQ(link(path("book.txt").c_str(), path("other.txt").c_str()), 0);
    ASSERT_EQ(save("book.txt", "new"), WRITE_DONE);
    EXPECT_EQ(fileContent("book.txt"), "new");
    EXPECT_EQ(fileContent("other.txt"), "old");
    EXPECT_EQ(infoOf("book.txt").st_nlink, 1u);
    EXPECT_EQ(entries(), (std::set<std::string>{"book.txt", "other.txt"}));
}

// Links, a chain of them and one to a file not there yet, stay links; the
// file at their end gets the text.
TEST_F(WholeFile, SymbolicLinksAreFollowedToTheFileTheyLeadTo)
{
    std::filesystem::create_directory(path("sub"));
    writeFile("sub/book.txt", "old");
    std::filesystem::create_symlink("sub/book.txt", path("first.txt"));
    std::filesystem::create_symlink("first.txt", path("second.txt"));
    std::filesystem::create_symlink("sub/new.txt", path("dangling.txt"));
    ASSERT_EQ(save("second.txt", "new"), WRITE_DONE);
    EXPECT_EQ(fileContent("sub/book.txt"), "new");
    ASSERT_EQ(save("dangling.txt", "made"), WRITE_DONE);
    EXPECT_EQ(fileContent("sub/new.txt"), "made");
    for (const char *link : {"first.txt", "second.txt", "dangling.txt"})
        EXPECT_TRUE(std::filesystem::is_symlink(path(link))) << link;
    EXPECT_EQ(entries(), (std::set<std::string>{"dangling.txt", "first.txt", "second.txt", "sub"}));

    std::filesystem::create_symlink("loop.txt", path("loop.txt"));
    EXPECT_EQ(save("loop.txt", "x"), WRITE_OPEN_FAILED);
}

// Root saving over a teacher's file leaves it the teacher's.
TEST_F(WholeFile, TheOwnerAndGroupStay)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    writeFile("book.txt", "old");
    ASSERT_EQ(chown(path("book.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path("book.txt").c_str(), 0640), 0);
    ASSERT_EQ(save("book.txt", "new"), WRITE_DONE);
    EXPECT_EQ(infoOf("book.txt").st_uid, 65534u);
    EXPECT_EQ(infoOf("book.txt").st_gid, 65534u);
    EXPECT_EQ(modeOf("book.txt"), 0640u);
}

// In a directory that takes no new file, the file itself is written in
// place: the same file, with the new text and length.
TEST_F(WholeFile, AFileInADirectoryThatTakesNoNewFileIsWrittenInPlace)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may make a file in any directory";
    writeFile("book.txt", std::string(3000, 'o'));
    ino_t inode = infoOf("book.txt").st_ino;
    ASSERT_EQ(chmod(directory.c_str(), 0555), 0);
    WriteResult result = save("book.txt", "short");
    WriteResult newFile = save("new.txt", "x");
    chmod(directory.c_str(), 0755);
    EXPECT_EQ(result, WRITE_DONE);
    EXPECT_EQ(fileContent("book.txt"), "short");
    EXPECT_EQ(infoOf("book.txt").st_ino, inode);
    EXPECT_EQ(newFile, WRITE_OPEN_FAILED);
    EXPECT_EQ(entries(), std::set<std::string>{"book.txt"});
}

// ---- The file not to replace ----

TEST_F(WholeFile, AnUnreadFileIsKnownByEveryNameOfIt)
{
    KeptFile none;
    keepUnreadFile(path("missing.txt").c_str(), &none);
    EXPECT_FALSE(none.kept);
    EXPECT_FALSE(isKeptFile(path("missing.txt").c_str(), none));

    writeFile("book.txt", "unreadable");
    writeFile("other.txt", "another file");
    ASSERT_EQ(link(path("book.txt").c_str(), path("hard.txt").c_str()), 0);
    std::filesystem::create_symlink("book.txt", path("soft.txt"));
    KeptFile kept;
    keepUnreadFile(path("book.txt").c_str(), &kept);
    EXPECT_TRUE(kept.kept);
    for (const char *name : {"book.txt", "hard.txt", "soft.txt"})
        EXPECT_TRUE(isKeptFile(path(name).c_str(), kept)) << name;
    EXPECT_FALSE(isKeptFile(path("other.txt").c_str(), kept));
    EXPECT_FALSE(isKeptFile(path("new.txt").c_str(), kept));
    EXPECT_EQ(keptFileMessage("book.txt"),
              "<book.txt> could not be read, so it is kept: save under another name");
}

} // namespace
