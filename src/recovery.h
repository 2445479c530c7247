// The recovery file: the grade book kept beside the file opened and brought
// up to date after every command that changed it, so that a crash, a kill or
// a power cut loses at most the command being typed; and the recovery files
// that earlier runs left, listed at the start for the teacher to take back.
//
// A run's recovery file is FILE.save beside the file opened, or FILE.save.1,
// FILE.save.2 and so on where that is taken, so that none is ever replaced;
// where nothing can be written there, gradebook.save in the current folder,
// then in the home folder. The run holds an exclusive lock on it (see
// locks.h), so that no other run takes it for one that was left behind.
#ifndef RECOVERY_H
#define RECOVERY_H

#include "gradebook.h"

#include <ctime>
#include <string>
#include <vector>

// ---- The run's recovery file ----

struct RecoveryFile {
    std::string besideName; // the name of the file opened, beside which it goes
    std::string name;       // the recovery file, once there is one
    int lockFd = -1;        // the descriptor that holds the run's lock on it
    bool upToDate = false;  // it holds the grade book as it stands
    bool onlyCopy = false;  // kept after an n: taken up at the start, or written for a damaged file
    bool noted = false;     // a failed update has been said on standard error
};

// Why the recovery file could not be written: the first name that failed,
// and the errno of the call that failed there.
struct RecoveryFailure {
    std::string name;
    int error = 0;
};

// Brings the recovery file up to date with the grade book, whole or not at
// all; the first time, it is made at the first free name of the first place
// where one can be written. When it cannot be written, leaves the file as it
// was, with *failure saying why. Holds the stop signals back meanwhile.
// Returns whether it is up to date.
bool updateRecoveryFile(RecoveryFile *recovery, const Text studentNames[],
                        const Text columnTitles[], const ScoreRow scores[], int numberOfStudents,
                        int numberOfScores, RecoveryFailure *failure);

// Makes sure that a recovery file holds the grade book: the run's own when
// it is up to date or can be brought up to date, or else a new one, at the
// next free name of the places above. Says nothing. Returns its name, or an
// empty text when none could be written.
std::string keepBookInRecovery(RecoveryFile *recovery, const Text studentNames[],
                               const Text columnTitles[], const ScoreRow scores[],
                               int numberOfStudents, int numberOfScores);

// Removes the recovery file, once the work in it is saved or given up.
void removeRecoveryFile(RecoveryFile *recovery);

// ---- Taking the work back ----

// A recovery file that an earlier run left beside the file opened.
struct FoundRecovery {
    std::string name;            // its name, beside the file opened
    struct timespec modified {}; // when it was last written
    long number = 0;             // N of FILE.save.N, 0 for FILE.save
    bool loads = false;          // it loads as a score file
    int students = 0;            // then its counts
    int columns = 0;
    int lockFd = -1; // the lock held on it meanwhile, so that no other run takes it
};

// Finds the recovery files of the file openedName (FILE.save, FILE.save.N)
// that no live run holds, newest first (of equal times, the higher number
// first), each locked until it is taken or released.
std::vector<FoundRecovery> findRecoveryFiles(const std::string &openedName);

// Makes *found, taken up in place of the file opened, the run's recovery
// file: it holds the grade book, and it is kept after an n at the save
// question, since it may be the only copy.
void takeRecoveryFile(FoundRecovery *found, RecoveryFile *recovery);

// Releases the locks on the recovery files found and not taken.
void releaseRecoveryFiles(std::vector<FoundRecovery> *found);

#endif
