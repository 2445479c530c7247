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

    mode_t modeOf(const std::string &name) const
    {
        struct stat info {};
        stat(path(name).c_str(), &info);
        return info.st_mode & 07777;
    }
};

TEST_F(WholeFile, ReplacesAFileAndKeepsItsMode)
{
    std::ofstream(path("book.txt")) << "old";
    chmod(path("book.txt").c_str(), 0640);
    ASSERT_EQ(saveWholeFile(path("book.txt").c_str(), "new grades\n", SAVE_REPLACE), WRITE_DONE);
    EXPECT_EQ(fileContent("book.txt"), "new grades\n");
    EXPECT_EQ(modeOf("book.txt"), 0640u);
    EXPECT_EQ(entries(), std::set<std::string>{"book.txt"});
}

TEST_F(WholeFile, NewFileGetsTheUmasksMode)
{
    mode_t old = umask(027);
    WriteResult result = saveWholeFile(path("new.txt").c_str(), "x", SAVE_REPLACE);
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
    WriteResult result =
        saveWholeFile(path("book.txt").c_str(), std::string(5000, 'n'), SAVE_REPLACE);
    signal(SIGXFSZ, oldHandler);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, WRITE_FAILED);
    EXPECT_EQ(fileContent("book.txt"), old);
    EXPECT_EQ(entries(), std::set<std::string>{"book.txt"});
}

TEST_F(WholeFile, NewOnlySaveNeverReplaces)
{
    std::ofstream(path("taken.txt")) << "keep";
    EXPECT_EQ(saveWholeFile(path("taken.txt").c_str(), "x", SAVE_NEW_ONLY), WRITE_EXISTS);
    EXPECT_EQ(fileContent("taken.txt"), "keep");
    std::filesystem::create_symlink("nowhere.txt", path("dangling.txt"));
    EXPECT_EQ(saveWholeFile(path("dangling.txt").c_str(), "x", SAVE_NEW_ONLY), WRITE_EXISTS);
    EXPECT_EQ(saveWholeFile(path("fresh.txt").c_str(), "x", SAVE_NEW_ONLY), WRITE_DONE);
    EXPECT_EQ(fileContent("fresh.txt"), "x");
    EXPECT_EQ(entries(), (std::set<std::string>{"dangling.txt", "fresh.txt", "taken.txt"}));
}

TEST_F(WholeFile, AReadOnlyFileIsNotReplaced)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    writeFile("book.txt", "kept");
    chmod(path("book.txt").c_str(), 0444);
    EXPECT_EQ(saveWholeFile(path("book.txt").c_str(), "new", SAVE_REPLACE), WRITE_OPEN_FAILED);
    EXPECT_EQ(fileContent("book.txt"), "kept");
    EXPECT_EQ(entries(), std::set<std::string>{"book.txt"});
}

TEST_F(WholeFile, NamesThatCannotBeCreatedOrWritten)
{
    EXPECT_EQ(saveWholeFile("", "x", SAVE_REPLACE), WRITE_OPEN_FAILED);
    EXPECT_EQ(saveWholeFile(path("no/such/dir.txt").c_str(), "x", SAVE_REPLACE), WRITE_OPEN_FAILED);
    EXPECT_EQ(saveWholeFile(directory.c_str(), "x", SAVE_REPLACE), WRITE_OPEN_FAILED);
    EXPECT_EQ(saveWholeFile("/dev/full", "x", SAVE_REPLACE), WRITE_FAILED);
    EXPECT_TRUE(entries().empty());
}

} // namespace
