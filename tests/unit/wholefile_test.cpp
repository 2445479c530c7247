// Unit tests of the whole-or-nothing save: what stands in the directory
// after a save that worked and after one that failed.
#include "changedfile.h"
#include "messages.h"
#include "scratch_directory.h"
#include "wholefile.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <linux/fs.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

class WholeFile : public ScratchDirectoryTest {
protected:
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
        SaveDetails details;
        WriteResult result = saveWholeFile(target.c_str(), content, mode, &details);
        message = saveFailure(target.c_str(), result, details);
        return result;
    }

    // Saves as save does, under a file-size limit of limitBytes, with its
    // signal ignored as the program ignores it.
    WriteResult saveUnderFileSizeLimit(const std::string &name, const std::string &content,
                                       rlim_t limitBytes)
    {
        struct rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        struct rlimit limit = saved;
        limit.rlim_cur = limitBytes;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ADD_FAILURE() << "the file-size limit cannot be set: " << std::strerror(errno);
            return WRITE_NOT_PUT_BACK;
        }
        auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        WriteResult result = save(name, content);
        signal(SIGXFSZ, oldHandler);
        setrlimit(RLIMIT_FSIZE, &saved);
        return result;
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
    // A file-size limit of 1 KB fails the write.
    EXPECT_EQ(saveUnderFileSizeLimit("book.txt", std::string(5000, 'n'), 1024), WRITE_FAILED);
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

// The owner's write bit decides, whoever saves: root too.
TEST_F(WholeFile, AReadOnlyFileIsNotReplaced)
{
    writeFile("book.txt", "kept");
    chmod(path("book.txt").c_str(), 0444);
    EXPECT_EQ(save("book.txt", "new", SAVE_REPLACE), WRITE_OPEN_FAILED);
    EXPECT_EQ(message, "Error opening file <" + path("book.txt") + "> for writing!");
    EXPECT_EQ(fileContent("book.txt"), "kept");
    EXPECT_EQ(entries(), std::set<std::string>{"book.txt"});
}

// A FIFO is opened without waiting: with nobody reading it, the save is
// refused at once.
TEST_F(WholeFile, AFifoThatNobodyReadsIsRefusedAtOnce)
{
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(save("pipe", "x"), WRITE_OPEN_FAILED);
    EXPECT_EQ(message, "Error opening file <" + path("pipe") + "> for writing!");
}

// ---- A save in two steps ----

// Made ready, a save has written and flushed its temporary file and taken
// no name; given up, it leaves nothing.
TEST_F(WholeFile, ASaveMadeReadyTakesTheNameOnlyWhenPutInPlace)
{
    writeFile("book.txt", "old");
    ReadySave ready;
    SaveDetails details;
    ASSERT_EQ(prepareSave(path("book.txt").c_str(), "new", SAVE_REPLACE, &ready, &details),
              WRITE_DONE);
    EXPECT_EQ(ready.kind, READY_TO_RENAME);
    EXPECT_EQ(fileContent("book.txt"), "old");
    EXPECT_EQ(entries().size(), 2u) << "the temporary file beside it";
    EXPECT_EQ(completeSave(&ready, &details), WRITE_DONE);
    EXPECT_EQ(fileContent("book.txt"), "new");
    EXPECT_EQ(entries(), std::set<std::string>{"book.txt"});

    ASSERT_EQ(prepareSave(path("book.txt").c_str(), "newer", SAVE_REPLACE, &ready, &details),
              WRITE_DONE);
    EXPECT_EQ(abandonSave(&ready), "");
    EXPECT_EQ(fileContent("book.txt"), "new");
    EXPECT_EQ(entries(), std::set<std::string>{"book.txt"});

    ASSERT_EQ(prepareSave("/dev/null", "x", SAVE_REPLACE, &ready, &details), WRITE_DONE);
    EXPECT_EQ(ready.kind, READY_FOR_DEVICE);
    EXPECT_EQ(completeSave(&ready, &details), WRITE_DONE);
}

// A save that replaces only the file it made: whatever stands at its name
// instead (a link, a FIFO, another file) is neither followed nor written,
// and a name that is gone gets the file again.
TEST_F(WholeFile, ASaveOfItselfLeavesAloneWhatTookItsName)
{
    // Each file made is held open by its lock, as a run holds its recovery
    // file, so that no other file gets its inode.
    SaveDetails made;
    made.lockType = LOCK_EX;
    ASSERT_EQ(saveWholeFile(path("own.save").c_str(), "1", SAVE_NEW_ONLY, &made), WRITE_DONE);
    ASSERT_TRUE(made.placed.known);
    SaveDetails again;
    again.lockType = LOCK_EX;
    again.itself = made.placed;
    ASSERT_EQ(saveWholeFile(path("own.save").c_str(), "2", SAVE_REPLACE_ITSELF, &again),
              WRITE_DONE);
    EXPECT_EQ(fileContent("own.save"), "2");
    EXPECT_TRUE(isStandingAt(path("own.save").c_str(), again.placed));
    EXPECT_FALSE(isStandingAt(path("own.save").c_str(), made.placed)) << "a new file took it";

    writeFile("profile", "keep");
    const struct {
        const char *what;
        std::function<void()> put;
    } others[] = {
        {"a link", [&] { std::filesystem::create_symlink("profile", path("own.save")); }},
        {"a link that leads nowhere",
         [&] { std::filesystem::create_symlink("nowhere/marks", path("own.save")); }},
        {"a FIFO", [&] { mkfifo(path("own.save").c_str(), 0600); }},
        {"another file", [&] { writeFile("own.save", "a colleague's"); }},
    };
    for (const auto &other : others) {
        std::filesystem::remove(path("own.save"));
        other.put();
        SaveDetails details;
        details.itself = again.placed;
        EXPECT_EQ(saveWholeFile(path("own.save").c_str(), "3", SAVE_REPLACE_ITSELF, &details),
                  WRITE_OTHER_FILE)
            << other.what;
        EXPECT_EQ(fileContent("profile"), "keep") << other.what;
        EXPECT_FALSE(std::filesystem::exists(path("nowhere"))) << other.what;
    }
    EXPECT_EQ(fileContent("own.save"), "a colleague's");
    std::filesystem::remove(path("own.save"));
    SaveDetails gone;
    gone.itself = again.placed;
    EXPECT_EQ(saveWholeFile(path("own.save").c_str(), "4", SAVE_REPLACE_ITSELF, &gone), WRITE_DONE);
    EXPECT_EQ(fileContent("own.save"), "4");
    close(made.lockFd);
    close(again.lockFd);
}

// A file that takes its access from another: 0600 with that file's group,
// mode and list where it can, 0600 where that file is not there, and never
// the reader that the folder's default list would give.
TEST_F(WholeFile, AFileTakesTheAccessOfAnotherAndNoMore)
{
    mode_t old = umask(022);
    // The folder's default list lets the user nobody (65534) read a new file.
    bool aclsHeld =
        std::system(("setfacl -d -m u:65534:r " + directory + " 2>/dev/null").c_str()) == 0;
    SaveDetails asked;
    const std::string model = path("class.txt");
    asked.accessFrom = model.c_str();
    ASSERT_EQ(saveWholeFile(path("new-class.save").c_str(), "x", SAVE_NEW_ONLY, &asked),
              WRITE_DONE);
    EXPECT_EQ(modeOf("new-class.save"), 0600u) << "no class file yet";
    EXPECT_LT(getxattr(path("new-class.save").c_str(), "system.posix_acl_access", nullptr, 0), 0)
        << "the folder's default list was kept";
    writeFile("class.txt", "class");
    // The class keeps no list of its own from the folder.
    if (aclsHeld) {
        ASSERT_EQ(std::system(("setfacl -b " + model).c_str()), 0);
    }
    chmod(model.c_str(), 0640);
    ASSERT_EQ(saveWholeFile(path("class.save").c_str(), "x", SAVE_NEW_ONLY, &asked), WRITE_DONE);
    EXPECT_EQ(modeOf("class.save"), 0640u);
    EXPECT_EQ(infoOf("class.save").st_gid, infoOf("class.txt").st_gid);
    EXPECT_LT(getxattr(path("class.save").c_str(), "system.posix_acl_access", nullptr, 0), 0);
    if (aclsHeld && std::system(("setfacl -m u:65534:r " + model).c_str()) == 0) {
        ASSERT_EQ(saveWholeFile(path("shared.save").c_str(), "x", SAVE_NEW_ONLY, &asked),
                  WRITE_DONE);
        std::array<char, 256> list{};
        std::array<char, 256> classList{};
        ssize_t size = getxattr(path("shared.save").c_str(), "system.posix_acl_access", list.data(),
                                list.size());
        ssize_t classSize =
            getxattr(model.c_str(), "system.posix_acl_access", classList.data(), classList.size());
        EXPECT_GT(size, 0);
        EXPECT_EQ(
            std::string(list.data(), static_cast<size_t>(std::max<ssize_t>(size, 0))),
            std::string(classList.data(), static_cast<size_t>(std::max<ssize_t>(classSize, 0))));
    }
    umask(old);
}

// An attribute asked for goes on the new file; where it cannot, the text
// instead goes after the content.
TEST_F(WholeFile, AnAttributeOrTheTextInstead)
{
    SaveDetails asked;
    asked.attributeName = "user.gradebook.test";
    asked.attributeValue = "value";
    asked.textInstead = "\t \n";
    ASSERT_EQ(saveWholeFile(path("a.txt").c_str(), "book\n", SAVE_NEW_ONLY, &asked), WRITE_DONE);
    std::array<char, 16> value{};
    ssize_t size =
        getxattr(path("a.txt").c_str(), "user.gradebook.test", value.data(), value.size());
    if (size < 0 && errno == ENOTSUP) {
        EXPECT_EQ(fileContent("a.txt"), "book\n\t \n");
    } else {
        EXPECT_EQ(std::string(value.data(), static_cast<size_t>(size)), "value");
        EXPECT_EQ(fileContent("a.txt"), "book\n");
    }
    asked.attributeName = "no-namespace.x"; // no file system takes it
    ASSERT_EQ(saveWholeFile(path("b.txt").c_str(), "book\n", SAVE_NEW_ONLY, &asked), WRITE_DONE);
    EXPECT_EQ(fileContent("b.txt"), "book\n\t \n");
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

// What each result means to every caller: whether the new content stands
// whole under the name (said, and counted as saved: no second question, the
// command's success), and the words that say what went wrong.
TEST_F(WholeFile, EachResultSaysWhetherTheFileIsWrittenWhole)
{
    SaveDetails details;
    details.reason.file = "dir/.gradebook-AbC123";
    const struct {
        WriteResult result;
        bool whole;
        const char *message;
    } results[] = {
        {WRITE_DONE, true, ""},
        {WRITE_NAME_LEFT, true,
         "<dir/b.txt> is in place, but its temporary name <dir/.gradebook-AbC123> could not be "
         "removed"},
        {WRITE_NOT_FLUSHED, true,
         "<dir/b.txt> is in place, but its folder could not be synced to the disk: if the "
         "machine stops now it may be lost"},
        {WRITE_OPEN_FAILED, false, "Error opening file <dir/b.txt> for writing!"},
        {WRITE_FAILED, false,
         "Error writing file <dir/b.txt>! Its temporary file <dir/.gradebook-AbC123> could not be "
         "removed."},
        {WRITE_EXISTS, false, "<dir/b.txt> exists: not replaced"},
        {WRITE_NOT_PUT_BACK, false,
         "<dir/b.txt> could not be written and could not be put back as it was"},
    };
    for (const auto &each : results) {
        EXPECT_EQ(countsAsWritten(each.result), each.whole) << each.message;
        EXPECT_EQ(saveFailure("dir/b.txt", each.result, details), each.message);
    }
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

// A directory that takes no new file while this lives: for a user, one
// without write permission; for root, who may write anywhere, one made
// immutable, where the file system can.
class NoNewFiles {
public:
    explicit NoNewFiles(std::string directory) : directory(std::move(directory))
    {
        if (geteuid() != 0) {
            made = chmod(this->directory.c_str(), 0555) == 0;
            return;
        }
        made = setImmutable(true);
    }
    NoNewFiles(const NoNewFiles &) = delete;
    NoNewFiles &operator=(const NoNewFiles &) = delete;
    ~NoNewFiles()
    {
        if (geteuid() != 0)
            chmod(directory.c_str(), 0755);
        else if (made)
            setImmutable(false);
    }

    bool made = false;

private:
    bool setImmutable(bool immutable) const
    {
        int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        set = set && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            close(fd);
        return set;
    }

    std::string directory;
};

// In a directory that takes no new file, the file itself is written in
// place: the same file, with the new text and length.
TEST_F(WholeFile, AFileInADirectoryThatTakesNoNewFileIsWrittenInPlace)
{
    writeFile("book.txt", std::string(3000, 'o'));
    ino_t inode = infoOf("book.txt").st_ino;
    WriteResult result = WRITE_DONE;
    WriteResult newFile = WRITE_DONE;
    {
        NoNewFiles noNewFiles(directory);
        if (!noNewFiles.made)
            GTEST_SKIP() << "the file system here cannot refuse root a new file";
        result = save("book.txt", "short");
        newFile = save("new.txt", "x");
    }
    EXPECT_EQ(result, WRITE_DONE);
    EXPECT_EQ(fileContent("book.txt"), "short");
    EXPECT_EQ(infoOf("book.txt").st_ino, inode);
    EXPECT_EQ(newFile, WRITE_OPEN_FAILED);
    EXPECT_EQ(entries(), std::set<std::string>{"book.txt"});
}

// A write in place that the file-size limit would stop halfway, or that
// could not put the old text back under it, is refused before its first
// byte; one within the limit is written, longer or shorter than the old.
TEST_F(WholeFile, AWriteInPlaceBeyondTheFileSizeLimitIsRefusedBeforeItsFirstByte)
{
    const struct {
        size_t oldLength;
        size_t newLength;
        WriteResult result;
    } cases[] = {{500, 5000, WRITE_FAILED},
                 {3000, 500, WRITE_FAILED},
                 {500, 1024, WRITE_DONE},
                 {1024, 10, WRITE_DONE}};
    for (const auto &sizes : cases) {
        std::string old(sizes.oldLength, 'o');
        std::string text(sizes.newLength, 'n');
        writeFile("book.txt", old);
        ino_t inode = infoOf("book.txt").st_ino;
        WriteResult result = WRITE_DONE;
        {
            NoNewFiles noNewFiles(directory);
            if (!noNewFiles.made)
                GTEST_SKIP() << "the file system here cannot refuse root a new file";
            result = saveUnderFileSizeLimit("book.txt", text, 1024);
        }
        std::string label =
            std::to_string(sizes.oldLength) + " bytes, then " + std::to_string(sizes.newLength);
        EXPECT_EQ(result, sizes.result) << label;
        EXPECT_EQ(fileContent("book.txt"), sizes.result == WRITE_DONE ? text : old) << label;
        EXPECT_EQ(infoOf("book.txt").st_ino, inode) << label;
        EXPECT_EQ(entries(), std::set<std::string>{"book.txt"}) << label;
    }
}

// ---- Who may read and write the file ----

// An access control list as the kernel holds it in system.posix_acl_access:
// a version, then entries of a tag, permissions and an id, sorted by tag.
std::string accessControlList(std::initializer_list<std::array<uint32_t, 3>> entries)
{
    std::string bytes;
    auto append = [&bytes](uint32_t value, int size) {
        for (int byte = 0; byte < size; byte++)
            bytes += static_cast<char>((value >> (8 * byte)) & 0xFF);
    };
    append(2, 4);
    for (const auto &entry : entries) {
        append(entry[0], 2);
        append(entry[1], 2);
        append(entry[2], 4);
    }
    return bytes;
}

const uint32_t NO_ID = 0xFFFFFFFF;
// A teacher's file shared with one colleague: user::rw-, user:65534:rw-,
// group::r--, mask::rw-, other::---.
const std::string SHARED_WITH_ONE = accessControlList(
    {{0x01, 6, NO_ID}, {0x02, 6, 65534}, {0x04, 4, NO_ID}, {0x10, 6, NO_ID}, {0x20, 0, NO_ID}});

// The value of the extended attribute name of the file at path, or "none".
std::string attributeOf(const std::string &path, const char *name)
{
    char value[256];
    ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? "none" : std::string(value, static_cast<size_t>(size));
}

// A file shared by an access control list, and tagged with a user
// attribute, keeps both, and its mode, through a save: nobody gains or
// loses access.
TEST_F(WholeFile, TheAccessControlListAndUserAttributesStay)
{
    writeFile("book.txt", "old");
    std::string book = path("book.txt");
    if (setxattr(book.c_str(), "system.posix_acl_access", SHARED_WITH_ONE.data(),
                 SHARED_WITH_ONE.size(), 0) != 0 ||
        setxattr(book.c_str(), "user.class", "7b", 2, 0) != 0)
        GTEST_SKIP() << "the file system of " << directory
                     << " holds no access control lists or user attributes: "
                     << std::strerror(errno);
    std::string acl = attributeOf(book, "system.posix_acl_access");
    mode_t mode = modeOf("book.txt");
    ASSERT_EQ(save("book.txt", "new"), WRITE_DONE);
    EXPECT_EQ(fileContent("book.txt"), "new");
    EXPECT_EQ(attributeOf(book, "system.posix_acl_access"), acl);
    EXPECT_EQ(attributeOf(book, "user.class"), "7b");
    EXPECT_EQ(modeOf("book.txt"), mode);
    EXPECT_EQ(entries(), std::set<std::string>{"book.txt"});
}

// A directory's default list gives every new file in it an access control
// list; a file that had none gets none through a save.
TEST_F(WholeFile, AFileWithoutAnAccessControlListGetsNoneFromItsDirectory)
{
    writeFile("book.txt", "old");
    chmod(path("book.txt").c_str(), 0640);
    if (setxattr(directory.c_str(), "system.posix_acl_default", SHARED_WITH_ONE.data(),
                 SHARED_WITH_ONE.size(), 0) != 0)
        GTEST_SKIP() << "the file system of " << directory
                     << " holds no access control lists: " << std::strerror(errno);
    ASSERT_EQ(save("book.txt", "new"), WRITE_DONE);
    EXPECT_EQ(attributeOf(path("book.txt"), "system.posix_acl_access"), "none");
    EXPECT_EQ(modeOf("book.txt"), 0640u);
    ASSERT_EQ(save("new.txt", "x"), WRITE_DONE);
    EXPECT_NE(attributeOf(path("new.txt"), "system.posix_acl_access"), "none")
        << "a new file gets what its directory gives every new file";
}

// ---- A lock on the new file, and why a save failed ----

// The new file is locked as asked before it takes the name, and the lock
// lasts while its descriptor is open; a failed save says why.
TEST_F(WholeFile, TheNewFileIsLockedBeforeItTakesTheNameAndAFailureTellsWhy)
{
    writeFile("book.txt", "old");
    SaveDetails details;
    details.lockType = LOCK_EX;
    ASSERT_EQ(saveWholeFile(path("book.txt").c_str(), "new", SAVE_REPLACE, &details), WRITE_DONE);
    EXPECT_TRUE(details.newFile);
    ASSERT_GE(details.lockFd, 0);
    int other = open(path("book.txt").c_str(), O_RDONLY);
    EXPECT_NE(flock(other, LOCK_SH | LOCK_NB), 0) << "the new file is not locked";
    close(details.lockFd);
    EXPECT_EQ(flock(other, LOCK_SH | LOCK_NB), 0) << "the lock outlived its descriptor";
    close(other);

    SaveDetails device;
    device.lockType = LOCK_EX;
    EXPECT_EQ(saveWholeFile("/dev/full", "x", SAVE_REPLACE, &device), WRITE_FAILED);
    EXPECT_FALSE(device.newFile) << "a device is written in place";
    EXPECT_EQ(device.lockFd, -1);
    EXPECT_EQ(device.reason.error, ENOSPC);
    SaveDetails missing;
    EXPECT_EQ(saveWholeFile(path("no/such/book.txt").c_str(), "x", SAVE_REPLACE, &missing),
              WRITE_OPEN_FAILED);
    EXPECT_EQ(missing.reason.error, ENOENT);
}

// ---- The file opened at the start ----

// A save over the file opened goes ahead while it holds what it held, and
// is refused under any of its names once another program changed it; any
// other file that is there is replaced only once the teacher says so.
TEST_F(WholeFile, TheFileOpenedIsKnownByEveryNameAndKeptOnceChanged)
{
    writeFile("book.txt", "loaded");
    writeFile("other.txt", "another file");
    ASSERT_EQ(link(path("book.txt").c_str(), path("hard.txt").c_str()), 0);
    std::filesystem::create_symlink("book.txt", path("soft.txt"));
    std::filesystem::create_symlink("other.txt", path("to-other.txt"));
    std::filesystem::create_symlink("nowhere.txt", path("dangling.txt"));
    OpenedFile opened;
    std::string loaded = "loaded";
    noteLoadedFile(path("book.txt").c_str(), &loaded, &opened);
    const struct {
        const char *name;
        SaveCheck check;
    } unchanged[] = {{"book.txt", SAVE_GOES_AHEAD},     {"hard.txt", SAVE_GOES_AHEAD},
                     {"soft.txt", SAVE_GOES_AHEAD},     {"other.txt", SAVE_ASKS_FIRST},
                     {"to-other.txt", SAVE_ASKS_FIRST}, {"dangling.txt", SAVE_GOES_AHEAD},
                     {"new.txt", SAVE_GOES_AHEAD},      {"/dev/null", SAVE_GOES_AHEAD}};
    for (const auto &save : unchanged) {
        std::string name = save.name[0] == '/' ? save.name : path(save.name);
        EXPECT_EQ(checkSave(name.c_str(), opened), save.check) << save.name;
        if (save.check == SAVE_ASKS_FIRST) {
            EXPECT_EQ(replaceQuestion(name.c_str()),
                      "<" + name + "> already exists: replace it (y or n)? ");
        }
    }

    writeFile("book.txt", "changed by another program");
    for (const char *name : {"book.txt", "hard.txt", "soft.txt"}) {
        EXPECT_EQ(checkSave(path(name).c_str(), opened), SAVE_KEEPS_CHANGED) << name;
        EXPECT_EQ(saveRefusal(path(name).c_str(), SAVE_KEEPS_CHANGED),
                  "<" + path(name) +
                      "> was changed by another program since it was loaded, so it is "
                      "kept: save under another name");
    }
    // Saved there by this run, it holds what this run saved.
    std::string saved = "saved by this run";
    writeFile("book.txt", saved);
    noteSavedFile(path("book.txt").c_str(), &saved, &opened);
    EXPECT_EQ(checkSave(path("soft.txt").c_str(), opened), SAVE_GOES_AHEAD);
    // Removed since: nothing there is lost.
    std::filesystem::remove(path("book.txt"));
    EXPECT_EQ(checkSave(path("book.txt").c_str(), opened), SAVE_GOES_AHEAD);
    // A FIFO in its place is a change, and is not opened to tell.
    ASSERT_EQ(mkfifo(path("book.txt").c_str(), 0600), 0);
    EXPECT_EQ(checkSave(path("book.txt").c_str(), opened), SAVE_KEEPS_CHANGED);
}

TEST_F(WholeFile, TwoNamesAreOneFileByTheirDeviceAndInodeAlone)
{
    writeFile("book.txt", "the same text");
    writeFile("copy.txt", "the same text");
    ASSERT_EQ(link(path("book.txt").c_str(), path("hard.txt").c_str()), 0);
    std::filesystem::create_symlink("book.txt", path("soft.txt"));
    std::filesystem::create_directory(path("sub"));
    const struct {
        const char *name;
        bool same;
    } names[] = {{"book.txt", true},        {"hard.txt", true},  {"soft.txt", true},
                 {"sub/../book.txt", true}, {"copy.txt", false}, {"missing.txt", false}};
    for (const auto &name : names) {
        EXPECT_EQ(isSameFile(path("book.txt").c_str(), path(name.name).c_str()), name.same)
            << name.name;
        EXPECT_EQ(isSameFile(path(name.name).c_str(), path("book.txt").c_str()), name.same)
            << name.name;
    }
    EXPECT_FALSE(isSameFile(path("missing.txt").c_str(), path("missing.txt").c_str()));
}

// A new class (no file at the start) is not saved over a file that another
// program made since; a file that could not be read is never replaced.
TEST_F(WholeFile, ANewClassDoesNotReplaceAFileMadeSinceAndAnUnreadFileIsKept)
{
    OpenedFile none;
    noteFileNotLoaded(path("new.txt").c_str(), &none);
    EXPECT_FALSE(none.existed);
    EXPECT_EQ(checkSave(path("new.txt").c_str(), none), SAVE_GOES_AHEAD);
    writeFile("new.txt", "made by another program");
    EXPECT_EQ(checkSave(path("new.txt").c_str(), none), SAVE_KEEPS_CHANGED);

    writeFile("book.txt", "unreadable");
    ASSERT_EQ(link(path("book.txt").c_str(), path("hard.txt").c_str()), 0);
    std::filesystem::create_symlink("book.txt", path("soft.txt"));
    OpenedFile kept;
    noteFileNotLoaded(path("book.txt").c_str(), &kept);
    EXPECT_TRUE(kept.unread);
    for (const char *name : {"book.txt", "hard.txt", "soft.txt"}) {
        EXPECT_EQ(checkSave(path(name).c_str(), kept), SAVE_KEEPS_UNREAD) << name;
        EXPECT_EQ(saveRefusal(path(name).c_str(), SAVE_KEEPS_UNREAD),
                  "<" + path(name) + "> could not be read, so it is kept: save under another name");
    }
}

} // namespace
