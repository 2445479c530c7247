// What the commands without the dialogue share: the status of standard
// output at their end, a book loaded or the reason it cannot be, the words
// of a save transaction refused, and the grading file beside a book read
// for its grades.
#ifndef COMMANDSUPPORT_H
#define COMMANDSUPPORT_H

#include "gradebook.h"
#include "grades.h"
#include "gradingfile.h"
#include "scorefile.h"
#include "transaction.h"

#include <string>
#include <vector>

// Says on standard error that standard output could not be written, unless
// it was; after a command changed the file changedFile, or made it, that
// the change stands all the same. Returns the exit status.
int statusOfOutput();
int statusAfterChange(const char *changedFile);
int statusAfterMaking(const char *madeFile);

// The refusals of messages worded for a command, not for the dialogue's
// save (their flag command).
const bool BY_A_COMMAND = true;

void sayEach(const std::vector<std::string> &lines);

// Loads the score file named fileName into *book, or says on standard error
// why it cannot; returns whether it loaded. A CSV file is named as such,
// with the way to make a score file of it. *loadDetails, when given, gets
// what the load tells (the bytes read among it).
bool loadOrSay(const char *fileName, Book *book, LoadDetails *loadDetails = nullptr);

// Says on standard error why the save transaction of the class fileName
// was refused before it wrote anything, when it was (the lock could not be
// had, a file changed since it was read); returns whether it was.
bool saidTransactionRefusal(const char *fileName, TransactionResult result,
                            const SaveTransaction &save);

void saidHistoryFailure(const char *fileName, const SaveTransaction &save);

// A book's grades by the grading file beside it, and how that read.
struct GradedBook {
    Grading grading;
    Grades grades;
    PlatformIds ids;
    std::string gradingName;
    GradingResult result = GRADING_ABSENT;
};

// Works out the grades of book, loaded from fileName, into *graded by the
// grading file beside it (by the defaults without one); returns false,
// having said why, when that file is refused. A name too long to have a
// grading file is noted.
bool gradeOrSay(const char *fileName, const BookView &book, GradedBook *graded);

#endif
