// The advisory locks (flock) by which gradebook runs see one another: every
// run holds a shared lock on the file it works on, and an exclusive one on
// its recovery file, for as long as it runs. The system releases them when
// the process ends, however it ends, so that none is ever left behind.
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
// it, or -1 when it cannot be opened or another run holds a lock on it
// (then *heldElsewhere is true).
int lockRecoveryFile(const char *path, bool *heldElsewhere);

// ---- Who holds a lock ----

// The number of a process other than this one that holds a lock on the
// file open as fd, as /proc/locks tells; 0 when none can be found.
int lockHolder(int fd);

#endif
