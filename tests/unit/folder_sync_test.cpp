// Unit tests of the order of the calls that make a save last: a file is
// flushed to the disk before it is renamed into place, its folder is synced
// after the rename, and, under the class's lock, the history's rows are
// flushed and every folder synced before the lock is let go. The write,
// fsync, rename, link, flock, close and fchown of this test binary stand in
// front of the C library's (the program's code is linked into it, so its
// calls come here first), note each call in order, and then do what they
// were asked.
#include "history.h"
#include "recovery.h"
#include "scorefile.h"
#include "scratch_directory.h"
#include "test_book.h"
#include "transaction.h"
#include "wholefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// ---- What the stand-ins note ----

using Identity = std::pair<dev_t, ino_t>;

// The calls seen while a test records, and what they leave to be done.
struct CallOrder {
    bool recording = false;
    bool failChown = false;          // fchown fails, as for a colleague saving another's file
    std::vector<std::string> calls;  // each call, in order, for the failure's message
    std::set<Identity> unflushed;    // files written to and not flushed since
    std::vector<Identity> unsynced;  // folders a name was put in and not synced since
    int lockFd = -1;                 // the descriptor holding a class's lock, while held
    bool historyWritten = false;     // the history's rows were written
    std::vector<std::string> faults; // what was out of order
};

CallOrder order;

// The name of the file open as fd, as /proc tells it.
std::string nameOf(int fd)
{
    char name[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = readlink(link.c_str(), name, sizeof name - 1);
    return length > 0 ? std::string(name, static_cast<size_t>(length)) : "";
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The last component of a name, for the list of calls.
std::string lastOf(const std::string &name)
{
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool identify(const struct stat &info, Identity *identity)
{
    *identity = Identity(info.st_dev, info.st_ino);
    return true;
}

// Notes a fault in the order, with the calls so far.
void fault(const std::string &what)
{
    std::string calls;
    for (const std::string &call : order.calls)
        calls += "\n  " + call;
    order.faults.push_back(what + ", after:" + calls);
}

// Checks what must be done before the class's lock is let go.
void checkLetGo()
{
    if (!order.unflushed.empty())
        fault("a file written under the lock (the history's rows) was not flushed before the lock "
              "was let go");
    if (!order.unsynced.empty())
        fault("a folder was not synced after a rename before the lock was let go");
    order.lockFd = -1;
}

// Notes a name put in place by a call that returned result, whose file
// (looked at before the call) was file.
int notePlacement(int result, const char *call, const Identity &file, bool known, const char *to)
{
    if (result != 0 || !order.recording)
        return result;
    order.calls.push_back(std::string(call) + " " + lastOf(to));
    if (known && order.unflushed.count(file) != 0)
        fault(std::string("a file was put in place as ") + lastOf(to) + " before it was flushed");
    struct stat folder {};
    if (stat(directoryOf(to).c_str(), &folder) == 0)
        order.unsynced.push_back(Identity(folder.st_dev, folder.st_ino));
    return result;
}

// What stands at from before a call renames or links it.
bool fileAt(const char *from, Identity *identity)
{
    struct stat info {};
    return order.recording && lstat(from, &info) == 0 && identify(info, identity);
}

// The C library's own function name, of type Function.
template <typename Function> Function real(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// ---- The stand-ins ----

extern "C" int rename(const char *from, const char *to) noexcept
{
    static auto renameFile = real<int (*)(const char *, const char *)>("rename");
    Identity file;
    bool known = fileAt(from, &file);
    return notePlacement(renameFile(from, to), "rename", file, known, to);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                         unsigned int flags) noexcept
{
    static auto renameFile =
        real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    Identity file;
    bool known = fileAt(from, &file);
    return notePlacement(renameFile(fromFolder, from, toFolder, to, flags), "renameat2", file,
                         known, to);
}

extern "C" int link(const char *from, const char *to) noexcept
{
    static auto linkFile = real<int (*)(const char *, const char *)>("link");
    Identity file;
    bool known = fileAt(from, &file);
    return notePlacement(linkFile(from, to), "link", file, known, to);
}

extern "C" ssize_t write(int fd, const void *bytes, size_t count)
{
    static auto writeFile = real<ssize_t (*)(int, const void *, size_t)>("write");
    ssize_t written = writeFile(fd, bytes, count);
    struct stat info {};
    if (!order.recording || written <= 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return written;
    std::string name = nameOf(fd);
    order.calls.push_back("write " + lastOf(name));
    order.unflushed.insert(Identity(info.st_dev, info.st_ino));
    if (endsWith(name, ".history.csv")) {
        order.historyWritten = true;
        if (order.lockFd < 0)
            fault("the history's rows were written without the class's lock");
    }
    return written;
}

extern "C" int fsync(int fd)
{
    static auto syncFile = real<int (*)(int)>("fsync");
    int result = syncFile(fd);
    struct stat info {};
    if (!order.recording || result != 0 || fstat(fd, &info) != 0)
        return result;
    Identity file(info.st_dev, info.st_ino);
    order.calls.push_back("fsync " + lastOf(nameOf(fd)));
    if (S_ISDIR(info.st_mode))
        order.unsynced.erase(std::remove(order.unsynced.begin(), order.unsynced.end(), file),
                             order.unsynced.end());
    else
        order.unflushed.erase(file);
    return result;
}

extern "C" int flock(int fd, int operation) noexcept
{
    static auto lockFile = real<int (*)(int, int)>("flock");
    int result = lockFile(fd, operation);
    if (!order.recording || result != 0 || !endsWith(nameOf(fd), ".lock"))
        return result;
    order.calls.push_back(std::string((operation & LOCK_UN) != 0 ? "unlock " : "lock ") +
                          lastOf(nameOf(fd)));
    if ((operation & LOCK_EX) != 0)
        order.lockFd = fd;
    else if ((operation & LOCK_UN) != 0 && fd == order.lockFd)
        checkLetGo();
    return result;
}

extern "C" int close(int fd)
{
    static auto closeFile = real<int (*)(int)>("close");
    if (order.recording && fd == order.lockFd) {
        order.calls.push_back("close " + lastOf(nameOf(fd)));
        checkLetGo();
    }
    return closeFile(fd);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) noexcept
{
    static auto chownFile = real<int (*)(int, uid_t, gid_t)>("fchown");
    if (order.recording && order.failChown) {
        errno = EPERM;
        return -1;
    }
    return chownFile(fd, owner, group);
}

namespace {

// ---- Every way a file is put in place ----

class FolderSync : public ScratchDirectoryTest, protected TestBook {
protected:
    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
        addTitles({"Exam"});
        addStudent("Baker", {72});
    }

    void TearDown() override
    {
        order = CallOrder{};
        ScratchDirectoryTest::TearDown();
    }

    // Runs save while the calls are noted, then expects that it put a name in
    // place (unless inPlace) or wrote the history (withHistory), that every
    // file it wrote was flushed and every folder it put a name in synced, and
    // nothing was out of order.
    void expectInOrder(const std::function<void()> &save, bool inPlace = false,
                       bool withHistory = false)
    {
        bool failChown = order.failChown;
        order = CallOrder{};
        order.failChown = failChown;
        order.recording = true;
        save();
        order.recording = false;
        if (!inPlace) {
            EXPECT_TRUE(std::any_of(order.calls.begin(), order.calls.end(),
                                    [](const std::string &call) {
                                        return call.rfind("rename", 0) == 0 ||
                                               call.rfind("link", 0) == 0;
                                    }))
                << "nothing was put in place";
        }
        if (withHistory) {
            EXPECT_TRUE(order.historyWritten) << "the history got no rows";
        }
        if (!order.unflushed.empty())
            fault("a file written was not flushed to the disk");
        if (!order.unsynced.empty())
            fault("a folder was not synced after a rename");
        for (const std::string &what : order.faults)
            ADD_FAILURE() << what;
    }

    // A save of the class name through the transaction, with one row for
    // its history, as the commands make it.
    static TransactionResult saveClass(const std::string &name, const std::string &text,
                                       const OpenedFile *read, SaveMode mode)
    {
        SaveTransaction save;
        save.files[0].path = name.c_str();
        save.files[0].content = text;
        save.files[0].mode = mode;
        save.files[0].read = read;
        appendSaveChanges(nullptr, text, &save.rows);
        return saveTransaction(&save);
    }
};

TEST_F(FolderSync, AfterEverySave)
{
    std::string newFile = path("sub/new.txt");
    expectInOrder([&] { saveWholeFile(newFile.c_str(), "a\n", SAVE_REPLACE); });
    expectInOrder([&] { saveWholeFile(newFile.c_str(), "b\n", SAVE_REPLACE); });
    std::string newOnly = path("sub/only.txt");
    expectInOrder([&] { saveWholeFile(newOnly.c_str(), "c\n", SAVE_NEW_ONLY); });
    Text fileName = "";
    std::snprintf(fileName, STRING_SIZE, "%s", path("book.txt").c_str());
    expectInOrder([&] {
        writeScoresToFile(fileName, names, titles, scores, &students, &columns, SAVE_REPLACE);
    });
}

// A file whose owner a new file cannot be given is written in place: no
// rename, but flushed all the same.
TEST_F(FolderSync, AfterASaveInPlace)
{
    writeFile("book.txt", "0 0\n");
    order.failChown = true;
    expectInOrder([&] { saveWholeFile(path("book.txt").c_str(), "1 0\nx\n\n", SAVE_REPLACE); },
                  true);
    EXPECT_EQ(fileContent("book.txt"), "1 0\nx\n\n");
}

// The transaction: the class's lock taken before the renames, the history's
// rows flushed and the folders synced before it is let go; a new class, a
// class replaced, and the two new files of --import.
TEST_F(FolderSync, InTheTransactionOfEveryWriter)
{
    std::string book = path("sub/c.txt");
    expectInOrder(
        [&] { EXPECT_EQ(saveClass(book, "0 0\n", nullptr, SAVE_NEW_ONLY), TRANSACTION_DONE); },
        false, true);
    OpenedFile read;
    noteLoadedFile(book.c_str(), nullptr, &read);
    expectInOrder(
        [&] { EXPECT_EQ(saveClass(book, "1 0\nx\n\n", &read, SAVE_REPLACE), TRANSACTION_DONE); },
        false, true);

    std::string grading = path("sub/d.grading.toml");
    std::string other = path("sub/d.txt");
    expectInOrder(
        [&] {
            SaveTransaction save;
            save.count = 2;
            save.files[0].path = grading.c_str();
            save.files[0].content = "[points]\n";
            save.files[0].mode = SAVE_NEW_ONLY;
            save.files[1].path = other.c_str();
            save.files[1].content = "0 0\n";
            save.files[1].mode = SAVE_NEW_ONLY;
            appendSaveChanges(nullptr, "0 0\n", &save.rows);
            EXPECT_EQ(saveTransaction(&save), TRANSACTION_DONE);
        },
        false, true);
}

TEST_F(FolderSync, AfterEveryUpdateOfTheRecoveryFile)
{
    RecoveryFile recovery;
    recovery.besideName = path("sub/book.txt");
    Reason failure;
    expectInOrder([&] {
        updateRecoveryFile(&recovery, BookView{names, titles, scores, students, 1}, &failure);
    });
    scores[0][0] = 80;
    expectInOrder([&] {
        updateRecoveryFile(&recovery, BookView{names, titles, scores, students, 1}, &failure);
    });
    removeRecoveryFile(&recovery);
}

} // namespace
