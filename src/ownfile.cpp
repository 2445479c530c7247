// The own-file rule: what a file beside a class must be for the program to
// write into it or trust what it reads there. The file is compared with the
// class file entry by entry: its owner, its group, each user and group its
// access control list names, and everyone else, each given at most what the
// class file gives the same user or group.
#include "ownfile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// ---- Who a file lets in ----

const char ACCESS_LIST_ATTRIBUTE[] = "system.posix_acl_access";

// The entries of an access control list as the system keeps it in that
// attribute: a version, then a tag, permissions and an id each.
const unsigned ACCESS_LIST_VERSION = 2;
enum ListTag {
    TAG_OWNER = 0x01,
    TAG_USER = 0x02,
    TAG_GROUP_OWNER = 0x04,
    TAG_GROUP = 0x08,
    TAG_MASK = 0x10,
    TAG_OTHER = 0x20
};
const int MOST_NAMED = 64;

// Who a file lets in, each with the bits (read 4, write 2, run 1) that
// really reach them: its owner, its group and everyone else from the mode,
// and the users and groups its list names, each cut by the list's mask.
struct Access {
    unsigned owner, group, ownerBits, groupBits, otherBits;
    int namedUsers, namedGroups;
    unsigned userId[MOST_NAMED], userBits[MOST_NAMED];
    unsigned groupId[MOST_NAMED], groupListBits[MOST_NAMED];
    bool hasList;
};

static unsigned littleEndian(const unsigned char *bytes, int size)
{
    unsigned value = 0;
    for (int at = size - 1; at >= 0; at--)
        value = value << 8 | bytes[at];
    return value;
}

// Reads the list's entries into *access, whose mode bits are already there.
// Returns false for a list of a shape this does not know, or too long.
static bool readList(const unsigned char *bytes, size_t size, Access *access)
{
    if (size < 4 || (size - 4) % 8 != 0 || littleEndian(bytes, 4) != ACCESS_LIST_VERSION)
        return false;
    unsigned mask = 7, groupOwner = access->groupBits;
    for (size_t at = 4; at < size; at += 8) {
        unsigned tag = littleEndian(bytes + at, 2), bits = littleEndian(bytes + at + 2, 2) & 7;
        unsigned id = littleEndian(bytes + at + 4, 4);
        if (tag == TAG_MASK)
            mask = bits;
        else if (tag == TAG_GROUP_OWNER)
            groupOwner = bits;
        else if (tag == TAG_USER || tag == TAG_GROUP) {
            int *count = tag == TAG_USER ? &access->namedUsers : &access->namedGroups;
            if (*count == MOST_NAMED)
                return false;
            (tag == TAG_USER ? access->userId : access->groupId)[*count] = id;
            (tag == TAG_USER ? access->userBits : access->groupListBits)[*count] = bits;
            ++*count;
        } else if (tag != TAG_OWNER && tag != TAG_OTHER)
            return false;
    }
    for (int u = 0; u < access->namedUsers; u++)
        access->userBits[u] &= mask;
    for (int g = 0; g < access->namedGroups; g++)
        access->groupListBits[g] &= mask;
    access->groupBits = groupOwner & mask;
    access->hasList = true;
    return true;
}

static Access modeAccess(const struct stat &info)
{
    Access access{};
    access.owner = info.st_uid;
    access.group = info.st_gid;
    access.ownerBits = (info.st_mode >> 6) & 7;
    access.groupBits = (info.st_mode >> 3) & 7;
    access.otherBits = info.st_mode & 7;
    return access;
}

// Room for the longest extended attribute the system keeps.
static unsigned char listBytes[65536];

// Adds to *access the list that a read of its attribute into listBytes gave
// (size, or -1 with errno): returns false with *error set where it could
// not be read, and with *error = 0 for a list of a shape this does not know.
static bool addList(ssize_t size, Access *access, int *error)
{
    *error = 0;
    if (size < 0) {
        *error = errno;
        bool none = errno == ENODATA || errno == ENOTSUP;
        if (none)
            *error = 0;
        return none;
    }
    return readList(listBytes, static_cast<size_t>(size), access);
}

// The bits that the class lets the user uid have, as its owner or as a user
// its list names; and those that it lets the group gid have.
static unsigned bitsForUser(const Access &access, unsigned uid)
{
    if (uid == access.owner)
        return access.ownerBits;
    for (int u = 0; u < access.namedUsers; u++)
        if (access.userId[u] == uid)
            return access.userBits[u];
    return 0;
}

static unsigned bitsForGroup(const Access &access, unsigned gid)
{
    if (gid == access.group)
        return access.groupBits;
    for (int g = 0; g < access.namedGroups; g++)
        if (access.groupId[g] == gid)
            return access.groupListBits[g];
    return 0;
}

static bool within(unsigned bits, unsigned allowed)
{
    return (bits & ~allowed) == 0;
}

static bool givesNoMore(const Access &file, const Access &classFile)
{
    if (!within(file.ownerBits, classFile.ownerBits) ||
        !within(file.otherBits, classFile.otherBits) ||
        !within(file.groupBits, bitsForGroup(classFile, file.group)))
        return false;
    for (int u = 0; u < file.namedUsers; u++)
        if (!within(file.userBits[u], bitsForUser(classFile, file.userId[u])))
            return false;
    for (int g = 0; g < file.namedGroups; g++)
        if (!within(file.groupListBits[g], bitsForGroup(classFile, file.groupId[g])))
            return false;
    return true;
}

// ---- Who may write the class ----

// True for the errno of a user or group look-up that only found nothing.
static bool isNotFound(int error)
{
    return error == 0 || error == ENOENT || error == ESRCH || error == EBADF || error == EPERM;
}

bool isGroupMember(unsigned uid, unsigned gid, int *error)
{
    *error = 0;
    errno = 0;
    const struct passwd *user = getpwuid(uid);
    if (user == nullptr) {
        *error = isNotFound(errno) ? 0 : errno;
        return false;
    }
    if (user->pw_gid == gid)
        return true;
    std::string name = user->pw_name;
    errno = 0;
    const struct group *group = getgrgid(gid);
    if (group == nullptr) {
        *error = isNotFound(errno) ? 0 : errno;
        return false;
    }
    for (char **member = group->gr_mem; *member != nullptr; member++)
        if (name == *member)
            return true;
    return false;
}

// Whether uid may write the class: its owner, a member of its group where
// the group may write it, or the system's administrator, who may write any
// file (and whose files no other user can have planted).
static bool mayWriteClass(unsigned uid, const Access &classFile, int *error)
{
    *error = 0;
    if (uid == 0 || uid == classFile.owner)
        return true;
    return (classFile.groupBits & 2) != 0 && isGroupMember(uid, classFile.group, error);
}

// ---- The rule ----

// Takes the file fd's bits and list down to what the class gives; returns
// false with errno set when the system refuses.
static bool narrowAccess(int fd, const Access &file, const Access &classFile)
{
    if (file.namedUsers + file.namedGroups > 0 && fremovexattr(fd, ACCESS_LIST_ATTRIBUTE) != 0 &&
        errno != ENODATA && errno != ENOTSUP)
        return false;
    unsigned mode = (file.ownerBits & classFile.ownerBits) << 6 |
                    (file.groupBits & bitsForGroup(classFile, file.group)) << 3 |
                    (file.otherBits & classFile.otherBits);
    return fchmod(fd, mode) == 0;
}

// Looks at the class file into *classInfo; one not there yet is taken as the
// user who runs would make it, 0600, and *exists is false. Returns false
// with errno set when the class file cannot be looked at.
static bool classFileStat(const char *classPath, struct stat *classInfo, bool *exists)
{
    *exists = stat(classPath, classInfo) == 0;
    if (*exists)
        return true;
    if (errno != ENOENT)
        return false;
    classInfo->st_uid = geteuid();
    classInfo->st_gid = getegid();
    classInfo->st_mode = S_IFREG | 0600;
    return true;
}

bool mayWriteFileAs(unsigned uid, int fd)
{
    struct stat info {};
    int error = 0;
    return fstat(fd, &info) != 0 || mayWriteClass(uid, modeAccess(info), &error) || error != 0;
}

bool isAnotherUsersFile(const char *path, const char *classPath, int openError)
{
    struct stat info {};
    struct stat classInfo {};
    bool exists = false;
    int error = 0;
    return (openError == EACCES || openError == EPERM) && lstat(path, &info) == 0 &&
           classFileStat(classPath, &classInfo, &exists) &&
           !mayWriteClass(info.st_uid, modeAccess(classInfo), &error) && error == 0;
}

OwnFile checkOwnFile(int fd, const char *classPath, OwnFileBits bits, int *error)
{
    *error = 0;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        *error = errno;
        return OWN_FILE_UNKNOWN;
    }
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1)
        return NOT_OWN_FILE;
    struct stat classInfo {};
    Access classFile{};
    bool exists = false;
    if (!classFileStat(classPath, &classInfo, &exists)) {
        *error = errno;
        return OWN_FILE_UNKNOWN;
    }
    classFile = modeAccess(classInfo);
    if (exists && !addList(getxattr(classPath, ACCESS_LIST_ATTRIBUTE, listBytes, sizeof listBytes),
                           &classFile, error))
        return *error == 0 ? NOT_OWN_FILE : OWN_FILE_UNKNOWN;
    if (!mayWriteClass(info.st_uid, classFile, error))
        return *error == 0 ? NOT_OWN_FILE : OWN_FILE_UNKNOWN;
    Access file = modeAccess(info);
    if (!addList(fgetxattr(fd, ACCESS_LIST_ATTRIBUTE, listBytes, sizeof listBytes), &file, error))
        return *error == 0 ? NOT_OWN_FILE : OWN_FILE_UNKNOWN;
    if (givesNoMore(file, classFile))
        return OWN_FILE;
    if (bits != NARROW_BITS || info.st_uid != geteuid())
        return NOT_OWN_FILE;
    if (!narrowAccess(fd, file, classFile)) {
        *error = errno;
        return OWN_FILE_UNKNOWN;
    }
    return checkOwnFile(fd, classPath, KEEP_BITS, error);
}
