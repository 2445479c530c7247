// The recovery file: the grade book kept beside the file opened and brought
// up to date after every command that changed it, so that a crash, a kill or
// a power cut loses at most the command being typed; and the recovery files
// that earlier runs left, listed at the start for the teacher to take back.
//
// A run's recovery file is FILE.save beside the file opened, or FILE.save.1,
// FILE.save.2 and so on where that is taken, so that none is ever replaced;
// where nothing can be written there, gradebook.save in the user's own
// folder, $XDG_STATE_HOME/gradebook or ~/.local/state/gradebook, made 0700.
// The run holds an exclusive lock on it (see locks.h), so that no other run
// takes it for one that was left behind. It is read by nobody whom the
// class file does not let read, and each update replaces only the file
// that the run made: whatever else stands at its name is left alone, and
// the run moves on to the next free name.
//
// Each recovery file records what its run loaded, or last saved, as the
// class file (its full path, size, time and a hash of its bytes), in an
// extended attribute, or, where the file system keeps none, in blanks and
// tabs after the book, which a load passes over without a word. So a
// recovery file older than a later save of its class is told apart, and
// one in a fallback place is found again for its class.
#ifndef RECOVERY_H
#define RECOVERY_H

#include "changedfile.h"
#include "gradebook.h"
#include "reasons.h"
#include "scorefile.h"
#include "wholefile.h"

#include <ctime>
#include <string>
#include <vector>

// ---- The run's recovery file ----

struct RecoveryFile {
    std::string besideName; // the name of the file opened, beside which it goes
    std::string name;       // the recovery file, once there is one
    FileIdentity itself;    // which file that is, the only one an update replaces
    int lockFd = -1;        // the descriptor that holds the run's lock on it
    bool upToDate = false;  // it holds the grade book as it stands
    bool onlyCopy = false;  // kept after an n: taken up at the start, or written for a damaged file
    bool noted = false;     // a failed update has been said on standard error
    std::string record;     // what it records of the class file (noteClassFile)
    std::string leftAlone;  // a name that something else took from it, for the dialogue to say
};

// Notes what the run loaded, or last saved, as the class file (opened), for
// every later update of the recovery file to record.
void noteClassFile(RecoveryFile *recovery, const OpenedFile &opened);

// Brings the recovery file up to date with the grade book, whole or not at
// all; the first time, it is made at the first free name of the first place
// where one can be written. When it cannot be written, leaves the file as it
// was, with *failure saying why: the first name that failed (its file), and
// the errno of the call that failed there. Holds the stop signals back meanwhile.
// Returns whether it is up to date.
bool updateRecoveryFile(RecoveryFile *recovery, const BookView &book, Reason *failure);

// Makes sure that a recovery file holds the grade book: the run's own when
// it is up to date or can be brought up to date, or else a new one, at the
// next free name of the places above. Says nothing. Returns its name, or an
// empty text when none could be written.
std::string keepBookInRecovery(RecoveryFile *recovery, const BookView &book);

// Only while it is still the file that the run made.
void removeRecoveryFile(RecoveryFile *recovery);

// ---- The record of the class file ----

struct ClassRecord {
    std::string place;    // the class file's full path, from the root ("" when unknown)
    bool existed = false; // a class file stood there
    bool read = false;    // and was read: its size and hash below
    long long size = 0;
    struct timespec modified {};
    std::string hash;
};

extern const char RECORD_ATTRIBUTE[];

// Reads the record of a recovery file whose whole text is text: from
// attribute, the value of its RECORD_ATTRIBUTE (nullptr when it has none),
// or else from the blanks after its book. Returns whether it has one that
// reads; a record that does not is no record.
bool readClassRecord(const std::string *attribute, const std::string &text, ClassRecord *record);

// ---- Taking the work back ----

// A recovery file that an earlier run left beside the file opened, or in a
// fallback place with a record that names it.
struct FoundRecovery {
    std::string name;
    struct timespec modified {};
    long number = 0;    // N of FILE.save.N, 0 for FILE.save
    bool loads = false; // it loads as a score file
    int students = 0;   // then its counts
    int columns = 0;
    bool older = false;               // the class file was changed after its run loaded it
    struct timespec classModified {}; // then when the class file was last written
    int lockFd = -1; // the lock held on it meanwhile, so that no other run takes it
};

// Finds the recovery files of the file openedName that no live run holds
// and that are the user's own: regular files owned by the user who runs,
// with a record that names the class. They stand as FILE.save and
// FILE.save.N beside it, and as gradebook.save and gradebook.save.N in the
// user's own folder, and, left by 1.3.0, in the current
// folder and the home folder; newest first (of equal times, the higher
// number first), each locked until it is taken, removed or released, each
// read through that lock without waiting for whatever may stand at its
// name. Sets *notOffered to the names of the other files that stand in the
// place of the class's own: beside it, or in a fallback place with a record
// that names it; each once.
std::vector<FoundRecovery> findRecoveryFiles(const std::string &openedName,
                                             std::vector<std::string> *notOffered);

// Through its lock, as the dialogue loads a score file.
LoadResult loadRecoveryFile(const FoundRecovery &found, Text studentNames[], Text columnTitles[],
                            ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                            LoadDetails *details);

// Makes *found, taken up in place of the file opened, the run's recovery
// file: it holds the grade book, and it is kept after an n at the save
// question, since it may be the only copy.
void takeRecoveryFile(FoundRecovery *found, RecoveryFile *recovery);

// For good, only while its name still stands for the file found; lets go of
// its lock.
void removeFoundRecovery(FoundRecovery *found);

void releaseRecoveryFiles(std::vector<FoundRecovery> *found);

#endif
