// The advisory locks by which gradebook runs see one another, and the
// process that holds one, from /proc/locks.
#include "locks.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// ---- The file a run works on ----
//
// A run first tries for the exclusive lock, which it gets only when no other
// run holds one, and then turns it into the shared lock that it keeps; so
// any number of runs hold the file at once, and each new one can tell.

// How often a run tries for its shared lock while another run, checking
// for others at that very moment, holds the exclusive one for an instant.
const int SHARED_LOCK_ATTEMPTS = 5;

// How long it waits between two of those tries, in microseconds.
const useconds_t SHARED_LOCK_PAUSE = 10000;

int lockWorkedFile(const char *path, int *otherRun)
{
    *otherRun = -1;
    // Only a regular file is opened: opening a FIFO would wake a program
    // waiting to write to it, for nobody.
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0)
            return fd;
    } else if (errno == EWOULDBLOCK) {
        *otherRun = lockHolder(fd);
        for (int attempt = 0; attempt < SHARED_LOCK_ATTEMPTS; attempt++) {
            if (flock(fd, LOCK_SH | LOCK_NB) == 0)
                return fd;
            if (errno != EWOULDBLOCK)
                break;
            usleep(SHARED_LOCK_PAUSE);
        }
    }
    close(fd);
    return -1;
}

// ---- A recovery file ----

int lockRecoveryFile(const char *path, bool *heldElsewhere)
{
    *heldElsewhere = false;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // A file system without locks holds none: the file is nobody's.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return fd;
    *heldElsewhere = true;
    close(fd);
    return -1;
}

// ---- Who holds a lock ----

// True when where, as /proc/locks writes a file ("MAJOR:MINOR:INODE", the
// device numbers in hex), is the file that info describes.
static bool isTheFile(const std::string &where, const struct stat &info)
{
    unsigned int fileMajor = 0;
    unsigned int fileMinor = 0;
    unsigned long long inode = 0;
    return std::sscanf(where.c_str(), "%x:%x:%llu", &fileMajor, &fileMinor, &inode) == 3 &&
           fileMajor == major(info.st_dev) && fileMinor == minor(info.st_dev) &&
           inode == info.st_ino;
}

int lockHolder(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return 0;
    // Each line: "1: FLOCK  ADVISORY  READ 1234 fe:00:10952995 0 EOF"; a
    // process waiting for a lock has "->" before its kind.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number;
        std::string kind;
        std::string mode;
        std::string access;
        std::string where;
        long process = 0;
        if (!(fields >> number >> kind >> mode >> access >> process >> where))
            continue;
        if (kind == "FLOCK" && process > 0 && process != getpid() && isTheFile(where, info))
            return static_cast<int>(process);
    }
    return 0;
}
