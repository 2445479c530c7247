// Writing a file whole or not at all. Every file the program writes goes
// through here, so that a failed save never leaves a file cut short, and a
// file this run could not read is never replaced by what it did not read.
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

// True when the file stands whole under its name: WRITE_DONE, or one of the
// two results whose message adds what is not quite as it should be (a
// temporary name left, the folder not synced). Every caller counts these as
// written: says the message, asks nothing again, ends with success.
bool isWrittenWhole(WriteResult result);

// Whether a save may replace a file that is already there.
enum SaveMode { SAVE_REPLACE, SAVE_NEW_ONLY };

// Writes content as the file named path; on any result but WRITE_DONE sets
// *message to what the teacher is told, without a line end.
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
                          std::string *message);

// ---- A file not to replace ----

// The file this run opened but could not read: a save must not replace it
// with a grade book that never held its contents.
struct KeptFile {
    bool kept = false;       // there is such a file
    bool identified = false; // device and inode below tell which file it is
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // the name it was opened by
};

// Notes in *kept that the file named path could not be read, unless there is
// no file of that name at all (a new class).
void keepUnreadFile(const char *path, KeptFile *kept);

// True when path is a name of the kept file: the same name, or a name (a
// hard link, a symbolic link) that leads to the same file.
bool isKeptFile(const char *path, const KeptFile &kept);

// The message for a save refused because path is the kept file, without a
// line end.
std::string keptFileMessage(const char *path);

#endif
