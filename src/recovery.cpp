// The recovery file kept up to date through the whole-or-nothing save, its
// record of the class file, and the recovery files of earlier runs, found,
// listed and taken back.
//
// The states of the run's recovery file, and what moves it on:
//
//   none           --the first change: a new file at the first free name
//                    of the first place that takes one, locked-->        up to date
//   up to date     --a command changes the book-->                       behind
//   behind         --updateRecoveryFile, whole or not at all-->          up to date
//   behind         --the update fails (said once a run)-->               behind
//   either         --another file stands at its name: left alone,
//                    the next free name made-->                          up to date
//   either         --the book saved and on the disk, or n at the save
//                    question (unless it is the only copy)-->            none (removed)
//   either         --the run ends unsaved: brought up to date-->         kept, named
//
// An earlier run's recovery file, found at the start:
//
//   found          --not held by a live run: locked, listed-->           offered
//   offered        --y-->                                                the run's, up to date
//   offered        --n, then y at "Remove ..."-->                        removed
//   offered        --n, then n-->                                        kept, let go
#include "recovery.h"

#include "locks.h"
#include "scorefile.h"
#include "signals.h"
#include "wholefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// ---- The record of the class file ----
//
// The record is a few lines of text: a heading, what stood at the class
// file's name, its size, time and hash when it was read, and last its full
// path, which runs to the end, whatever bytes it holds:
//
//   gradebook recovery 1
//   class read            (or "class absent", "class unread")
//   size 1234             (these three only for "class read")
//   time 1797861780.000000000
//   hash fnv1a64 0123456789abcdef
//   place /home/teacher/class.txt

const char RECORD_ATTRIBUTE[] = "user.gradebook.recovery";

const char RECORD_HEADING[] = "gradebook recovery 1\n";

// The most bytes of a recovery file read, a little over the largest score
// file, so that a larger one is refused as the load refuses it.
const size_t MOST_RECOVERY_BYTES = MOST_BOOK_FILE_BYTES + 1;

static std::string recordOf(const OpenedFile &opened)
{
    std::string record = RECORD_HEADING;
    bool read = opened.existed && !opened.unread && opened.regular;
    record += !opened.existed ? "class absent\n" : read ? "class read\n" : "class unread\n";
    if (read) {
        char time[48];
        std::snprintf(time, sizeof time, "time %lld.%09ld\n",
                      static_cast<long long>(opened.modified.tv_sec), opened.modified.tv_nsec);
        record += "size " + std::to_string(opened.bytes.size()) + "\n" + time + "hash fnv1a64 " +
                  bytesHash(opened.bytes) + "\n";
    }
    return record + "place " + opened.place;
}

// Takes the line that starts at *at in text, through its line end, when it
// begins with prefix; sets *rest to what follows prefix on it.
static bool takeLine(const std::string &text, size_t *at, const std::string &prefix,
                     std::string *rest)
{
    size_t end = text.find('\n', *at);
    if (end == std::string::npos || text.compare(*at, prefix.size(), prefix) != 0)
        return false;
    *rest = text.substr(*at + prefix.size(), end - *at - prefix.size());
    *at = end + 1;
    return true;
}

// True when text is a whole number of at most 18 digits, read into *number.
static bool readDigits(const std::string &text, long long *number)
{
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *number = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

static bool parseRecord(const std::string &text, ClassRecord *record)
{
    *record = ClassRecord{};
    size_t at = 0;
    std::string state;
    std::string rest;
    if (text.compare(0, std::strlen(RECORD_HEADING), RECORD_HEADING) != 0)
        return false;
    at = std::strlen(RECORD_HEADING);
    if (!takeLine(text, &at, "class ", &state))
        return false;
    if (state == "read") {
        long long seconds = 0;
        long long nanoseconds = 0;
        size_t point = 0;
        if (!takeLine(text, &at, "size ", &rest) || !readDigits(rest, &record->size) ||
            !takeLine(text, &at, "time ", &rest) || (point = rest.find('.')) == std::string::npos ||
            !readDigits(rest.substr(0, point), &seconds) || rest.size() - point != 10 ||
            !readDigits(rest.substr(point + 1), &nanoseconds) ||
            !takeLine(text, &at, "hash fnv1a64 ", &record->hash) || record->hash.size() != 16 ||
            record->hash.find_first_not_of("0123456789abcdef") != std::string::npos)
            return false;
        record->modified.tv_sec = static_cast<time_t>(seconds);
        record->modified.tv_nsec = static_cast<long>(nanoseconds);
        record->read = true;
    } else if (state != "absent" && state != "unread") {
        return false;
    }
    record->existed = state != "absent";
    if (text.compare(at, 6, "place ") != 0)
        return false;
    record->place = text.substr(at + 6);
    return true;
}

// The record written in blanks, for a file system without extended
// attributes: a line after the book of a blank for each 0 bit and a tab for
// each 1, eight to a byte, the highest bit first.
static std::string recordInBlanks(const std::string &record)
{
    std::string line;
    for (unsigned char byte : record)
        for (int bit = 7; bit >= 0; bit--)
            line += (byte >> bit) & 1 ? '\t' : ' ';
    return line + "\n";
}

// "" for none.
static std::string recordFromBlanks(const std::string &text)
{
    if (text.empty() || text.back() != '\n')
        return "";
    size_t start = text.rfind('\n', text.size() - 2);
    start = start == std::string::npos ? 0 : start + 1;
    size_t length = text.size() - 1 - start;
    if (length == 0 || length % 8 != 0)
        return "";
    std::string record;
    for (size_t at = start; at < text.size() - 1; at += 8) {
        unsigned char byte = 0;
        for (size_t bit = 0; bit < 8; bit++) {
            char blank = text[at + bit];
            if (blank != ' ' && blank != '\t')
                return "";
            byte = static_cast<unsigned char>(byte << 1 | (blank == '\t' ? 1 : 0));
        }
        record += static_cast<char>(byte);
    }
    return record;
}

bool readClassRecord(const std::string *attribute, const std::string &text, ClassRecord *record)
{
    if (attribute != nullptr)
        return parseRecord(*attribute, record);
    return parseRecord(recordFromBlanks(text), record);
}

void noteClassFile(RecoveryFile *recovery, const OpenedFile &opened)
{
    recovery->record = recordOf(opened);
}

// ---- Writing the recovery file ----

// The most numbered recovery files tried beside one name.
const int MAX_RECOVERY_NUMBER = 100;

// place itself for 0.
static std::string numberedName(const std::string &place, int number)
{
    return number == 0 ? place : place + "." + std::to_string(number);
}

// The user's own folder for recovery files that cannot go beside their
// class: $XDG_STATE_HOME/gradebook (a path from the root only), else
// ~/.local/state/gradebook; "" when there is neither.
static std::string stateFolder()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/gradebook";
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.local/state/gradebook";
    return "";
}

// Makes the folder folder where it is not there, and each folder above it
// that is missing, each 0700, adding each one made to *made; returns whether
// it stands as a folder of the user who runs, with errno set where not.
static bool makeOwnFolder(const std::string &folder, std::vector<std::string> *made)
{
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string step = folder.substr(0, slash);
        if (mkdir(step.c_str(), 0700) == 0)
            made->push_back(step);
        else if (errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        errno = S_ISDIR(info.st_mode) ? EPERM : ENOTDIR;
        return false;
    }
    return true;
}

// The places a new recovery file may go, in the order they are tried: beside
// the file opened (none when besideName is ""), then the user's own folder.
static std::vector<std::string> recoveryPlaces(const std::string &besideName)
{
    std::vector<std::string> places;
    if (!besideName.empty())
        places.push_back(besideName + ".save");
    std::string state = stateFolder();
    if (!state.empty())
        places.push_back(state + "/gradebook.save");
    return places;
}

// The fallback places where a recovery file of an earlier run may stand:
// the user's own folder, and the current and home folders, where runs of
// 1.3.0 left theirs.
static std::vector<std::string> fallbackPlaces()
{
    std::vector<std::string> places = recoveryPlaces("");
    places.emplace_back("gradebook.save");
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        places.push_back(std::string(home) + "/gradebook.save");
    return places;
}

// Only the first failure is kept.
static void noteFailure(const std::string &name, int error, Reason *failure)
{
    if (failure->file.empty())
        *failure = {0, "", FAILED_WRITE, name, error};
}

// What every write of the recovery file asks beyond its content: its lock,
// the class file's access, and the record.
static SaveDetails recoveryDetails(const RecoveryFile &recovery)
{
    SaveDetails details;
    details.lockType = LOCK_EX;
    details.accessFrom = recovery.besideName.empty() ? nullptr : recovery.besideName.c_str();
    if (!recovery.record.empty()) {
        details.attributeName = RECORD_ATTRIBUTE;
        details.attributeValue = recovery.record;
        details.textInstead = recordInBlanks(recovery.record);
    }
    return details;
}

// Writes text as a new recovery file, never in the place of another file:
// at the first free name of the first place where one can be written, locked
// before it takes the name. Returns the name, with *lockFd the lock on it and
// *itself which file it is; "" when none could be written.
static std::string writeNewRecoveryFile(const RecoveryFile &recovery, const std::string &text,
                                        int *lockFd, FileIdentity *itself, Reason *failure)
{
    for (const std::string &place : recoveryPlaces(recovery.besideName)) {
        // The user's own folder is made for the file, and taken away again,
        // with what was made above it, where none could be written there.
        std::vector<std::string> made;
        std::string folder = directoryOf(place);
        bool own = place != recovery.besideName + ".save";
        bool ready = !own || makeOwnFolder(folder, &made);
        if (!ready)
            noteFailure(folder, errno, failure);
        for (int number = 0; ready && number < MAX_RECOVERY_NUMBER; number++) {
            std::string name = numberedName(place, number);
            SaveDetails details = recoveryDetails(recovery);
            WriteResult result = saveWholeFile(name.c_str(), text, SAVE_NEW_ONLY, &details);
            if (countsAsWritten(result)) {
                *lockFd = details.lockFd;
                *itself = details.placed;
                return name;
            }
            if (result != WRITE_EXISTS) {
                noteFailure(name, details.reason.error, failure);
                break; // nothing can be written there: the next place
            }
        }
        for (auto step = made.rbegin(); step != made.rend(); ++step)
            rmdir(step->c_str());
    }
    return "";
}

// Whether a recovery file that cannot be written is given up for a new one.
enum WhenItFails { KEEP_TO_IT, MAKE_A_NEW_ONE };

// Writes text to the run's recovery file, replacing it, provided it is still
// the file the run made; where there is none yet, where something else took
// its name (which is noted, to be said), or where that fails and the caller
// says so, to a new one, which is the run's from then on. Returns whether
// one holds text now.
static bool writeBook(RecoveryFile *recovery, const std::string &text, WhenItFails whenItFails,
                      Reason *failure)
{
    std::string leftAlone;
    if (!recovery->name.empty()) {
        SaveDetails details = recoveryDetails(*recovery);
        details.itself = recovery->itself;
        WriteResult result =
            saveWholeFile(recovery->name.c_str(), text, SAVE_REPLACE_ITSELF, &details);
        if (details.newFile) {
            if (recovery->lockFd >= 0)
                close(recovery->lockFd);
            recovery->lockFd = details.lockFd;
            recovery->itself = details.placed;
        }
        if (countsAsWritten(result))
            return true;
        if (result == WRITE_OTHER_FILE)
            leftAlone = recovery->name;
        else
            noteFailure(recovery->name, details.reason.error, failure);
        if (whenItFails == KEEP_TO_IT && leftAlone.empty())
            return false;
    }
    int lockFd = -1;
    FileIdentity itself;
    std::string name = writeNewRecoveryFile(*recovery, text, &lockFd, &itself, failure);
    if (name.empty())
        return false;
    if (recovery->lockFd >= 0)
        close(recovery->lockFd);
    recovery->name = name;
    recovery->lockFd = lockFd;
    recovery->itself = itself;
    recovery->leftAlone = leftAlone;
    return true;
}

// ---- The run's recovery file ----

bool updateRecoveryFile(RecoveryFile *recovery, const BookView &book, Reason *failure)
{
    std::string text =
        scoreFileText(book.names, book.titles, book.scores, book.students, book.columns);
    *failure = Reason{};
    holdStopSignals(true);
    recovery->upToDate =
        writeBook(recovery, text, recovery->name.empty() ? MAKE_A_NEW_ONE : KEEP_TO_IT, failure);
    holdStopSignals(false);
    // Every name taken: the last place tried stands for them.
    std::vector<std::string> places = recoveryPlaces(recovery->besideName);
    if (!recovery->upToDate && failure->file.empty() && !places.empty())
        failure->file = places.back();
    return recovery->upToDate;
}

std::string keepBookInRecovery(RecoveryFile *recovery, const BookView &book)
{
    if (!recovery->upToDate || recovery->name.empty()) {
        Reason failure;
        recovery->upToDate = writeBook(
            recovery,
            scoreFileText(book.names, book.titles, book.scores, book.students, book.columns),
            MAKE_A_NEW_ONE, &failure);
    }
    return recovery->upToDate ? recovery->name : "";
}

// True when the name path itself (no link followed) stands for the file
// that the descriptor fd has open.
static bool nameStandsFor(const std::string &path, int fd)
{
    struct stat named {};
    struct stat held {};
    return fd >= 0 && lstat(path.c_str(), &named) == 0 && fstat(fd, &held) == 0 &&
           isFileOf(named, held.st_dev, held.st_ino);
}

void removeRecoveryFile(RecoveryFile *recovery)
{
    if (recovery->name.empty())
        return;
    // Removed while still locked, so that no other run takes it meanwhile;
    // what another took its name for is not this run's to remove.
    if (isStandingAt(recovery->name.c_str(), recovery->itself))
        unlink(recovery->name.c_str());
    if (recovery->lockFd >= 0)
        close(recovery->lockFd);
    recovery->lockFd = -1;
    recovery->name.clear();
    recovery->itself = FileIdentity{};
    recovery->upToDate = false;
}

// ---- Taking the work back ----

// Where a recovery file is looked for: beside the class file, or in a
// fallback place of the user's own.
enum RecoveryPlace { BESIDE_CLASS, FALLBACK_PLACE };

// What a search for the recovery files of a class keeps from one to the
// next: the class file as it stands now, a book to load each into only to
// count it, the files found and the names of those not offered.
struct RecoverySearch {
    OpenedFile classNow;
    std::unique_ptr<Book> book{new Book};
    std::vector<FoundRecovery> found;
    std::vector<std::string> *notOffered;
};

// The number of the recovery file entry of baseName.save, given what
// follows that in the name: 0 for nothing, N for ".N" (no leading zero);
// -1 when it is no recovery file's name.
static long recoveryNumber(const std::string &rest)
{
    if (rest.empty())
        return 0;
    if (rest.size() < 2 || rest.size() > 10 || rest[0] != '.' || rest[1] == '0')
        return -1;
    for (size_t at = 1; at < rest.size(); at++)
        if (rest[at] < '0' || rest[at] > '9')
            return -1;
    return std::strtol(rest.c_str() + 1, nullptr, 10);
}

// True when first was written after second, or at the same time with a
// higher number.
static bool newerThan(const FoundRecovery &first, const FoundRecovery &second)
{
    if (first.modified.tv_sec != second.modified.tv_sec)
        return first.modified.tv_sec > second.modified.tv_sec;
    if (first.modified.tv_nsec != second.modified.tv_nsec)
        return first.modified.tv_nsec > second.modified.tv_nsec;
    return first.number > second.number;
}

// True when the record tells that the class file, as it stands now
// (classNow), was changed since the record's run loaded it: saved, written
// over or made since. A class file that is not there, or that cannot be
// read now, makes none older.
static bool isOlder(const ClassRecord &record, const OpenedFile &classNow)
{
    if (!classNow.existed || classNow.unread || !classNow.regular)
        return false;
    if (!record.existed)
        return true;
    return record.read && (record.size != static_cast<long long>(classNow.bytes.size()) ||
                           record.hash != bytesHash(classNow.bytes));
}

static bool attributeOf(int fd, std::string *value)
{
    std::vector<char> bytes(4096);
    for (int attempt = 0; attempt < 3; attempt++) {
        ssize_t size = fgetxattr(fd, RECORD_ATTRIBUTE, bytes.data(), bytes.size());
        if (size >= 0) {
            value->assign(bytes.data(), static_cast<size_t>(size));
            return true;
        }
        if (errno != ERANGE)
            return false;
        ssize_t needed = fgetxattr(fd, RECORD_ATTRIBUTE, nullptr, 0);
        if (needed < 0)
            return false;
        bytes.resize(static_cast<size_t>(needed));
    }
    return false;
}

// Looks at the recovery file candidate named name (numbered number) for the
// class file as it stands: locks and reads it through the lock, unless
// another run holds it. It counts only when it is a regular file of the
// user who runs with a record that names the class; then it is added to the
// files found, unless it is one found already. Otherwise it is left alone,
// and named among those not offered where it takes the place of the class's
// own: beside it, or in a fallback place with a record that names the class.
static void lookAt(const std::string &name, long number, RecoveryPlace place,
                   RecoverySearch *search)
{
    const OpenedFile &classNow = search->classNow;
    std::vector<std::string> *notOffered = search->notOffered;
    struct stat info {};
    if (lstat(name.c_str(), &info) != 0)
        return;
    for (const FoundRecovery &other : search->found) {
        struct stat seen {};
        if (other.lockFd >= 0 && fstat(other.lockFd, &seen) == 0 &&
            isFileOf(seen, info.st_dev, info.st_ino))
            return;
    }
    bool heldElsewhere = false;
    int lockFd = S_ISREG(info.st_mode) ? lockRecoveryFile(name.c_str(), &heldElsewhere) : -1;
    if (heldElsewhere)
        return;
    std::string text;
    std::string attribute;
    struct stat held {};
    bool readable = lockFd >= 0 && nameStandsFor(name, lockFd) && fstat(lockFd, &held) == 0 &&
                    readFromStart(lockFd, MOST_RECOVERY_BYTES, &text);
    bool hasAttribute = readable && attributeOf(lockFd, &attribute);
    ClassRecord record;
    bool namesClass = readable &&
                      readClassRecord(hasAttribute ? &attribute : nullptr, text, &record) &&
                      !record.place.empty() && record.place == classNow.place;
    if (!namesClass || held.st_uid != geteuid()) {
        if (lockFd >= 0)
            close(lockFd);
        bool named = std::find(notOffered->begin(), notOffered->end(), name) != notOffered->end();
        if ((place == BESIDE_CLASS || namesClass) && !named)
            notOffered->push_back(name);
        return;
    }
    FoundRecovery recovery;
    recovery.name = name;
    recovery.modified = info.st_mtim;
    recovery.number = number;
    recovery.lockFd = lockFd;
    recovery.older = isOlder(record, classNow);
    recovery.classModified = classNow.modified;
    LoadDetails details;
    Book &book = *search->book;
    recovery.loads = loadScoreText(text, book.names, book.titles, book.scores, &recovery.students,
                                   &recovery.columns, &details) == LOAD_DONE;
    search->found.push_back(recovery);
}

// Looks at every recovery file of the folder folder named prefix, numbered
// or not, as lookAt does; names are given with the folder before them
// (folderName, "" for the current folder).
static void lookIn(const std::string &folder, const std::string &folderName,
                   const std::string &prefix, RecoveryPlace place, RecoverySearch *search)
{
    DIR *entries = opendir(folder.c_str());
    if (entries == nullptr)
        return;
    while (const struct dirent *entry = readdir(entries)) {
        std::string entryName = entry->d_name;
        if (entryName.compare(0, prefix.size(), prefix) != 0)
            continue;
        long number = recoveryNumber(entryName.substr(prefix.size()));
        if (number >= 0)
            lookAt(folderName + entryName, number, place, search);
    }
    closedir(entries);
}

std::vector<FoundRecovery> findRecoveryFiles(const std::string &openedName,
                                             std::vector<std::string> *notOffered)
{
    notOffered->clear();
    size_t slash = openedName.rfind('/');
    std::string base = slash == std::string::npos ? openedName : openedName.substr(slash + 1);
    if (base.empty())
        return {};
    RecoverySearch search;
    search.notOffered = notOffered;
    noteLoadedFile(openedName.c_str(), nullptr, &search.classNow);
    lookIn(directoryOf(openedName), openedName.substr(0, openedName.size() - base.size()),
           base + ".save", BESIDE_CLASS, &search);
    for (const std::string &place : fallbackPlaces()) {
        size_t cut = place.rfind('/');
        std::string folderName = cut == std::string::npos ? "" : place.substr(0, cut + 1);
        lookIn(folderName.empty() ? "." : folderName, folderName, place.substr(folderName.size()),
               FALLBACK_PLACE, &search);
    }
    std::stable_sort(search.found.begin(), search.found.end(), newerThan);
    std::sort(notOffered->begin(), notOffered->end());
    return search.found;
}

LoadResult loadRecoveryFile(const FoundRecovery &found, Text studentNames[], Text columnTitles[],
                            ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                            LoadDetails *details)
{
    std::string text;
    if (found.lockFd < 0 || !readFromStart(found.lockFd, MOST_RECOVERY_BYTES, &text)) {
        *numberOfStudents = 0;
        *numberOfScores = 0;
        *details = LoadDetails{};
        return LOAD_OPEN_FAILED;
    }
    return loadScoreText(text, studentNames, columnTitles, scores, numberOfStudents, numberOfScores,
                         details);
}

void takeRecoveryFile(FoundRecovery *found, RecoveryFile *recovery)
{
    recovery->name = found->name;
    recovery->lockFd = found->lockFd;
    recovery->itself = FileIdentity{};
    struct stat info {};
    if (found->lockFd >= 0 && fstat(found->lockFd, &info) == 0) {
        recovery->itself.known = true;
        recovery->itself.device = info.st_dev;
        recovery->itself.inode = info.st_ino;
    }
    recovery->upToDate = true;
    recovery->onlyCopy = true;
    found->lockFd = -1;
}

void removeFoundRecovery(FoundRecovery *found)
{
    if (nameStandsFor(found->name, found->lockFd))
        unlink(found->name.c_str());
    if (found->lockFd >= 0)
        close(found->lockFd);
    found->lockFd = -1;
}

void releaseRecoveryFiles(std::vector<FoundRecovery> *found)
{
    for (FoundRecovery &recovery : *found) {
        if (recovery.lockFd >= 0)
            close(recovery.lockFd);
        recovery.lockFd = -1;
    }
}
