"""The history beside a class, read back with Python's csv module, as a
spreadsheet or a teacher's script would read it, for the tests that look at
a folder after runs: its rows, and what is wrong with it.
"""
import csv
import io
import os

HEADER = ["Time", "Change", "Student", "Column", "Old", "New", "Book"]
CHANGES = {"add student", "add column", "change score", "rename student", "rename column",
           "remove student", "remove column", "new class", "grading file"}


def fnv1a64(data):
    """The 64-bit FNV-1a hash of data, as the Book cell gives it."""
    value = 14695981039346656037
    for byte in data:
        value = ((value ^ byte) * 1099511628211) % (1 << 64)
    return "%016x" % value


def history_name(score_name):
    """The history's name beside the score file score_name."""
    folder, base = os.path.split(score_name)
    dot = base.rfind(".")
    if dot > 0:
        base = base[:dot]
    return os.path.join(folder, base + ".history.csv")


def history_rows(path):
    """The rows of the history at path as lists of cells, the header first;
    a last row without its line end (cut short) is left out."""
    with open(path, "rb") as history:
        data = history.read()
    text = data.decode("utf-8", errors="surrogateescape")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    if rows and not text.endswith("\r\n"):
        rows.pop()
    return rows


def unguarded(cell):
    """A name as the history holds it, without the formula guard."""
    return cell[1:] if cell.startswith("'") else cell


def is_ours(row):
    """Whether row is a whole row of ours: 7 cells, a known Change, a hash."""
    change = row[1][5:] if len(row) > 1 and row[1].startswith("undo ") else \
        (row[1] if len(row) > 1 else "")
    return len(row) == 7 and change in CHANGES and len(row[6]) == 16 and \
        all(digit in "0123456789abcdef" for digit in row[6])


def history_problems(folder, score_name, saves=None, last_whole=False):
    """What is wrong with the history of score_name in folder: no header,
    rows not whole, Changes not ours, the last save's Book not the hash of
    the score file's bytes; with saves, how many saves it is to record (the
    count of distinct Time and Book pairs in a row). With last_whole, rows
    that a cut left are passed over, as the program passes them over, but
    the last row must be whole."""
    path = os.path.join(folder, history_name(score_name))
    if not os.path.exists(path):
        return [] if saves in (None, 0) else ["no history %s" % path]
    problems = []
    rows = history_rows(path)
    if not rows or (rows[0] != HEADER and not last_whole):
        return ["%s does not begin with the header: %r" % (path, rows[:1])]
    runs = 0
    last = None
    if last_whole and not is_ours(rows[-1]):
        problems.append("%s: its last row is not whole: %r" % (path, rows[-1]))
    for row in rows[1:]:
        if not is_ours(row):
            if not last_whole:
                problems.append("%s has a row not whole: %r" % (path, row))
            continue
        if (row[0], row[6]) != last:
            runs += 1
            last = (row[0], row[6])
    with open(os.path.join(folder, score_name), "rb") as book:
        book_hash = fnv1a64(book.read())
    if last is not None and last[1] != book_hash:
        problems.append("%s: the last save's Book %s is not the file's hash %s" %
                        (path, last[1], book_hash))
    if saves is not None and runs != saves:
        problems.append("%s records %d saves, not %d" % (path, runs, saves))
    return problems
