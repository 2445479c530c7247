// Unit tests of the order of an append's calls on the history: its lock
// taken before its end is read, its rows written once and flushed to the
// disk before the lock is let go. The flock, pread, write, fsync and close
// of this test binary stand in front of the C library's (the program's code
// is linked into it, so its calls come here first), note each call on a
// descriptor open on a history, and then do what they were asked.
#include "history.h"
#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <climits>
#include <dlfcn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- What the stand-ins note ----

// The calls made on a history, in their order: "lock", "unlock", "read",
// "write", "sync", "close".
std::vector<std::string> calls;

// True when fd is open on a file whose name ends in ".history.csv".
bool isHistory(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char name[PATH_MAX];
    ssize_t length = readlink(link, name, sizeof name - 1);
    if (length <= 0)
        return false;
    std::string shown(name, static_cast<size_t>(length));
    const std::string ending = ".history.csv";
    return shown.size() > ending.size() &&
           shown.compare(shown.size() - ending.size(), ending.size(), ending) == 0;
}

void note(int fd, const char *call)
{
    if (isHistory(fd))
        calls.emplace_back(call);
}

template <typename Function> Function real(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// ---- The stand-ins ----

extern "C" int flock(int fd, int operation) noexcept
{
    static auto lockFile = real<int (*)(int, int)>("flock");
    int result = lockFile(fd, operation);
    if (result == 0)
        note(fd, (operation & LOCK_UN) != 0 ? "unlock" : "lock");
    return result;
}

extern "C" ssize_t pread(int fd, void *buffer, size_t size, off_t offset)
{
    static auto readAt = real<ssize_t (*)(int, void *, size_t, off_t)>("pread");
    note(fd, "read");
    return readAt(fd, buffer, size, offset);
}

extern "C" ssize_t write(int fd, const void *buffer, size_t size)
{
    static auto writeFile = real<ssize_t (*)(int, const void *, size_t)>("write");
    note(fd, "write");
    return writeFile(fd, buffer, size);
}

extern "C" int fsync(int fd)
{
    static auto syncFile = real<int (*)(int)>("fsync");
    int result = syncFile(fd);
    if (result == 0)
        note(fd, "sync");
    return result;
}

extern "C" int close(int fd)
{
    static auto closeFile = real<int (*)(int)>("close");
    note(fd, "close");
    return closeFile(fd);
}

namespace {

class HistoryFlush : public ScratchDirectoryTest {
protected:
    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        writeFile("class.txt", "1 1\nAdams\n85 \nExam\n");
        chmod(path("class.txt").c_str(), 0600);
    }

    // Appends a save's row to the history and returns the calls made on it.
    std::vector<std::string> append()
    {
        HistoryRow row;
        row.change = CHANGE_SCORE;
        row.student = "Adams";
        row.column = "Exam";
        row.oldValue = "85";
        row.newValue = "86";
        row.book = "0123456789abcdef";
        calls.clear();
        HistoryAppend outcome = APPEND_FAILED;
        EXPECT_EQ(appendHistory(path("class.txt").c_str(), {row}, &outcome).error, 0);
        EXPECT_EQ(outcome, APPEND_DONE);
        return calls;
    }
};

TEST_F(HistoryFlush, LocksReadsWritesOnceAndFlushesBeforeLettingGo)
{
    // A new history, then one with rows: each time the lock, the end read
    // under it (none for an empty file), one write, the flush, the close
    // that lets the lock go.
    EXPECT_EQ(append(), (std::vector<std::string>{"lock", "write", "sync", "close"}));
    EXPECT_EQ(append(),
              (std::vector<std::string>{"lock", "read", "read", "write", "sync", "close"}));
}

TEST_F(HistoryFlush, AnOldHistoryIsRewrittenUnderTheLockThenAppendedTo)
{
    writeFile("class.history.csv", "Time,Change,Student,Column,Old,New,Book\r\n"
                                   "t,change score,Adams,Exam,80,85,0123456789abcdef\r\n");
    chmod(path("class.history.csv").c_str(), 0600);
    std::vector<std::string> made = append();
    // The old file: locked, read whole, let go once its new shape took its
    // name; the new one written and closed by the durable write, then
    // locked, read, appended to and flushed.
    ASSERT_GE(made.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(made.begin(), made.begin() + 2),
              (std::vector<std::string>{"lock", "read"}));
    std::vector<std::string> end(made.end() - 6, made.end());
    EXPECT_EQ(end, (std::vector<std::string>{"lock", "read", "read", "write", "sync", "close"}));
}

} // namespace
