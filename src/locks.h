// The advisory locks (flock) by which gradebook runs see one another: every
// run holds a shared lock on the file it works on, and an exclusive one on
// its recovery file, for as long as it runs; and for a moment, an exclusive
// lock on the class's lock file, so that what two runs do there happens one
// after the other. The system releases them when the process ends, however it
// ends, so that none is ever left behind. All are flock locks, since flock
// and fcntl locks do not see each other.
#ifndef LOCKS_H
#define LOCKS_H

#include <string>

// ---- A recovery file ----

// Opens the file named path and takes the exclusive lock that a run holds
// on its recovery file, without waiting. Returns the descriptor that holds
// it, or -1 when it cannot be opened, is no regular file (a link is not
// followed), or another run holds a lock on it (then *heldElsewhere is
// true).
int lockRecoveryFile(const char *path, bool *heldElsewhere);

// ---- A wait for a lock ----

enum LockWait {
    LOCK_WAIT_TAKEN,        // the lock is held
    LOCK_WAIT_NOT_LOCKABLE, // the file takes no lock
    LOCK_WAIT_BUSY,         // another holder kept it for the whole wait
    LOCK_WAIT_STOPPED       // a stop signal came during the wait
};

// Takes the exclusive flock on the file open as fd, waiting at most
// waitMilliseconds while another holds it; a stop signal ends the wait at
// once, unless the stop signals are held.
LockWait lockWithin(int fd, int waitMilliseconds);

// ---- The class's lock file ----
//
// .class.txt.lock beside the class class.txt: every save of the class takes
// an exclusive lock on it for the moment of its check and its renames, and a
// run that opens the class for the moment it looks for other runs. Only
// those who may write the class may open it, so nobody who can only read the
// class or its folder can hold back an open, a save or a command.
//
//     not there --create (0600, the class's group rw where it is writable by
//         |          its group)--> there
//         v                          |
//     open read and write <----------+
//         |-- fails the own-file rule --> CLASS_LOCK_NOT_OWN (not used)
//         v
//     flock LOCK_EX, tried again for up to the wait
//         |-- held by a gradebook run all along --> CLASS_BUSY
//         |-- held by another program all along --> CLASS_HELD_BY_PROGRAM
//         |-- a stop signal --> CLASS_WAIT_STOPPED
//         v
//     CLASS_LOCKED, until unlockClass

// The longest a run waits for the lock of a class, in milliseconds.
const int CLASS_LOCK_WAIT = 10000;

enum ClassLock {
    CLASS_LOCKED,          // the lock is held, by the descriptor returned
    CLASS_NOT_LOCKABLE,    // no lock file can be made or looked at there, or it takes no lock
    CLASS_BUSY,            // another gradebook run held it for the whole wait
    CLASS_HELD_BY_PROGRAM, // a program that is no gradebook run held it for the whole wait
    CLASS_WAIT_STOPPED,    // a stop signal came during the wait
    CLASS_LOCK_NOT_OWN     // the file at the lock file's name is not the class's own
};

// "dir/.class.txt.lock" for "dir/class.txt".
std::string lockFileName(const std::string &classPath);

// The name of a file that stands beside path for it: a dot before path's
// last component, ending after it (".lock" gives lockFileName).
std::string dotNameBeside(const std::string &path, const char *ending);

// Takes the exclusive lock on the lock file of the class at classPath (the
// name at the end of its links), making the lock file where it is not
// there, waiting at most waitMilliseconds while another process holds it.
// A stop signal ends the wait at once, unless the stop signals are held.
// Returns the descriptor that holds the lock, or -1; *result says which.
int lockClass(const char *classPath, int waitMilliseconds, ClassLock *result);

// Nothing for -1.
void unlockClass(int lockFd);

// ---- The file a run works on ----

// Opens the file named path and takes the shared lock that a run working on
// it holds, under the class's lock (lockClass, waiting at most
// waitMilliseconds; *classLock tells how that went). Returns the descriptor
// that holds the lock, to be kept open, or -1 when there is no regular file
// there, it cannot be locked, or the class's lock was held for the whole
// wait (CLASS_BUSY, CLASS_HELD_BY_PROGRAM), so that a caller that did not
// wait may say so and wait; sets *otherRun to the process number of another
// gradebook run that holds a lock on it, to 0 when there is one but its
// number cannot be found, and to -1 when there is none (a program that is no
// gradebook run, or one of a user who may not write the file, counts as
// none).
int lockWorkedFile(const char *path, int waitMilliseconds, int *otherRun, ClassLock *classLock);

// ---- Who holds a lock ----

// The number of a process other than this one that holds a lock on the
// file open as fd, as /proc/locks tells (HELD_BY_RUN: only a gradebook run
// of a user who may write that file, so that a reader's program named
// gradebook marks nothing); 0 when none can be found.
enum LockHolders { HELD_BY_ANY, HELD_BY_RUN };
int lockHolder(int fd, LockHolders counted);

// True when the process number process is a gradebook run (its
// /proc/N/comm), or cannot be looked at (0, or gone): false only for a
// process known to be another program.
bool isGradebookRun(int process);

#endif
