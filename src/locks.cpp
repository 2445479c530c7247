// The advisory locks by which gradebook runs see one another, and the
// process that holds one, from /proc/locks.
#include "locks.h"

#include "ownfile.h"
#include "signals.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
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
// change are made under the class's lock (its lock file), which every run
// on that file takes first: no two of them test and change at once, and
// each new run can tell. Where no lock file can be made there, or it is not
// the class's own, they are made without it, and two runs that start at
// that very moment may miss each other.

// How often a run tries for its shared lock while another run, checking
// for others at that very moment, holds the exclusive one for an instant:
// for up to a second, since on a busy machine that instant can be long.
const int SHARED_LOCK_ATTEMPTS = 100;

// How long it waits between two of those tries, in microseconds.
const useconds_t SHARED_LOCK_PAUSE = 10000;

// Exclusive first, then shared, as above; *otherRun as lockWorkedFile says.
static bool takeSharedLock(int fd, int *otherRun)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (errno != EWOULDBLOCK)
        return false;
    // A program that is no gradebook run (a reader's flock) holds no run's
    // mark: it is passed over.
    *otherRun = lockHolder(fd, HELD_BY_RUN);
    if (*otherRun == 0 && lockHolder(fd, HELD_BY_ANY) != 0)
        *otherRun = -1;
    for (int attempt = 0; attempt < SHARED_LOCK_ATTEMPTS; attempt++) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        usleep(SHARED_LOCK_PAUSE);
    }
    return false;
}

int lockWorkedFile(const char *path, int waitMilliseconds, int *otherRun, ClassLock *classLock)
{
    *otherRun = -1;
    *classLock = CLASS_NOT_LOCKABLE;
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
    // The lock file beside the file itself, whatever link led to it: the
    // one that runs reaching it by other names lock too.
    char resolved[PATH_MAX];
    int classFd = lockClass(realpath(path, resolved) != nullptr ? resolved : path, waitMilliseconds,
                            classLock);
    if (*classLock == CLASS_BUSY || *classLock == CLASS_HELD_BY_PROGRAM) {
        close(fd);
        return -1;
    }
    bool locked = takeSharedLock(fd, otherRun);
    unlockClass(classFd);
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

// ---- The class's lock file ----

std::string dotNameBeside(const std::string &path, const char *ending)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "." + path + ending;
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ending;
}

std::string lockFileName(const std::string &classPath)
{
    return dotNameBeside(classPath, ".lock");
}

// 0600, and read and write for the class file's group where the class file
// is writable by it and the new file could be given that group; -1 with
// errno on a failure.
static int makeLockFile(const std::string &name, const char *classPath)
{
    int fd =
        open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat classInfo {};
    mode_t mode = 0600;
    if (stat(classPath, &classInfo) == 0 && (classInfo.st_mode & S_IWGRP) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), classInfo.st_gid) == 0)
        mode |= 0060;
    if (fchmod(fd, mode) != 0) {
        int error = errno;
        close(fd);
        unlink(name.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

// True when what stands at the lock file's name of the class at classPath,
// which could not be opened to read and write for the reason error, is no
// file of this user's to lock: a link, a folder, a FIFO or device, a file
// whose owner may not write the class. The class's own lock file that
// this user may not open (one who may write the class by its access control
// list only) is not, nor is any other failure: they say nothing of the file.
static bool isPlanted(const std::string &name, const char *classPath, int error)
{
    if (error == ELOOP || error == EISDIR || error == ENXIO)
        return true;
    return isAnotherUsersFile(name.c_str(), classPath, error);
}

// Opens the lock file of the class at classPath to read and write, making it
// where it is not there. Returns the descriptor, or -1 with *result saying
// why: a name that cannot be opened as a file of ours (a link, a folder,
// another user's file) is not the class's own; a folder where no file can be
// made takes no lock.
static int openLockFile(const char *classPath, ClassLock *result)
{
    std::string name = lockFileName(classPath);
    for (int attempt = 0; attempt < 3; attempt++) {
        int fd = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        if (errno != ENOENT) {
            *result = isPlanted(name, classPath, errno) ? CLASS_LOCK_NOT_OWN : CLASS_NOT_LOCKABLE;
            return -1;
        }
        fd = makeLockFile(name, classPath);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            *result = CLASS_NOT_LOCKABLE;
            return -1;
        }
    }
    *result = CLASS_NOT_LOCKABLE;
    return -1;
}

int lockClass(const char *classPath, int waitMilliseconds, ClassLock *result)
{
    int fd = openLockFile(classPath, result);
    if (fd < 0)
        return -1;
    // A look-up that fails tells nothing of the file: the save goes on
    // without the lock, as where none can be made.
    int error = 0;
    OwnFile own = checkOwnFile(fd, classPath, NARROW_BITS, &error);
    if (own != OWN_FILE) {
        close(fd);
        *result = own == NOT_OWN_FILE ? CLASS_LOCK_NOT_OWN : CLASS_NOT_LOCKABLE;
        return -1;
    }
    static const ClassLock results[] = {CLASS_LOCKED, CLASS_NOT_LOCKABLE, CLASS_BUSY,
                                        CLASS_WAIT_STOPPED};
    *result = results[lockWithin(fd, waitMilliseconds)];
    if (*result == CLASS_BUSY && !isGradebookRun(lockHolder(fd, HELD_BY_ANY)))
        *result = CLASS_HELD_BY_PROGRAM;
    if (*result == CLASS_LOCKED)
        return fd;
    close(fd);
    return -1;
}

void unlockClass(int lockFd)
{
    if (lockFd < 0)
        return;
    flock(lockFd, LOCK_UN);
    close(lockFd);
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

// The effective user of the process number process, as /proc/N/status
// tells ("Uid:" real, effective, saved, file system); the administrator's
// where it cannot be read, so that such a holder still counts.
static unsigned userOf(int process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned realUser = 0;
        unsigned effectiveUser = 0;
        if (std::sscanf(line.c_str(), "Uid: %u %u", &realUser, &effectiveUser) == 2)
            return effectiveUser;
    }
    return 0;
}

int lockHolder(int fd, LockHolders counted)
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
        if (kind == "FLOCK" && process > 0 && process != getpid() && isTheFile(where, info) &&
            (counted == HELD_BY_ANY || (isGradebookRun(static_cast<int>(process)) &&
                                        mayWriteFileAs(userOf(static_cast<int>(process)), fd))))
            return static_cast<int>(process);
    }
    return 0;
}

bool isGradebookRun(int process)
{
    if (process <= 0)
        return true;
    std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
    std::string name;
    if (!std::getline(comm, name))
        return true;
    return name == "gradebook";
}
