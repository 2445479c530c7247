// The advisory locks by which gradebook runs see one another, and the
// process that holds one, from /proc/locks.
#include "locks.h"

#include "signals.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <libgen.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

// ---- The file a run works on ----
//
// A run first tries for the exclusive lock, which it gets only when no other
// run holds one, and then turns it into the shared lock that it keeps; so
// any number of runs hold the file at once. flock does not change a lock's
// kind atomically: it lets the old lock go before it takes the new one, and
// a second run that tries in between would get the exclusive lock and see
// nobody, while the first one's shared lock then fails. So the test and the
// change are made under the lock of the file's folder, which every run on
// that file takes first: no two of them test and change at once, and each
// new run can tell. Where the folder takes no lock (or another run keeps it
// for the whole wait), they are made without it, and two runs that start at
// that very moment may miss each other.

// How often a run tries for its shared lock while another run, checking
// for others at that very moment, holds the exclusive one for an instant.
const int SHARED_LOCK_ATTEMPTS = 5;

// How long it waits between two of those tries, in microseconds.
const useconds_t SHARED_LOCK_PAUSE = 10000;

// Tries for the exclusive lock on the file open as fd and turns it into the
// shared one; returns whether the shared lock is held, with *otherRun as
// lockWorkedFile says.
static bool takeSharedLock(int fd, int *otherRun)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (errno != EWOULDBLOCK)
        return false;
    *otherRun = lockHolder(fd);
    for (int attempt = 0; attempt < SHARED_LOCK_ATTEMPTS; attempt++) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        usleep(SHARED_LOCK_PAUSE);
    }
    return false;
}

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
    // The folder the file is in, whatever link led to it: the one that runs
    // reaching it by other names lock too.
    char resolved[PATH_MAX];
    FolderLock folder = FOLDER_NOT_LOCKABLE;
    int folderFd = lockFolder(realpath(path, resolved) != nullptr ? resolved : path,
                              FOLDER_LOCK_WAIT, &folder);
    bool locked = takeSharedLock(fd, otherRun);
    unlockFolder(folderFd);
    if (locked)
        return fd;
    close(fd);
    return -1;
}

// ---- A recovery file ----

int lockRecoveryFile(const char *path, bool *heldElsewhere)
{
    *heldElsewhere = false;
    // Whatever stands at the name is opened only when it is a regular file
    // itself: no link is followed, no FIFO waited for.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        return -1;
    }
    if (fd < 0)
        return -1;
    // A file system without locks holds none: the file is nobody's.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return fd;
    *heldElsewhere = true;
    close(fd);
    return -1;
}

// ---- A wait for a lock ----

// How long a run waits between two tries for a lock that another holds, in
// nanoseconds; a signal cuts the pause short.
const long LOCK_PAUSE = 1000000;

// The milliseconds from since to now.
static long millisecondsSince(const struct timespec &since)
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

LockWait lockWithin(int fd, int waitMilliseconds)
{
    struct timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return LOCK_WAIT_NOT_LOCKABLE;
        if (stopSignal() != 0)
            return LOCK_WAIT_STOPPED;
        if (millisecondsSince(start) >= waitMilliseconds)
            return LOCK_WAIT_BUSY;
        struct timespec pause = {0, LOCK_PAUSE};
        nanosleep(&pause, nullptr);
    }
    return LOCK_WAIT_TAKEN;
}

// ---- A file's folder ----

int lockFolder(const char *path, int waitMilliseconds, FolderLock *result)
{
    // dirname may write into the name it is given.
    std::vector<char> name(path, path + std::strlen(path) + 1);
    int fd = open(dirname(name.data()), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *result = FOLDER_NOT_LOCKABLE;
        return -1;
    }
    static const FolderLock results[] = {FOLDER_LOCKED, FOLDER_NOT_LOCKABLE, FOLDER_BUSY,
                                         FOLDER_WAIT_STOPPED};
    *result = results[lockWithin(fd, waitMilliseconds)];
    if (*result == FOLDER_LOCKED)
        return fd;
    close(fd);
    return -1;
}

void unlockFolder(int folderFd)
{
    if (folderFd < 0)
        return;
    flock(folderFd, LOCK_UN);
    close(folderFd);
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
