// Unit tests of the one save transaction: one or two files, new or there,
// both or neither; the class's lock file, who may hold it, and a file
// planted at its name.
#include "locks.h"
#include "scratch_directory.h"
#include "transaction.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char LOCK_NAME[] = ".c.txt.lock";

class Transaction : public ScratchDirectoryTest {
protected:
    mode_t modeOf(const std::string &name) const
    {
        struct stat info {};
        lstat(path(name).c_str(), &info);
        return info.st_mode & 07777;
    }

    // A save of the class name over what read notes it held.
    static void oneFile(const std::string &name, OpenedFile *read, SaveTransaction *save)
    {
        noteLoadedFile(name.c_str(), nullptr, read);
        save->files[0].path = name.c_str();
        save->files[0].content = "1 0\nnew\n\n";
        save->files[0].read = read;
    }

    // A save of the grading file first, then the class, as the commands that
    // rename and remove make it; read notes what both held.
    void twoFiles(const std::string &first, const std::string &second, SaveTransaction *save,
                  OpenedFile read[2])
    {
        save->count = 2;
        save->files[0].path = first.c_str();
        save->files[0].content = "new grading\n";
        save->files[1].path = second.c_str();
        save->files[1].content = "1 0\nnew\n\n";
        for (int file = 0; file < 2; file++) {
            noteLoadedFile(save->files[file].path, nullptr, &read[file]);
            save->files[file].read = &read[file];
        }
    }

    // A save of two new files, as --import makes a class and its grading file.
    static void twoNewFiles(const std::string &first, const std::string &second,
                            SaveTransaction *save)
    {
        save->count = 2;
        save->files[0].path = first.c_str();
        save->files[0].content = "points\n";
        save->files[0].mode = SAVE_NEW_ONLY;
        save->files[1].path = second.c_str();
        save->files[1].content = "0 0\n";
        save->files[1].mode = SAVE_NEW_ONLY;
    }
};

// ---- Two new files ----

// A class and its grading file: both are made, or neither, and nothing is
// written while either name is taken.
TEST_F(Transaction, TwoNewFilesAreBothMadeOrNeither)
{
    const std::string first = path("c.grading.toml");
    const std::string second = path("c.txt");
    SaveTransaction save;
    twoNewFiles(first, second, &save);
    ASSERT_EQ(saveTransaction(&save), TRANSACTION_DONE);
    EXPECT_EQ(fileContent("c.grading.toml"), "points\n");
    EXPECT_EQ(fileContent("c.txt"), "0 0\n");

    std::filesystem::remove(first);
    std::filesystem::remove(path(LOCK_NAME));
    writeFile("c.txt", "taken");
    EXPECT_EQ(saveTransaction(&save), TRANSACTION_NOT_WRITTEN);
    EXPECT_EQ(save.files[0].result, WRITE_DONE) << "the first one says nothing";
    EXPECT_EQ(save.files[1].result, WRITE_EXISTS);
    EXPECT_EQ(fileContent("c.txt"), "taken");
    EXPECT_EQ(entries(), std::set<std::string>{"c.txt"}) << "nothing written, no lock file made";

    const std::string nowhere = path("no/such/c.txt");
    save.files[1].path = nowhere.c_str();
    EXPECT_EQ(saveTransaction(&save), TRANSACTION_NOT_WRITTEN);
    EXPECT_EQ(save.files[1].result, WRITE_OPEN_FAILED);
    EXPECT_EQ(save.files[1].details.reason.error, ENOENT);
    EXPECT_EQ(entries(), std::set<std::string>{"c.txt"}) << "the first one was made all the same";
}

// A first file left alone, as the pair would write it, by a pair cut short
// between its two names: the same pair completes it. One that holds
// anything else is refused as any file there.
TEST_F(Transaction, APairCutShortIsCompletedByTheSamePair)
{
    const std::string first = path("c.grading.toml");
    const std::string second = path("c.txt");
    SaveTransaction save;
    twoNewFiles(first, second, &save);
    writeFile("c.grading.toml", "points\n");
    ASSERT_EQ(saveTransaction(&save), TRANSACTION_DONE);
    EXPECT_EQ(fileContent("c.txt"), "0 0\n");
    EXPECT_EQ(save.files[0].result, WRITE_DONE);

    EXPECT_EQ(saveTransaction(&save), TRANSACTION_NOT_WRITTEN) << "both are there";
    EXPECT_EQ(save.files[0].result, WRITE_EXISTS);

    std::filesystem::remove(second);
    writeFile("c.grading.toml", "points of another import\n");
    EXPECT_EQ(saveTransaction(&save), TRANSACTION_NOT_WRITTEN);
    EXPECT_EQ(save.files[0].result, WRITE_EXISTS);
    EXPECT_EQ(fileContent("c.grading.toml"), "points of another import\n");
    EXPECT_EQ(entries(), (std::set<std::string>{"c.grading.toml", LOCK_NAME}));
}

// ---- Files that are there ----

// Both are replaced, or, when either changed since it was read, neither.
TEST_F(Transaction, TwoFilesThatAreThereAreBothReplacedOrNeither)
{
    const std::string first = path("c.grading.toml");
    const std::string second = path("c.txt");
    for (int changed = -1; changed < 2; changed++) {
        writeFile("c.grading.toml", "old grading\n");
        writeFile("c.txt", "0 0\n");
        SaveTransaction save;
        OpenedFile read[2];
        twoFiles(first, second, &save, read);
        if (changed >= 0)
            writeFile(changed == 0 ? "c.grading.toml" : "c.txt", "changed by another program");
        TransactionResult result = saveTransaction(&save);
        EXPECT_EQ(entries(), (std::set<std::string>{"c.grading.toml", "c.txt", LOCK_NAME}));
        if (changed < 0) {
            EXPECT_EQ(result, TRANSACTION_DONE);
            EXPECT_EQ(fileContent("c.grading.toml"), "new grading\n");
            EXPECT_EQ(fileContent("c.txt"), "1 0\nnew\n\n");
            continue;
        }
        EXPECT_EQ(result, TRANSACTION_CHANGED);
        EXPECT_EQ(save.changedFile, changed);
        EXPECT_EQ(save.check, SAVE_KEEPS_CHANGED);
        EXPECT_EQ(fileContent("c.grading.toml"),
                  changed == 0 ? "changed by another program" : "old grading\n");
        EXPECT_EQ(fileContent("c.txt"), changed == 1 ? "changed by another program" : "0 0\n");
    }
}

// The second cannot be written (a folder stands at its name): the first,
// already in place, gets its old text back, and no temporary file is left.
TEST_F(Transaction, TheFirstGetsItsOldTextBackWhenTheSecondFails)
{
    const std::string first = path("c.grading.toml");
    const std::string second = path("c.txt");
    writeFile("c.grading.toml", "old grading\n");
    std::filesystem::create_directory(second);
    SaveTransaction save;
    OpenedFile read[2];
    twoFiles(first, second, &save, read);
    EXPECT_EQ(saveTransaction(&save), TRANSACTION_NOT_WRITTEN);
    EXPECT_TRUE(countsAsWritten(save.files[0].result));
    EXPECT_FALSE(countsAsWritten(save.files[1].result));
    EXPECT_EQ(fileContent("c.grading.toml"), "old grading\n");
    EXPECT_EQ(entries(), (std::set<std::string>{"c.grading.toml", "c.txt"}));
}

TEST_F(Transaction, OneFileThatIsThereIsReplacedWithTheSameCheck)
{
    const std::string name = path("c.txt");
    writeFile("c.txt", "0 0\n");
    OpenedFile read;
    SaveTransaction save;
    oneFile(name, &read, &save);
    writeFile("c.txt", "changed");
    EXPECT_EQ(saveTransaction(&save), TRANSACTION_CHANGED);
    EXPECT_EQ(save.changedFile, 0);
    noteLoadedFile(name.c_str(), nullptr, &read);
    EXPECT_EQ(saveTransaction(&save), TRANSACTION_DONE);
    EXPECT_EQ(fileContent("c.txt"), "1 0\nnew\n\n");
}

// ---- The class's lock file ----

// Made beside the class: 0600, and read and write for the group only where
// the class is writable by its group; nothing for others, whatever the umask.
TEST_F(Transaction, TheLockFileGivesNobodyMoreThanTheClass)
{
    mode_t mask = umask(0);
    for (mode_t classMode : {mode_t{0644}, mode_t{0664}, mode_t{0666}}) {
        std::filesystem::remove(path(LOCK_NAME));
        writeFile("c.txt", "0 0\n");
        chmod(path("c.txt").c_str(), classMode);
        ClassLock result = CLASS_NOT_LOCKABLE;
        int fd = lockClass(path("c.txt").c_str(), 0, &result);
        EXPECT_EQ(result, CLASS_LOCKED);
        unlockClass(fd);
        EXPECT_EQ(modeOf(LOCK_NAME), (classMode & 020) != 0 ? 0660u : 0600u) << classMode;
    }
    umask(mask);
    EXPECT_EQ(lockFileName("c.txt"), ".c.txt.lock");
    EXPECT_EQ(lockFileName("a/b/c.txt"), "a/b/.c.txt.lock");
}

// A file at the lock file's name that is not the class's own (a second name
// of another file, a link, a folder) is not used, and the save is refused
// with nothing written.
TEST_F(Transaction, APlantedLockFileRefusesTheSave)
{
    const std::string name = path("c.txt");
    const std::vector<std::function<void()>> plants = {
        [&] {
            writeFile("other.txt", "");
            chmod(path("other.txt").c_str(), 0600);
            link(path("other.txt").c_str(), path(LOCK_NAME).c_str());
        },
        [&] { symlink("other.txt", path(LOCK_NAME).c_str()); },
        [&] { mkdir(path(LOCK_NAME).c_str(), 0700); },
    };
    for (size_t plant = 0; plant < plants.size(); plant++) {
        std::filesystem::remove_all(path(LOCK_NAME));
        writeFile("c.txt", "0 0\n");
        plants[plant]();
        OpenedFile read;
        SaveTransaction save;
        oneFile(name, &read, &save);
        EXPECT_EQ(saveTransaction(&save), TRANSACTION_NOT_LOCKED) << plant;
        EXPECT_EQ(save.lock, CLASS_LOCK_NOT_OWN) << plant;
        EXPECT_EQ(fileContent("c.txt"), "0 0\n") << plant;
    }
}

// A lock held by a process that is no gradebook run is told from one held
// by a run (or by this process through another descriptor, whose number is
// never given); the wait ends after the time asked.
TEST_F(Transaction, ALockHeldByAnotherProgramIsToldApart)
{
    writeFile("c.txt", "0 0\n");
    ClassLock result = CLASS_NOT_LOCKABLE;
    int held = lockClass(path("c.txt").c_str(), 0, &result);
    ASSERT_EQ(result, CLASS_LOCKED);
    EXPECT_EQ(lockClass(path("c.txt").c_str(), 20, &result), -1);
    EXPECT_EQ(result, CLASS_BUSY);
    unlockClass(held);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        ClassLock childResult = CLASS_NOT_LOCKABLE;
        lockClass(path("c.txt").c_str(), 0, &childResult);
        char byte = childResult == CLASS_LOCKED ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    EXPECT_EQ(lockClass(path("c.txt").c_str(), 20, &result), -1);
    EXPECT_EQ(result, CLASS_HELD_BY_PROGRAM) << "the unit tests are no gradebook run";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    held = lockClass(path("c.txt").c_str(), 0, &result);
    EXPECT_EQ(result, CLASS_LOCKED) << "a killed holder leaves no lock";
    unlockClass(held);
}

} // namespace
