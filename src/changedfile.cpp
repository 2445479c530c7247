// The file opened at the start, as it stood, and whether a save may replace
// it now: its bytes on disk compared with those loaded or last saved.
#include "changedfile.h"

#include "wholefile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

// ---- The file opened at the start ----

// Where path leads: the name its symbolic links end at, in its folder's
// own full path; "" when that cannot be told (the folder is not there).
static std::string placeOf(const char *path)
{
    SaveTarget target;
    if (!findSaveTarget(path, &target))
        return "";
    char folder[PATH_MAX];
    if (realpath(directoryOf(target.path).c_str(), folder) == nullptr)
        return "";
    size_t slash = target.path.rfind('/');
    return std::string(folder) + "/" +
           (slash == std::string::npos ? target.path : target.path.substr(slash + 1));
}

// False when nothing stands there.
static bool identify(const char *path, OpenedFile *opened)
{
    struct stat info {};
    if (stat(path, &info) != 0)
        return false;
    opened->identified = true;
    opened->device = info.st_dev;
    opened->inode = info.st_ino;
    opened->regular = S_ISREG(info.st_mode);
    opened->modified = info.st_mtim;
    return true;
}

// False when nothing stands there.
static bool noteStanding(const char *path, OpenedFile *opened)
{
    opened->name = path;
    opened->place = placeOf(path);
    if (!identify(path, opened)) {
        // No file of that name at all is a new class; one that cannot be
        // looked at is not.
        opened->existed = errno != ENOENT && errno != ENOTDIR;
        opened->unread = opened->existed;
        return false;
    }
    opened->existed = true;
    return true;
}

void noteLoadedFile(const char *path, const std::string *bytes, OpenedFile *opened)
{
    if (!noteStanding(path, opened))
        return;
    opened->unread = false;
    if (opened->regular) {
        if (bytes != nullptr)
            opened->bytes = *bytes;
        else
            opened->unread = !readBytes(path, MAX_KEPT_BYTES, &opened->bytes) ||
                             opened->bytes.size() == MAX_KEPT_BYTES;
    }
}

void noteFileNotLoaded(const char *path, OpenedFile *opened)
{
    if (noteStanding(path, opened))
        opened->unread = true;
}

bool isOpenedFile(const char *path, const OpenedFile &opened)
{
    if (opened.name.empty())
        return false;
    if (opened.name == path)
        return true;
    struct stat info {};
    if (opened.identified && stat(path, &info) == 0 && isFileOf(info, opened.device, opened.inode))
        return true;
    std::string place = placeOf(path);
    return !place.empty() && place == opened.place;
}

static SaveCheck checkSaveOverOpened(const char *path, const OpenedFile &opened)
{
    if (opened.unread)
        return SAVE_KEEPS_UNREAD;
    SaveTarget target;
    // Nothing there now: nothing is lost. A look-up that fails is for the
    // save to report.
    if (!findSaveTarget(path, &target) || !target.exists)
        return SAVE_GOES_AHEAD;
    if (!opened.existed)
        return SAVE_KEEPS_CHANGED;
    if (!opened.regular)
        return SAVE_GOES_AHEAD;
    // A FIFO or a device in place of the file loaded is no longer it.
    if (!S_ISREG(target.info.st_mode))
        return SAVE_KEEPS_CHANGED;
    std::string now;
    if (!readBytes(target.path, opened.bytes.size() + 1, &now))
        return SAVE_KEEPS_UNCHECKED;
    return now == opened.bytes ? SAVE_GOES_AHEAD : SAVE_KEEPS_CHANGED;
}

bool refusesSave(SaveCheck check)
{
    return check == SAVE_KEEPS_UNREAD || check == SAVE_KEEPS_CHANGED ||
           check == SAVE_KEEPS_UNCHECKED;
}

SaveCheck checkSave(const char *path, const OpenedFile &opened)
{
    if (isOpenedFile(path, opened))
        return checkSaveOverOpened(path, opened);
    SaveTarget target;
    if (findSaveTarget(path, &target) && target.exists && S_ISREG(target.info.st_mode))
        return SAVE_ASKS_FIRST;
    return SAVE_GOES_AHEAD;
}

void noteSavedFile(const char *path, const std::string *content, OpenedFile *opened)
{
    opened->existed = true;
    opened->unread = false;
    if (!identify(path, opened))
        opened->identified = false;
    // What a failed write in place left is this run's own doing: where it
    // cannot be read back, nothing is compared, and a save may mend it.
    if (content != nullptr)
        opened->bytes = *content;
    else if (!readBytes(path, MAX_KEPT_BYTES, &opened->bytes))
        opened->regular = false;
}
