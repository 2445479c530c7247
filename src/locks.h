// The advisory locks (flock) by which gradebook runs see one another: every
// run holds a shared lock on the file it works on, and an exclusive one on
// its recovery file, for as long as it runs; and for a moment, an exclusive
// lock on a file's folder, so that what two runs do there happens one after
// the other. The system releases them when the process ends, however it
// ends, so that none is ever left behind. All are flock locks, since flock
// and fcntl locks do not see each other.
#ifndef LOCKS_H
#define LOCKS_H

// ---- The file a run works on ----

// Opens the file named path and takes the shared lock that a run working on
// it holds. Returns the descriptor that holds the lock, to be kept open, or
// -1 when there is no regular file there or it cannot be locked; sets
// *otherRun to the process number of another run that holds a lock on it,
// to 0 when there is one but its number cannot be found, and to -1 when
// there is none.
int lockWorkedFile(const char *path, int *otherRun);

// ---- A recovery file ----

// Opens the file named path and takes the exclusive lock that a run holds
// on its recovery file, without waiting. Returns the descriptor that holds
// it, or -1 when it cannot be opened, is no regular file (a link is not
// followed), or another run holds a lock on it (then *heldElsewhere is
// true).
int lockRecoveryFile(const char *path, bool *heldElsewhere);

// ---- A wait for a lock ----

// How a wait for an exclusive lock went.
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

// ---- A file's folder ----
//
// An exclusive lock on the folder itself, opened read-only: a rename in it
// cannot move the lock away, and it puts no new file beside the class.

// The longest a run waits for a folder's lock, in milliseconds.
const int FOLDER_LOCK_WAIT = 10000;

// How taking a folder's lock went.
enum FolderLock {
    FOLDER_LOCKED,       // the lock is held, by the descriptor returned
    FOLDER_NOT_LOCKABLE, // the folder cannot be opened, or takes no lock
    FOLDER_BUSY,         // another run held it for the whole wait
    FOLDER_WAIT_STOPPED  // a stop signal came during the wait
};

// Takes the exclusive lock on the folder that holds the name path (a link
// there is not followed), waiting at most waitMilliseconds while another
// run holds it. A stop signal ends the wait at once, unless the stop
// signals are held. Returns the descriptor that holds the lock, or -1;
// *result says which.
int lockFolder(const char *path, int waitMilliseconds, FolderLock *result);

// Lets go of a folder's lock that lockFolder took (nothing for -1).
void unlockFolder(int folderFd);

// ---- Who holds a lock ----

// The number of a process other than this one that holds a lock on the
// file open as fd, as /proc/locks tells; 0 when none can be found.
int lockHolder(int fd);

#endif
