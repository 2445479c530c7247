// What counts as a file changed since it was read: the file a run opened
// at the start (or a command read), noted as it stood, and the check that a
// save over it makes, under the class's lock, against what it holds now.
//
//   not there            --noteLoadedFile or noteFileNotLoaded-->  new class
//                                              (existed false)
//   there, not read      --noteFileNotLoaded-->  unread: never replaced
//   read                 --noteLoadedFile-->  loaded, its bytes kept
//   new class, loaded    --checkSave, the same bytes (or nothing there
//                          now)-->             SAVE_GOES_AHEAD
//                        `-other bytes, a file where there was none, a
//                          FIFO or device in its place-->  SAVE_KEEPS_CHANGED
//                        `-cannot be read now-->           SAVE_KEEPS_UNCHECKED
//   any other name       --checkSave, a regular file there-->  SAVE_ASKS_FIRST
//   saved                --noteSavedFile-->   loaded, the bytes saved kept
#ifndef CHANGEDFILE_H
#define CHANGEDFILE_H

#include "reasons.h"

#include <ctime>
#include <string>
#include <sys/types.h>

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
    bool existed = false;        // a file stood there
    bool unread = false;         // it stood there, but could not be read
    bool regular = false;        // a regular file, whose bytes below are known
    struct timespec modified {}; // when it was last written, as this run last saw it
    std::string bytes;           // what it held when loaded, or when this run last saved there
};

// bytes: those the load read, or nullptr to read them here.
void noteLoadedFile(const char *path, const std::string *bytes, OpenedFile *opened);

void noteFileNotLoaded(const char *path, OpenedFile *opened);

// The same name, or one (a hard link, a symbolic link) that leads to the
// same file or the same place.
bool isOpenedFile(const char *path, const OpenedFile &opened);

bool refusesSave(SaveCheck check);

// Not over the opened file when it could not be read or another program
// changed it since (a device or a FIFO in place of the regular file loaded
// counts as a change); over any
// other regular file that is there only once the teacher says so. Devices,
// FIFOs and names not taken ask nothing. Nothing that is opened to tell can
// make it wait. After SAVE_KEEPS_UNCHECKED, errno tells why the file could
// not be read.
SaveCheck checkSave(const char *path, const OpenedFile &opened);

// Notes that a save left content at path (nullptr: what it left is not
// known, and is read back): when path is a name of the opened file, that is
// what it holds from now on.
void noteSavedFile(const char *path, const std::string *content, OpenedFile *opened);

#endif
