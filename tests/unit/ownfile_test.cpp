// Unit tests of the own-file rule: a table of files beside a class (their
// mode, links, owner, group and access control list against the class
// file's) and what the rule says of each, with and without narrowing. The
// rows with another user's file need root and the users that
// tests/support/second_user.sh makes; without them they are skipped, and the
// test says how many.
#include "ownfile.h"
#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Who owns a file: the user who runs, nobody (whose primary group is
// nogroup), or gradebook-other (a listed member of gradebook-staff).
enum Who { SELF, NOBODY, OTHER };
// The group of a file: the runner's, nogroup, or gradebook-staff.
enum Group { OWN_GROUP, NOGROUP, STAFF };

struct Case {
    const char *what;
    const char *classList; // setfacl -m entries, or ""
    const char *fileList;
    int classMode; // -1: no class file yet
    Who classOwner;
    Group classGroup;
    int fileMode;
    Who fileOwner;
    Group fileGroup;
    int links;
    OwnFile expected;
    int modeAfter; // the file's mode after the check, or -1: as before it
    bool narrow;
};

const Case CASES[] = {
    {"the same bits", "", "", 0600, SELF, OWN_GROUP, 0600, SELF, OWN_GROUP, 1, OWN_FILE, -1, false},
    {"fewer bits", "", "", 0664, SELF, OWN_GROUP, 0640, SELF, OWN_GROUP, 1, OWN_FILE, -1, false},
    {"others may read it", "", "", 0600, SELF, OWN_GROUP, 0604, SELF, OWN_GROUP, 1, NOT_OWN_FILE,
     -1, false},
    {"its group may write it", "", "", 0640, SELF, OWN_GROUP, 0660, SELF, OWN_GROUP, 1,
     NOT_OWN_FILE, -1, false},
    {"0666 narrowed", "", "", 0640, SELF, OWN_GROUP, 0666, SELF, OWN_GROUP, 1, OWN_FILE, 0640,
     true},
    {"0664 narrowed to 0600", "", "", 0600, SELF, OWN_GROUP, 0664, SELF, OWN_GROUP, 1, OWN_FILE,
     0600, true},
    {"another name too", "", "", 0600, SELF, OWN_GROUP, 0600, SELF, OWN_GROUP, 2, NOT_OWN_FILE, -1,
     false},
    {"another name too, narrowed", "", "", 0600, SELF, OWN_GROUP, 0644, SELF, OWN_GROUP, 2,
     NOT_OWN_FILE, 0644, true},
    {"a new class: 0600", "", "", -1, SELF, OWN_GROUP, 0600, SELF, OWN_GROUP, 1, OWN_FILE, -1,
     false},
    {"a new class: 0644", "", "", -1, SELF, OWN_GROUP, 0644, SELF, OWN_GROUP, 1, NOT_OWN_FILE, -1,
     false},
    {"a list names a user the class does not", "", "u:12345:r", 0640, SELF, OWN_GROUP, 0640, SELF,
     OWN_GROUP, 1, NOT_OWN_FILE, -1, false},
    {"a list names the class's user", "u:12345:r", "u:12345:r", 0640, SELF, OWN_GROUP, 0640, SELF,
     OWN_GROUP, 1, OWN_FILE, -1, false},
    {"a list gives the class's user more", "u:12345:r", "u:12345:rw", 0640, SELF, OWN_GROUP, 0640,
     SELF, OWN_GROUP, 1, NOT_OWN_FILE, -1, false},
    {"a list names a group, narrowed", "", "g:12345:rw", 0640, SELF, OWN_GROUP, 0640, SELF,
     OWN_GROUP, 1, OWN_FILE, 0640, true},
    {"a list whose mask lets nothing through", "", "u:12345:r,m::-", 0600, SELF, OWN_GROUP, 0600,
     SELF, OWN_GROUP, 1, OWN_FILE, -1, false},
    // Another user's file, and a colleague's; and, the runner being root
    // there, the administrator's, whom no other user can have planted.
    {"the administrator's file", "", "", 0600, OTHER, OWN_GROUP, 0600, SELF, OWN_GROUP, 1, OWN_FILE,
     -1, false},
    {"another user's file", "", "", 0600, SELF, OWN_GROUP, 0600, OTHER, OWN_GROUP, 1, NOT_OWN_FILE,
     -1, false},
    {"another user's file, not narrowed", "", "", 0600, SELF, OWN_GROUP, 0666, OTHER, OWN_GROUP, 1,
     NOT_OWN_FILE, 0666, true},
    {"a listed member, the group may write", "", "", 0660, SELF, STAFF, 0660, OTHER, STAFF, 1,
     OWN_FILE, -1, false},
    {"a listed member, the group may only read", "", "", 0640, SELF, STAFF, 0600, OTHER, STAFF, 1,
     NOT_OWN_FILE, -1, false},
    {"a member by the primary group", "", "", 0660, SELF, NOGROUP, 0600, NOBODY, NOGROUP, 1,
     OWN_FILE, -1, false},
    {"not a member", "", "", 0660, SELF, STAFF, 0600, NOBODY, NOGROUP, 1, NOT_OWN_FILE, -1, false},
    {"the class owner's file", "", "", 0644, OTHER, OWN_GROUP, 0600, OTHER, OWN_GROUP, 1, OWN_FILE,
     -1, false},
    {"another group may read it", "", "", 0640, SELF, OWN_GROUP, 0640, SELF, STAFF, 1, NOT_OWN_FILE,
     -1, false},
    {"another group may read it, narrowed", "", "", 0640, SELF, OWN_GROUP, 0640, SELF, STAFF, 1,
     OWN_FILE, 0600, true},
};

bool needsAnotherUser(const Case &row)
{
    return row.classOwner != SELF || row.fileOwner != SELF || row.classGroup != OWN_GROUP ||
           row.fileGroup != OWN_GROUP;
}

unsigned userOf(Who who)
{
    const struct passwd *user = getpwnam(who == NOBODY  ? "nobody"
                                         : who == OTHER ? "gradebook-other"
                                                        : "");
    return who == SELF ? geteuid() : user->pw_uid;
}

unsigned groupOf(Group group)
{
    const struct group *entry = getgrnam(group == NOGROUP ? "nogroup"
                                         : group == STAFF ? "gradebook-staff"
                                                          : "");
    return group == OWN_GROUP ? getegid() : entry->gr_gid;
}

class OwnFileRule : public ScratchDirectoryTest {
protected:
    // Makes the file name with its owner, group, mode and list; false where
    // the list cannot be set (a file system without lists).
    bool make(const std::string &name, int mode, Who owner, Group group, const char *list)
    {
        writeFile(name, "x\n");
        std::string file = path(name);
        if (chown(file.c_str(), userOf(owner), groupOf(group)) != 0 ||
            chmod(file.c_str(), static_cast<mode_t>(mode)) != 0)
            return false;
        return *list == '\0' ||
               std::system(("setfacl -m '" + std::string(list) + "' " + file).c_str()) == 0;
    }
};

TEST_F(OwnFileRule, SaysOfEachFileBesideAClassWhetherItIsTheClasssOwn)
{
    bool mayGiveAway = geteuid() == 0 && getpwnam("gradebook-other") != nullptr &&
                       getgrnam("gradebook-staff") != nullptr && getpwnam("nobody") != nullptr &&
                       getgrnam("nogroup") != nullptr;
    int skipped = 0;
    for (const Case &row : CASES) {
        SCOPED_TRACE(row.what);
        if (needsAnotherUser(row) && !mayGiveAway) {
            skipped++;
            continue;
        }
        std::filesystem::remove_all(directory);
        std::filesystem::create_directory(directory);
        chmod(directory.c_str(), 0755);
        if (row.classMode >= 0) {
            ASSERT_TRUE(
                make("class.txt", row.classMode, row.classOwner, row.classGroup, row.classList));
        }
        if (!make("class.history.csv", row.fileMode, row.fileOwner, row.fileGroup, row.fileList)) {
            skipped++;
            continue;
        }
        if (row.links > 1) {
            ASSERT_EQ(link(path("class.history.csv").c_str(), path("other.txt").c_str()), 0);
        }
        int fd = open(path("class.history.csv").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        struct stat before {};
        ASSERT_EQ(fstat(fd, &before), 0);
        int error = -1;
        EXPECT_EQ(checkOwnFile(fd, path("class.txt").c_str(), row.narrow ? NARROW_BITS : KEEP_BITS,
                               &error),
                  row.expected);
        EXPECT_EQ(error, 0);
        struct stat after {};
        ASSERT_EQ(fstat(fd, &after), 0);
        EXPECT_EQ(static_cast<int>(after.st_mode & 07777),
                  row.modeAfter >= 0 ? row.modeAfter : static_cast<int>(before.st_mode & 07777));
        close(fd);
    }
    if (skipped > 0)
        std::printf("Skipped %d of the own-file cases: they need root and the users of "
                    "tests/support/second_user.sh, or a file system with access lists\n",
                    skipped);
}

// Neither a folder nor a FIFO is a file beside the class, whatever its mode.
TEST_F(OwnFileRule, TakesNoFolderOrFifo)
{
    writeFile("class.txt", "");
    chmod(path("class.txt").c_str(), 0600);
    ASSERT_EQ(mkdir(path("folder").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    for (const char *name : {"folder", "fifo"}) {
        int fd = open(path(name).c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        int error = -1;
        EXPECT_EQ(checkOwnFile(fd, path("class.txt").c_str(), NARROW_BITS, &error), NOT_OWN_FILE)
            << name;
        close(fd);
    }
}

// A class that cannot be looked at is not a yes or a no.
TEST_F(OwnFileRule, SaysUnknownWithTheReasonWhereTheClassCannotBeLookedAt)
{
    writeFile("history.csv", "");
    int fd = open(path("history.csv").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int error = 0;
    std::string tooLong(5000, 'a');
    EXPECT_EQ(checkOwnFile(fd, (directory + "/" + tooLong).c_str(), KEEP_BITS, &error),
              OWN_FILE_UNKNOWN);
    EXPECT_EQ(error, ENAMETOOLONG);
    close(fd);
}

} // namespace
