// Unit tests of what makes a rename last: after a save puts a file in its
// place, the folder is synced to the disk. The rename, link and fsync of
// this test binary stand in front of the C library's (the program's code is
// linked into it, so its calls come here first), note each name put in
// place and each folder synced, and then do what they were asked.
#include "recovery.h"
#include "scorefile.h"
#include "scratch_directory.h"
#include "test_book.h"
#include "wholefile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- What the stand-ins note ----

// A folder that a name was put in, and whether it was synced after that.
struct Placement {
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
    bool synced = false;
};

std::vector<Placement> placements;

// Notes that a call put a name in place as to, when its result says it did;
// returns that result.
int notePlacement(int result, const char *to)
{
    if (result != 0)
        return result;
    Placement placement;
    placement.name = to;
    struct stat folder {};
    if (stat(directoryOf(to).c_str(), &folder) == 0) {
        placement.device = folder.st_dev;
        placement.inode = folder.st_ino;
    }
    placements.push_back(placement);
    return result;
}

// Notes that the folder open as fd, if it is one, was synced.
void noteSync(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    for (Placement &placement : placements)
        if (placement.device == info.st_dev && placement.inode == info.st_ino)
            placement.synced = true;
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
    return notePlacement(renameFile(from, to), to);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                         unsigned int flags) noexcept
{
    static auto renameFile =
        real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return notePlacement(renameFile(fromFolder, from, toFolder, to, flags), to);
}

extern "C" int link(const char *from, const char *to) noexcept
{
    static auto linkFile = real<int (*)(const char *, const char *)>("link");
    return notePlacement(linkFile(from, to), to);
}

extern "C" int fsync(int fd)
{
    static auto syncFile = real<int (*)(int)>("fsync");
    int result = syncFile(fd);
    if (result == 0)
        noteSync(fd);
    return result;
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
        placements.clear();
    }

    // Runs write, then expects that it put a name in place and that every
    // folder it put one in was synced after it.
    void expectSyncedAfter(const std::function<void()> &write)
    {
        placements.clear();
        write();
        ASSERT_FALSE(placements.empty()) << "nothing was put in place";
        for (const Placement &placement : placements)
            EXPECT_TRUE(placement.synced)
                << "the folder of " << placement.name << " was not synced after the rename";
    }
};

TEST_F(FolderSync, AfterEverySave)
{
    std::string message;
    std::string newFile = path("sub/new.txt");
    expectSyncedAfter([&] { saveWholeFile(newFile.c_str(), "a\n", SAVE_REPLACE, &message); });
    expectSyncedAfter([&] { saveWholeFile(newFile.c_str(), "b\n", SAVE_REPLACE, &message); });
    std::string newOnly = path("sub/only.txt");
    expectSyncedAfter([&] { saveWholeFile(newOnly.c_str(), "c\n", SAVE_NEW_ONLY, &message); });
    Text fileName = "";
    std::snprintf(fileName, STRING_SIZE, "%s", path("book.txt").c_str());
    expectSyncedAfter([&] {
        writeScoresToFile(fileName, names, titles, scores, &students, &columns, SAVE_REPLACE,
                          &message);
    });
}

TEST_F(FolderSync, AfterEveryUpdateOfTheRecoveryFile)
{
    RecoveryFile recovery;
    recovery.besideName = path("sub/book.txt");
    expectSyncedAfter([&] { updateRecoveryFile(&recovery, names, titles, scores, students, 1); });
    scores[0][0] = 80;
    expectSyncedAfter([&] { updateRecoveryFile(&recovery, names, titles, scores, students, 1); });
    removeRecoveryFile(&recovery);
}

} // namespace
