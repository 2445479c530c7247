// Progress reports: one sheet per student, for a parent or the student, as
// one standalone HTML page to print. A sheet shows one student's grade, the
// categories, the periods and every column of it, the missing work and the
// letter scale, and of the class only the mean and median of a column that
// enough students have a score in; no other student's name, score or rank.
#ifndef PROGRESSREPORT_H
#define PROGRESSREPORT_H

#include "gradebook.h"
#include "grades.h"

#include <ostream>
#include <string>

// The fewest students with a score in a column for the class's mean and
// median of it to be shown: with fewer, a classmate's score could be worked
// out from them.
const int MIN_CLASS_SCORES = 5;

// Sets *date to the date a report is made on, YYYY-MM-DD: that of
// SOURCE_DATE_EPOCH (seconds since 1970, in UTC) when the environment sets
// it, so that a test or a reproducible build gets the same page, otherwise
// today's where the program runs. Returns false, with *badEpoch the value
// given, when SOURCE_DATE_EPOCH is not a whole number of seconds of 0 or
// more up to the end of year 9999.
bool reportDate(std::string *date, std::string *badEpoch);

// Writes the progress reports of the grade book book to out as one page: a sheet
// for the student of onlyRow alone, or for every student when onlyRow is -1,
// each beginning a printed page of its own. pageName (a path: only its last
// part is shown) names the class; date is shown on each sheet. With onlyRow,
// nothing of any other student is on the page, its title and markup
// included; without, the title names the class and each sheet its student
// only. The class's mean and median of a column count the students it is
// not excused or ungraded for (a missing cell as what it earns), where there are at
// least MIN_CLASS_SCORES of them.
void writeProgressReport(std::ostream &out, const char *pageName, const std::string &date,
                         const BookView &book, const Grading &grading, const Grades &grades,
                         int onlyRow);

#endif
