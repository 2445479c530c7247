// libFuzzer target: arbitrary bytes as a history, through the real reader,
// a 1.3.0 history among them (its header is in the dictionary). Read whole
// or in pieces of a size the input picks, it gives the same rows; every row
// taken is one of ours (a known change, a 16-digit Book, a Save from 1, a
// File); written again in the shape of today (as a 1.3.0 history's rewrite
// writes them) and read back, the rows are the same; and the text so
// written, cut short anywhere (a full disk) and then appended to as a save
// appends, reads as the rows that stood whole before the cut followed by
// the new row, numbered past the highest Save: the cut row is passed over
// and never takes a new row with it. The input split in two is also the
// grading file's text before and after a change: its line rows give each
// text back from the other.
#include "fuzz_support.h"
#include "history.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool sameRows(const HistoryRow &one, const HistoryRow &other)
{
    return one.time == other.time && one.action == other.action && one.change == other.change &&
           one.student == other.student && one.column == other.column &&
           one.oldValue == other.oldValue && one.newValue == other.newValue &&
           one.hasOld == other.hasOld && one.hasNew == other.hasNew && one.file == other.file &&
           one.save == other.save && one.of == other.of && one.before == other.before &&
           one.book == other.book;
}

void expectRows(const std::vector<HistoryRow> &read, const std::vector<HistoryRow> &wanted,
                const char *what)
{
    if (read.size() != wanted.size())
        fail(what);
    for (size_t at = 0; at < read.size(); at++)
        if (!sameRows(read[at], wanted[at]))
            fail(what);
}

bool gather(const HistoryRow &row, void *context)
{
    static_cast<std::vector<HistoryRow> *>(context)->push_back(row);
    return true;
}

std::vector<HistoryRow> readText(const std::string &text, size_t chunk)
{
    std::vector<HistoryRow> rows;
    readHistoryText(text, "class.txt", chunk, gather, &rows);
    return rows;
}

bool isHash(const std::string &cell)
{
    return cell.size() == 16 && cell.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The grading file's change between the two halves of text, both ways.
void checkGradingLines(const std::string &text)
{
    std::string before = text.substr(0, text.size() / 2);
    std::string after = text.substr(text.size() / 2);
    std::vector<HistoryRow> rows;
    appendGradingChanges(before, after, &rows);
    std::string made;
    if (!applyGradingRows(before, rows, ROWS_FORWARDS, &made) || made != after)
        fail("the grading file's rows do not make the text after from the text before");
    if (!applyGradingRows(after, rows, ROWS_BACKWARDS, &made) || made != before)
        fail("the grading file's rows do not give the text before back from the text after");
    // Written and read back, they still do (but for a NUL, which no grading
    // file holds: TOML refuses it, and the reader takes no row with one).
    if (text.find('\0') != std::string::npos)
        return;
    std::string written = HISTORY_START;
    for (HistoryRow &row : rows) {
        row.file = "class.txt";
        row.save = 1;
        written += historyRowsText({row});
    }
    std::vector<HistoryRow> read = readText(written, 0);
    expectRows(read, rows, "the grading file's rows do not read back as written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    size_t pick = 0;
    for (unsigned char byte : text)
        pick = pick * 31 + byte;

    std::vector<HistoryRow> rows = readText(text, 0);
    expectRows(readText(text, 1 + pick % 97), rows, "read in pieces, the rows are not the same");
    for (const HistoryRow &row : rows)
        if (!isHash(row.book) || (!row.before.empty() && !isHash(row.before)) || row.save < 1 ||
            row.file.empty() || (row.action == ACTION_SAVE) != (row.of == 0))
            fail("a row taken that is none of ours");

    // Written again, as a save (or a 1.3.0 history's rewrite) writes them,
    // and read back.
    std::string written = HISTORY_START;
    std::vector<size_t> ends; // where each row ends, before its CRLF
    for (const HistoryRow &row : rows) {
        size_t from = written.size();
        written += historyRowsText({row});
        if (std::count(written.begin() + static_cast<long>(from), written.end(), '\n') != 1)
            fail("a row written takes more than one line");
        ends.push_back(written.size() - 2);
    }
    expectRows(readText(written, 0), rows, "rows written and read back are not the rows read");

    // Cut short at a place the input picks, then appended to.
    size_t cut = pick % (written.size() + 1);
    std::string kept = written.substr(0, cut);
    HistoryTail tail = readHistoryTail(kept, WHOLE_HISTORY);
    HistoryRow added;
    added.time = "2026-12-21T14:03:12+01:00";
    added.change = CHANGE_SCORE;
    added.student = "Baker, \"Ben\"";
    added.column = "=Quiz";
    added.oldValue = "1";
    added.newValue = "2";
    added.file = "class.txt";
    added.save = tail.highestSave + 1;
    added.book = "0123456789abcdef";
    std::vector<HistoryRow> wanted;
    long highest = 0;
    for (size_t at = 0; at < rows.size(); at++)
        if (ends[at] + 1 < cut) {
            wanted.push_back(rows[at]);
            highest = std::max(highest, rows[at].save);
        }
    if (tail.highestSave != highest)
        fail("the highest Save of a history's end is not that of its whole rows");
    wanted.push_back(added);
    expectRows(readText(kept + historyJoint(tail) + historyRowsText({added}), 0), wanted,
               "rows appended after a cut are not the whole rows and the new");

    checkGradingLines(text);
    return 0;
}
