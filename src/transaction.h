// The one save of a book: every writer of a class (the dialogue's save,
// --import, the commands that rename and remove, --undo) puts its one or two
// files in place through here, in one order, so that no two saves of a class
// mix and the history's rows stand in the order of the saves:
//
//   nothing       --each new file written and flushed beside
//                   its target (and, for two, the first's old
//                   text too, to put back)-->                  ready
//   ready         --the class's lock file, locked-->          locked
//                 `-not the class's own, held all along,
//                   a stop signal: all given up-->            TRANSACTION_NOT_LOCKED
//   locked        --each target checked unchanged since
//                   it was read-->                            checked
//                 `-one changed: all given up-->              TRANSACTION_CHANGED
//   checked       --renamed in order, each folder synced-->   in place
//                 `-a later one fails: the first put back-->  TRANSACTION_NOT_WRITTEN
//                   `-that fails too-->                       TRANSACTION_FIRST_LEFT
//   in place      --the history's rows appended, flushed-->   recorded
//   recorded      --the lock let go-->                        TRANSACTION_DONE
//
// A kill before "in place" leaves the old files (and at most temporary
// files); one between the two renames, the new first file beside the old
// second, which the same change run again completes. From the check to the
// end, a save of two that replaces its first file keeps that file's old text
// beside it too, as its old copy (oldCopyName), removed however the save
// ends: only a kill leaves it, for the change run again to read its rows.
#ifndef TRANSACTION_H
#define TRANSACTION_H

#include "changedfile.h"
#include "history.h"
#include "locks.h"
#include "reasons.h"
#include "wholefile.h"

#include <string>
#include <vector>

// One file of a save: its name, what it is to hold, whether it may replace a
// file there (SAVE_REPLACE) or is new (SAVE_NEW_ONLY), and what it held when
// read, which it must still hold (checkSave); then how its part went.
struct SavedFile {
    const char *path = "";
    std::string content;
    SaveMode mode = SAVE_REPLACE;
    const OpenedFile *read = nullptr; // nullptr: nothing to check
    WriteResult result = WRITE_DONE;  // WRITE_DONE also when another's failure stopped it first
    SaveDetails details;              // in: the lock on the new file; out: as saveWholeFile tells
};

// How a save went: every file stands whole under its name (each result
// counted by countsAsWritten); nothing changed (a file could not be made
// ready or take its name, and the first is as it was: the results say why);
// a later file could not take its name and the first could not be put back;
// refused with nothing written, since a file changed since it was read
// (changedFile and check say which and why); refused with nothing written,
// since the class's lock could not be had (lock says why).
enum TransactionResult {
    TRANSACTION_DONE,
    TRANSACTION_NOT_WRITTEN,
    TRANSACTION_FIRST_LEFT,
    TRANSACTION_CHANGED,
    TRANSACTION_NOT_LOCKED
};

const int MOST_SAVED_FILES = 2;

// A save of one or two files (a class's grading file first, then the
// class, whose lock it takes), and what it tells of itself.
struct SaveTransaction {
    SavedFile files[MOST_SAVED_FILES];
    int count = 1;
    // The dialogue's: the stop signals held while the files are written and
    // from the lock to its end; the wait for the lock lets them in.
    bool holdSignals = false;
    // The rows of the class's history for this save (none: nothing is
    // recorded), appended under the lock once the class stands whole.
    std::vector<HistoryRow> rows;
    // Out.
    int changedFile = 0;
    SaveCheck check = SAVE_GOES_AHEAD;
    Reason checkReason; // for SAVE_KEEPS_UNCHECKED: the file and the errno of the failed read
    ClassLock lock = CLASS_NOT_LOCKABLE;
    HistoryAppend historyOutcome = APPEND_DONE;
    Reason historyReason; // why the rows could not be appended
};

// Saves the files of *save as one step, in the order drawn above. Two new
// files are written both or neither: nothing is written while a name is
// taken, but a first file that stands there already, holding byte for byte
// what it is to hold, while the second name is free, is what a pair cut
// short left, and only the second is made. A device or a FIFO at the class's
// name takes no lock and keeps no history. A count of files that is not 1 or
// 2 writes nothing.
TransactionResult saveTransaction(SaveTransaction *save);

// ---- The old copy ----

// "dir/.class.grading.toml.old" for "dir/class.grading.toml".
std::string oldCopyName(const std::string &firstPath);

// Reads into *text the old copy of firstPath that a save of two, killed,
// left: only a regular file at the name itself (no link followed, no
// waiting), the own file of the class at classPath (ownfile.h). Returns
// false when there is none such; *identity tells which file it read.
bool readOldCopy(const char *firstPath, const char *classPath, std::string *text,
                 FileIdentity *identity);

// Only while it is still the file that identity names.
bool removeOldCopy(const char *firstPath, const FileIdentity &identity);

#endif
