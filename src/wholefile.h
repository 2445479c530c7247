// Writing a file whole or not at all. Every file the program writes goes
// through here, so that a failed save never leaves a file cut short.
#ifndef WHOLEFILE_H
#define WHOLEFILE_H

#include <string>

// How a save went: written whole; nothing could be created; created but not
// written whole (the old file, if any, is then as it was); or refused because
// the name is taken and the file was to be new.
enum WriteResult { WRITE_DONE, WRITE_OPEN_FAILED, WRITE_FAILED, WRITE_EXISTS };

// Whether a save may replace a file that is already there.
enum SaveMode { SAVE_REPLACE, SAVE_NEW_ONLY };

// Writes content as the file named path. A regular file, or a name not yet
// taken, gets a temporary file beside it that is synced and renamed over the
// name, keeping the old file's permission bits (a new file gets 0666 less the
// umask); a symbolic link is followed and stays a link. A name that is not a
// regular file, a file with more than one hard link, and a writable file in a
// directory that takes no new file are written in place instead; a file that
// may not be written is not replaced (WRITE_OPEN_FAILED).
WriteResult saveWholeFile(const char *path, const std::string &content, SaveMode mode);

// Returns what the teacher is told when saving path ended in result, without
// a line end; an empty text for WRITE_DONE.
std::string saveFailureMessage(WriteResult result, const char *path);

#endif
