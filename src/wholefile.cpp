// Writing a file whole or not at all: a temporary file beside the target,
// given the old file's access, flushed to the disk and renamed over it, or,
// where a rename cannot serve, a write in place that puts the old text back
// when it fails. Every look-up and every call after the data is written is
// checked: a save that cannot be sure it worked says that it failed. What
// a save compares the file with is changedfile's; the save of a book, with
// its lock and check, the transaction's.
//
// The states of a save by rename, and the call that moves it on; at every
// state before "in place" the old file stands as it was, and a kill leaves
// at most the temporary file (.gradebook-XXXXXX beside the name):
//
//   nothing          --mkostemp, owner, mode, ACL, xattrs-->  temporary made
//   temporary made   --write, fsync, close-->                 ready (prepareSave)
//   ready            --the transaction's lock and check-->    ready, checked
//   ready, checked   --rename (new-only: RENAME_NOREPLACE,
//                      or link and unlink)-->                 in place
//   in place         --fsync of the folder-->                 on the disk: WRITE_DONE
//
// A failure on the way removes the temporary file (WRITE_OPEN_FAILED,
// WRITE_FAILED, WRITE_EXISTS; WRITE_FAILED names it when it cannot be
// removed); one after "in place" leaves the new file whole under its name
// (WRITE_NAME_LEFT, WRITE_NOT_FLUSHED). abandonSave takes a ready save back
// to nothing.
//
// A save in place, where no temporary file can serve:
//
//   nothing          --open, read the old text, reserve the
//                      longer length, check the size limit-->  ready
//   ready            --write, truncate, fsync, close-->        in place: WRITE_DONE
//   ready, failing   --the old text written back-->            as it was: WRITE_FAILED
//                    `-that fails too-->                        damaged: WRITE_NOT_PUT_BACK
//
// A save of one or two files, with the class's lock and the check between
// "ready" and "in place", is the transaction's (transaction.h).
#include "wholefile.h"

#include "ownfile.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

// ---- Small file system helpers ----

// Writes all of content to the open file fd; returns false on any failure,
// with errno telling why (a write that takes nothing counts as a full disk).
// A write that a signal interrupts is made again, unless STOP_AT_SIGNAL: a
// device or a FIFO may wait for ever, and a stop signal is to end that.
enum SignalDuringWrite { WRITE_ON_AFTER_SIGNAL, STOP_AT_SIGNAL };
static bool writeAll(int fd, const std::string &content,
                     SignalDuringWrite signal = WRITE_ON_AFTER_SIGNAL)
{
    size_t done = 0;
    while (done < content.size()) {
        ssize_t written = write(fd, content.data() + done, content.size() - done);
        if (written < 0 && errno == EINTR && signal == WRITE_ON_AFTER_SIGNAL)
            continue;
        if (written == 0)
            errno = ENOSPC;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

std::string bytesHash(const std::string &bytes)
{
    uint64_t hash = 14695981039346656037ULL;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

std::string directoryOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool isFileOf(const struct stat &info, dev_t device, ino_t inode)
{
    return info.st_dev == device && info.st_ino == inode;
}

bool isSameFile(const char *path, const char *otherPath)
{
    struct stat info {};
    struct stat otherInfo {};
    return stat(path, &info) == 0 && stat(otherPath, &otherInfo) == 0 &&
           isFileOf(info, otherInfo.st_dev, otherInfo.st_ino);
}

static mode_t newFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A file system that cannot sync a directory at all (EINVAL) has nothing
// more to flush.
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

static bool removeTemporary(const char *path)
{
    for (int attempt = 0; attempt < 3; attempt++)
        if (unlink(path) == 0 || errno == ENOENT)
            return true;
    return false;
}

// Opens the regular file path with flags (O_RDONLY, O_WRONLY or O_RDWR)
// without waiting, whatever stands there now: a FIFO or a device put in its
// place is not opened for real use and gives -1, with errno EINVAL, as does
// a file that is not regular (EISDIR for a folder). *info tells what fstat
// said of it.
static int openRegular(const char *path, int flags, struct stat *info)
{
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        int error = errno;
        close(fd);
        errno = S_ISREG(info->st_mode) ? error : S_ISDIR(info->st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd;
}

// From where fd stands.
static bool readUpTo(int fd, size_t limit, std::string *bytes)
{
    const size_t blockSize = size_t{64} * 1024;
    // Not value-initialized: only the part a read fills is ever touched.
    std::unique_ptr<char[]> block(new char[blockSize]);
    bytes->clear();
    while (bytes->size() < limit) {
        ssize_t got = read(fd, block.get(), std::min(blockSize, limit - bytes->size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        bytes->append(block.get(), static_cast<size_t>(got));
    }
    return true;
}

bool readFromStart(int fd, size_t limit, std::string *bytes)
{
    return lseek(fd, 0, SEEK_SET) == 0 && readUpTo(fd, limit, bytes);
}

bool readBytes(const std::string &path, size_t limit, std::string *bytes)
{
    struct stat info {};
    int fd = openRegular(path.c_str(), O_RDONLY, &info);
    if (fd < 0)
        return false;
    bool read = readUpTo(fd, limit, bytes);
    close(fd);
    return read;
}

// ---- Where a save writes ----

// The most symbolic links followed from one name, as the system itself allows.
const int MAX_LINKS_FOLLOWED = 40;

bool findSaveTarget(const char *path, SaveTarget *target)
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
        if (length >= 0 && static_cast<size_t>(length) == sizeof linked)
            errno = ENAMETOOLONG;
        if (length < 0 || static_cast<size_t>(length) == sizeof linked)
            return false;
        std::string next(linked, static_cast<size_t>(length));
        if (next[0] != '/')
            next.insert(0, directoryOf(current) + "/");
        current = next;
    }
    errno = ELOOP;
    return false;
}

// ---- Writing in place ----
//
// Where a rename cannot serve, the file itself is written. Before its first
// byte changes, the whole file is read and kept, the disk space of the
// longer of the old and the new text is reserved and the file-size limit is
// checked, so that neither a full disk nor the limit can stop the write
// halfway; should it fail all the same, the old text is written back with
// its old length. Only a kill or a power cut in the middle can leave a
// damaged file.

// False too when the file is larger than MAX_KEPT_BYTES.
static bool readOldText(int fd, std::string *old)
{
    return readUpTo(fd, MAX_KEPT_BYTES + 1, old) && old->size() <= MAX_KEPT_BYTES;
}

// errno EFBIG when the limit is lower.
static bool withinFileSizeLimit(size_t length)
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    if (limit.rlim_cur == RLIM_INFINITY || static_cast<rlim_t>(length) <= limit.rlim_cur)
        return true;
    errno = EFBIG;
    return false;
}

static int failure()
{
    return errno != 0 ? errno : EIO;
}

static bool overwrite(int fd, const std::string &text)
{
    return lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, text) &&
           ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
}

// Only while path is still the file that opened describes.
static bool putBackByName(const char *path, const struct stat &opened, const std::string &old)
{
    struct stat info {};
    int fd = openRegular(path, O_WRONLY, &info);
    if (fd < 0)
        return false;
    bool putBack = isFileOf(info, opened.st_dev, opened.st_ino) && overwrite(fd, old);
    if (close(fd) != 0)
        putBack = false;
    return putBack;
}

// Writes content over the existing regular file path, as above: WRITE_DONE,
// WRITE_OPEN_FAILED or WRITE_FAILED with the old file as it was, or
// WRITE_NOT_PUT_BACK when even the old text could not be written back;
// *error is set to why it failed.
static WriteResult writeFileInPlace(const char *path, const std::string &content, int *error)
{
    struct stat opened {};
    int fd = openRegular(path, O_RDWR, &opened);
    if (fd < 0) {
        *error = failure();
        return WRITE_OPEN_FAILED;
    }
    std::string old;
    bool ready = readOldText(fd, &old);
    size_t longest = std::max(content.size(), old.size());
    // A file system that cannot reserve the space cannot promise the write.
    ready =
        ready && withinFileSizeLimit(longest) &&
        (longest == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(longest)) == 0);
    if (!ready) {
        *error = failure();
        close(fd);
        return WRITE_FAILED;
    }
    WriteResult result = WRITE_DONE;
    if (!overwrite(fd, content)) {
        *error = failure();
        result = overwrite(fd, old) ? WRITE_FAILED : WRITE_NOT_PUT_BACK;
    }
    // A close that fails leaves it unsure that the new text is there.
    if (close(fd) != 0 && result == WRITE_DONE) {
        *error = failure();
        result = putBackByName(path, opened, old) ? WRITE_FAILED : WRITE_NOT_PUT_BACK;
    }
    return result;
}

// Writes content to path, which is not a regular file (a device, a FIFO):
// there is nothing there to keep or to cut. The open does not wait: a FIFO
// that nobody reads is refused at once (ENXIO). The writes may wait, and a
// signal ends them. *error is set to why it failed.
static WriteResult writeToDevice(const char *path, const std::string &content, int *error)
{
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = failure();
        return WRITE_OPEN_FAILED;
    }
    // Opened, a device is written as any program writes it, at its pace.
    int flags = fcntl(fd, F_GETFL);
    bool written = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
                   writeAll(fd, content, STOP_AT_SIGNAL);
    if (!written)
        *error = failure();
    if (close(fd) != 0 && written) {
        *error = failure();
        written = false;
    }
    return written ? WRITE_DONE : WRITE_FAILED;
}

// ---- Who may read and write the file ----

// True for the attributes that a save carries over to the new file: the
// access control list and the user's own attributes. The others (security,
// trusted) are the system's to set.
static bool isCarriedOver(const std::string &name)
{
    return name == ACCESS_LIST_ATTRIBUTE || name.rfind("user.", 0) == 0;
}

// query is asked for the size first, then the bytes, once more when they
// grew in between (as the extended attribute calls give them).
template <typename Query> static bool readSized(Query query, std::vector<char> *bytes)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        ssize_t size = query(nullptr, 0);
        if (size < 0)
            return false;
        bytes->resize(static_cast<size_t>(size));
        if (size == 0)
            return true;
        size = query(bytes->data(), bytes->size());
        if (size >= 0) {
            bytes->resize(static_cast<size_t>(size));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// Also takes away an access control list that the directory gave fd and the
// old file did not have.
static bool copyAttributes(int fd, const std::string &path)
{
    std::vector<char> names;
    bool listed = readSized(
        [&path](char *buffer, size_t size) { return listxattr(path.c_str(), buffer, size); },
        &names);
    if (!listed && errno != ENOTSUP)
        return false;
    bool hasAcl = false;
    for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        std::string name(names.data() + at);
        if (!isCarriedOver(name))
            continue;
        hasAcl = hasAcl || name == ACCESS_LIST_ATTRIBUTE;
        std::vector<char> value;
        if (!readSized(
                [&path, &name](char *buffer, size_t size) {
                    return getxattr(path.c_str(), name.c_str(), buffer, size);
                },
                &value) ||
            fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return hasAcl || fremovexattr(fd, ACCESS_LIST_ATTRIBUTE) == 0 || errno == ENODATA ||
           errno == ENOTSUP;
}

// Gives the temporary file fd everything that says who may read and write
// the old file at path (old is what lstat said of it): owner, group, mode,
// access control list and user attributes; the list after the mode, which
// would change its mask. Returns false when any of them cannot be given (a
// user may not give a file away): the save then writes in place instead.
static bool keepAccess(int fd, const std::string &path, const struct stat &old)
{
    return fchown(fd, old.st_uid, old.st_gid) == 0 && fchmod(fd, old.st_mode & 07777) == 0 &&
           copyAttributes(fd, path);
}

// Gives the new file fd, made 0600, the group, permission bits and access
// control list of the file at model where it can, and no more: the group
// bits and the list only with the group; a list that the folder gave it is
// taken away where model has none, and where that fails the file stays
// 0600; model not there (a new class): 0600 and no list.
static void takeAccessOf(int fd, const char *model)
{
    if (fchmod(fd, 0600) != 0)
        return;
    struct stat info {};
    bool there = stat(model, &info) == 0 && S_ISREG(info.st_mode);
    bool groupGiven = there && fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0;
    std::vector<char> acl;
    bool hasAcl = groupGiven && readSized(
                                    [model](char *buffer, size_t size) {
                                        return getxattr(model, ACCESS_LIST_ATTRIBUTE, buffer, size);
                                    },
                                    &acl);
    bool listRight = hasAcl ? fsetxattr(fd, ACCESS_LIST_ATTRIBUTE, acl.data(), acl.size(), 0) == 0
                            : fremovexattr(fd, ACCESS_LIST_ATTRIBUTE) == 0 || errno == ENODATA ||
                                  errno == ENOTSUP;
    if (!there || !listRight)
        return;
    mode_t mode = info.st_mode & 0777;
    if (!groupGiven)
        mode &= ~static_cast<mode_t>(070);
    fchmod(fd, mode);
}

// ---- Writing a new file and renaming it ----

// Puts the finished temporary file in the new-only target's place without
// ever replacing a file: by a rename that refuses to replace, or, where the
// file system lacks one, by a hard link and the removal of the temporary
// name. errno tells why it failed.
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

// The returned second descriptor keeps the lock once fd is closed; -1 when
// the lock could not be taken (the save goes on without it).
static int lockedCopy(int fd, int lockType)
{
    if (flock(fd, lockType | LOCK_NB) != 0)
        return -1;
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// What stands at a name, beside the file that a save is to replace.
enum Standing { STANDS_ITSELF, STANDS_OTHER, STANDS_NOTHING, STANDS_UNKNOWN };

struct TemporaryFile {
    const SaveDetails *asked = nullptr; // the lock, access and attribute asked for, if any
    int creationError = 0;              // errno when it could not be made
    bool accessNotKept = false;         // it could not be given the old file's access
    std::string name;                   // its name, once made
    bool left = false;                  // a failed save could not remove it
    bool placed = false;                // it took the target's name
    int lockFd = -1;                    // the descriptor holding its lock, once placed
    int error = 0;                      // errno of the call that failed
    dev_t device = 0;                   // which file it is, once written
    ino_t inode = 0;
};

static void discardTemporary(TemporaryFile *temporaryFile)
{
    if (temporaryFile->lockFd >= 0)
        close(temporaryFile->lockFd);
    temporaryFile->lockFd = -1;
    temporaryFile->left = !removeTemporary(temporaryFile->name.c_str());
}

// Gives the new file fd the attribute that asked names, before its content
// is written; returns what is to be written: content, and after it the text
// asked for instead where the file system keeps no such attribute.
static std::string withAttribute(int fd, const std::string &content, const SaveDetails *asked)
{
    if (asked == nullptr || asked->attributeName.empty())
        return content;
    if (fsetxattr(fd, asked->attributeName.c_str(), asked->attributeValue.data(),
                  asked->attributeValue.size(), 0) == 0)
        return content;
    return content + asked->textInstead;
}

// Writes content to a new temporary file in the target's directory, gives it
// the old file's access (old is nullptr for a new file, which gets 0666 less
// the umask, or the access that temporaryFile->asked takes from another
// file), flushes it to the disk and locks it as asked; the file is then
// ready to take the target's name. *temporaryFile tells what became of it.
// WRITE_DONE when it is ready; WRITE_OPEN_FAILED when none could be made, or
// it could not be given the old file's access; otherwise WRITE_FAILED. A
// file that is not ready is removed again.
static WriteResult writeTemporary(const std::string &target, const std::string &content,
                                  const struct stat *old, TemporaryFile *temporaryFile)
{
    std::string pattern = directoryOf(target) + "/.gradebook-XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        temporaryFile->creationError = errno;
        temporaryFile->error = failure();
        return WRITE_OPEN_FAILED;
    }
    temporaryFile->name = temporary.data();
    const SaveDetails *asked = temporaryFile->asked;
    bool accessGiven = true;
    if (old != nullptr)
        accessGiven = keepAccess(fd, target, *old);
    else if (asked != nullptr && asked->accessFrom != nullptr)
        takeAccessOf(fd, asked->accessFrom);
    else
        accessGiven = fchmod(fd, newFileMode()) == 0;
    temporaryFile->accessNotKept = !accessGiven && old != nullptr;
    struct stat madeInfo {};
    bool written = accessGiven && writeAll(fd, withAttribute(fd, content, asked)) &&
                   fsync(fd) == 0 && fstat(fd, &madeInfo) == 0;
    if (!written)
        temporaryFile->error = failure();
    temporaryFile->device = madeInfo.st_dev;
    temporaryFile->inode = madeInfo.st_ino;
    if (written && asked != nullptr && asked->lockType != 0)
        temporaryFile->lockFd = lockedCopy(fd, asked->lockType);
    if (close(fd) != 0 && written) {
        temporaryFile->error = failure();
        written = false;
    }
    if (written)
        return WRITE_DONE;
    discardTemporary(temporaryFile);
    return temporaryFile->accessNotKept && !temporaryFile->left ? WRITE_OPEN_FAILED : WRITE_FAILED;
}

// Puts the ready temporary file in the target's place (without ever
// replacing a file, for a new-only save) and flushes the directory. WRITE_DONE, WRITE_NAME_LEFT or
// WRITE_NOT_FLUSHED once it has taken the name; otherwise the temporary file is removed again.
static WriteResult placeTemporary(const std::string &target, SaveMode saveMode,
                                  TemporaryFile *temporaryFile)
{
    const char *temporary = temporaryFile->name.c_str();
    WriteResult result = WRITE_FAILED;
    if (saveMode == SAVE_NEW_ONLY)
        result = placeNewFile(temporary, target);
    else
        result = rename(temporary, target.c_str()) == 0 ? WRITE_DONE : WRITE_FAILED;
    int error = failure();
    if (result != WRITE_DONE && result != WRITE_NAME_LEFT) {
        temporaryFile->error = error;
        discardTemporary(temporaryFile);
        return result;
    }
    temporaryFile->placed = true;
    if (!syncDirectory(directoryOf(target))) {
        temporaryFile->error = failure();
        return WRITE_NOT_FLUSHED;
    }
    return result;
}

// What stands at the name path itself (no link followed), beside the file
// that identity names: that very file; something else; nothing; or it
// cannot be told (errno says why), even when asked again.
static Standing standingAt(const std::string &path, const FileIdentity &identity)
{
    struct stat info {};
    for (int attempt = 0; attempt < 3; attempt++) {
        if (lstat(path.c_str(), &info) == 0)
            return identity.known && S_ISREG(info.st_mode) &&
                           isFileOf(info, identity.device, identity.inode)
                       ? STANDS_ITSELF
                       : STANDS_OTHER;
        if (errno == ENOENT)
            return STANDS_NOTHING;
    }
    return STANDS_UNKNOWN;
}

bool isStandingAt(const char *path, const FileIdentity &identity)
{
    return standingAt(path, identity) == STANDS_ITSELF;
}

// Makes ready a save that replaces the file at target, or makes it where
// target is not taken (old is then nullptr), through a temporary file.
static WriteResult readyTemporary(const std::string &target, const std::string &content,
                                  const struct stat *old, ReadySave *ready,
                                  TemporaryFile *temporaryFile)
{
    WriteResult result = writeTemporary(target, content, old, temporaryFile);
    if (result != WRITE_DONE)
        return result;
    ready->kind = READY_TO_RENAME;
    ready->temporary = temporaryFile->name;
    ready->device = temporaryFile->device;
    ready->inode = temporaryFile->inode;
    ready->lockFd = temporaryFile->lockFd;
    return WRITE_DONE;
}

static WriteResult prepare(const char *path, const std::string &content, SaveMode mode,
                           ReadySave *ready, TemporaryFile *temporaryFile)
{
    ready->mode = mode;
    ready->content = content;
    if (path[0] == '\0') {
        temporaryFile->error = ENOENT;
        return WRITE_OPEN_FAILED;
    }
    if (mode == SAVE_REPLACE_ITSELF) {
        ready->target = path;
        if (temporaryFile->asked != nullptr)
            ready->itself = temporaryFile->asked->itself;
        Standing standing = standingAt(path, ready->itself);
        if (standing == STANDS_OTHER || standing == STANDS_UNKNOWN) {
            temporaryFile->error = standing == STANDS_OTHER ? EEXIST : failure();
            return standing == STANDS_OTHER ? WRITE_OTHER_FILE : WRITE_OPEN_FAILED;
        }
        // A name that is no longer there gets a new file, never over one.
        if (standing == STANDS_NOTHING)
            ready->mode = SAVE_NEW_ONLY;
        return readyTemporary(path, content, nullptr, ready, temporaryFile);
    }
    if (mode == SAVE_NEW_ONLY) {
        ready->target = path;
        struct stat entry {};
        if (lstat(path, &entry) == 0) {
            temporaryFile->error = EEXIST;
            return WRITE_EXISTS;
        }
        if (errno != ENOENT) {
            temporaryFile->error = failure();
            return WRITE_OPEN_FAILED;
        }
        return readyTemporary(path, content, nullptr, ready, temporaryFile);
    }

    SaveTarget target;
    if (!findSaveTarget(path, &target)) {
        temporaryFile->error = failure();
        return WRITE_OPEN_FAILED;
    }
    ready->target = target.path;
    if (!target.exists)
        return readyTemporary(target.path, content, nullptr, ready, temporaryFile);
    if (!S_ISREG(target.info.st_mode)) {
        ready->kind = READY_FOR_DEVICE;
        return WRITE_DONE;
    }
    // A rename would replace a file that its owner has made read-only: the
    // owner's write bit says so, whatever the process may do (root may
    // write anything).
    if ((target.info.st_mode & S_IWUSR) == 0 || access(target.path.c_str(), W_OK) != 0) {
        temporaryFile->error = (target.info.st_mode & S_IWUSR) == 0 ? EACCES : failure();
        return WRITE_OPEN_FAILED;
    }
    WriteResult result = readyTemporary(target.path, content, &target.info, ready, temporaryFile);
    int creationError = temporaryFile->creationError;
    // The directory refuses a new file, but the file itself may be written;
    // or a new file could not have the same access as the old one.
    if (result == WRITE_OPEN_FAILED && (creationError == EACCES || creationError == EPERM ||
                                        creationError == EROFS || temporaryFile->accessNotKept)) {
        ready->kind = READY_IN_PLACE;
        return WRITE_DONE;
    }
    return result;
}

bool countsAsWritten(WriteResult result)
{
    return result == WRITE_DONE || result == WRITE_NAME_LEFT || result == WRITE_NOT_FLUSHED;
}

static void tellDetails(WriteResult result, const TemporaryFile &temporary, SaveDetails *details)
{
    details->newFile = temporary.placed;
    details->lockFd = temporary.lockFd;
    details->reason.error = result == WRITE_DONE ? 0 : temporary.error;
    bool nameLeft = result == WRITE_NAME_LEFT || (result == WRITE_FAILED && temporary.left);
    details->reason.file = nameLeft ? temporary.name : "";
    details->placed = FileIdentity{};
    if (temporary.placed) {
        details->placed.known = true;
        details->placed.device = temporary.device;
        details->placed.inode = temporary.inode;
    }
}

static TemporaryFile temporaryOf(const ReadySave &ready, const SaveDetails *asked)
{
    TemporaryFile temporary;
    temporary.asked = asked;
    temporary.name = ready.temporary;
    temporary.device = ready.device;
    temporary.inode = ready.inode;
    temporary.lockFd = ready.lockFd;
    return temporary;
}

WriteResult prepareSave(const char *path, const std::string &content, SaveMode mode,
                        ReadySave *ready, SaveDetails *details)
{
    *ready = ReadySave{};
    TemporaryFile temporary;
    temporary.asked = details;
    WriteResult result = prepare(path, content, mode, ready, &temporary);
    if (result != WRITE_DONE && details != nullptr)
        tellDetails(result, temporary, details);
    return result;
}

WriteResult completeSave(ReadySave *ready, SaveDetails *details)
{
    TemporaryFile temporary = temporaryOf(*ready, details);
    WriteResult result = WRITE_DONE;
    switch (ready->kind) {
    case READY_TO_RENAME:
        // Whatever took the place of the file to replace since is left alone;
        // a name that is gone since gets the new file, never over another.
        if (ready->mode == SAVE_REPLACE_ITSELF) {
            Standing standing = standingAt(ready->target, ready->itself);
            if (standing == STANDS_OTHER || standing == STANDS_UNKNOWN) {
                temporary.error = standing == STANDS_OTHER ? EEXIST : failure();
                discardTemporary(&temporary);
                result = standing == STANDS_OTHER ? WRITE_OTHER_FILE : WRITE_FAILED;
                break;
            }
            if (standing == STANDS_NOTHING)
                ready->mode = SAVE_NEW_ONLY;
        }
        result = placeTemporary(ready->target, ready->mode, &temporary);
        break;
    case READY_IN_PLACE:
        result = writeFileInPlace(ready->target.c_str(), ready->content, &temporary.error);
        break;
    case READY_FOR_DEVICE:
        result = writeToDevice(ready->target.c_str(), ready->content, &temporary.error);
        break;
    }
    if (details != nullptr)
        tellDetails(result, temporary, details);
    else if (temporary.lockFd >= 0 && countsAsWritten(result))
        close(temporary.lockFd);
    ready->lockFd = -1;
    ready->temporary.clear();
    return result;
}

std::string abandonSave(ReadySave *ready)
{
    TemporaryFile temporary = temporaryOf(*ready, nullptr);
    ready->lockFd = -1;
    ready->temporary.clear();
    if (ready->kind != READY_TO_RENAME || temporary.name.empty())
        return "";
    discardTemporary(&temporary);
    return temporary.left ? temporary.name : "";
}

WriteResult saveWholeFile(const char *path, const std::string &content, SaveMode mode,
                          SaveDetails *details)
{
    ReadySave ready;
    WriteResult result = prepareSave(path, content, mode, &ready, details);
    return result == WRITE_DONE ? completeSave(&ready, details) : result;
}

// ---- New names ----

bool removePlacedFile(const char *path, const FileIdentity &placed)
{
    struct stat info {};
    if (lstat(path, &info) != 0)
        return errno == ENOENT;
    if (!placed.known || !isFileOf(info, placed.device, placed.inode))
        return true; // another file took the name since: it is not this save's to remove
    return unlink(path) == 0 && syncDirectory(directoryOf(path));
}

bool holdsExactly(const char *path, const std::string &content)
{
    std::string now;
    return readBytes(path, content.size() + 1, &now) && now == content;
}

WriteResult refusalOfNewName(const char *path, int *error)
{
    struct stat entry {};
    if (path[0] == '\0') {
        *error = ENOENT;
        return WRITE_OPEN_FAILED;
    }
    if (lstat(path, &entry) == 0) {
        *error = EEXIST;
        return WRITE_EXISTS;
    }
    if (errno != ENOENT) {
        *error = failure();
        return WRITE_OPEN_FAILED;
    }
    return WRITE_DONE;
}

// ---- Appending ----

int openToAppend(const char *path, const char *accessFrom)
{
    int fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        takeAccessOf(fd, accessFrom);
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    // A link at the name fails with ELOOP, a folder with EISDIR.
    struct stat info {};
    return openRegular(path, O_RDWR | O_APPEND | O_NOFOLLOW, &info);
}

int appendToFile(int fd, const std::string &bytes)
{
    if (!writeAll(fd, bytes) || fsync(fd) != 0)
        return errno;
    return 0;
}
