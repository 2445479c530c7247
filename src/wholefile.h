// Writing a file whole or not at all. Every file the program writes goes
// through here, so that a failed save never leaves a file cut short; and
// what a save may not replace without a word: the file this run could not
// read, the file another program changed since it was loaded, another file
// that is in the way.
#ifndef WHOLEFILE_H
#define WHOLEFILE_H

#include <string>
#include <sys/types.h>

// How a save went: written whole; nothing could be created or the name may
// not be written; not written whole (the old file, if any, is then as it
// was); refused because the name is taken and the file was to be new;
// written whole under its name, but a second, temporary name of it could
// not be removed; written whole under its name, but the directory could
// not be synced to the disk, so that a crash could still undo the rename;
// or written in place, failed, and the old text could not be put back
// either, so that the file may hold neither. WRITE_NAME_LEFT and
// WRITE_NOT_FLUSHED are written all the same: see isWrittenWhole.
enum WriteResult {
    WRITE_DONE,
    WRITE_OPEN_FAILED,
    WRITE_FAILED,
    WRITE_EXISTS,
    WRITE_NAME_LEFT,
    WRITE_NOT_FLUSHED,
    WRITE_NOT_PUT_BACK
};

// True when the whole new content stands under the file's name: WRITE_DONE,
// or one of the two results whose message adds what is not quite as it
// should be (a temporary name left, the folder not synced). Every caller
// counts these as written: says the message, asks nothing again, ends with
// success.
bool isWrittenWhole(WriteResult result);

// Whether a save may replace a file that is already there.
enum SaveMode { SAVE_REPLACE, SAVE_NEW_ONLY };

// What a save is asked for beyond its content, and what it tells of itself.
struct SaveDetails {
    // In: LOCK_SH or LOCK_EX (flock) to have the new file that a save puts
    // in the name's place locked so before it takes the name, so that it is
    // locked the moment it appears; 0 for none.
    int lockType = 0;
    // Out: a new file took the name's place, so that a lock held on the old
    // one no longer covers the name; lockFd holds the lock on the new one
    // (-1 when none was asked for or none could be taken), to be kept open
    // for as long as the lock is to last.
    bool newFile = false;
    int lockFd = -1;
    // Out: the errno of the call that failed, when the save failed.
    int error = 0;
    // Out: the temporary file that a failed save could not remove
    // (WRITE_FAILED), or the second name that a new-only save left
    // (WRITE_NAME_LEFT); "" otherwise.
    std::string temporaryLeft;
};

// Writes content as the file named path and tells how it went. details,
// when given, asks for a lock on the new file and tells what became of it
// and why the save failed, which the messages unit words.
//
// Symbolic links are followed to the name they lead to. A regular file, or a
// name not yet taken, gets a temporary file beside it that is given the old
// file's owner, group, permission bits, access control list and user.*
// extended attributes (a new file gets 0666 less the umask), written,
// flushed to the disk and renamed over the name; the directory is flushed
// after it. A file with other hard links is replaced the same way: the other
// names keep the old file. A name that is not a regular file (a device, a
// FIFO) is written in place. So is a file in a directory that refuses a new
// file for lack of permission, or one whose access a new file cannot be
// given (another user's file): its old text is kept and put back when the
// write fails, and the write is refused before its first byte where the
// disk space cannot be reserved or the file-size limit is too low. A file
// that its owner made read-only is not replaced. A new-only save never
// replaces a file, not even one that appears while it writes.
WriteResult saveWholeFile(const char *path, const std::string &content, SaveMode mode,
                          SaveDetails *details = nullptr);

// ---- Two new files at once ----

// One of two files written together (a class and its grading file): its
// name and content, and how its part went (WRITE_DONE also when the other's
// failure stopped the pair before it), with its details as saveWholeFile
// gives them.
struct FileOfPair {
    const char *path = "";
    std::string content;
    WriteResult result = WRITE_DONE;
    SaveDetails details;
};

// Writes two new files, whole, both or neither, never over a file that is
// there: nothing is written while either name is taken; both are written and
// flushed to the disk beside their names, then put in place, the first
// before the second; when the second cannot take its name, the first is
// removed again (*firstLeft tells when it could not be). Returns whether both
// stand whole under their names (each result counted by isWrittenWhole).
bool saveNewPair(FileOfPair pair[2], bool *firstLeft);

// Returns the folder part of path, "." when it has none.
std::string directoryOf(const std::string &path);

// True when the names path and otherPath lead to one file (hard links or
// symbolic links to it among them): the same device and inode.
bool isSameFile(const char *path, const char *otherPath);

// ---- The file opened at the start ----
//
// What a save may not replace without a word: the file this run opened at
// the start, by the name typed or given. One that could not be read is never
// replaced by a grade book that never held its contents; one that loaded, or
// was not there (a new class), is not replaced once another program has
// changed it (or made it) since, which its bytes on disk tell: they are
// compared with those this run loaded or last saved there. Any other file
// that is there is replaced only once the teacher says so.

struct OpenedFile {
    std::string name;        // the name it was opened by ("" for none)
    std::string place;       // where that name leads, from the root ("" when unknown)
    bool identified = false; // device and inode below tell which file it is
    dev_t device = 0;
    ino_t inode = 0;
    bool existed = false; // a file stood there
    bool unread = false;  // it stood there, but could not be read
    bool regular = false; // a regular file, whose bytes below are known
    std::string bytes;    // what it held when loaded, or when this run last saved there
};

// Notes in *opened the file named path as it stands now: loaded tells
// whether it was read as a score file, bytes (when not nullptr) are the
// bytes that the load read, which are otherwise read here.
void noteOpenedFile(const char *path, bool loaded, const std::string *bytes, OpenedFile *opened);

// True when path is a name of the opened file: the same name, or a name (a
// hard link, a symbolic link) that leads to the same file or the same place.
bool isOpenedFile(const char *path, const OpenedFile &opened);

// What a save to a name must wait for: nothing; the teacher's yes, since
// another file stands there; or nothing helps, since the name is the opened
// file and it could not be read at the start, another program changed it
// since, or it cannot be read now to tell.
enum SaveCheck {
    SAVE_GOES_AHEAD,
    SAVE_ASKS_FIRST,
    SAVE_KEEPS_UNREAD,
    SAVE_KEEPS_CHANGED,
    SAVE_KEEPS_UNCHECKED
};

// True when a save with this check is refused, to keep the file there.
bool keepsFile(SaveCheck check);

// Tells whether a save to path may go ahead: not over the opened file when
// it could not be read or another program changed it since; over any other
// regular file that is there only once the teacher says so. Devices, FIFOs
// and names not taken ask nothing.
SaveCheck checkSave(const char *path, const OpenedFile &opened);

// Notes that a save left content at path (nullptr: what it left is not
// known, and is read back): when path is a name of the opened file, that is
// what it holds from now on.
void noteSavedFile(const char *path, const std::string *content, OpenedFile *opened);

#endif
