// The words of the dialogue and the command line, each sentence built in
// one place from the result and the reason that a unit handed up.
#include "messages.h"

#include "gradebook.h"
#include "grades.h"
#include "gradesreport.h"
#include "gradingedit.h"
#include "history.h"
#include "lmsfile.h"
#include "locks.h"
#include "numbers.h"
#include "recovery.h"
#include "scorefile.h"
#include "textinput.h"
#include "wholefile.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <sstream>

// ---- The kinds of line ----

std::string refusalLine(const std::string &sentence)
{
    // Adds the prefix and no line break. Functions below that leave the prefix out, such as
    // saveFailure and saveRefusal, return a bare sentence that can still be passed through here.
    // Passing one that already has it would print "gradebook: " twice.
    return "gradebook: " + sentence;
}

std::string noteLine(const std::string &sentence)
{
    return "Note: " + sentence;
}

// Takes the raw file name: shownFileName is applied here, so a caller must not apply it first.
// Where a name belongs to a command the reader is to type, shownFileName is called directly and
// the angle brackets are left out.
std::string fileInMessage(const std::string &name)
{
    return "<" + shownFileName(name) + ">";
}

// Returns the detail of reason after its line, where it has one: "line 3:
// missing score".
static std::string atLine(const Reason &reason)
{
    if (reason.line == 0)
        return reason.detail;
    return "line " + std::to_string(reason.line) + ": " + reason.detail;
}

// ---- Saving ----

std::string saveFailure(const char *path, WriteResult result, const SaveDetails &details)
{
    // Each sentence below comes back without the "gradebook: " prefix and without a line break.
    std::string shown = fileInMessage(path);
    switch (result) {
    case WRITE_OPEN_FAILED:
    // Both results share one sentence: in neither case was the file at path written to.
    case WRITE_OTHER_FILE: // what stands there is not the file to replace
        return "Error opening file " + shown + " for writing!";
    case WRITE_FAILED:
        // For this result a nonempty reason.file is the temporary file that is still on the disk,
        // so the message names it. An empty one means there is no leftover to tell of.
        if (!details.reason.file.empty())
            return "Error writing file " + shown + "! Its temporary file " +
                   fileInMessage(details.reason.file) + " could not be removed.";
        return "Error writing file " + shown + "!";
    case WRITE_EXISTS:
        return shown + " exists: not replaced";
    case WRITE_NOT_PUT_BACK:
        return shown + " could not be written and could not be put back as it was";
    // The new contents did reach the file; what remains is a second name for the user to remove.
    // Unlike under WRITE_FAILED, reason.file is used without a test, so it has to be filled in
    // with this result.
    case WRITE_NAME_LEFT:
        return shown + " is in place, but its temporary name " +
               fileInMessage(details.reason.file) + " could not be removed";
    // The save has succeeded as far as programs can see. What is in doubt is whether the new name
    // survives a sudden stop, so the sentence warns rather than calls it an error.
    case WRITE_NOT_FLUSHED:
        return shown +
               " is in place, but its folder could not be synced to the disk: if the machine "
               "stops now it may be lost";
    // The switch has no default label, so a compiler that warns of unhandled enumerators points
    // here when WriteResult gains a value.
    case WRITE_DONE:
        break;
    }
    // An empty string means that there is nothing to report, so a caller can test for it.
    return "";
}

// Words the checks that stop a save before anything is written; saveFailure words what goes wrong
// during the writing. Each refusal ends in the way out, another name, because the file at path is
// kept.
std::string saveRefusal(const char *path, SaveCheck check)
{
    std::string shown = fileInMessage(path);
    switch (check) {
    case SAVE_KEEPS_UNREAD:
        return shown + " could not be read, so it is kept: save under another name";
    case SAVE_KEEPS_CHANGED:
        return shown +
               " was changed by another program since it was loaded, so it is kept: save under "
               "another name";
    case SAVE_KEEPS_UNCHECKED:
        return shown +
               " could not be read to see whether another program changed it, so it is kept: "
               "save under another name";
    // Neither of these refuses the save, so both give the empty string. The question that
    // SAVE_ASKS_FIRST calls for is not built here.
    case SAVE_GOES_AHEAD:
    case SAVE_ASKS_FIRST:
        break;
    }
    return "";
}

// The dialogue's wording, with advice on how to save after all. folderBusyRefusal tells of the
// same state to a command, which has nothing typed to rescue and just says that nothing is
// changed.
std::string beingSavedRefusal(const char *path)
{
    return fileInMessage(path) +
           " is being saved by another gradebook run, so it is kept: save again, or under "
           "another name";
}

// The parenthesis that says what a file beside a class must be to be its own.
static std::string notOwnParenthesis(const char *path)
{
    // The class file at path is the measure: a file beside it may not be open to more people than
    // the class itself is. notOwnHistory spells out the same three reasons in its own text, so a
    // change to the rule has to be made in both.
    return "(another user's file, a file with another name too, or open to more people than " +
           fileInMessage(path) + ")";
}

std::string lockNotOwnRefusal(const char *path, bool command)
{
    // Two files are named: the class that cannot be locked, and the lock file derived from its
    // name, which is the one the user has to look at.
    std::string sentence = fileInMessage(path) + " cannot be locked, since " +
                           fileInMessage(lockFileName(path)) + " is not this class's own " +
                           notOwnParenthesis(path);
    // A command gets a complete line with the prefix and stops there. The dialogue still holds the
    // typed work, so it gets a bare sentence that says where that work can go.
    if (command)
        return refusalLine(sentence + ": nothing is changed");
    return sentence + ", so it is kept: save under another name";
}

std::string lockedByProgramRefusal(const char *path, bool command)
{
    std::string sentence = fileInMessage(path) + " is locked by another program";
    if (command)
        return refusalLine(sentence + ": nothing is changed");
    // Saving again is offered here and not in lockNotOwnRefusal: another program may let go of its
    // lock, while a lock file that is not the class's own stays so until someone deals with it.
    return sentence + ", so it is kept: save again, or under another name";
}

std::string lockedByProgramWarning(const std::string &name)
{
    // CLASS_LOCK_WAIT is divided by 1000 to give seconds, so it is held in milliseconds. A
    // whole-number division drops the remainder: 2500 would be shown as 2 seconds.
    return fileInMessage(name) + " is locked by another program: waiting up to " +
           std::to_string(CLASS_LOCK_WAIT / 1000) + " seconds";
}

// Like the other questions in this unit, it ends in a space and no line break, so that the answer
// is typed on the same line.
std::string replaceQuestion(const char *path)
{
    return fileInMessage(path) + " already exists: replace it (y or n)? ";
}

// Returns the tail of a sentence, starting with its colon, to be joined to a failure message. An
// empty kept means that no recovery file was written, and the tail then says so instead of naming
// one.
std::string keptInstead(const std::string &kept)
{
    if (kept.empty())
        return ": no recovery file could be written";
    return ": the grade book is kept in " + fileInMessage(kept);
}

std::string newOnlyRefusal(const std::string &existsMessage, const char *option, const char *what,
                           const char *instead)
{
    // Gives two lines, the prefix on the first alone, so existsMessage has to come without it. The
    // option is written as it is passed, with no dashes added here, unlike the suggestion in
    // unknownOptionProblem.
    return refusalLine(existsMessage) + "\n" + option + " never replaces " + what + ": " + instead +
           ".";
}

// ---- The dialogue ----

std::string cancelledMessage()
{
    return "Cancelled: the grade book is as it was.";
}

// nearest must point to a name, as there is no test for nullptr; askedAbout is the form that
// accepts one.
std::string didYouMeanLine(const char *nearest)
{
    return "Did you mean " + quotedForMessage(nearest) + "?";
}

// Returns where blanks stand apart, as a note on a near name says it: "a
// blank at its end", "blanks at its start and its end".
static std::string blanksApart(const NearDuplicate &near)
{
    // The singular needs exactly one blank in all. None at the start and 1 at the end gives "a
    // blank at its end"; 1 at each end adds up to 2 and gives "blanks at its start and its end".
    std::string blanks = near.startBlanks + near.endBlanks == 1 ? "a blank" : "blanks";
    if (near.startBlanks > 0 && near.endBlanks > 0)
        return blanks + " at its start and its end";
    // One side at most has blanks by now. If both counts were 0 this would still say "blanks at
    // its end", so the function may be called only for a difference that does lie in blanks.
    return blanks + (near.startBlanks > 0 ? " at its start" : " at its end");
}

// typed is the new entry and near.entry the one it resembles. The blank counts in near are read
// for kinds other than NEAR_CASE, and column affects nothing but the word before the entry.
std::string nearDuplicateNote(const char *typed, const NearDuplicate &near, bool column)
{
    return noteLine(quotedForMessage(typed) + " differs from " +
                    (column ? "the column " : "the student ") + quotedForMessage(near.entry) +
                    " only " +
                    (near.kind == NEAR_CASE ? "in letter case" : "by " + blanksApart(near)));
}

std::string tableFullMessage(const char *entry, int capacity, const char *entries)
{
    // entry follows "Cannot add " directly, so it brings its own article, and entries is the
    // plural. For instance "the student", 50 and "students" give "Cannot add the student: the
    // grade book holds at most 50 students." The first literal is made a std::string because two
    // character pointers cannot be joined with +.
    return std::string("Cannot add ") + entry + ": the grade book holds at most " +
           std::to_string(capacity) + " " + entries + ".";
}

// Returns that the file name is open in another run, the process otherRun
// (0 when its number cannot be found).
static std::string openElsewhere(const std::string &name, int otherRun)
{
    // The sentence is left open at its end, so that the warning in the dialogue and the refusal of
    // a command can each add their own outcome.
    return fileInMessage(name) + " is open in another gradebook run" +
           (otherRun > 0 ? " (process " + std::to_string(otherRun) + ")" : "");
}

// Opening the class goes on after this, so it has no "gradebook: " prefix. It tells the user ahead
// of time about the refusal that a later save may meet.
std::string openElsewhereWarning(const std::string &name, int otherRun)
{
    return openElsewhere(name, otherRun) +
           ": if it saves first, your save will be refused: then save under another name.";
}

// Returns the time when, in local time, as the list of recovery files shows it.
static std::string localMinute(const struct timespec &when)
{
    // shown starts out empty because localtime_r returns nullptr for a time it cannot convert; the
    // result is then "" and not leftover bytes. A time such as "2031-04-09 08:05" takes 16
    // characters and a terminator, well within the 32.
    struct tm local {};
    char shown[32] = "";
    if (localtime_r(&when.tv_sec, &local) != nullptr)
        std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M", &local);
    return shown;
}

std::string recoveryListLine(const FoundRecovery &recovery, const std::string &openedName)
{
    // The counts are used only when the file loads, and classModified only when the recovery file
    // is older than the class, so neither has to hold anything useful otherwise.
    return fileInMessage(recovery.name) + ": " + localMinute(recovery.modified) + ", " +
           (recovery.loads
                ? counted(recovery.students, "student") + ", " + counted(recovery.columns, "column")
                : std::string("does not load")) +
           (recovery.older ? ", older than " + fileInMessage(openedName) + " (" +
                                 localMinute(recovery.classModified) + ")"
                           : "");
}

std::string recoveryOffer(const FoundRecovery &recovery, const std::string &openedName)
{
    std::string shown = fileInMessage(recovery.name);
    // An older recovery file lacks what was put into the class since, so saying yes would lose
    // those changes. The question states that price before it asks; otherwise the short form is
    // enough.
    if (recovery.older)
        return fileInMessage(openedName) + " was changed after the run that left " + shown +
               " opened it: open " + shown + " instead, and lose those changes (y or n)? ";
    return "Open " + shown + " instead (y or n)? ";
}

std::string notOfferedNote(const std::string &name)
{
    // A note and not a question: the run neither opens nor removes such a file, and leaves the
    // decision to the user.
    return noteLine(fileInMessage(name) +
                    " was not made by your gradebook runs, so it is not offered: look at it, and "
                    "remove it yourself if it is not needed");
}

std::string removeQuestion(const std::string &name)
{
    return "Remove " + fileInMessage(name) + " and the work in it for good (y or n)? ";
}

// Two files are in play: leftAlone is the name this run used before, where something else now
// stands, and now is the name it uses from here on.
std::string leftAloneNote(const std::string &leftAlone, const std::string &now)
{
    return noteLine(fileInMessage(leftAlone) +
                    " is no longer the recovery file this run made, so it is left alone: the "
                    "recovery file is now " +
                    fileInMessage(now));
}

std::string recoveryFailureNote(const Reason &failure)
{
    // failure.error has to hold an errno value, since strerror turns it into the system's words.
    // failure.detail is not shown.
    return noteLine("the recovery file " + fileInMessage(failure.file) +
                    " could not be brought up to date: " + std::strerror(failure.error));
}

// The note that the history historyName could not be written, for the
// system's reason.
static std::string historyFailureNote(const std::string &historyName, const std::string &reason)
{
    // The reason arrives as text, already turned from an error number by the caller.
    return noteLine("the history " + fileInMessage(historyName) +
                    " could not be written: " + reason);
}

// Why the history of the class file fileName is not its own, as the note
// and the refusals of a history that is not say it.
static std::string notOwnHistory(const char *fileName)
{
    // Ends without a verdict, so that a caller can add ", so ..." with what does not happen as a
    // result. It takes the class file's name and derives the history's name from it.
    return fileInMessage(historyFileName(fileName)) +
           " is not this class's own history (another user's file, a file with another name "
           "too, or open to more people than " +
           fileInMessage(fileName) + ")";
}

// The outcomes other than APPEND_DONE give a note, not a refusal: what they report is a save
// missing from the history, not a save that failed. An empty string means that the save was
// recorded.
std::string historyAppendNote(const char *fileName, HistoryAppend outcome, const Reason &reason)
{
    switch (outcome) {
    case APPEND_DONE:
        break;
    case APPEND_FAILED:
        return historyFailureNote(historyFileName(fileName), std::strerror(reason.error));
    case APPEND_TOO_LARGE:
        // The limit is written out in the sentence and not taken from a constant, so changing the
        // limit means changing these words too.
        return noteLine(fileInMessage(historyFileName(fileName)) +
                        " is larger than any class's history needs (256 MiB), so this save is "
                        "not recorded in it");
    case APPEND_NOT_OWN:
        return noteLine(notOwnHistory(fileName) + ", so this save is not recorded in it");
    }
    return "";
}

std::string textAfterTitlesNote(const char *fileName, int line)
{
    // line is where the ignored text starts. The warning matters before the next save, since a
    // save writes the class without that text and it is then gone from the file.
    return noteLine(fileInMessage(fileName) + " goes on after its last title, at line " +
                    std::to_string(line) + ": that is ignored, and a save will not keep it");
}

// What ended the run: the end of the input, or the stop signal that came.
static const char *whatEndedTheRun(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return "Interrupted";
    case SIGQUIT:
        return "Quit";
    case SIGHUP:
        return "Hung up";
    case SIGTERM:
        return "Terminated";
    // The end of the input has no signal, and any number not listed above lands here as well. A
    // further stop signal would need its own case, or it would be reported as the end of the
    // input.
    default:
        return "End of input";
    }
}

std::string runEndMessage(int signalNumber, bool hadWork, const std::string &kept)
{
    // This stands when there was no work to lose, and kept is then not looked at. With work, an
    // empty kept means that the rescue failed too. SIGTERM with work kept in a file gives
    // "Terminated: scores saved to" and that file's name.
    std::string outcome = "scores not saved";
    if (hadWork)
        outcome = kept.empty() ? "scores not saved: no recovery file could be written"
                               : "scores saved to " + fileInMessage(kept);
    return std::string(whatEndedTheRun(signalNumber)) + ": " + outcome;
}

// ---- The command line ----

std::string unknownOptionProblem(const std::string &argument, const char *nearest)
{
    // nearest is passed without its dashes, which are added here, or as nullptr when no option
    // comes close. The argument goes through shownFileName although it is no file name, as do the
    // other typed words that these problems quote.
    return refusalLine(
        "unknown option '" + shownFileName(argument) + "'" +
        (nearest == nullptr ? "" : std::string(": did you mean --") + nearest + "?"));
}

std::string secondOptionProblem(const std::string &first, const std::string &second)
{
    return refusalLine("one option at a time, not both '" + shownFileName(first) + "' and '" +
                       shownFileName(second) + "'");
}

std::string fileNameTooManyProblem(const std::string &name)
{
    return refusalLine("a file name too many: '" + shownFileName(name) + "'");
}

std::string fileNameMissingProblem(const std::string &option, const char *needs)
{
    // needs is a phrase that completes the sentence, article included, since it follows the verb
    // directly.
    return refusalLine(shownFileName(option) + " needs " + needs);
}

std::string helpHint()
{
    return "Try 'gradebook --help' for more information.";
}

std::string outputFailure()
{
    return "Error writing standard output!";
}

std::string outputFailureAfterChange(const std::string &fileName, bool made, int error)
{
    // The change to the file stands even though its report was lost, so the message has to say so,
    // or the user might run the command a second time. The error number is passed in, because
    // errno may be overwritten by calls made after the failure.
    return refusalLine(fileInMessage(fileName) + (made ? " was made" : " was changed") +
                       ", but standard output could not be written: " + std::strerror(error));
}

std::string loadFailureMessage(const char *fileName, LoadResult result, const Reason &fault)
{
    // A file that did not open has no line to point to, so fault is left unused here and may be
    // empty.
    if (result == LOAD_OPEN_FAILED)
        return openFailureMessage(fileName);
    return "Error reading file " + fileInMessage(fileName) + ": " + atLine(fault);
}

std::string looksLikeCsvFailure(const char *fileName)
{
    return loadFailureMessage(fileName, LOAD_REJECTED,
                              {1, "this looks like CSV: make a score file of it with --import"});
}

std::string foreignFileFailure(const char *fileName, ForeignFile kind, bool inDialogue)
{
    const bool grading = kind == FOREIGN_GRADING_FILE;
    const std::string name = fileName;
    const std::string ending = grading ? ".grading.toml" : ".history.csv";
    // The length has to be strictly greater: a bare ".grading.toml" has no class name before it.
    // The test also comes first so that the subtraction after it cannot wrap below zero, which
    // would make compare throw.
    const bool named = name.size() > ending.size() &&
                       name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
    // The ending is replaced by ".txt". In "algebra.grading.toml", 20 characters long, the ending
    // takes 13, which leaves the first 7 and gives "algebra.txt". The name passes through
    // shownFileName here, so it is joined on below as it is.
    const std::string className =
        named ? shownFileName(name.substr(0, name.size() - ending.size()) + ".txt") : "";
    // The dialogue says what to open, a command what to type. For "algebra.grading.toml" that is
    // "open its class, algebra.txt" or "give its class, as in gradebook --grades algebra.txt".
    // When the name lacks the usual ending, no class can be named and the advice stays general.
    std::string advice;
    if (inDialogue)
        advice = named ? "open its class, " + className : "open its class in its place";
    else
        advice = named ? std::string("give its class, as in gradebook ") +
                             (grading ? "--grades " : "--history ") + className
                       : "give its class in its place";
    return loadFailureMessage(
        fileName, LOAD_REJECTED,
        {1, std::string(grading ? "this is a grading file: " : "this is a history: ") + advice});
}

std::string gradingFailure(const std::string &gradingName, const Reason &fault)
{
    if (fault.line == 0)
        return "Error opening grading file " + fileInMessage(gradingName) + " for reading!" +
               (fault.detail.empty() ? "" : " (" + fault.detail + ")");
    return "Error reading grading file " + fileInMessage(gradingName) + ": " + atLine(fault);
}

std::string gradingNameTooLongNote(const std::string &gradingName)
{
    return noteLine(fileInMessage(gradingName) +
                    " would be a name too long for the file system: there is no grading file");
}

std::string gradingMakingFailure(const std::string &gradingName, const Reason &problem)
{
    // Only the detail of the problem is used; a line number in it would not be shown.
    return "Error making grading file " + fileInMessage(gradingName) + ": " + problem.detail;
}

std::string importGradingRefusal(const char *csvName, const Reason &fault)
{
    // The line in fault counts within the grading file that the import would have made, not within
    // the CSV file. The wording "it gives" keeps the two apart.
    return refusalLine("nothing is made from " + fileInMessage(csvName) +
                       ": the grading file it gives would be refused at " + atLine(fault));
}

std::string importLeftoverRefusal(const std::string &gradingName)
{
    return refusalLine(fileInMessage(gradingName) +
                       " could not be removed: remove it before you import again");
}

std::string madeFromCanvasMessage(const char *fileName, const std::string &gradingName,
                                  const char *csvName)
{
    return "Made " + fileInMessage(fileName) + " and its grading file " +
           fileInMessage(gradingName) + " from the Canvas gradebook export " +
           fileInMessage(csvName);
}

// Returns the texts quoted for a message, with commas between them.
static std::string quotedList(const std::vector<std::string> &texts)
{
    // The comma goes before each text but the first, which is recognised by the list still being
    // empty. No texts give an empty string, so canvasNotes calls this only when there is something
    // to list.
    std::string list;
    for (const std::string &text : texts)
        list += (list.empty() ? "" : ", ") + quotedForMessage(text);
    return list;
}

// Gives none to three notes, in a fixed order, one for each kind of cell or column that was not
// taken over as it stood. An empty vector means that there is nothing to tell.
std::vector<std::string> canvasNotes(const CanvasExport &canvas, const std::string &gradingName)
{
    std::vector<std::string> notes;
    if (!canvas.leftOut.empty())
        notes.push_back(noteLine(
            counted(static_cast<long>(canvas.leftOut.size()), "column") +
            " that Canvas works out itself (read only) left out: " + quotedList(canvas.leftOut)));
    // Cells are counted and not named, unlike the columns above, because the grading file lists
    // them under the heading that the note mentions.
    if (!canvas.blank.empty())
        notes.push_back(noteLine(counted(static_cast<long>(canvas.blank.size()), "blank cell") +
                                 " (not graded on Canvas) taken as 0, and listed under [ungraded] "
                                 "in " +
                                 fileInMessage(gradingName)));
    if (!canvas.excused.empty())
        notes.push_back(noteLine(counted(static_cast<long>(canvas.excused.size()), "cell") +
                                 " marked EX (excused on Canvas) taken as 0, and listed under "
                                 "[excused] in " +
                                 fileInMessage(gradingName)));
    return notes;
}

std::string madeGradingMessage(const std::string &gradingName, const char *scoreFileName)
{
    // The first name is in angle brackets because it is a file being spoken of; the second stands
    // bare because it is part of a command to copy.
    return "Made " + fileInMessage(gradingName) + ": edit it, then gradebook --grades " +
           shownFileName(scoreFileName) + " shows the grades";
}

std::string skippedColumnNote(const char *title)
{
    // The title is not examined here: the caller decides whether it holds the word, and this only
    // builds the note.
    return noteLine("the column " + quotedForMessage(title) +
                    " is written, but Canvas's import skips a column whose title holds the word "
                    "\"final\": rename it to bring its scores in");
}

std::string unmatchedRefusal(Platform platform, const char *firstName, int count,
                             const std::string &gradingName, bool gradingRead)
{
    // Anything but PLATFORM_CANVAS is worded as Moodle, so a third platform would need changes
    // throughout this function.
    bool canvas = platform == PLATFORM_CANVAS;
    std::string platformName = canvas ? "Canvas" : "Moodle";
    // With no grading file there are no ids for anyone, so no student is singled out; firstName
    // and count are not used on this path.
    if (!gradingRead)
        return refusalLine(platformName + " matches each row to a student by an id or " +
                           (canvas ? "a login" : "an email") + ", and there is no " +
                           fileInMessage(gradingName) + " to give them under [students]");
    std::string sentence = quotedForMessage(firstName);
    // count includes the student already named, so a count of 3 names one and speaks of 2 others.
    // The same test chooses between "their rows" and "the row" at the end, so that the sentence
    // agrees with itself.
    if (count > 1)
        sentence += " and " + counted(count - 1, "other student") + " have";
    else
        sentence += " has";
    return refusalLine(sentence + " neither " +
                       (canvas ? "an id nor a login" : "an id nor an email") + " in " +
                       fileInMessage(gradingName) + ": " + platformName + " could not match " +
                       (count > 1 ? "their rows" : "the row"));
}

std::string misreadTitleRefusal(const char *title, const std::string &id,
                                const std::string &gradingName)
{
    return refusalLine(quotedForMessage(title) + " would be read by Canvas as its assignment " +
                       id + ": give its id in [lms_ids] of " + fileInMessage(gradingName) +
                       ", or rename the column");
}

std::string badEpochRefusal(const std::string &epoch)
{
    // The value is quoted as the text that was found, since it could not be taken as a number.
    return refusalLine("SOURCE_DATE_EPOCH is not a whole number of seconds since 1970 up to the "
                       "year 9999: " +
                       quotedForMessage(epoch));
}

std::string noHistoryRefusal(const std::string &historyName)
{
    return refusalLine("there is no " + fileInMessage(historyName));
}

std::string noHistoryRowRefusal(const std::string &historyName, const char *name)
{
    return refusalLine(fileInMessage(historyName) + " has no row of " + quotedForMessage(name));
}

std::string unreadableHistoryRefusal(const std::string &historyName, const Reason &reason)
{
    // reason.error is an errno value. A history that is not there at all has its own sentence in
    // noHistoryRefusal.
    return refusalLine(fileInMessage(historyName) +
                       " could not be read: " + std::strerror(reason.error));
}

std::string notOwnHistoryRefusal(const char *fileName, HistoryUse use)
{
    // Indexed by HistoryUse, so the words must stay in the order of its values: 0 is "undone", 1
    // "done again" and 2 "shown". A new value needs a word here, or the index reads past the end
    // of the array.
    static const char *const nothing[] = {"undone", "done again", "shown"};
    return refusalLine(notOwnHistory(fileName) + ", so nothing is " + nothing[use]);
}

// Returns ": did you mean" and nearest, quoted, or "" for nullptr.
static std::string askedAbout(const char *nearest)
{
    return nearest == nullptr ? "" : ": did you mean " + quotedForMessage(nearest) + "?";
}

std::string noStudentRefusal(const char *fileName, const char *name, const char *nearest)
{
    // nearest may be nullptr, in which case askedAbout adds nothing and the line ends after the
    // name.
    return refusalLine(fileInMessage(fileName) + " has no student " + quotedForMessage(name) +
                       askedAbout(nearest));
}

std::string pointsQuestion(const char *title)
{
    // The 100 is only a promise in words; the code that reads the answer has to turn an empty line
    // into that number.
    return "Points possible for " + quotedForMessage(title) + " (Enter for 100): ";
}

// notRead tells two cases apart: the grading file is there but cannot take the points as it
// stands, or there is no grading file to put them in.
std::string pointsNotKeptNote(const std::string &gradingName, const char *title, bool notRead)
{
    if (notRead)
        return noteLine("the points of " + quotedForMessage(title) + " could not be written into " +
                        fileInMessage(gradingName) + " as it stands, so they are not kept");
    return noteLine(fileInMessage(gradingName) + " is not there, so the points of " +
                    quotedForMessage(title) + " are not kept");
}

std::string gradeNoteText(const GradeNote &note, const std::string &gradingName,
                          const BookView &book, const Grading &grading)
{
    std::ostringstream words;
    // The kinds are taken from the widest to the narrowest: all the weights, one letter, one
    // column, one cell. Each step returns before the next reads its indexes, so a note about
    // weights needs no valid letter, row or column.
    if (note.kind == NOTE_WEIGHTS_ABOVE_100 || note.kind == NOTE_WEIGHTS_BELOW_100) {
        writeExactNumber(words, static_cast<double>(finalWeightSum(grading)));
        // The number appears twice because the sum takes the place of 100 as the whole: when the
        // weights add up to 90, a weight of 45 counts for 45 of 90, which is half.
        const std::string share = "the weights in " + fileInMessage(gradingName) + " add up to " +
                                  words.str() + ": each counts its share of " + words.str();
        // Only a sum above 100 has another reading, extra credit, so the hint about
        // weights_above_100 is left off below it.
        if (note.kind == NOTE_WEIGHTS_BELOW_100)
            return noteLine(share);
        return noteLine(share +
                        "; Canvas counts what is above 100 as extra credit (weights_above_100 "
                        "= \"extra credit\")");
    }
    if (note.kind == NOTE_LETTER_ABOVE_100) {
        // The text is put into the stream while the argument is worked out, so it stands before
        // the number; writeExactNumber then returns the stream, and the rest follows.
        writeExactNumber(words << "the letter "
                               << quotedForMessage(grading.letterNames[note.letter])
                               << " starts at ",
                         grading.letterBounds[note.letter])
            << ", above 100%: only extra credit can reach it";
        return noteLine(words.str());
    }
    // From here on note.column is used as an index, so it has to be a column of the book.
    std::string title = quotedForMessage(book.titles[note.column]);
    if (note.kind == NOTE_NO_POINTS)
        return noteLine(fileInMessage(gradingName) + " gives the column " + title +
                        " no points: it counts out of 100");
    if (note.kind == NOTE_IN_NO_CATEGORY || note.kind == NOTE_IN_NO_PERIOD)
        return noteLine(fileInMessage(gradingName) + " puts the column " + title + " in no " +
                        (note.kind == NOTE_IN_NO_CATEGORY ? "category" : "period") +
                        ": it does not count");
    // The kinds that are left concern a single score, so note.row must be valid too.
    writeExactNumber(words << quotedForMessage(book.names[note.row]) << " has ",
                     book.scores[note.row][note.column])
        << " in " << title;
    // The else takes every kind not handled above, so a new kind without its own branch would be
    // worded as a score above its points. A score of 12 in a column of 10 points reads "has 12 in"
    // the title, "which is out of 10: it counts as it stands".
    if (note.kind == NOTE_BELOW_ZERO)
        words << ", which is below 0";
    else
        writeExactNumber(words << ", which is out of ", grading.points[note.column]);
    words << ": it counts as it stands";
    return noteLine(words.str());
}

// ---- Renaming, removing and undoing ----

std::string openElsewhereRefusal(const std::string &name, int otherRun)
{
    // The command's counterpart of openElsewhereWarning: the same opening, but here the run stops
    // instead of going on.
    return refusalLine(openElsewhere(name, otherRun) + ": nothing is changed");
}

std::string noColumnRefusal(const char *fileName, const char *title, const char *nearest)
{
    return refusalLine(fileInMessage(fileName) + " has no column " + quotedForMessage(title) +
                       askedAbout(nearest));
}

std::string alreadyThereRefusal(const char *fileName, bool column, const char *name)
{
    return refusalLine(fileInMessage(fileName) + " already has " +
                       (column ? "a column " : "a student ") + quotedForMessage(name));
}

std::string newNameRefusal(bool column, const char *name, int control)
{
    std::string what =
        std::string(column ? "the new title " : "the new name ") + quotedForMessage(name);
    // A control of 0 or more is the character found, and 0 counts because the null character is a
    // control character too. A negative value means that there was none, and the name is then
    // taken to be too long, so this may be called only for a name that was turned down.
    if (control >= 0)
        return refusalLine(what +
                           " holds a control character: " + describeControlCharacter(control));
    // The limit is one less than STRING_SIZE, as a C string needs a place for its terminator.
    return refusalLine(what + " is longer than " + std::to_string(STRING_SIZE - 1) + " characters");
}

std::string gradingEditRefusal(const std::string &gradingName, const Reason &fault)
{
    // The line in fault belongs to the changed text, which was never written, so it may not match
    // the grading file that the user opens.
    return refusalLine(fileInMessage(gradingName) + " would not read back after the change: " +
                       atLine(fault) + ", so nothing is changed");
}

std::string changedSinceReadRefusal(const char *path)
{
    return refusalLine(fileInMessage(path) +
                       " was changed by another program while it was read: nothing is changed");
}

std::string uncheckedRefusal(const Reason &reason)
{
    // The file comes from the reason and not from a parameter, so the sentence names whichever
    // file the check failed to read.
    return refusalLine(fileInMessage(reason.file) +
                       " could not be read to see whether another program changed it: " +
                       std::strerror(reason.error) + ": nothing is changed");
}

std::string folderBusyRefusal(const char *fileName)
{
    return refusalLine(fileInMessage(fileName) +
                       " is being saved by another gradebook run: nothing is changed");
}

std::string notPutBackRefusal(const std::string &gradingName)
{
    // Unlike the refusals around it, this one does not claim that nothing is changed, because the
    // grading file may no longer be what it was.
    return refusalLine(fileInMessage(gradingName) + " could not be put back as it was");
}

// Returns count and the word for one (word) or for more (words): "1 score".
static std::string counted(int count, const char *word, const char *words)
{
    // An overload beside the two-argument counted used above; here the caller gives the plural as
    // well. Every count but 1 takes the plural, so 0 gives "0 scores".
    return std::to_string(count) + " " + (count == 1 ? word : words);
}

std::string renamedMessage(const char *oldName, const char *newName, const char *fileName)
{
    return "Renamed " + quotedForMessage(oldName) + " to " + quotedForMessage(newName) + " in " +
           fileInMessage(fileName);
}

std::string removedMessage(const char *name, int scores, const char *fileName)
{
    // Serves a student and a column alike: both are given by name, with the number of scores that
    // went with them.
    return "Removed " + quotedForMessage(name) + " and " + counted(scores, "score", "scores") +
           " from " + fileInMessage(fileName);
}

std::string gradingPlacesMessage(bool removed, int places, const std::string &gradingName)
{
    // "it" has no meaning alone: this line has to follow the one from renamedMessage or
    // removedMessage that names the student or column.
    return std::string(removed ? "Removed it from " : "Renamed it in ") +
           counted(places, "place", "places") + " of " + fileInMessage(gradingName);
}

std::string gradingEditNoteText(const GradingEditNote &note, const std::string &gradingName)
{
    // Only category is read in this case; the column, pattern, line and oldColumn fields matter in
    // the other. There a pattern such as "Quiz*" took the old title "Quiz 1" but does not match
    // the new title "Test 1", so the new title is written out where the pattern stands.
    if (note.categoryLeftEmpty)
        return noteLine("the category " + quotedForMessage(note.category) + " of " +
                        fileInMessage(gradingName) + " is left with no column");
    return noteLine(quotedForMessage(note.column) + " is not taken by " +
                    quotedForMessage(note.pattern) + " at line " + std::to_string(note.line) +
                    " of " + fileInMessage(gradingName) + ", so it is named where " +
                    quotedForMessage(note.pattern) + " took " + quotedForMessage(note.oldColumn));
}

std::string takenByPatternRefusal(const GradingEditNote &taker, const std::string &gradingName)
{
    // The opposite of the note above: here a pattern would take in the new title. taker.period
    // says whether taker.category holds the name of a period or of a category.
    return refusalLine(quotedForMessage(taker.column) + " would be taken by " +
                       quotedForMessage(taker.pattern) + " of the " +
                       (taker.period ? "period " : "category ") + quotedForMessage(taker.category) +
                       " at line " + std::to_string(taker.line) + " of " +
                       fileInMessage(gradingName) + ": nothing is changed");
}

// of is the category or period whose grade would change, or nullptr for the final grade. An empty
// from or to means that there is no grade on that side and is shown as "-", as in "from - to B".
std::string gradeChangeRefusal(const char *oldName, const char *newName, const char *student,
                               const char *of, const std::string &from, const std::string &to)
{
    return refusalLine(
        "renaming " + quotedForMessage(oldName) + " to " + quotedForMessage(newName) +
        " would change the " +
        (of == nullptr ? "final grade of " + quotedForMessage(student)
                       : "grade of " + quotedForMessage(student) + " in " + quotedForMessage(of)) +
        " from " + (from.empty() ? "-" : from) + " to " + (to.empty() ? "-" : to) +
        ": nothing is changed");
}

std::string undoneMessage(const char *fileName, const std::string &time, int changes)
{
    // The time is that of the save being undone, so the class is now as it was just before that
    // moment.
    return "Put " + fileInMessage(fileName) + " back as it was before its save of " + time + " (" +
           counted(changes, "change", "changes") + " undone)";
}

std::string redoneMessage(const char *fileName, const std::string &time, int changes)
{
    return "Did " + fileInMessage(fileName) + "'s save of " + time + " again (" +
           counted(changes, "change", "changes") + ")";
}

// The end of a refusal of --undo, or of --redo.
static std::string nothingStepped(bool redo)
{
    // The comma before it is left to the callers, since in rowsDoNotAddUpRefusal a parenthesis
    // comes in between.
    return redo ? "so nothing is done again" : "so nothing is undone";
}

std::string undoBookChangedRefusal(const char *fileName, bool redo)
{
    // redo changes only the ending. The cause is the same both ways: the recorded rows start from
    // a class that is no longer the one on the disk.
    return refusalLine(fileInMessage(fileName) +
                       " was changed since its last recorded save by something that wrote no "
                       "history, " +
                       nothingStepped(redo));
}

std::string undoGradingChangedRefusal(const std::string &gradingName, bool redo)
{
    return refusalLine(fileInMessage(gradingName) + " was changed since the last recorded save, " +
                       nothingStepped(redo));
}

std::string undoNewClassRefusal(const char *fileName)
{
    // The first save has no earlier state to return to. This differs from noSaveLeftRefusal, where
    // no save remains that could be undone.
    return refusalLine("the last recorded save of " + fileInMessage(fileName) +
                       " made it: there is nothing before it to go back to");
}

std::string noSaveLeftRefusal(const char *fileName)
{
    return refusalLine(fileInMessage(fileName) + " has no recorded save left to undo");
}

std::string nothingToRedoRefusal(const char *fileName)
{
    return refusalLine(fileInMessage(fileName) + " has no undone save to do again");
}

std::string rowsDoNotAddUpRefusal(const std::string &time, const std::string &historyName,
                                  const char *fileName, bool redo)
{
    // Undoing has to arrive at the class as it was before the save, redoing at the class as it was
    // after it, so redo selects that word as well as the ending.
    return refusalLine("the rows of the save of " + time + " in " + fileInMessage(historyName) +
                       " do not give back " + fileInMessage(fileName) + " as it was " +
                       (redo ? "after" : "before") +
                       " it (the history was cut short or changed), " + nothingStepped(redo));
}

std::string nothingToUndoRefusal(const std::string &historyName)
{
    // Tells of the same missing file as noHistoryRefusal, but adds what it means for an undo.
    return refusalLine("there is no " + fileInMessage(historyName) +
                       ", so there is nothing to undo");
}
