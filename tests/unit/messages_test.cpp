// Unit tests of the words built from a reason: its line stands once, in
// front of its detail, in every message that has one, and its file and
// errno are the ones it names.
#include "messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

TEST(Reason, ItsLineStandsOnceInFrontOfItsDetail)
{
    const Reason atLine{3, "missing score"};
    const Reason noLine{0, "the text could not be followed"};
    // Holding said as a std::string makes the comparison below one of contents, not of two
    // pointers.
    const struct {
        std::string said;
        const char *expected;
    } cases[] = {
        {loadFailureMessage("a.txt", LOAD_REJECTED, atLine),
         "Error reading file <a.txt>: line 3: missing score"},
        {gradingFailure("g.toml", atLine),
         "Error reading grading file <g.toml>: line 3: missing score"},
        {importGradingRefusal("c.csv", atLine),
         "gradebook: nothing is made from <c.csv>: the grading file it gives would be refused "
         "at line 3: missing score"},
        {gradingEditRefusal("g.toml", atLine),
         "gradebook: <g.toml> would not read back after the change: line 3: missing score, so "
         "nothing is changed"},
        {gradingEditRefusal("g.toml", noLine),
         "gradebook: <g.toml> would not read back after the change: the text could not be "
         "followed, so nothing is changed"},
    };
    for (const auto &each : cases)
        EXPECT_EQ(each.said, each.expected);
}

TEST(Reason, ItsFileAndErrnoAreTheOnesTold)
{
    // The details are empty, so the explanation comes from the errno: ENOSPC gives "No space left
    // on device". These are the words of the system's own error texts and would differ on a
    // platform that phrases them otherwise. The history note is passed b.txt but must name
    // b.history.csv, the file in its reason.
    const struct {
        std::string said;
        const char *expected;
    } cases[] = {
        {recoveryFailureNote({0, "", FAILED_WRITE, "b.txt.save", ENOSPC}),
         "Note: the recovery file <b.txt.save> could not be brought up to date: No space left "
         "on device"},
        {uncheckedRefusal({0, "", FAILED_READ, "b.txt", EACCES}),
         "gradebook: <b.txt> could not be read to see whether another program changed it: "
         "Permission denied: nothing is changed"},
        {historyAppendNote("b.txt", APPEND_FAILED, {0, "", FAILED_WRITE, "b.history.csv", EIO}),
         "Note: the history <b.history.csv> could not be written: Input/output error"},
        {unreadableHistoryRefusal("b.history.csv", {0, "", FAILED_READ, "b.history.csv", EISDIR}),
         "gradebook: <b.history.csv> could not be read: Is a directory"},
    };
    for (const auto &each : cases)
        EXPECT_EQ(each.said, each.expected);
}

} // namespace
