// Whether a file that stands beside a class (its history, its lock file) is
// the class's own, or one that another user could have put there: by its
// kind, its links, its owner, and who its permission bits and access control
// list let in, against the class file's.
#ifndef OWNFILE_H
#define OWNFILE_H

// Whether a file that stands beside a class (its history, its lock file) is that class's own:
// a regular file with one link, owned by a user who may write the class file (its owner, or,
// where the class file is writable by its group, a member of that group), whose permission
// bits give nobody anything that the class file's do not. Where the bits give more and the
// user who runs owns the file, narrow (when asked) fchmods them down to the class file's first.
enum OwnFile { OWN_FILE, NOT_OWN_FILE, OWN_FILE_UNKNOWN };   // UNKNOWN: a look-up failed, *error = errno
OwnFile checkOwnFile(int fd, const char *classPath, bool narrow, int *error);

// Whether the user uid is a member of the group gid: its primary group (the
// user database) or one of the group's listed members. Returns false with
// *error = 0 when not, and with the look-up's errno where it failed.
bool isGroupMember(unsigned uid, unsigned gid, int *error);

#endif
