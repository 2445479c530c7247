// Whether a file that stands beside a class (its history, its lock file) is
// the class's own, or one that another user could have put there: by its
// kind, its links, its owner, and who its permission bits and access control
// list let in, against the class file's.
#ifndef OWNFILE_H
#define OWNFILE_H

extern const char ACCESS_LIST_ATTRIBUTE[];

// The class's own: a regular file with one link, owned by a user who may write the class file
// (its owner, or, where the class file is writable by its group, a member of that group), whose
// permission bits give nobody anything that the class file's do not. Where the bits give more
// and the user who runs owns the file, NARROW_BITS fchmods them down to the class file's first.
// UNKNOWN: a look-up failed, *error = errno.
enum OwnFile { OWN_FILE, NOT_OWN_FILE, OWN_FILE_UNKNOWN };
enum OwnFileBits { KEEP_BITS, NARROW_BITS };
OwnFile checkOwnFile(int fd, const char *classPath, OwnFileBits bits, int *error);

// True when the name path beside the class at classPath, which could not be
// opened for the reason openError, stands for a file that another user may
// have put there: one that this user may not open, owned by a user who may
// not write the class. Any other failure says nothing of the file.
bool isAnotherUsersFile(const char *path, const char *classPath, int openError);

// True when the user uid may write the file open as fd as the own-file rule
// counts it (its owner, a member of its group where the group may write it,
// the administrator); true also where that cannot be looked up.
bool mayWriteFileAs(unsigned uid, int fd);

// Its primary group (the user database) or one of the group's listed
// members. False with *error = 0 when not, with the look-up's errno where it
// failed.
bool isGroupMember(unsigned uid, unsigned gid, int *error);

#endif
