// What the commands without the dialogue share.
#include "commands/commandsupport.h"

#include "csvfile.h"
#include "gradesreport.h"
#include "messages.h"

#include <cerrno>
#include <iostream>
#include <utility>

// What a command did to a file before it wrote on standard output.
enum FileDone { FILE_CHANGED, FILE_MADE };

// Says that standard output could not be written, unless it was; after
// done to file (nullptr: no file), that it stands all the same.
static int statusAfter(const char *file, FileDone done)
{
    // Flushing here brings out a failure that buffering had hidden. A stream that failed on an
    // earlier write also tests false, so one check at the end covers the whole output.
    if (std::cout.flush())
        return 0;
    // Taken at once, since building or printing the message may overwrite errno.
    int error = errno;
    // Without a file, done is never looked at, so statusOfOutput can pass either value.
    std::cerr << (file == nullptr ? outputFailure()
                                  : outputFailureAfterChange(file, done == FILE_MADE, error))
              << "\n";
    return 2;
}

int statusOfOutput()
{
    return statusAfter(nullptr, FILE_CHANGED);
}

int statusAfterChange(const char *changedFile)
{
    return statusAfter(changedFile, FILE_CHANGED);
}

int statusAfterMaking(const char *madeFile)
{
    return statusAfter(madeFile, FILE_MADE);
}

void sayEach(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        std::cerr << line << "\n";
}

bool loadOrSay(const char *fileName, Book *book, LoadDetails *loadDetails)
{
    // A local copy, so that the fault and the count of text after the titles are at hand even when
    // the caller passes nullptr.
    LoadDetails details;
    LoadResult result = loadScoreFile(fileName, book->names, book->titles, book->scores,
                                      &book->students, &book->columns, &details);
    // Only a rejected file is tried as CSV; other failures keep their own message. Text after the
    // titles is merely noted, and the load still counts as done.
    if (result == LOAD_REJECTED && looksLikeCsv(fileName))
        std::cerr << looksLikeCsvFailure(fileName) << "\n";
    else if (result != LOAD_DONE)
        std::cerr << loadFailureMessage(fileName, result, details.fault) << "\n";
    else if (details.textAfterTitles > 0)
        std::cerr << textAfterTitlesNote(fileName, details.textAfterTitles) << "\n";
    // Moved only after the messages have used it, and on a failed load too.
    if (loadDetails != nullptr)
        *loadDetails = std::move(details);
    return result == LOAD_DONE;
}

bool saidTransactionRefusal(const char *fileName, TransactionResult result,
                            const SaveTransaction &save)
{
    if (result == TRANSACTION_CHANGED) {
        const char *changed = save.files[save.changedFile].path;
        if (save.check == SAVE_KEEPS_UNCHECKED)
            std::cerr << uncheckedRefusal(save.checkReason) << "\n";
        else
            std::cerr << changedSinceReadRefusal(changed) << "\n";
        return true;
    }
    // False does not mean the save succeeded: a failed write also ends here, unsaid. The caller
    // must still look at result, as importFiles does by comparing it with TRANSACTION_DONE.
    if (result != TRANSACTION_NOT_LOCKED)
        return false;
    if (save.lock == CLASS_LOCK_NOT_OWN)
        std::cerr << lockNotOwnRefusal(fileName, BY_A_COMMAND) << "\n";
    else if (save.lock == CLASS_HELD_BY_PROGRAM)
        std::cerr << lockedByProgramRefusal(fileName, BY_A_COMMAND) << "\n";
    else
        std::cerr << folderBusyRefusal(fileName) << "\n";
    return true;
}

// Returns nothing because the save stands whatever became of its history row: importFiles calls
// this only after TRANSACTION_DONE and then reports success.
void saidHistoryFailure(const char *fileName, const SaveTransaction &save)
{
    std::string note = historyAppendNote(fileName, save.historyOutcome, save.historyReason);
    if (!note.empty())
        std::cerr << note << "\n";
}

bool gradeOrSay(const char *fileName, const BookView &book, GradedBook *graded)
{
    Reason fault;
    graded->result = gradeBook(fileName, book, &graded->grading, &graded->grades,
                               &graded->gradingName, &fault, &graded->ids);
    // Only a refusal stops the command. An absent grading file returns true with nothing said, and
    // graded->result lets callers tell it from one that was read.
    if (graded->result == GRADING_REFUSED) {
        std::cerr << gradingFailure(graded->gradingName, fault) << "\n";
        return false;
    }
    if (graded->result == GRADING_NAME_TOO_LONG)
        std::cerr << gradingNameTooLongNote(graded->gradingName) << "\n";
    return true;
}
