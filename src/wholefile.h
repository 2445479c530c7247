// Writing one file whole or not at all, durably: a temporary file beside it
// (given the old file's owner, mode, access control list and user
// attributes), flushed and renamed over it, or, where a rename cannot serve,
// the file or the device written in place. Every file the program writes
// goes through here, so that a failed save never leaves a file cut short.
// Its states (wholefile.cpp draws them):
//
//   nothing --temporary file written, flushed--> ready --renamed, folder
//   synced--> on the disk; or nothing --old text kept, room reserved-->
//   ready --written, flushed--> in place (the old text put back on a failure)
//
// The save of a book, with the class's lock and the check between "ready"
// and "on the disk", is the transaction's (transaction.h); what counts as a
// file changed since it was read is changedfile's.
#ifndef WHOLEFILE_H
#define WHOLEFILE_H

#include "reasons.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// True when the whole new content stands under the file's name: WRITE_DONE,
// or one of the two results whose message adds what is not quite as it
// should be (a temporary name left, the folder not synced). Every caller
// counts these as written: says the message, asks nothing again, ends with
// success.
bool countsAsWritten(WriteResult result);

// Whether a save may replace a file that is already there: whatever file
// its name leads to; none; or only the very file that SaveDetails::itself
// names, at the name itself (no link followed), which a save made earlier.
enum SaveMode { SAVE_REPLACE, SAVE_NEW_ONLY, SAVE_REPLACE_ITSELF };

struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// True when the file that identity names stands at the name path itself (no
// link followed); a look-up that fails is tried again before it counts.
bool isStandingAt(const char *path, const FileIdentity &identity);

// What a save is asked for beyond its content, and what it tells of itself.
struct SaveDetails {
    // In: LOCK_SH or LOCK_EX (flock) to have the new file that a save puts
    // in the name's place locked so before it takes the name, so that it is
    // locked the moment it appears; 0 for none.
    int lockType = 0;
    // In, for SAVE_REPLACE_ITSELF: the file to replace. Whatever else stands
    // at the name (a link, a FIFO, another file) is not followed, opened or
    // written: the save is refused with WRITE_OTHER_FILE. A name that is no
    // longer there gets a new file, as a new-only save makes it.
    FileIdentity itself;
    // In: a file whose group, permission bits and access control list a new
    // file takes where it can, in place of 0666 less the umask (or the old
    // file's access): it is made 0600 first, stays so when that file is not
    // there, and gets the group bits and the list only with the group, so
    // that nobody may read it whom that file does not let read. nullptr for
    // none.
    const char *accessFrom = nullptr;
    // In: an extended attribute that the new file gets before it takes the
    // name (an empty name for none); where the file system keeps none,
    // textInstead is written after the content instead.
    std::string attributeName;
    std::string attributeValue;
    std::string textInstead;
    // Out: the file now at the name, once a new one took it.
    FileIdentity placed;
    // Out: a new file took the name's place, so that a lock held on the old
    // one no longer covers the name; lockFd holds the lock on the new one
    // (-1 when none was asked for or none could be taken), to be kept open
    // for as long as the lock is to last.
    bool newFile = false;
    int lockFd = -1;
    // Out: why the save failed, or what it left: the errno of the call that
    // failed (error), and the temporary file that a failed save could not
    // remove (WRITE_FAILED) or the second name that a new-only save left
    // (WRITE_NAME_LEFT) as its file, "" otherwise.
    Reason reason;
};

// Symbolic links are followed to the name they lead to. A regular file, or a
// name not yet taken, gets a temporary file beside it that is given the old
// file's owner, group, permission bits, access control list and user.*
// extended attributes (a new file gets 0666 less the umask), written,
// flushed to the disk and renamed over the name; the directory is flushed
// after it. A file with other hard links is replaced the same way: the other
// names keep the old file. A name that is not a regular file (a device, a
// FIFO) is written in place, opened without waiting (a FIFO that nobody
// reads cannot be opened), and a write that a signal interrupts fails. So is
// a file in a directory that refuses a new file for lack of permission, or
// one whose access a new file cannot be given (another user's file): its old
// text is kept and put back when the write fails, and the write is refused
// before its first byte where the disk space cannot be reserved or the
// file-size limit is too low. A file that its owner made read-only (the
// owner's write bit off) is not replaced, whoever saves. A new-only save
// never replaces a file, not even one that appears while it writes.
WriteResult saveWholeFile(const char *path, const std::string &content, SaveMode mode,
                          SaveDetails *details = nullptr);

// ---- Where a save writes ----

// The most bytes of an old file that a save keeps to put back or to compare
// with; a larger file is not written in place.
const size_t MAX_KEPT_BYTES = size_t{64} * 1024 * 1024;

// What a save finds at the end of a name's links: the name to write, and
// whether a file stands there (then info holds what lstat said of it).
struct SaveTarget {
    std::string path;
    bool exists = false;
    struct stat info {};
};

// The name at the end may not exist yet (a link to a new file). False, with
// errno, when a look-up fails for any reason but "no such file", or the links
// go round.
bool findSaveTarget(const char *path, SaveTarget *target);

bool isFileOf(const struct stat &info, dev_t device, ino_t inode);

// ---- A save in two steps ----
//
// A save is made ready (its temporary file written and flushed to the disk,
// or the file to be written in place found), and then put in place, so that
// between the two a caller may take a lock and check, under it, that the
// name may still be replaced. saveWholeFile is the two steps at once.

// What a ready save will do: rename its temporary file over the name, write
// the regular file there in place, or write the device (or FIFO) there.
enum ReadyKind { READY_TO_RENAME, READY_IN_PLACE, READY_FOR_DEVICE };

struct ReadySave {
    std::string target; // the name it replaces, at the end of the links
    ReadyKind kind = READY_TO_RENAME;
    SaveMode mode = SAVE_REPLACE; // SAVE_NEW_ONLY for a name that was not taken
    FileIdentity itself;          // for SAVE_REPLACE_ITSELF, the file it may replace
    std::string content;          // what a write in place writes
    std::string temporary;        // the temporary file, for a rename
    dev_t device = 0;             // which file that is
    ino_t inode = 0;
    int lockFd = -1; // the lock on it that details asked for
};

// WRITE_DONE when ready (nothing has taken the name yet); on a failure
// nothing is left behind but what details tell.
WriteResult prepareSave(const char *path, const std::string &content, SaveMode mode,
                        ReadySave *ready, SaveDetails *details);

// The folder is synced after a rename.
WriteResult completeSave(ReadySave *ready, SaveDetails *details);

// Returns the temporary file that could not be removed, or "".
std::string abandonSave(ReadySave *ready);

// ---- New names ----

// Only while path is still that file (another file at the name is not the
// save's to remove); syncs the folder; returns whether it is gone.
bool removePlacedFile(const char *path, const FileIdentity &placed);

bool holdsExactly(const char *path, const std::string &content);

// WRITE_DONE when the name is free, otherwise WRITE_EXISTS or
// WRITE_OPEN_FAILED with *error its errno.
WriteResult refusalOfNewName(const char *path, int *error);

// From offset 0, at most limit bytes.
bool readFromStart(int fd, size_t limit, std::string *bytes);

// 64-bit FNV-1a in 16 lower-case hexadecimal digits.
std::string bytesHash(const std::string &bytes);

// Never waits on a FIFO or device at path; false, with errno, when it cannot
// be read or is no regular file.
bool readBytes(const std::string &path, size_t limit, std::string *bytes);

// "." when path has no folder part.
std::string directoryOf(const std::string &path);

// Links followed: the same device and inode.
bool isSameFile(const char *path, const char *otherPath);

// ---- Appending ----
//
// The one kind of file that is added to instead of written whole: a record
// that only grows, whose last line a full disk may cut short, which its
// reader passes over.

// Opens the regular file path to read and to append to, never through a
// link at its name, nor a FIFO or a device there; a name not taken gets a
// new file, made 0600 and given accessFrom's group, permission bits and
// access control list and never more, as a recovery file is. Returns the
// descriptor, or -1 with errno telling why.
int openToAppend(const char *path, const char *accessFrom);

// One write (more only where the system takes part of it), then fsync.
// Returns 0, or the errno of the call that failed (a write that takes
// nothing: ENOSPC).
int appendToFile(int fd, const std::string &bytes);

#endif
