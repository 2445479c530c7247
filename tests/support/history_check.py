"""The history beside a class, read back with Python's csv module, as a
spreadsheet or a teacher's script would read it, for the tests that look at
a folder after runs: its rows, and what is wrong with it.

A history begins with a UTF-8 byte order mark and the header below; each
row is one line of eleven cells, File the score file's last name component
and Save the number of its save, one more than the highest before it.
"""
import csv
import io
import os

HEADER = ["Time", "Change", "Student", "Column", "Old", "New", "File", "Save", "Of", "Before",
          "Book"]
BYTE_ORDER_MARK = b"\xef\xbb\xbf"
CHANGES = {"add student", "add column", "change score", "rename student", "rename column",
           "remove student", "remove column", "new class", "grading file", "copy"}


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
    """The rows of the history at path as lists of cells, the header first
    (its byte order mark taken off); a last row without its line end (cut
    short) is left out."""
    with open(path, "rb") as history:
        data = history.read()
    if data.startswith(BYTE_ORDER_MARK):
        data = data[len(BYTE_ORDER_MARK):]
    text = data.decode("utf-8", errors="surrogateescape")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    if rows and not text.endswith("\r\n"):
        rows.pop()
    return rows


def unguarded(cell):
    """A name as the history holds it, without the formula guard."""
    return cell[1:] if cell.startswith("'") else cell


def is_hash(cell):
    return len(cell) == 16 and all(digit in "0123456789abcdef" for digit in cell)


def is_number(cell):
    return cell.isdigit() and not cell.startswith("0")


def is_ours(row):
    """Whether row is a whole row of ours: 11 cells, a known Change, a File,
    a Save, an Of on undo and redo rows alone, hashes."""
    if len(row) != 11:
        return False
    change = row[1][5:] if row[1].startswith(("undo ", "redo ")) else row[1]
    undoes = change != row[1]
    return change in CHANGES and row[6] != "" and is_number(row[7]) and \
        (is_number(row[8]) if undoes else row[8] == "") and \
        (row[9] == "" or is_hash(row[9])) and is_hash(row[10])


def history_problems(folder, score_name, saves=None, last_whole=False):
    """What is wrong with the history of score_name in folder: no byte order
    mark and header, rows not whole or not one line each, Changes not ours,
    Saves that do not grow or that two saves share, the last save's Book not
    the hash of the score file's bytes; with saves, how many saves of
    score_name it is to record. With last_whole, rows that a cut left are
    passed over, as the program passes them over, but the last row must be
    whole."""
    path = os.path.join(folder, history_name(score_name))
    if not os.path.exists(path):
        return [] if saves in (None, 0) else ["no history %s" % path]
    problems = []
    with open(path, "rb") as history:
        data = history.read()
    if not data.startswith(BYTE_ORDER_MARK):
        problems.append("%s does not begin with a byte order mark" % path)
    rows = history_rows(path)
    if not rows or (rows[0] != HEADER and not last_whole):
        return ["%s does not begin with the header: %r" % (path, rows[:1])]
    lines = data.count(b"\n")
    if not last_whole and lines != len(rows):
        problems.append("%s: %d rows on %d lines" % (path, len(rows), lines))
    if last_whole and not is_ours(rows[-1]):
        problems.append("%s: its last row is not whole: %r" % (path, rows[-1]))
    file = os.path.basename(score_name)
    numbers = []  # the Save of each save, in the order of the file
    last = None   # the last save of score_name: its Save and its Book
    for row in rows[1:]:
        if not is_ours(row):
            if not last_whole:
                problems.append("%s has a row not whole: %r" % (path, row))
            continue
        save = int(row[7])
        if not numbers or numbers[-1][0] != save:
            numbers.append((save, unguarded(row[6])))
        if unguarded(row[6]) == file and row[1] not in ("grading file", "undo grading file",
                                                        "redo grading file"):
            last = (save, row[10])
    for at in range(1, len(numbers)):
        if numbers[at][0] <= numbers[at - 1][0]:
            problems.append("%s: Save %d after Save %d" % (path, numbers[at][0],
                                                             numbers[at - 1][0]))
    with open(os.path.join(folder, score_name), "rb") as book:
        book_hash = fnv1a64(book.read())
    if last is not None and last[1] != book_hash:
        problems.append("%s: the last save's Book %s is not the file's hash %s" %
                        (path, last[1], book_hash))
    own = len([number for number in numbers if number[1] == file])
    if saves is not None and own != saves:
        problems.append("%s records %d saves of %s, not %d" % (path, own, file, saves))
    return problems
