// Test support: one grade book for the unit tests, the fuzz targets and the
// benchmark, and the name of a case in a table of cases. The tables live on
// the heap, zeroed, so that a write past any of them is caught by the
// sanitizers.
#ifndef TEST_BOOK_H
#define TEST_BOOK_H

#include "gradebook.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

struct TestBook {
    Text *names = new Text[MAX_STUDENTS]();
    Text *titles = new Text[MAX_SCORES]();
    ScoreRow *scores = new ScoreRow[MAX_STUDENTS]();
    int students = 0;
    int columns = 0;

    TestBook() = default;
    TestBook(const TestBook &) = delete;
    TestBook &operator=(const TestBook &) = delete;
    ~TestBook()
    {
        delete[] names;
        delete[] titles;
        delete[] scores;
    }

    // The book as a unit that takes a whole book reads it.
    BookView view() const { return BookView{names, titles, scores, students, columns}; }

    // Takes the tables and counts of book, as a reader filled them.
    void take(const Book &book)
    {
        std::memcpy(names, book.names, sizeof book.names);
        std::memcpy(titles, book.titles, sizeof book.titles);
        std::memcpy(scores, book.scores, sizeof book.scores);
        students = book.students;
        columns = book.columns;
    }

    // Adds a student after those already there, with row as its scores.
    void addStudent(const char *name, const std::vector<double> &row)
    {
        strcpy_s(names[students], STRING_SIZE, name);
        for (size_t column = 0; column < row.size(); column++)
            scores[students][column] = row[column];
        students++;
    }

    // Adds column titles after those already there.
    void addTitles(const std::vector<const char *> &list)
    {
        for (const char *title : list)
            strcpy_s(titles[columns++], STRING_SIZE, title);
    }

    // Fills the book to capacity, in order: "Student 000" onwards and
    // "Test 00" onwards, each score score(row, column).
    template <typename Score> void fill(Score score)
    {
        for (students = 0; students < MAX_STUDENTS; students++) {
            std::snprintf(names[students], STRING_SIZE, "Student %03d", students);
            for (int column = 0; column < MAX_SCORES; column++)
                scores[students][column] = score(students, column);
        }
        for (columns = 0; columns < MAX_SCORES; columns++)
            std::snprintf(titles[columns], STRING_SIZE, "Test %02d", columns);
    }
};

// Shows a case of a table of cases by its label, in failures and in the
// list of tests; a test file takes it in with "using caselabel::operator<<;".
namespace caselabel {
template <typename Case>
auto operator<<(std::ostream &out, const Case &testCase) -> decltype(out << testCase.label)
{
    return out << testCase.label;
}
} // namespace caselabel

// Names each case of a table of cases after its label, in the test's name.
struct CaseLabel {
    template <typename Case> std::string operator()(const Case &info) const
    {
        return info.param.label;
    }
};

#endif
