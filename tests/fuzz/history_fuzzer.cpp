// libFuzzer target: arbitrary bytes as a history, through the real reader.
// Every row it takes is one of ours (a known change, a 16-digit book);
// written again and read back, the rows are the same; and the text so
// written, cut short anywhere (a full disk) and then appended to as a save
// appends, reads as the rows that stood whole before the cut followed by
// the new rows: the cut row is passed over and never takes a new row with it.
#include "fuzz_support.h"
#include "history.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool sameRows(const HistoryRow &one, const HistoryRow &other)
{
    return one.time == other.time && one.undo == other.undo && one.change == other.change &&
           one.student == other.student && one.column == other.column &&
           one.oldValue == other.oldValue && one.newValue == other.newValue &&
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<HistoryRow> rows;
    readHistoryText(text, &rows);
    for (const HistoryRow &row : rows)
        if (row.book.size() != 16 ||
            row.book.find_first_not_of("0123456789abcdef") != std::string::npos)
            fail("a row taken with a Book that is no hash");

    // Written again, as a save writes them, and read back.
    std::string written = historyJoint("");
    std::vector<size_t> ends; // where each row ends, before its CRLF
    for (const HistoryRow &row : rows) {
        written += historyRowsText({row});
        ends.push_back(written.size() - 2);
    }
    std::vector<HistoryRow> again;
    readHistoryText(written, &again);
    expectRows(again, rows, "rows written and read back are not the rows read");

    // Cut short at a place the input picks, then appended to.
    size_t cut = 0;
    for (unsigned char byte : text)
        cut = cut * 31 + byte;
    cut %= written.size() + 1;
    std::string kept = written.substr(0, cut);
    HistoryRow added;
    added.time = "2026-12-21T14:03:12+01:00";
    added.change = CHANGE_SCORE;
    added.student = "Baker, \"Ben\"";
    added.column = "=Quiz";
    added.oldValue = "1";
    added.newValue = "2";
    added.book = "0123456789abcdef";
    std::vector<HistoryRow> wanted;
    for (size_t at = 0; at < rows.size(); at++)
        if (ends[at] <= cut)
            wanted.push_back(rows[at]);
    wanted.push_back(added);
    std::vector<HistoryRow> appended;
    readHistoryText(kept + historyJoint(kept) + historyRowsText({added}), &appended);
    expectRows(appended, wanted, "rows appended after a cut are not the whole rows and the new");
    return 0;
}
