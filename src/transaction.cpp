// The one save of a book, in the order that transaction.h draws: files
// ready, the class's lock, the check, the renames, the history, the lock let
// go.
#include "transaction.h"

#include "ownfile.h"
#include "signals.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- The steps ----

static void holdSignalsFor(const SaveTransaction &save)
{
    if (save.holdSignals)
        holdStopSignals(true);
}

static void letSignalsInFor(const SaveTransaction &save)
{
    if (save.holdSignals)
        holdStopSignals(false);
}

static void abandonAll(ReadySave ready[], int count)
{
    for (int file = 0; file < count; file++)
        abandonSave(&ready[file]);
}

// Looks at the names of the new files before anything is written: returns
// false, with the file's result, when one is taken or cannot be looked at;
// sets *firstThere when the first of two stands there already as it is to
// be, with the second name free.
static bool newNamesFree(SaveTransaction *save, bool *firstThere)
{
    WriteResult refused[MOST_SAVED_FILES] = {WRITE_DONE, WRITE_DONE};
    int errors[MOST_SAVED_FILES] = {0, 0};
    const int count = std::min(save->count, MOST_SAVED_FILES);
    for (int file = 0; file < count; file++)
        if (save->files[file].mode == SAVE_NEW_ONLY)
            refused[file] = refusalOfNewName(save->files[file].path, &errors[file]);
    *firstThere = count == 2 && save->files[0].mode == SAVE_NEW_ONLY &&
                  refused[0] == WRITE_EXISTS && refused[1] == WRITE_DONE &&
                  holdsExactly(save->files[0].path, save->files[0].content);
    for (int file = *firstThere ? 1 : 0; file < count; file++) {
        if (refused[file] != WRITE_DONE) {
            save->files[file].result = refused[file];
            save->files[file].details.reason.error = errors[file];
            return false;
        }
    }
    return true;
}

// Makes every file ready (from first on), and, for two, the first's put
// back: a save of its old text for a file replaced. Returns false, with
// nothing left ready, when one could not be made ready.
static bool makeReady(SaveTransaction *save, int first, ReadySave ready[], ReadySave *putBack,
                      SaveDetails *putBackDetails)
{
    for (int file = first; file < save->count; file++) {
        SavedFile &saved = save->files[file];
        saved.result =
            prepareSave(saved.path, saved.content, saved.mode, &ready[file], &saved.details);
        if (saved.result != WRITE_DONE) {
            abandonAll(ready, file);
            return false;
        }
    }
    SavedFile &firstFile = save->files[0];
    if (save->count == 2 && first == 0 && firstFile.mode == SAVE_REPLACE) {
        const std::string oldText = firstFile.read != nullptr ? firstFile.read->bytes : "";
        firstFile.result =
            prepareSave(firstFile.path, oldText, SAVE_REPLACE, putBack, putBackDetails);
        if (firstFile.result != WRITE_DONE) {
            firstFile.details = *putBackDetails;
            abandonAll(ready, save->count);
            return false;
        }
    }
    return true;
}

// Keeps the old text of the first of two files that the save replaces as
// its old copy, given the class's access and never more; an earlier copy
// of this user's that a kill left is replaced, another user's file left
// alone (the save goes on without a copy). Returns the copy's identity,
// not known when there is none.
static FileIdentity keepOldCopy(const SaveTransaction &save, int first)
{
    const SavedFile &firstFile = save.files[0];
    FileIdentity none;
    if (save.count != 2 || first != 0 || firstFile.mode != SAVE_REPLACE ||
        firstFile.read == nullptr)
        return none;
    const std::string name = oldCopyName(firstFile.path);
    struct stat entry {};
    if (lstat(name.c_str(), &entry) == 0 && entry.st_uid == geteuid())
        unlink(name.c_str());
    SaveDetails details;
    details.accessFrom = save.files[1].path;
    WriteResult result =
        saveWholeFile(name.c_str(), firstFile.read->bytes, SAVE_NEW_ONLY, &details);
    return countsAsWritten(result) ? details.placed : none;
}

// Gives up what is ready and the old copy: the save ends, however it went.
// A copy that cannot be removed is told as the first file's second name
// left (WRITE_NAME_LEFT).
static void endSave(SaveTransaction *save, ReadySave ready[], ReadySave *putBack,
                    const FileIdentity &oldCopy)
{
    abandonAll(ready, save->count);
    abandonSave(putBack);
    SavedFile &firstFile = save->files[0];
    if (oldCopy.known && !removeOldCopy(firstFile.path, oldCopy) &&
        firstFile.result == WRITE_DONE) {
        firstFile.result = WRITE_NAME_LEFT;
        firstFile.details.reason.file = oldCopyName(firstFile.path);
    }
}

// True when a file of the save is no longer as it was read; sets the save's
// changedFile and check.
static bool anyChanged(SaveTransaction *save)
{
    for (int file = 0; file < save->count; file++) {
        const SavedFile &saved = save->files[file];
        if (saved.read == nullptr)
            continue;
        save->check = checkSave(saved.path, *saved.read);
        save->checkReason = save->check == SAVE_KEEPS_UNCHECKED
                                ? Reason{0, "", FAILED_READ, saved.path, errno}
                                : Reason{};
        if (refusesSave(save->check)) {
            save->changedFile = file;
            return true;
        }
    }
    return false;
}

// Puts the ready files in place in order (each folder synced after its
// rename); where a later one fails, the first gets back what it held.
static TransactionResult putInPlace(SaveTransaction *save, int first, ReadySave ready[],
                                    ReadySave *putBack, SaveDetails *putBackDetails)
{
    TransactionResult result = TRANSACTION_DONE;
    for (int file = first; file < save->count && result == TRANSACTION_DONE; file++) {
        SavedFile &saved = save->files[file];
        saved.result = completeSave(&ready[file], &saved.details);
        if (!countsAsWritten(saved.result))
            result = TRANSACTION_NOT_WRITTEN;
    }
    const SavedFile &firstFile = save->files[0];
    bool firstChanged = countsAsWritten(firstFile.result) || firstFile.result == WRITE_NOT_PUT_BACK;
    if (save->count < 2 || first != 0 || result == TRANSACTION_DONE || !firstChanged)
        return result;
    bool back = firstFile.mode == SAVE_NEW_ONLY
                    ? removePlacedFile(firstFile.path, firstFile.details.placed)
                    : countsAsWritten(completeSave(putBack, putBackDetails));
    return back ? TRANSACTION_NOT_WRITTEN : TRANSACTION_FIRST_LEFT;
}

// ---- The save ----

TransactionResult saveTransaction(SaveTransaction *save)
{
    if (save->count < 1 || save->count > MOST_SAVED_FILES)
        return TRANSACTION_NOT_WRITTEN;
    for (int file = 0; file < save->count; file++) {
        save->files[file].result = WRITE_DONE;
        save->files[file].details.reason.error = 0;
    }
    save->lock = CLASS_NOT_LOCKABLE;
    save->historyOutcome = APPEND_DONE;
    save->historyReason = Reason{};
    bool firstThere = false;
    if (!newNamesFree(save, &firstThere))
        return TRANSACTION_NOT_WRITTEN;
    const int first = firstThere ? 1 : 0;
    const int last = save->count - 1;
    ReadySave ready[MOST_SAVED_FILES];
    ReadySave putBack;
    SaveDetails putBackDetails;
    holdSignalsFor(*save);
    bool madeReady = makeReady(save, first, ready, &putBack, &putBackDetails);
    letSignalsInFor(*save);
    if (!madeReady)
        return TRANSACTION_NOT_WRITTEN;

    // A device or a FIFO at the class's name is written as it stands, with
    // the stop signals let in, since its write may wait.
    bool device = ready[last].kind == READY_FOR_DEVICE;
    int lockFd = -1;
    if (!device) {
        lockFd = lockClass(ready[last].target.c_str(), CLASS_LOCK_WAIT, &save->lock);
        if (save->lock != CLASS_LOCKED && save->lock != CLASS_NOT_LOCKABLE) {
            endSave(save, ready, &putBack, FileIdentity{});
            return TRANSACTION_NOT_LOCKED;
        }
        holdSignalsFor(*save);
    }
    if (anyChanged(save)) {
        endSave(save, ready, &putBack, FileIdentity{});
        unlockClass(lockFd);
        letSignalsInFor(*save);
        return TRANSACTION_CHANGED;
    }
    const FileIdentity oldCopy = keepOldCopy(*save, first);
    TransactionResult result = putInPlace(save, first, ready, &putBack, &putBackDetails);
    if (result == TRANSACTION_DONE && !device && !save->rows.empty())
        save->historyReason =
            appendHistory(save->files[last].path, save->rows, &save->historyOutcome);
    endSave(save, ready, &putBack, oldCopy);
    unlockClass(lockFd);
    if (!device)
        letSignalsInFor(*save);
    return result;
}

// ---- The old copy ----

std::string oldCopyName(const std::string &firstPath)
{
    return dotNameBeside(firstPath, ".old");
}

bool readOldCopy(const char *firstPath, const char *classPath, std::string *text,
                 FileIdentity *identity)
{
    *identity = FileIdentity{};
    const std::string name = oldCopyName(firstPath);
    int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    int error = 0;
    bool own = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
               checkOwnFile(fd, classPath, KEEP_BITS, &error) == OWN_FILE &&
               readFromStart(fd, MAX_KEPT_BYTES, text);
    close(fd);
    if (own)
        *identity = FileIdentity{true, info.st_dev, info.st_ino};
    return own;
}

bool removeOldCopy(const char *firstPath, const FileIdentity &identity)
{
    return removePlacedFile(oldCopyName(firstPath).c_str(), identity);
}
