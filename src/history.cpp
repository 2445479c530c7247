// The history beside a class: the rows of each save worked out from the
// book before and after it (and from the grading file's two texts, a line
// diff), written one line a row and appended with one write under a lock
// on the history, and read back as a stream.
//
// The reader, for each piece of the file as it comes:
//
//   start --first line--> the 1.3.0 header? --yes--> OLD: libcsv, cells
//                                            |              across lines
//                                            +--no---> LINES: a row a line
//
// An append: open (or make) the history, check it is the class's own, lock
// it, make sure the name still leads to it (another run may have rewritten
// it), rewrite a 1.3.0 history whole and start again, else read its end,
// write the rows once, flush, let go.
#include "history.h"

#include "csvfile.h"
#include "locks.h"
#include "numbers.h"
#include "ownfile.h"
#include "scorefile.h"
#include "textinput.h"

#include <csv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- Names and words ----

std::string historyFileName(const std::string &scoreFileName)
{
    return nameBeside(scoreFileName, ".history.csv");
}

std::string historyFileCell(const std::string &scoreFileName)
{
    size_t slash = scoreFileName.find_last_of('/');
    return slash == std::string::npos ? scoreFileName : scoreFileName.substr(slash + 1);
}

// The words of each HistoryChange, in its order.
static const char *const CHANGE_WORDS[] = {
    "add student",    "add column",    "change score", "rename student", "rename column",
    "remove student", "remove column", "new class",    "grading file",   "copy"};

const int CHANGE_COUNT = static_cast<int>(sizeof CHANGE_WORDS / sizeof CHANGE_WORDS[0]);

// The words before the change of each HistoryAction, in its order.
static const char *const ACTION_WORDS[] = {"", "undo ", "redo "};

std::string changeWords(const HistoryRow &row)
{
    return std::string(ACTION_WORDS[row.action]) + CHANGE_WORDS[row.change];
}

// Reads a Change cell into *row; false when it is none of ours.
static bool readChangeWords(std::string words, HistoryRow *row)
{
    row->action = ACTION_SAVE;
    for (int action = ACTION_UNDO; action <= ACTION_REDO; action++)
        if (words.compare(0, 5, ACTION_WORDS[action]) == 0) {
            row->action = static_cast<HistoryAction>(action);
            words.erase(0, 5);
        }
    for (int change = 0; change < CHANGE_COUNT; change++)
        if (words == CHANGE_WORDS[change]) {
            row->change = static_cast<HistoryChange>(change);
            return true;
        }
    return false;
}

// True when the Old and New cells of rows of this change hold texts (names,
// the grading file's lines, a path) rather than scores: those get the
// formula guard.
static bool holdsTexts(HistoryChange change)
{
    return change == CHANGE_RENAME_STUDENT || change == CHANGE_RENAME_COLUMN ||
           change == CHANGE_GRADING_FILE || change == CHANGE_COPY;
}

// True when row is a grading file row of one line (not 1.3.0's whole text).
static bool isGradingLine(const HistoryRow &row)
{
    return row.change == CHANGE_GRADING_FILE && row.column.compare(0, 5, "line ") == 0;
}

// ---- The grading file's lines ----

// Splits text at each line feed: n line feeds give n + 1 lines.
static std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The most differences the shortest edit is looked for among; beyond it the
// lines between the common start and end are all taken as changed.
const long MOST_EDIT_STEPS = 1000;

// One step of an edit from a to b: a line kept, taken out of a or put in.
enum EditStep { STEP_KEEP, STEP_OUT, STEP_IN };

// Returns the shortest edit from a[0, n) to b[0, m) (Myers' greedy walk,
// keeping each round's furthest reaches, those of diagonals -d to d, to walk
// back along), or, where it
// takes more than MOST_EDIT_STEPS, every line out and every line in.
static std::vector<EditStep> shortestEdit(const std::string *a, long n, const std::string *b,
                                          long m)
{
    std::vector<EditStep> steps;
    long most = std::min(n + m, MOST_EDIT_STEPS);
    long offset = most + 1;
    std::vector<long> reach(static_cast<size_t>(2 * offset + 1), 0);
    std::vector<std::vector<long>> rounds;
    long found = -1;
    for (long d = 0; d <= most && found < 0; d++) {
        for (long k = -d; k <= d; k += 2) {
            long x = (k == -d || (k != d && reach[offset + k - 1] < reach[offset + k + 1]))
                         ? reach[offset + k + 1]
                         : reach[offset + k - 1] + 1;
            long y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                x++;
                y++;
            }
            reach[offset + k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        rounds.emplace_back(reach.begin() + offset - d, reach.begin() + offset + d + 1);
    }
    if (found < 0) {
        steps.assign(static_cast<size_t>(n), STEP_OUT);
        steps.insert(steps.end(), static_cast<size_t>(m), STEP_IN);
        return steps;
    }
    long x = n;
    long y = m;
    for (long d = found; d > 0; d--) {
        const std::vector<long> &last = rounds[static_cast<size_t>(d - 1)];
        long at = d - 1; // where diagonal 0 stands in last
        long k = x - y;
        bool down = k == -d || (k != d && last[at + k - 1] < last[at + k + 1]);
        long previousK = down ? k + 1 : k - 1;
        long previousX = last[at + previousK];
        long previousY = previousX - previousK;
        while (x > previousX + (down ? 0 : 1) && y > previousY + (down ? 1 : 0)) {
            steps.push_back(STEP_KEEP);
            x--;
            y--;
        }
        steps.push_back(down ? STEP_IN : STEP_OUT);
        x = previousX;
        y = previousY;
    }
    while (x > 0 && y > 0) {
        steps.push_back(STEP_KEEP);
        x--;
        y--;
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

// Returns a grading file row of the line numbered number: its line before
// (nullptr: put in) and after (nullptr: taken out).
static HistoryRow gradingLineRow(long number, const std::string *before, const std::string *after)
{
    HistoryRow row;
    row.change = CHANGE_GRADING_FILE;
    row.column = "line " + std::to_string(number);
    row.hasOld = before != nullptr;
    row.hasNew = after != nullptr;
    row.oldValue = before == nullptr ? "" : *before;
    row.newValue = after == nullptr ? "" : *after;
    return row;
}

void appendGradingChanges(const std::string &textBefore, const std::string &textAfter,
                          std::vector<HistoryRow> *rows)
{
    std::vector<std::string> a = linesOf(textBefore);
    std::vector<std::string> b = linesOf(textAfter);
    // The lines both begin and end with are kept: the edit is looked for
    // only between them.
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        head++;
    size_t tail = 0;
    size_t rest = std::min(a.size(), b.size()) - head;
    while (tail < rest && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        tail++;
    std::vector<EditStep> steps =
        shortestEdit(a.data() + head, static_cast<long>(a.size() - head - tail), b.data() + head,
                     static_cast<long>(b.size() - head - tail));
    size_t first = rows->size();
    // Each run of lines out and in is a hunk: its lines out and in paired
    // as lines replaced, then the rest out, then the rest in.
    size_t x = head;
    size_t y = head;
    for (size_t at = 0; at < steps.size();) {
        if (steps[at] == STEP_KEEP) {
            x++;
            y++;
            at++;
            continue;
        }
        std::vector<size_t> out;
        std::vector<size_t> in;
        for (; at < steps.size() && steps[at] != STEP_KEEP; at++) {
            if (steps[at] == STEP_OUT)
                out.push_back(x++);
            else
                in.push_back(y++);
        }
        size_t paired = std::min(out.size(), in.size());
        for (size_t i = 0; i < paired; i++)
            rows->push_back(gradingLineRow(static_cast<long>(out[i] + 1), &a[out[i]], &b[in[i]]));
        for (size_t i = paired; i < out.size(); i++)
            rows->push_back(gradingLineRow(static_cast<long>(out[i] + 1), &a[out[i]], nullptr));
        for (size_t i = paired; i < in.size(); i++)
            rows->push_back(gradingLineRow(static_cast<long>(in[i] + 1), nullptr, &b[in[i]]));
    }
    std::string hashBefore = bytesHash(textBefore);
    std::string hashAfter = bytesHash(textAfter);
    for (size_t at = first; at < rows->size(); at++) {
        (*rows)[at].before = hashBefore;
        (*rows)[at].book = hashAfter;
    }
}

// Reads the number of a grading file row's Column, "line N"; 0 for none.
static long lineNumber(const std::string &column)
{
    if (column.compare(0, 5, "line ") != 0 || column.size() == 5 || column.size() > 15 ||
        column[5] == '0' || column.find_first_not_of("0123456789", 5) != std::string::npos)
        return 0;
    return std::strtol(column.c_str() + 5, nullptr, 10);
}

bool applyGradingRows(const std::string &text, const std::vector<HistoryRow> &rows,
                      RowsDirection direction, std::string *result)
{
    const bool backwards = direction == ROWS_BACKWARDS;
    std::vector<std::string> source = linesOf(text);
    std::vector<std::string> target;
    size_t next = 0; // the source line to copy next, from 0
    // The line number in the text after less that in the text before, where
    // the lines are kept.
    long shift = 0;
    for (const HistoryRow &row : rows) {
        long number = lineNumber(row.column);
        if (row.change != CHANGE_GRADING_FILE || number == 0 || (!row.hasOld && !row.hasNew))
            return false;
        // Where the row stands in the text before and in the text after (for
        // a line that one of them lacks, the place of the line after it).
        long before = row.hasOld ? number : number - shift;
        long after = row.hasOld ? number + shift : number;
        if (!row.hasOld)
            shift++;
        else if (!row.hasNew)
            shift--;
        long from = backwards ? after : before;
        long to = backwards ? before : after;
        bool fromLine = backwards ? row.hasNew : row.hasOld;
        bool toLine = backwards ? row.hasOld : row.hasNew;
        const std::string &fromText = backwards ? row.newValue : row.oldValue;
        const std::string &toText = backwards ? row.oldValue : row.newValue;
        if (from < 1 || static_cast<size_t>(from - 1) < next ||
            static_cast<size_t>(from - 1) > source.size() - (fromLine ? 1 : 0))
            return false;
        while (next < static_cast<size_t>(from - 1))
            target.push_back(source[next++]);
        if (fromLine && source[next++] != fromText)
            return false;
        if (toLine) {
            target.push_back(toText);
            if (target.size() != static_cast<size_t>(to))
                return false;
        }
    }
    while (next < source.size())
        target.push_back(source[next++]);
    result->clear();
    for (size_t line = 0; line < target.size(); line++)
        *result += (line == 0 ? "" : "\n") + target[line];
    return true;
}

std::string escapedLineEnds(const std::string &text)
{
    std::string cell;
    for (char c : text)
        cell += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    return cell;
}

bool readEscapedLineEnds(const std::string &cell, std::string *text)
{
    text->clear();
    for (size_t at = 0; at < cell.size(); at++) {
        if (cell[at] != '\\') {
            *text += cell[at];
            continue;
        }
        char next = at + 1 < cell.size() ? cell[++at] : '\0';
        if (next != '\\' && next != 'n' && next != 'r')
            return false;
        *text += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
    }
    return true;
}

// ---- Scores ----

std::string historyScore(double score)
{
    return exactNumberText(score);
}

bool readHistoryScore(const std::string &cell, double *score)
{
    return readCellScore(cell, ',', score);
}

// ---- The changes between two books ----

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

// What the students or columns that one book lacks of the other are: those
// of the book before removed, with their scores as Old, or those of the book
// after added, as New.
enum LackedAs { LACKED_AS_REMOVED, LACKED_AS_ADDED };

// Appends the rows of the students of from that other lacks, a row per
// cell, or one with Column empty for a book without columns.
static void studentsLacking(const BookView &from, const BookView &other, LackedAs lacked,
                            std::vector<HistoryRow> *rows)
{
    const bool removed = lacked == LACKED_AS_REMOVED;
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
static void columnsLacking(const BookView &from, const BookView &other, LackedAs lacked,
                           std::vector<HistoryRow> *rows)
{
    const bool removed = lacked == LACKED_AS_REMOVED;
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

void appendBookChanges(const BookView &before, const BookView &after, std::vector<HistoryRow> *rows)
{
    studentsLacking(before, after, LACKED_AS_REMOVED, rows);
    columnsLacking(before, after, LACKED_AS_REMOVED, rows);
    columnsLacking(after, before, LACKED_AS_ADDED, rows);
    studentsLacking(after, before, LACKED_AS_ADDED, rows);
    int columnsFrom[MAX_SCORES];
    for (int column = 0; column < after.columns; column++)
        columnsFrom[column] =
            placeInSortedList(after.titles[column], before.titles, before.columns);
    for (int row = 0; row < after.students; row++) {
        int rowBefore = placeInSortedList(after.names[row], before.names, before.students);
        if (rowBefore < 0)
            continue;
        for (int column = 0; column < after.columns; column++) {
            int columnBefore = columnsFrom[column];
            if (columnBefore < 0)
                continue;
            double old = before.scores[rowBefore][columnBefore];
            double now = after.scores[row][column];
            // Equal scores of one sign have one text; only others need theirs compared.
            bool same = old == now && std::signbit(old) == std::signbit(now);
            if (!same && historyScore(old) != historyScore(now))
                rows->push_back(rowOf(CHANGE_SCORE, after.names[row], after.titles[column],
                                      historyScore(old), historyScore(now)));
        }
    }
}

// The grading file's rows are passed over.
static void markHashes(std::vector<HistoryRow> *rows, const std::string &hashBefore,
                       const std::string &hashAfter)
{
    for (HistoryRow &row : *rows)
        if (row.change != CHANGE_GRADING_FILE) {
            row.before = hashBefore;
            row.book = hashAfter;
        }
}

void appendSaveChanges(const std::string *before, const std::string &after,
                       std::vector<HistoryRow> *rows)
{
    std::unique_ptr<Book> old(new Book);
    std::unique_ptr<Book> now(new Book);
    std::vector<HistoryRow> made;
    if (before == nullptr || !loadBook(*before, old.get()) || !loadBook(after, now.get())) {
        made.push_back(rowOf(CHANGE_NEW_CLASS, "", "", "", ""));
        before = nullptr;
    } else {
        appendBookChanges(viewOf(*old), viewOf(*now), &made);
    }
    // The book before as a save writes it, from the one loaded here.
    now.reset();
    std::string hashBefore = before == nullptr
                                 ? ""
                                 : bytesHash(scoreFileText(old->names, old->titles, old->scores,
                                                           old->students, old->columns));
    old.reset();
    markHashes(&made, hashBefore, bytesHash(after));
    rows->insert(rows->end(), made.begin(), made.end());
}

void markBookHashes(std::vector<HistoryRow> *rows, const std::string *before,
                    const std::string &after)
{
    markHashes(rows, before == nullptr ? "" : bytesHash(textAsSaved(*before)), bytesHash(after));
}

// ---- Writing ----

const char HISTORY_START[] = "\xEF\xBB\xBF"
                             "Time,Change,Student,Column,Old,New,File,Save,Of,Before,Book\r\n";

// The header of a 1.3.0 history, which began with no byte order mark.
static const char OLD_HEADER[] = "Time,Change,Student,Column,Old,New,Book";

static const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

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

// Writes the Old or New cell of row: a line of the grading file that is
// there but empty as the bare text mark, which reads back as an empty text,
// so that it is told from a line that is not there (an empty cell).
static void writeValueCell(std::ostream &out, const HistoryRow &row, const std::string &value,
                           bool present)
{
    if (isGradingLine(row) && present && value.empty())
        out << "'";
    else
        writeCsvField(out, value.c_str(), holdsTexts(row.change) ? FIELD_NAME : FIELD_PLAIN);
}

std::string historyRowsText(const std::vector<HistoryRow> &rows)
{
    std::ostringstream out;
    for (const HistoryRow &row : rows) {
        writeCsvField(out, row.time.c_str(), FIELD_PLAIN);
        writeCsvField(out << ",", changeWords(row).c_str(), FIELD_PLAIN);
        writeCsvField(out << ",", row.student.c_str(), FIELD_NAME);
        writeCsvField(out << ",", row.column.c_str(), FIELD_NAME);
        writeValueCell(out << ",", row, row.oldValue, row.hasOld);
        writeValueCell(out << ",", row, row.newValue, row.hasNew);
        writeCsvField(out << ",", row.file.c_str(), FIELD_NAME);
        out << "," << row.save << ",";
        if (row.of > 0)
            out << row.of;
        writeCsvField(out << ",", row.before.c_str(), FIELD_PLAIN);
        writeCsvField(out << ",", row.book.c_str(), FIELD_PLAIN);
        out << "\r\n";
    }
    return out.str();
}

// ---- Reading one row ----

static std::string unguarded(const std::string &cell)
{
    return !cell.empty() && cell[0] == '\'' ? cell.substr(1) : cell;
}

// Splits one line, without its line end, into its CSV cells; false when it
// is no CSV record (a quote out of place, or one never closed).
static bool splitCsvLine(const std::string &line, std::vector<std::string> *cells)
{
    cells->clear();
    size_t at = 0;
    for (;;) {
        std::string cell;
        if (at < line.size() && line[at] == '"') {
            for (at++;; at++) {
                if (at >= line.size())
                    return false;
                if (line[at] == '"' && (at + 1 >= line.size() || line[at + 1] != '"'))
                    break;
                if (line[at] == '"')
                    at++;
                cell += line[at];
            }
            if (++at < line.size() && line[at] != ',')
                return false;
        } else {
            size_t end = std::min(line.find(',', at), line.size());
            cell = line.substr(at, end - at);
            if (cell.find('"') != std::string::npos)
                return false;
            at = end;
        }
        cells->push_back(cell);
        if (at >= line.size())
            return true;
        at++;
    }
}

static bool isHash(const std::string &cell)
{
    return cell.size() == 16 && cell.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Reads a Save or Of cell: a whole number from 1, written without a leading
// 0; false for anything else.
static bool readSaveNumber(const std::string &cell, long *number)
{
    if (cell.empty() || cell.size() > 18 || cell[0] == '0' ||
        cell.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *number = std::strtol(cell.c_str(), nullptr, 10);
    return true;
}

// The first and last cells of a grading file's text of a row that holds none.
const size_t NO_TEXT_CELL = SIZE_MAX;

// True when a cell of cells holds a NUL, or a line feed or a carriage
// return but in the cells of the grading file's text, first to last: no
// name, score or hash holds one (a grading file's line may end in a
// carriage return, a 1.3.0 row's text hold line ends).
static bool holdsControls(const std::vector<std::string> &cells, size_t first, size_t last)
{
    for (size_t at = 0; at < cells.size(); at++) {
        const std::string &cell = cells[at];
        bool text = at >= first && at <= last;
        if (cell.find('\0') != std::string::npos ||
            (!text && cell.find_first_of("\r\n") != std::string::npos))
            return true;
    }
    return false;
}

// Reads the eleven cells of a row into *row; false when they are not a row
// of ours.
static bool readRowCells(const std::vector<std::string> &cells, HistoryRow *row)
{
    if (cells.size() != 11 || !readChangeWords(cells[1], row) ||
        !readSaveNumber(cells[7], &row->save) || !isHash(cells[10]) ||
        (!cells[9].empty() && !isHash(cells[9])) || cells[6].empty())
        return false;
    bool line = row->change == CHANGE_GRADING_FILE && cells[3].compare(0, 5, "line ") == 0;
    if (line ? holdsControls(cells, 4, 5) : holdsControls(cells, NO_TEXT_CELL, NO_TEXT_CELL))
        return false;
    row->of = 0;
    if ((row->action == ACTION_SAVE) != cells[8].empty() ||
        (!cells[8].empty() && !readSaveNumber(cells[8], &row->of)))
        return false;
    bool texts = holdsTexts(row->change);
    row->time = cells[0];
    row->student = unguarded(cells[2]);
    row->column = unguarded(cells[3]);
    row->oldValue = texts ? unguarded(cells[4]) : cells[4];
    row->newValue = texts ? unguarded(cells[5]) : cells[5];
    row->hasOld = !isGradingLine(*row) || !cells[4].empty();
    row->hasNew = !isGradingLine(*row) || !cells[5].empty();
    row->file = unguarded(cells[6]);
    row->before = cells[9];
    row->book = cells[10];
    return true;
}

// ---- Reading a history ----

// The longest line taken as a row: more than any row written holds (a
// grading file line is at most a grading file, each quote doubled).
const size_t MOST_LINE_BYTES = size_t{4} * 1024 * 1024;

// The longest cell of a 1.3.0 history read: more than a grading file's
// text, each quote doubled.
const size_t MOST_OLD_CELL_BYTES = size_t{4} * 1024 * 1024;

// The reallocation libcsv grows a cell with, refusing one longer than any
// cell of ours: the parse then stops.
static void *cappedRealloc(void *block, size_t size)
{
    return size > MOST_OLD_CELL_BYTES ? nullptr : std::realloc(block, size);
}

enum HistoryFormat { FORMAT_UNKNOWN, FORMAT_LINES, FORMAT_OLD };

struct HistoryParser {
    std::string file; // the File of 1.3.0 rows
    bool (*onRow)(const HistoryRow &row, void *context) = nullptr;
    void *context = nullptr;
    bool stopped = false;     // onRow asked for no more
    bool cellTooLong = false; // a 1.3.0 cell longer than any of ours stopped it
    HistoryFormat format = FORMAT_UNKNOWN;
    std::string line;      // the line read so far
    bool skipping = false; // the line is too long: passed over to its end
    bool firstLine = true;
    std::vector<std::string> cells; // the row read so far
    // A 1.3.0 history: its parser, and the save whose rows are being read.
    csv_parser csv{};
    long save = 0;
    std::string saveTime;
    std::string saveBook;
};

static void giveRow(HistoryParser *parser, const HistoryRow &row)
{
    if (!parser->stopped && !parser->onRow(row, parser->context))
        parser->stopped = true;
}

static void onOldField(void *field, size_t size, void *data)
{
    auto *parser = static_cast<HistoryParser *>(data);
    parser->cells.emplace_back(static_cast<const char *>(field), size);
}

// Takes the 1.3.0 row just read, when it is whole (ended by a line end, not
// by the end of the file) and one of ours: a save is the rows in a row that
// share Time and Book, numbered from 1; an undo undid the save before it.
static void onOldRow(int ending, void *data)
{
    auto *parser = static_cast<HistoryParser *>(data);
    std::vector<std::string> cells;
    cells.swap(parser->cells);
    HistoryRow row;
    if (ending == -1 || cells.size() != 7 || !readChangeWords(cells[1], &row) ||
        row.action == ACTION_REDO || !isHash(cells[6]) ||
        (row.change == CHANGE_GRADING_FILE ? holdsControls(cells, 4, 4)
                                           : holdsControls(cells, NO_TEXT_CELL, NO_TEXT_CELL)))
        return;
    bool newSave =
        parser->save == 0 || cells[0] != parser->saveTime || cells[6] != parser->saveBook;
    // An undo with no save before it (the history's start was lost) undid
    // nothing that is here: it is none of ours.
    if (row.action == ACTION_UNDO && parser->save + (newSave ? 1 : 0) == 1)
        return;
    if (newSave) {
        parser->save++;
        parser->saveTime = cells[0];
        parser->saveBook = cells[6];
    }
    bool texts = holdsTexts(row.change);
    row.time = cells[0];
    row.student = unguarded(cells[2]);
    row.column = unguarded(cells[3]);
    row.oldValue = texts ? unguarded(cells[4]) : cells[4];
    row.newValue = texts ? unguarded(cells[5]) : cells[5];
    row.file = parser->file;
    row.save = parser->save;
    row.of = row.action == ACTION_UNDO ? parser->save - 1 : 0;
    row.book = cells[6];
    if (row.change == CHANGE_GRADING_FILE) {
        row.column.clear();
        row.oldValue = escapedLineEnds(row.oldValue);
        if (isHash(row.newValue))
            row.book = row.newValue;
    }
    giveRow(parser, row);
}

// Takes a whole line (its line end taken off) of a history of rows a line.
static void onLine(HistoryParser *parser, std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<std::string> cells;
    HistoryRow row;
    if (splitCsvLine(line, &cells) && readRowCells(cells, &row))
        giveRow(parser, row);
}

// Decides what history this is by its first line (its byte order mark
// taken off): a 1.3.0 one begins with its header.
static void decideFormat(HistoryParser *parser)
{
    std::string first = parser->line;
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    if (first != OLD_HEADER) {
        parser->format = FORMAT_LINES;
        return;
    }
    parser->format = FORMAT_OLD;
    csv_init(&parser->csv, 0);
    csv_set_space_func(&parser->csv, noBlanksTrimmed);
    csv_set_realloc_func(&parser->csv, cappedRealloc);
    std::string header = parser->line + "\n";
    csv_parse(&parser->csv, header.data(), header.size(), onOldField, onOldRow, parser);
    parser->line.clear();
}

static void feedHistory(HistoryParser *parser, const char *data, size_t size)
{
    while (size > 0 && !parser->stopped) {
        if (parser->format == FORMAT_OLD) {
            if (csv_parse(&parser->csv, data, size, onOldField, onOldRow, parser) != size) {
                parser->cellTooLong = true;
                parser->stopped = true;
            }
            return;
        }
        const char *end = static_cast<const char *>(std::memchr(data, '\n', size));
        size_t taken = end == nullptr ? size : static_cast<size_t>(end - data);
        if (!parser->skipping) {
            parser->line.append(data, taken);
            if (parser->line.size() > MOST_LINE_BYTES) {
                parser->skipping = true;
                parser->line.clear();
            }
        }
        data += taken;
        size -= taken;
        if (parser->firstLine && parser->line.compare(0, 3, BYTE_ORDER_MARK) == 0 &&
            (end != nullptr || parser->line.size() >= 3)) {
            parser->line.erase(0, 3);
            parser->firstLine = parser->line.empty() && end == nullptr;
        }
        if (end == nullptr)
            return;
        data++;
        size--;
        if (parser->format == FORMAT_UNKNOWN) {
            decideFormat(parser);
            if (parser->format == FORMAT_OLD)
                continue;
        }
        if (!parser->skipping)
            onLine(parser, parser->line);
        parser->line.clear();
        parser->skipping = false;
        parser->firstLine = false;
    }
}

// Ends the reading: a last line without its line end was cut short, and is
// passed over; a 1.3.0 parser takes its last row, which it passes over too.
static void endHistory(HistoryParser *parser)
{
    if (parser->format != FORMAT_OLD)
        return;
    if (!parser->stopped)
        csv_fini(&parser->csv, onOldField, onOldRow, parser);
    csv_free(&parser->csv);
}

void readHistoryText(const std::string &text, const std::string &file, size_t chunk,
                     bool (*onRow)(const HistoryRow &row, void *context), void *context)
{
    HistoryParser parser;
    parser.file = file;
    parser.onRow = onRow;
    parser.context = context;
    if (chunk == 0)
        chunk = text.size() + 1;
    for (size_t at = 0; at < text.size(); at += chunk)
        feedHistory(&parser, text.data() + at, std::min(chunk, text.size() - at));
    endHistory(&parser);
}

// Opens the history name to read, never through a link, nor a FIFO, a
// device or a folder at its name; -1 with errno telling why (a folder:
// EISDIR; another kind of file: EINVAL).
static int openHistory(const std::string &name, int flags)
{
    int fd = open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)))
        return fd;
    int error = S_ISDIR(info.st_mode) ? EISDIR : info.st_mode != 0 ? EINVAL : errno;
    close(fd);
    errno = error;
    return -1;
}

HistoryRead readHistoryRows(const char *scoreFileName,
                            bool (*onRow)(const HistoryRow &row, void *context), void *context,
                            Reason *reason)
{
    std::string name = historyFileName(scoreFileName);
    int fd = openHistory(name, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT)
            return HISTORY_MISSING;
        if (isAnotherUsersFile(name.c_str(), scoreFileName, errno))
            return HISTORY_NOT_OWN;
        *reason = {0, "", FAILED_READ, name, errno};
        return HISTORY_UNREADABLE;
    }
    int error = 0;
    OwnFile own = checkOwnFile(fd, scoreFileName, KEEP_BITS, &error);
    if (own != OWN_FILE) {
        close(fd);
        if (own == NOT_OWN_FILE)
            return HISTORY_NOT_OWN;
        *reason = {0, "", FAILED_READ, name, error};
        return HISTORY_UNREADABLE;
    }
    HistoryParser parser;
    parser.file = historyFileCell(scoreFileName);
    parser.onRow = onRow;
    parser.context = context;
    const size_t blockSize = TAIL_BYTES;
    std::unique_ptr<char[]> block(new char[blockSize]);
    while (!parser.stopped) {
        ssize_t got = read(fd, block.get(), blockSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        feedHistory(&parser, block.get(), static_cast<size_t>(got));
    }
    endHistory(&parser);
    close(fd);
    if (parser.cellTooLong)
        error = EFBIG;
    if (error == 0)
        return HISTORY_READ;
    *reason = {0, "", FAILED_READ, name, error};
    return HISTORY_UNREADABLE;
}

static bool keepRow(const HistoryRow &row, void *context)
{
    static_cast<std::vector<HistoryRow> *>(context)->push_back(row);
    return true;
}

HistoryRead readHistory(const char *scoreFileName, std::vector<HistoryRow> *rows, Reason *reason)
{
    return readHistoryRows(scoreFileName, keepRow, rows, reason);
}

// ---- Appending ----

HistoryTail readHistoryTail(const std::string &tail, TailExtent extent)
{
    HistoryTail read;
    read.cut = !tail.empty() && tail.back() != '\n';
    size_t lastStart = tail.find_last_of('\n');
    lastStart = lastStart == std::string::npos ? 0 : lastStart + 1;
    read.inQuotes =
        read.cut &&
        std::count(tail.begin() + static_cast<long>(lastStart), tail.end(), '"') % 2 == 1;
    size_t start = 0;
    if (extent == END_OF_HISTORY) {
        start = tail.find('\n');
        start = start == std::string::npos ? tail.size() : start + 1;
    } else if (tail.compare(0, 3, BYTE_ORDER_MARK) == 0) {
        start = 3;
    }
    std::vector<std::string> cells;
    for (size_t end = tail.find('\n', start); end != std::string::npos;
         start = end + 1, end = tail.find('\n', start)) {
        std::string line = tail.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        HistoryRow row;
        if (splitCsvLine(line, &cells) && readRowCells(cells, &row)) {
            read.highestSave = std::max(read.highestSave, row.save);
            read.saveFound = true;
        }
    }
    return read;
}

std::string historyJoint(const HistoryTail &tail)
{
    if (!tail.cut)
        return "";
    return std::string(tail.inQuotes ? "\"" : "") + ",\r\n";
}

static bool writeRowAgain(const HistoryRow &row, void *context)
{
    *static_cast<std::string *>(context) += historyRowsText({row});
    return true;
}

std::string rewrittenHistory(const std::string &text, const std::string &file)
{
    std::string rewritten = HISTORY_START;
    readHistoryText(text, file, 0, writeRowAgain, &rewritten);
    return rewritten;
}

// Reads size bytes of the file open as fd from offset on into *bytes;
// returns 0 or the errno of the read that failed (a file that ends before:
// EIO).
static int readAt(int fd, off_t offset, size_t size, std::string *bytes)
{
    bytes->assign(size, '\0');
    size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, &(*bytes)[done], size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return EIO;
        done += static_cast<size_t>(got);
    }
    return 0;
}

// How one try at an append ended: the rows are in, or not (*outcome and
// *error say why), or the history was rewritten or replaced meanwhile, and
// the append starts again with the file now at its name.
enum AppendTry { TRY_ENDED, TRY_AGAIN };

// True when the file open as fd is the one at name itself; *info is what
// fstat says of it.
static bool standsAtName(int fd, const std::string &name, struct stat *info)
{
    struct stat atName {};
    return fstat(fd, info) == 0 && lstat(name.c_str(), &atName) == 0 &&
           info->st_dev == atName.st_dev && info->st_ino == atName.st_ino;
}

static AppendTry tryAppend(int fd, const std::string &name, const char *scoreFileName,
                           std::vector<HistoryRow> *rows, HistoryAppend *outcome, int *error)
{
    struct stat info {};
    OwnFile own = checkOwnFile(fd, scoreFileName, NARROW_BITS, error);
    // A file that another run's rewrite took the name from has no link
    // left, though it may still have had one when the rule looked: the one
    // at the name now is tried.
    if (own != OWN_FILE &&
        (!standsAtName(fd, name, &info) || (fstat(fd, &info) == 0 && info.st_nlink == 0)))
        return TRY_AGAIN;
    if (own != OWN_FILE) {
        *outcome = own == NOT_OWN_FILE ? APPEND_NOT_OWN : APPEND_FAILED;
        return TRY_ENDED;
    }
    LockWait wait = lockWithin(fd, HISTORY_LOCK_WAIT);
    if (wait == LOCK_WAIT_BUSY || wait == LOCK_WAIT_STOPPED) {
        *outcome = APPEND_FAILED;
        *error = wait == LOCK_WAIT_BUSY ? EWOULDBLOCK : EINTR;
        return TRY_ENDED;
    }
    // A file system that takes no lock is appended to without one.
    if (!standsAtName(fd, name, &info))
        return TRY_AGAIN;
    *outcome = APPEND_FAILED;
    if (info.st_size > MOST_HISTORY_BYTES) {
        *outcome = APPEND_TOO_LARGE;
        return TRY_ENDED;
    }
    size_t size = static_cast<size_t>(info.st_size);
    std::string head;
    *error = readAt(fd, 0, std::min(size, sizeof OLD_HEADER - 1), &head);
    if (*error != 0)
        return TRY_ENDED;
    std::string file = historyFileCell(scoreFileName);
    if (size >= sizeof OLD_HEADER - 1 && head == OLD_HEADER) {
        std::string text;
        *error = readAt(fd, 0, size, &text);
        if (*error != 0)
            return TRY_ENDED;
        SaveDetails details;
        details.itself = FileIdentity{true, info.st_dev, info.st_ino};
        // The new shape gets the access a new history gets: the class's.
        details.accessFrom = scoreFileName;
        // The one whole read that an append makes, and the one whole write.
        WriteResult written = saveWholeFile(name.c_str(), rewrittenHistory(text, file),
                                            SAVE_REPLACE_ITSELF, &details);
        if (!countsAsWritten(written)) {
            *error = details.reason.error != 0 ? details.reason.error : EIO;
            return TRY_ENDED;
        }
        return TRY_AGAIN;
    }
    size_t tailSize = std::min(size, static_cast<size_t>(TAIL_BYTES));
    std::string tailBytes;
    *error = readAt(fd, static_cast<off_t>(size - tailSize), tailSize, &tailBytes);
    if (*error != 0)
        return TRY_ENDED;
    HistoryTail tail =
        readHistoryTail(tailBytes, tailSize == size ? WHOLE_HISTORY : END_OF_HISTORY);
    if (!tail.saveFound && tailSize < size) {
        // A row longer than the end read: the highest Save cannot be known.
        *error = EOVERFLOW;
        return TRY_ENDED;
    }
    std::string time = historyTime();
    for (HistoryRow &row : *rows) {
        row.time = time;
        row.file = file;
        row.save = tail.highestSave + 1;
    }
    std::string bytes = (size == 0 ? HISTORY_START : historyJoint(tail)) + historyRowsText(*rows);
    *error = appendToFile(fd, bytes);
    if (*error == 0)
        *outcome = APPEND_DONE;
    return TRY_ENDED;
}

// How often an append starts again with the file at the history's name,
// when other runs keep rewriting or replacing it under it.
const int APPEND_TRIES = 8;

Reason appendHistory(const char *scoreFileName, std::vector<HistoryRow> rows,
                     HistoryAppend *outcome)
{
    std::string name = historyFileName(scoreFileName);
    *outcome = APPEND_FAILED;
    struct stat info {};
    if (stat(scoreFileName, &info) != 0)
        return {0, "", FAILED_WRITE, name, errno};
    *outcome = APPEND_DONE;
    if (rows.empty() || !S_ISREG(info.st_mode))
        return Reason{};
    int error = EAGAIN;
    for (int attempt = 0; attempt < APPEND_TRIES; attempt++) {
        int fd = openToAppend(name.c_str(), scoreFileName);
        if (fd < 0) {
            error = errno;
            *outcome = isAnotherUsersFile(name.c_str(), scoreFileName, error) ? APPEND_NOT_OWN
                                                                              : APPEND_FAILED;
            break;
        }
        error = 0;
        AppendTry tried = tryAppend(fd, name, scoreFileName, &rows, outcome, &error);
        // Closing lets the lock go, once the rows are flushed.
        if (close(fd) != 0 && tried == TRY_ENDED && *outcome == APPEND_DONE) {
            error = errno;
            *outcome = APPEND_FAILED;
        }
        if (tried == TRY_ENDED)
            break;
        error = EAGAIN;
        *outcome = APPEND_FAILED;
    }
    if (*outcome != APPEND_FAILED)
        return Reason{};
    return {0, "", FAILED_WRITE, name, error};
}

Reason recordSave(const char *scoreFileName, const std::string *before,
                  const std::string &savedBytes, HistoryAppend *outcome)
{
    std::vector<HistoryRow> rows;
    appendSaveChanges(before, savedBytes, &rows);
    return appendHistory(scoreFileName, rows, outcome);
}

// ---- Showing ----

bool isRowOf(const HistoryRow &row, const std::string &name)
{
    bool renamed = row.change == CHANGE_RENAME_STUDENT || row.change == CHANGE_RENAME_COLUMN;
    return row.student == name || row.column == name ||
           (renamed && (row.oldValue == name || row.newValue == name));
}

std::vector<std::string> historyTableHeader()
{
    return {"Time", "Change", "Student", "Column", "Old", "New", "Book"};
}

std::vector<std::string> historyTableCells(const HistoryRow &row)
{
    bool wholeText = row.change == CHANGE_GRADING_FILE && !isGradingLine(row);
    return {escapedForMessage(row.time),
            changeWords(row),
            escapedForMessage(row.student),
            escapedForMessage(row.column),
            wholeText ? "" : escapedForMessage(row.oldValue),
            wholeText ? "" : escapedForMessage(row.newValue),
            row.book};
}
