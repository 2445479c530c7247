// Writing a file whole or not at all: a temporary file beside the target,
// flushed to the disk and renamed over it, or, where a rename cannot serve,
// a write in place that cuts the old file to its new length only after the
// last byte. Every look-up and every call after the data is written is
// checked: a save that cannot be sure it worked says that it failed.
#include "wholefile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---- Small file system helpers ----

// Writes all of content to the open file fd; returns false on any failure.
static bool writeAll(int fd, const std::string &content)
{
    size_t done = 0;
    while (done < content.size()) {
        ssize_t written = write(fd, content.data() + done, content.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// Returns the directory part of path, "." when it has none.
static std::string directoryOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Returns the permission bits a newly created file gets: 0666 less the umask.
static mode_t newFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Flushes a directory's entries to the disk, so that a rename in it lasts;
// returns false when that fails. A file system that cannot sync a directory
// at all (EINVAL) has nothing more to flush.
static bool syncDirectory(const std::string &directory)
{
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0 || errno == EINVAL;
    if (close(fd) != 0)
        synced = false;
    return synced;
}

// Removes the temporary name path, trying again when the first attempt
// fails; returns whether it is gone.
static bool removeTemporary(const char *path)
{
    for (int attempt = 0; attempt < 3; attempt++)
        if (unlink(path) == 0 || errno == ENOENT)
            return true;
    return false;
}

// ---- Where a save writes ----

// The most symbolic links followed from one name, as the system itself allows.
const int MAX_LINKS_FOLLOWED = 40;

// What a save finds at the end of a name's links: the name to write, and
// whether a file stands there (then info holds what lstat said of it).
struct SaveTarget {
    std::string path;
    bool exists = false;
    struct stat info {};
};

// Follows symbolic links from path to the name they finally lead to, which
// may not exist yet (a link to a new file); returns false when a look-up
// fails for any reason but "no such file", or the links go round.
static bool findSaveTarget(const char *path, SaveTarget *target)
{
    std::string current = path;
    for (int followed = 0; followed <= MAX_LINKS_FOLLOWED; followed++) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return false;
            target->path = current;
            target->exists = false;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            target->path = current;
            target->exists = true;
            target->info = info;
            return true;
        }
        char linked[PATH_MAX];
        ssize_t length = readlink(current.c_str(), linked, sizeof linked);
        if (length < 0 || static_cast<size_t>(length) == sizeof linked)
            return false;
        std::string next(linked, static_cast<size_t>(length));
        if (next[0] != '/')
            next.insert(0, directoryOf(current) + "/");
        current = next;
    }
    return false;
}

// ---- The two ways of saving ----

// Writes content over the existing file path without cutting it short first:
// a regular file gets the disk space of the new text reserved (where the
// file system can), the text from its start, then its new length and a flush
// to the disk; any other file (a device, a FIFO) just the text. A failure
// before the first byte leaves the old file whole. The space is reserved
// without growing the file, so that a failure after it leaves no trace.
static WriteResult writeInPlace(const char *path, const std::string &content, bool regular)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return WRITE_OPEN_FAILED;
    auto size = static_cast<off_t>(content.size());
    bool written = true;
    if (regular && size > 0)
        written = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0 || errno == EOPNOTSUPP;
    written = written && writeAll(fd, content);
    if (regular)
        written = written && ftruncate(fd, size) == 0 && fsync(fd) == 0;
    if (close(fd) != 0)
        written = false;
    return written ? WRITE_DONE : WRITE_FAILED;
}

// Gives the temporary file fd the old file's owner and group. A normal user
// may not give a file away: then the owner, or the group, stays the user's,
// which is no failure; root is never refused, so a refusal there is one.
static bool takeOwner(int fd, const struct stat &old)
{
    if (fchown(fd, old.st_uid, old.st_gid) == 0)
        return true;
    if (errno != EPERM || geteuid() == 0)
        return false;
    if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0)
        return true;
    return errno == EPERM;
}

// Puts the finished temporary file in the new-only target's place without
// ever replacing a file: by a rename that refuses to replace, or, where the
// file system lacks one, by a hard link and the removal of the temporary
// name.
static WriteResult placeNewFile(const char *temporary, const std::string &target)
{
    if (renameat2(AT_FDCWD, temporary, AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return WRITE_DONE;
    if (errno == EEXIST)
        return WRITE_EXISTS;
    if (errno != EINVAL && errno != ENOSYS)
        return WRITE_FAILED;
    if (link(temporary, target.c_str()) != 0)
        return errno == EEXIST ? WRITE_EXISTS : WRITE_FAILED;
    return removeTemporary(temporary) ? WRITE_DONE : WRITE_NAME_LEFT;
}

// What became of a save's temporary file.
struct TemporaryFile {
    int creationError = 0; // errno when it could not be made
    std::string name;      // its name, once made
    bool left = false;     // a failed save could not remove it
};

// Writes content to a new temporary file in the target's directory, gives it
// the old file's owner, group and mode (old is nullptr for a new file, which
// gets 0666 less the umask), flushes it and puts it in the target's place;
// *temporaryFile tells what became of the temporary file. WRITE_OPEN_FAILED
// only when none could be made.
static WriteResult replaceWhole(const std::string &target, const std::string &content,
                                const struct stat *old, SaveMode saveMode,
                                TemporaryFile *temporaryFile)
{
    std::string directory = directoryOf(target);
    std::string pattern = directory + "/.gradebook-XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        temporaryFile->creationError = errno;
        return WRITE_OPEN_FAILED;
    }
    temporaryFile->name = temporary.data();
    mode_t mode = old == nullptr ? newFileMode() : old->st_mode & 07777;
    bool written = writeAll(fd, content) && (old == nullptr || takeOwner(fd, *old)) &&
                   fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (close(fd) != 0)
        written = false;
    WriteResult result = WRITE_FAILED;
    if (written && saveMode == SAVE_NEW_ONLY)
        result = placeNewFile(temporary.data(), target);
    else if (written)
        result = rename(temporary.data(), target.c_str()) == 0 ? WRITE_DONE : WRITE_FAILED;
    if (result != WRITE_DONE && result != WRITE_NAME_LEFT) {
        temporaryFile->left = !removeTemporary(temporary.data());
        return result;
    }
    if (!syncDirectory(directory))
        return WRITE_NOT_FLUSHED;
    return result;
}

// Saves content as path; *temporaryFile tells what became of the temporary file.
static WriteResult save(const char *path, const std::string &content, SaveMode mode,
                        TemporaryFile *temporaryFile)
{
    if (path[0] == '\0')
        return WRITE_OPEN_FAILED;
    if (mode == SAVE_NEW_ONLY) {
        struct stat entry {};
        if (lstat(path, &entry) == 0)
            return WRITE_EXISTS;
        if (errno != ENOENT)
            return WRITE_OPEN_FAILED;
        return replaceWhole(path, content, nullptr, mode, temporaryFile);
    }

    SaveTarget target;
    if (!findSaveTarget(path, &target))
        return WRITE_OPEN_FAILED;
    if (!target.exists)
        return replaceWhole(target.path, content, nullptr, mode, temporaryFile);
    if (!S_ISREG(target.info.st_mode))
        return writeInPlace(target.path.c_str(), content, false);
    // A rename would replace a file that its owner has made read-only.
    if (access(target.path.c_str(), W_OK) != 0)
        return WRITE_OPEN_FAILED;
    WriteResult result = replaceWhole(target.path, content, &target.info, mode, temporaryFile);
    int creationError = temporaryFile->creationError;
    // The directory refuses a new file, but the file itself may be written.
    if (result == WRITE_OPEN_FAILED &&
        (creationError == EACCES || creationError == EPERM || creationError == EROFS))
        return writeInPlace(target.path.c_str(), content, true);
    return result;
}

bool isWrittenWhole(WriteResult result)
{
    return result == WRITE_DONE || result == WRITE_NAME_LEFT || result == WRITE_NOT_FLUSHED;
}

WriteResult saveWholeFile(const char *path, const std::string &content, SaveMode mode,
                          std::string *message)
{
    TemporaryFile temporary;
    WriteResult result = save(path, content, mode, &temporary);
    switch (result) {
    case WRITE_OPEN_FAILED:
        *message = std::string("Error opening file <") + path + "> for writing!";
        break;
    case WRITE_FAILED:
        *message = std::string("Error writing file <") + path + ">!";
        if (temporary.left)
            *message += " Its temporary file <" + temporary.name + "> could not be removed.";
        break;
    case WRITE_EXISTS:
        *message = std::string("<") + path + "> exists: not replaced";
        break;
    case WRITE_NAME_LEFT:
        *message = std::string("<") + path + "> is in place, but its temporary name <" +
                   temporary.name + "> could not be removed";
        break;
    case WRITE_NOT_FLUSHED:
        *message = std::string("<") + path +
                   "> is in place, but its folder could not be synced to the disk: if the "
                   "machine stops now it may be lost";
        break;
    case WRITE_DONE:
        break;
    }
    return result;
}

// ---- A file not to replace ----

void keepUnreadFile(const char *path, KeptFile *kept)
{
    struct stat info {};
    if (stat(path, &info) == 0) {
        kept->identified = true;
        kept->device = info.st_dev;
        kept->inode = info.st_ino;
    } else if (errno == ENOENT || errno == ENOTDIR) {
        return;
    }
    kept->kept = true;
    kept->name = path;
}

bool isKeptFile(const char *path, const KeptFile &kept)
{
    if (!kept.kept)
        return false;
    if (kept.name == path)
        return true;
    struct stat info {};
    return kept.identified && stat(path, &info) == 0 && info.st_dev == kept.device &&
           info.st_ino == kept.inode;
}

std::string keptFileMessage(const char *path)
{
    return std::string("<") + path + "> could not be read, so it is kept: save under another name";
}
