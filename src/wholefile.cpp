// Writing a file whole or not at all: a temporary file beside the target,
// flushed to the disk and renamed over it, or, where a rename would change
// what the name means, a write in place.
#include "wholefile.h"

#include <cerrno>
#include <cstdlib>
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

// Flushes a directory's entries to the disk, so that a rename in it lasts.
// Some file systems cannot sync a directory; the file itself is safe by then.
static void syncDirectory(const std::string &directory)
{
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// ---- The two ways of saving ----

// Empties or creates path and writes content into it.
static WriteResult writeInPlace(const char *path, const std::string &content)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return WRITE_OPEN_FAILED;
    bool written = writeAll(fd, content);
    if (close(fd) != 0)
        written = false;
    return written ? WRITE_DONE : WRITE_FAILED;
}

// Writes content to a new temporary file in the target's directory and puts
// it in the target's place: by rename, or for a new-only save by a hard link,
// which fails rather than replace a file that appeared meanwhile. Returns
// WRITE_OPEN_FAILED only when no temporary file could be made.
static WriteResult replaceWhole(const std::string &target, const std::string &content, mode_t mode,
                                SaveMode saveMode)
{
    std::string pattern = directoryOf(target) + "/.gradebook-XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return WRITE_OPEN_FAILED;
    bool written = writeAll(fd, content) && fsync(fd) == 0 && fchmod(fd, mode) == 0;
    if (close(fd) != 0)
        written = false;
    WriteResult result = written ? WRITE_DONE : WRITE_FAILED;
    if (result == WRITE_DONE && saveMode == SAVE_NEW_ONLY) {
        if (link(temporary.data(), target.c_str()) != 0)
            result = errno == EEXIST ? WRITE_EXISTS : WRITE_FAILED;
        unlink(temporary.data());
    } else if (result == WRITE_DONE) {
        if (rename(temporary.data(), target.c_str()) != 0)
            result = WRITE_FAILED;
    }
    if (result != WRITE_DONE)
        unlink(temporary.data());
    else
        syncDirectory(directoryOf(target));
    return result;
}

WriteResult saveWholeFile(const char *path, const std::string &content, SaveMode mode)
{
    if (path[0] == '\0')
        return WRITE_OPEN_FAILED;
    std::string target = path;
    struct stat entry {};
    if (lstat(path, &entry) == 0) {
        if (mode == SAVE_NEW_ONLY)
            return WRITE_EXISTS;
        if (S_ISLNK(entry.st_mode)) {
            char *resolved = realpath(path, nullptr);
            if (resolved == nullptr)
                return writeInPlace(path, content); // a dangling link: its target is created
            target = resolved;
            std::free(resolved);
        }
    }

    struct stat file {};
    bool exists = stat(target.c_str(), &file) == 0;
    if (exists && (!S_ISREG(file.st_mode) || file.st_nlink > 1))
        return writeInPlace(target.c_str(), content);
    // A rename would replace a file that its owner has made read-only.
    if (exists && access(target.c_str(), W_OK) != 0)
        return WRITE_OPEN_FAILED;

    mode_t bits = exists ? (file.st_mode & 07777) : newFileMode();
    WriteResult result = replaceWhole(target, content, bits, mode);
    // The directory takes no new file, but the file itself may be written.
    if (result == WRITE_OPEN_FAILED && exists)
        return writeInPlace(target.c_str(), content);
    return result;
}

std::string saveFailureMessage(WriteResult result, const char *path)
{
    switch (result) {
    case WRITE_OPEN_FAILED:
        return std::string("Error opening file <") + path + "> for writing!";
    case WRITE_FAILED:
        return std::string("Error writing file <") + path + ">!";
    case WRITE_EXISTS:
        return std::string("<") + path + "> exists: not replaced";
    default:
        return "";
    }
}
