// The score file: the plain-text form of a grade book between runs.
//
//   <numberOfStudents> <numberOfScores>
//   then for each student: a name line, and a line of that student's scores,
//     each followed by one blank
//   then one title line for each score column
#ifndef SCOREFILE_H
#define SCOREFILE_H

#include "console.h"
#include "gradebook.h"
#include "reasons.h"
#include "textinput.h"
#include "wholefile.h"

#include <ostream>
#include <string>

// What a load tells beside its result.
struct LoadDetails {
    Reason fault;            // a file refused, or one that could not be opened: why
    int textAfterTitles = 0; // a file that loaded: the line where more than blanks follows its
                             // last title, which is ignored and which a save does not keep; or 0
    std::string bytes;       // the bytes read, as they stand in the file
};

// Loads the score file named fileName (of any length) into the tables and
// counts, the students in order of their names and the columns in order of
// their titles. When the file cannot be opened, or does not follow the
// layout, the grade book is left empty (both counts 0) and details->fault
// tells why; so is a file over 16 MB. An empty file is an empty grade book,
// a new class; a UTF-8 byte order mark at the start is skipped.
LoadResult loadScoreFile(const char *fileName, Text studentNames[], Text columnTitles[],
                         ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                         LoadDetails *details);

// Loads the whole text of a score file, read elsewhere, as loadScoreFile
// loads a file: a text over 16 MB is refused.
LoadResult loadScoreText(const std::string &text, Text studentNames[], Text columnTitles[],
                         ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                         LoadDetails *details);

// Loads the text of a score file into *book, as loadScoreText does; false
// when it is no score file.
bool loadBook(const std::string &text, Book *book);

// Returns the text that a save writes of the book in the score file text
// (in order, numbers as they are written), or text itself where it holds
// no book.
std::string textAsSaved(const std::string &text);

// Returns the reason a file is refused for a name or a title (what, as
// "student name") given twice: text.
std::string givenTwiceReason(const char *what, const std::string &text);

// The message of a score file fileName that cannot be opened, without a
// line end.
std::string openFailureMessage(const char *fileName);

// Loads the score file named fileName as the dialogue does: a file that
// cannot be opened is reported on the console with no line end (the report
// goes on from there); why a file that does not follow the layout is
// refused, details->fault tells. Returns how the load went.
LoadResult loadScoresForDialogue(const char *fileName, Text studentNames[], Text columnTitles[],
                                 ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                                 LoadDetails *details);

// Asks at the console for the name of a score file and puts it in fileName;
// returns CONSOLE_READ, or CONSOLE_ENDED when the input ended first.
ConsoleResult askForScoreFileName(Text fileName);

void writeScoreText(std::ostream &out, const Text studentNames[], const Text columnTitles[],
                    const ScoreRow scores[], int numberOfStudents, int numberOfScores);

std::string scoreFileText(const Text studentNames[], const Text columnTitles[],
                          const ScoreRow scores[], int numberOfStudents, int numberOfScores);

// Writes the tables to the file named fileName, whole or not at all (mode
// says whether a file of that name may be replaced), and tells how it went;
// details as for saveWholeFile.
WriteResult writeScoresToFile(const Text fileName, const Text studentNames[],
                              const Text columnTitles[], const ScoreRow scores[],
                              const int *numberOfStudents, const int *numberOfScores, SaveMode mode,
                              SaveDetails *details = nullptr);

#endif
