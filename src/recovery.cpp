// The recovery file kept up to date through the whole-or-nothing save, and
// the recovery files of earlier runs, found, listed and taken back.
#include "recovery.h"

#include "locks.h"
#include "scorefile.h"
#include "signals.h"
#include "wholefile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- Writing the recovery file ----

// The most numbered recovery files tried beside one name.
const int MAX_RECOVERY_NUMBER = 100;

// The name of the recovery file numbered number at place: place itself for 0.
static std::string numberedName(const std::string &place, int number)
{
    return number == 0 ? place : place + "." + std::to_string(number);
}

// The places a new recovery file may go, in the order they are tried.
static std::vector<std::string> recoveryPlaces(const std::string &besideName)
{
    std::vector<std::string> places;
    if (!besideName.empty())
        places.push_back(besideName + ".save");
    places.emplace_back("gradebook.save");
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        places.push_back(std::string(home) + "/gradebook.save");
    return places;
}

// Notes in *failure that name failed with error, unless an earlier one did.
static void noteFailure(const std::string &name, int error, RecoveryFailure *failure)
{
    if (failure->name.empty()) {
        failure->name = name;
        failure->error = error;
    }
}

// Writes text as a new recovery file, never in the place of another file:
// at the first free name of the first place where one can be written, locked
// before it takes the name. Returns the name, with *lockFd the lock on it;
// "" when none could be written.
static std::string writeNewRecoveryFile(const std::string &besideName, const std::string &text,
                                        int *lockFd, RecoveryFailure *failure)
{
    for (const std::string &place : recoveryPlaces(besideName)) {
        for (int number = 0; number < MAX_RECOVERY_NUMBER; number++) {
            std::string name = numberedName(place, number);
            SaveDetails details;
            details.lockType = LOCK_EX;
            WriteResult result = saveWholeFile(name.c_str(), text, SAVE_NEW_ONLY, &details);
            if (isWrittenWhole(result)) {
                *lockFd = details.lockFd;
                return name;
            }
            if (result != WRITE_EXISTS) {
                noteFailure(name, details.error, failure);
                break; // nothing can be written there: the next place
            }
        }
    }
    return "";
}

// Writes text to the run's recovery file, replacing it; where there is none
// yet, or newOneToo allows it when that fails, to a new one, which is the
// run's from then on. Returns whether one holds text now.
static bool writeBook(RecoveryFile *recovery, const std::string &text, bool newOneToo,
                      RecoveryFailure *failure)
{
    if (!recovery->name.empty()) {
        SaveDetails details;
        details.lockType = LOCK_EX;
        WriteResult result = saveWholeFile(recovery->name.c_str(), text, SAVE_REPLACE, &details);
        if (details.newFile) {
            if (recovery->lockFd >= 0)
                close(recovery->lockFd);
            recovery->lockFd = details.lockFd;
        }
        if (isWrittenWhole(result))
            return true;
        noteFailure(recovery->name, details.error, failure);
        if (!newOneToo)
            return false;
    }
    int lockFd = -1;
    std::string name = writeNewRecoveryFile(recovery->besideName, text, &lockFd, failure);
    if (name.empty())
        return false;
    if (recovery->lockFd >= 0)
        close(recovery->lockFd);
    recovery->name = name;
    recovery->lockFd = lockFd;
    return true;
}

// ---- The run's recovery file ----

bool updateRecoveryFile(RecoveryFile *recovery, const Text studentNames[],
                        const Text columnTitles[], const ScoreRow scores[], int numberOfStudents,
                        int numberOfScores, RecoveryFailure *failure)
{
    std::string text =
        scoreFileText(studentNames, columnTitles, scores, numberOfStudents, numberOfScores);
    *failure = RecoveryFailure{};
    holdStopSignals(true);
    recovery->upToDate = writeBook(recovery, text, recovery->name.empty(), failure);
    holdStopSignals(false);
    // Every name taken: the last place tried stands for them.
    if (!recovery->upToDate && failure->name.empty())
        failure->name = "gradebook.save";
    return recovery->upToDate;
}

std::string keepBookInRecovery(RecoveryFile *recovery, const Text studentNames[],
                               const Text columnTitles[], const ScoreRow scores[],
                               int numberOfStudents, int numberOfScores)
{
    if (!recovery->upToDate || recovery->name.empty()) {
        RecoveryFailure failure;
        recovery->upToDate = writeBook(
            recovery,
            scoreFileText(studentNames, columnTitles, scores, numberOfStudents, numberOfScores),
            true, &failure);
    }
    return recovery->upToDate ? recovery->name : "";
}

void removeRecoveryFile(RecoveryFile *recovery)
{
    if (recovery->name.empty())
        return;
    // Removed while still locked, so that no other run takes it meanwhile.
    unlink(recovery->name.c_str());
    if (recovery->lockFd >= 0)
        close(recovery->lockFd);
    recovery->lockFd = -1;
    recovery->name.clear();
    recovery->upToDate = false;
}

// ---- Taking the work back ----

// A grade book's tables, to load a recovery file into only to count it.
struct CountedBook {
    Text studentNames[MAX_STUDENTS];
    Text columnTitles[MAX_SCORES];
    ScoreRow scores[MAX_STUDENTS];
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

std::vector<FoundRecovery> findRecoveryFiles(const std::string &openedName)
{
    std::vector<FoundRecovery> found;
    size_t slash = openedName.rfind('/');
    std::string base = slash == std::string::npos ? openedName : openedName.substr(slash + 1);
    if (base.empty())
        return found;
    std::string prefix = openedName.substr(0, openedName.size() - base.size());
    std::string saved = base + ".save";
    DIR *folder = opendir(directoryOf(openedName).c_str());
    if (folder == nullptr)
        return found;
    auto book = std::make_unique<CountedBook>();
    while (const struct dirent *entry = readdir(folder)) {
        std::string entryName = entry->d_name;
        if (entryName.compare(0, saved.size(), saved) != 0)
            continue;
        long number = recoveryNumber(entryName.substr(saved.size()));
        std::string name = prefix + entryName;
        struct stat info {};
        if (number < 0 || lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        bool heldElsewhere = false;
        int lockFd = lockRecoveryFile(name.c_str(), &heldElsewhere);
        if (heldElsewhere)
            continue;
        FoundRecovery recovery;
        recovery.name = name;
        recovery.modified = info.st_mtim;
        recovery.number = number;
        recovery.lockFd = lockFd;
        LoadDetails details;
        recovery.loads =
            loadScoreFile(name.c_str(), book->studentNames, book->columnTitles, book->scores,
                          &recovery.students, &recovery.columns, &details) == LOAD_DONE;
        found.push_back(recovery);
    }
    closedir(folder);
    std::sort(found.begin(), found.end(), newerThan);
    return found;
}

void takeRecoveryFile(FoundRecovery *found, RecoveryFile *recovery)
{
    recovery->name = found->name;
    recovery->lockFd = found->lockFd;
    recovery->upToDate = true;
    recovery->onlyCopy = true;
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
