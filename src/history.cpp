// The history beside a class: the rows of each save worked out from the
// book before and after it, written as CSV and appended with one write, and
// read back with libcsv, passing over a row that a full disk cut short.
#include "history.h"

#include "csvfile.h"
#include "numbers.h"
#include "scorefile.h"
#include "textinput.h"

#include <csv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// ---- Names and words ----

std::string historyFileName(const std::string &scoreFileName)
{
    return nameBeside(scoreFileName, ".history.csv");
}

// The words of each HistoryChange, in its order.
static const char *const CHANGE_WORDS[] = {"add student",    "add column",    "change score",
                                           "rename student", "rename column", "remove student",
                                           "remove column",  "new class",     "grading file"};

const int CHANGE_COUNT = static_cast<int>(sizeof CHANGE_WORDS / sizeof CHANGE_WORDS[0]);

std::string changeWords(const HistoryRow &row)
{
    return std::string(row.undo ? "undo " : "") + CHANGE_WORDS[row.change];
}

// Reads a Change cell into *row; false when it is none of ours.
static bool readChangeWords(std::string words, HistoryRow *row)
{
    row->undo = words.compare(0, 5, "undo ") == 0;
    if (row->undo)
        words.erase(0, 5);
    for (int change = 0; change < CHANGE_COUNT; change++)
        if (words == CHANGE_WORDS[change]) {
            row->change = static_cast<HistoryChange>(change);
            return true;
        }
    return false;
}

// True when the Old and New cells of rows of this change hold texts (names,
// the grading file's text) rather than scores: those get the formula guard.
static bool holdsTexts(HistoryChange change)
{
    return change == CHANGE_RENAME_STUDENT || change == CHANGE_RENAME_COLUMN ||
           change == CHANGE_GRADING_FILE;
}

// ---- Scores ----

std::string historyScore(double score)
{
    std::ostringstream text;
    writeExactNumber(text, score);
    return text.str();
}

bool readHistoryScore(const std::string &cell, double *score)
{
    return readCellScore(cell, ',', score);
}

// ---- The changes between two books ----

// Returns a row of change, for student and column, old and new.
static HistoryRow rowOf(HistoryChange change, const char *student, const char *column,
                        const std::string &oldValue, const std::string &newValue)
{
    HistoryRow row;
    row.change = change;
    row.student = student;
    row.column = column;
    row.oldValue = oldValue;
    row.newValue = newValue;
    return row;
}

// One side of a comparison of two books.
struct BookSide {
    const Text *names;
    const Text *titles;
    const ScoreRow *scores;
    int students;
    int columns;
};

// Appends the rows of the students of from that other lacks (removed, when
// from is the book before, with their scores as Old; added otherwise, as
// New), a row per cell, or one with Column empty for a book without columns.
static void studentsLacking(const BookSide &from, const BookSide &other, bool removed,
                            std::vector<HistoryRow> *rows)
{
    HistoryChange change = removed ? CHANGE_REMOVE_STUDENT : CHANGE_ADD_STUDENT;
    for (int row = 0; row < from.students; row++) {
        if (placeInSortedList(from.names[row], other.names, other.students) >= 0)
            continue;
        if (from.columns == 0)
            rows->push_back(rowOf(change, from.names[row], "", "", ""));
        for (int column = 0; column < from.columns; column++) {
            std::string score = historyScore(from.scores[row][column]);
            rows->push_back(rowOf(change, from.names[row], from.titles[column],
                                  removed ? score : "", removed ? "" : score));
        }
    }
}

// Appends the rows of the columns of from that other lacks, a row per cell
// of a student that both books hold (the cells of a student added or
// removed are that student's rows), or one with Student empty when there is
// none.
static void columnsLacking(const BookSide &from, const BookSide &other, bool removed,
                           std::vector<HistoryRow> *rows)
{
    HistoryChange change = removed ? CHANGE_REMOVE_COLUMN : CHANGE_ADD_COLUMN;
    for (int column = 0; column < from.columns; column++) {
        if (placeInSortedList(from.titles[column], other.titles, other.columns) >= 0)
            continue;
        bool any = false;
        for (int row = 0; row < from.students; row++) {
            if (placeInSortedList(from.names[row], other.names, other.students) < 0)
                continue;
            any = true;
            std::string score = historyScore(from.scores[row][column]);
            rows->push_back(rowOf(change, from.names[row], from.titles[column],
                                  removed ? score : "", removed ? "" : score));
        }
        if (!any)
            rows->push_back(rowOf(change, "", from.titles[column], "", ""));
    }
}

void appendBookChanges(const Text namesBefore[], const Text titlesBefore[],
                       const ScoreRow scoresBefore[], int studentsBefore, int columnsBefore,
                       const Text namesAfter[], const Text titlesAfter[],
                       const ScoreRow scoresAfter[], int studentsAfter, int columnsAfter,
                       std::vector<HistoryRow> *rows)
{
    BookSide before{namesBefore, titlesBefore, scoresBefore, studentsBefore, columnsBefore};
    BookSide after{namesAfter, titlesAfter, scoresAfter, studentsAfter, columnsAfter};
    studentsLacking(before, after, true, rows);
    columnsLacking(before, after, true, rows);
    columnsLacking(after, before, false, rows);
    studentsLacking(after, before, false, rows);
    for (int row = 0; row < studentsAfter; row++) {
        int rowBefore = placeInSortedList(namesAfter[row], namesBefore, studentsBefore);
        if (rowBefore < 0)
            continue;
        for (int column = 0; column < columnsAfter; column++) {
            int columnBefore = placeInSortedList(titlesAfter[column], titlesBefore, columnsBefore);
            if (columnBefore < 0)
                continue;
            double old = scoresBefore[rowBefore][columnBefore];
            double now = scoresAfter[row][column];
            if (historyScore(old) != historyScore(now))
                rows->push_back(rowOf(CHANGE_SCORE, namesAfter[row], titlesAfter[column],
                                      historyScore(old), historyScore(now)));
        }
    }
}

// A book read from a score file's text, for a comparison.
struct LoadedBook {
    Text names[MAX_STUDENTS];
    Text titles[MAX_SCORES];
    ScoreRow scores[MAX_STUDENTS];
    int students = 0;
    int columns = 0;
};

// Loads text into *book; false when it is no score file.
static bool loadBook(const std::string &text, LoadedBook *book)
{
    LoadDetails details;
    return loadScoreText(text, book->names, book->titles, book->scores, &book->students,
                         &book->columns, &details) == LOAD_DONE;
}

void appendSaveChanges(const std::string *before, const std::string &after,
                       std::vector<HistoryRow> *rows)
{
    std::unique_ptr<LoadedBook> old(new LoadedBook);
    std::unique_ptr<LoadedBook> now(new LoadedBook);
    if (before == nullptr || !loadBook(*before, old.get()) || !loadBook(after, now.get())) {
        rows->push_back(rowOf(CHANGE_NEW_CLASS, "", "", "", ""));
        return;
    }
    appendBookChanges(old->names, old->titles, old->scores, old->students, old->columns, now->names,
                      now->titles, now->scores, now->students, now->columns, rows);
}

// ---- Writing ----

const char HISTORY_HEADER[] = "Time,Change,Student,Column,Old,New,Book\r\n";

std::string historyTime()
{
    std::time_t seconds = std::time(nullptr);
    std::string given;
    sourceDateEpoch(&seconds, &given);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[64];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &parts) == 0)
        return "";
    std::string time = text;
    if (time.size() >= 5 && (time[time.size() - 5] == '+' || time[time.size() - 5] == '-'))
        time.insert(time.size() - 2, ":");
    return time;
}

std::string historyRowsText(const std::vector<HistoryRow> &rows)
{
    std::ostringstream out;
    for (const HistoryRow &row : rows) {
        bool texts = holdsTexts(row.change);
        writeCsvField(out, row.time.c_str(), false, false);
        writeCsvField(out << ",", changeWords(row).c_str(), false, false);
        writeCsvField(out << ",", row.student.c_str(), false, true);
        writeCsvField(out << ",", row.column.c_str(), false, true);
        writeCsvField(out << ",", row.oldValue.c_str(), false, texts);
        writeCsvField(out << ",", row.newValue.c_str(), false, texts);
        writeCsvField(out << ",", row.book.c_str(), false, false);
        out << "\r\n";
    }
    return out.str();
}

std::string historyJoint(const std::string &existing)
{
    if (existing.empty())
        return HISTORY_HEADER;
    bool inQuotes = std::count(existing.begin(), existing.end(), '"') % 2 == 1;
    std::string joint = inQuotes ? "\"" : "";
    if (inQuotes || existing.back() != '\n')
        joint += "\r\n";
    return joint;
}

std::string appendHistory(const char *scoreFileName, const std::string &savedBytes,
                          std::vector<HistoryRow> rows)
{
    struct stat info {};
    if (stat(scoreFileName, &info) != 0)
        return std::strerror(errno);
    if (rows.empty() || !S_ISREG(info.st_mode))
        return "";
    std::string time = historyTime();
    std::string book = bytesHash(savedBytes);
    for (HistoryRow &row : rows) {
        row.time = time;
        row.book = book;
    }
    std::string name = historyFileName(scoreFileName);
    int fd = openToAppend(name.c_str(), scoreFileName);
    if (fd < 0)
        return std::strerror(errno);
    std::string existing;
    int error = readFromStart(fd, SIZE_MAX, &existing) ? 0 : errno;
    if (error == 0)
        error = appendToFile(fd, historyJoint(existing) + historyRowsText(rows));
    if (close(fd) != 0 && error == 0)
        error = errno;
    return error == 0 ? "" : std::strerror(error);
}

std::string recordSave(const char *scoreFileName, const std::string *before,
                       const std::string &savedBytes)
{
    std::vector<HistoryRow> rows;
    appendSaveChanges(before, savedBytes, &rows);
    return appendHistory(scoreFileName, savedBytes, rows);
}

// ---- Reading ----

// What the parser's callbacks share: the cells of the row being read, and
// the rows taken.
struct HistoryReading {
    std::vector<std::string> cells;
    std::vector<HistoryRow> *rows;
};

// Takes the guard that the writer put before a text.
static std::string unguarded(const std::string &cell)
{
    return !cell.empty() && cell[0] == '\'' ? cell.substr(1) : cell;
}

static void onHistoryField(void *field, size_t size, void *data)
{
    auto *reading = static_cast<HistoryReading *>(data);
    reading->cells.emplace_back(static_cast<const char *>(field), size);
}

// Takes the row just read, when it is whole (ended by a line end, not by
// the end of the file) and one of ours (no NUL byte in it, which no name
// holds).
static void onHistoryRow(int ending, void *data)
{
    auto *reading = static_cast<HistoryReading *>(data);
    std::vector<std::string> cells;
    cells.swap(reading->cells);
    HistoryRow row;
    bool nul = false;
    for (const std::string &cell : cells)
        nul = nul || cell.find('\0') != std::string::npos;
    if (ending == -1 || nul || cells.size() != 7 || !readChangeWords(cells[1], &row) ||
        cells[6].size() != 16 ||
        cells[6].find_first_not_of("0123456789abcdef") != std::string::npos)
        return;
    bool texts = holdsTexts(row.change);
    row.time = cells[0];
    row.student = unguarded(cells[2]);
    row.column = unguarded(cells[3]);
    row.oldValue = texts ? unguarded(cells[4]) : cells[4];
    row.newValue = texts ? unguarded(cells[5]) : cells[5];
    row.book = cells[6];
    reading->rows->push_back(row);
}

void readHistoryText(const std::string &text, std::vector<HistoryRow> *rows)
{
    HistoryReading reading;
    reading.rows = rows;
    csv_parser parser{};
    csv_init(&parser, 0);
    csv_set_space_func(&parser, noBlanksTrimmed);
    csv_parse(&parser, text.data(), text.size(), onHistoryField, onHistoryRow, &reading);
    csv_fini(&parser, onHistoryField, onHistoryRow, &reading);
    csv_free(&parser);
}

HistoryRead readHistory(const char *scoreFileName, std::vector<HistoryRow> *rows,
                        std::string *reason)
{
    std::string text;
    if (!readBytes(historyFileName(scoreFileName), SIZE_MAX, &text)) {
        if (errno == ENOENT)
            return HISTORY_MISSING;
        *reason = std::strerror(errno);
        return HISTORY_UNREADABLE;
    }
    readHistoryText(text, rows);
    return HISTORY_READ;
}

// ---- Showing ----

bool isRowOf(const HistoryRow &row, const std::string &name)
{
    bool renamed = row.change == CHANGE_RENAME_STUDENT || row.change == CHANGE_RENAME_COLUMN;
    return row.student == name || row.column == name ||
           (renamed && (row.oldValue == name || row.newValue == name));
}

void writeHistoryTable(std::ostream &out, const std::vector<HistoryRow> &rows)
{
    std::vector<std::vector<std::string>> cells{
        {"Time", "Change", "Student", "Column", "Old", "New", "Book"}};
    for (const HistoryRow &row : rows) {
        bool texts = row.change == CHANGE_GRADING_FILE;
        cells.push_back({escapedForMessage(row.time), changeWords(row),
                         escapedForMessage(row.student), escapedForMessage(row.column),
                         texts ? "" : escapedForMessage(row.oldValue),
                         texts ? "" : escapedForMessage(row.newValue), row.book});
    }
    writeAlignedTable(out, cells, false);
}

size_t lastSaveStart(const std::vector<HistoryRow> &rows)
{
    size_t start = rows.size();
    while (start > 0 && rows[start - 1].time == rows.back().time &&
           rows[start - 1].book == rows.back().book)
        start--;
    return start;
}
