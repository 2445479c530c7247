#!/usr/bin/env python3
"""The history beside a class, read back with Python's csv module after
every kind of save there is, as a spreadsheet or a teacher's script reads it.

Names and titles in many scripts (accents composed and combining, Greek,
Cyrillic, Arabic, CJK, emoji) and ones that look like formulas (=1+1, @x,
-2, +3), with commas, quotes and blanks around them: --import of a CSV
file makes a new class (one new class row); the dialogue adds a column and
a student and changes a score, and saves over the file opened; it saves to
another name that holds a grade book (the changes against that book) and to
a name that holds none (a copy of the file opened, by its whole path); --import of a Canvas export makes a
score file and its grading file; --rename-column changes that grading file
too. After each, every row must be one line of 11 cells under the byte
order mark and the header, its names those of the book without the formula
guard, its scores the numbers the score file holds, the rows of the save
those that turn the book before into the book after, its File the file's
name, its Save one more than the highest before, its Before and Book the
hashes of the file's bytes before and after; the saves before it are kept
as they were. The grading file's rows, taken back line by line here, give
the text before from the text after. A 1.3.0 history (seven columns, the
grading file's text across lines) is rewritten at the next save into rows
of one line each, its saves numbered from 1 and its text kept.

Usage: read_back.py PROGRAM
"""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "random"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from history_check import HEADER, fnv1a64, history_problems, unguarded  # noqa: E402
from model import Book, book_changes  # noqa: E402

NAMES = ["=1+1", "@x", "-2", "+3", "Ærøskøbing, Åse", "José\u0301 \"Pepe\"", "Αθηνά Παππά",
         "Иванова, Мария", "مريم", "李小龍", "\U0001f600 Smile", " blanks around "]
TITLES = ["=SUM(A1)", "Quiz, 1", "Ελληνικά", "'quoted"]
CANVAS = ("Student,ID,SIS User ID,SIS Login ID,Section,=Exam (11),Quiz 李 (12),Final Score\r\n"
          "    Points Possible,,,,,100,10,(read only)\r\n"
          "\"=Adams, Ann\",1,S-1,ann,P2,85,9.5,1\r\n@Baker,2,S-2,ben,P2,,8,1\r\n")
ENVIRONMENT = {"TZ": "Asia/Kolkata", "SOURCE_DATE_EPOCH": "1766322192"}
TIME = "2025-12-21T18:33:12+05:30"


def run(program, directory, args, typed=b""):
    result = subprocess.run([program] + args, input=typed, cwd=directory, capture_output=True,
                            timeout=20, env=dict(os.environ, **ENVIRONMENT))
    if result.returncode != 0 or b"history" in result.stderr:
        raise SystemExit("%r ended with %d: %r" % (args, result.returncode, result.stderr))


def read(directory, name):
    with open(os.path.join(directory, name), "rb") as data:
        return data.read()


def csv_rows(directory, name):
    """The history's rows, read by Python's csv module (utf-8-sig passes
    over the byte order mark, as a spreadsheet does)."""
    text = read(directory, name).decode("utf-8-sig")
    return list(csv.reader(io.StringIO(text, newline="")))


def problems_of_save(directory, score_name, before, kept, copy_of=None):
    """What is wrong with the history of score_name after a save over before
    (None: no book), whose first kept rows are those of the saves before; a
    save of the book opened from the file copy_of to a name that held none
    is one copy row of that file's whole path and its bytes' hash."""
    history = os.path.splitext(score_name)[0] + ".history.csv"
    problems = history_problems(directory, score_name)
    rows = csv_rows(directory, history)
    after = read(directory, score_name)
    if rows[:len(kept)] != kept:
        problems.append("%s: the rows of the saves before changed" % history)
    saved = rows[max(len(kept), 1):]
    copied = None if copy_of is None else os.path.realpath(os.path.join(directory, copy_of))
    wanted = book_changes(Book.load(before), Book.load(after)) if before is not None else \
        [(b"new class", b"", b"", b"", b"")] if copied is None else \
        [(b"copy", b"", b"", copied.encode(), b"")]
    read_back = [(row[1].encode(), unguarded(row[2]).encode(), unguarded(row[3]).encode(),
                  row[4].encode(), row[5].encode()) for row in saved]
    if read_back != wanted:
        problems.append("%s: rows %r, expected %r" % (history, read_back, wanted))
    save = str(max([int(row[7]) for row in rows[1:len(kept)]] + [0]) + 1)
    hash_before = fnv1a64(before) if before is not None else \
        fnv1a64(read(directory, copy_of)) if copied is not None else ""
    for row in saved:
        if row[0] != TIME or row[6:] != [score_name, save, "", hash_before, fnv1a64(after)]:
            problems.append("%s: a row's Time, File, Save, Of, Before or Book is not the "
                            "save's: %r" % (history, row))
    return problems, rows


def taken_back(text_after, rows):
    """The grading file's text before a change, from its text after and the
    change's rows, each line put back as a unified diff without context is
    read backwards: Column "line N" numbers a line replaced or taken out in
    the text before, a line put in in the text after; an empty cell is a
    line that is not there, the bare text mark an empty line."""
    after = text_after.split("\n")
    before = []
    next_line = 0  # the line of the text after to take next
    shift = 0      # the line's number after less its number before
    for row in rows:
        number = int(row[3][len("line "):])
        old = None if row[4] == "" else unguarded(row[4])
        new = None if row[5] == "" else unguarded(row[5])
        at_after = number + shift if old is not None else number
        shift += (new is not None) - (old is not None)
        before += after[next_line:at_after - 1]
        next_line = at_after - 1
        if new is not None:
            if after[next_line] != new:
                raise ValueError("line %d is not %r" % (at_after, new))
            next_line += 1
        if old is not None:
            before.append(old)
    return "\n".join(before + after[next_line:])


def problems_of_grading(directory, text_before):
    """What is wrong with the grading file rows of the last save of
    canvas.txt, whose grading file held text_before."""
    rows = [row for row in csv_rows(directory, "canvas.history.csv")[1:]
            if row[1] == "grading file"]
    after = read(directory, "canvas.grading.toml")
    problems = []
    if not rows:
        return ["no grading file rows"]
    for row in rows:
        if not row[3].startswith("line ") or row[9:] != [fnv1a64(text_before), fnv1a64(after)]:
            problems.append("a grading file row: %r" % row)
    try:
        if taken_back(after.decode(), rows).encode() != text_before:
            problems.append("the grading file's rows do not give back its text before")
    except ValueError as error:
        problems.append("the grading file's rows do not fit its text after: %s" % error)
    return problems


# A 1.3.0 history of old.txt: a save of two rows, and a rename with the
# grading file's text in one cell across lines.
OLD_HISTORY = (b"Time,Change,Student,Column,Old,New,Book\r\n"
               b"2026-01-05T10:00:00+01:00,change score,\xc3\x85sa,Quiz,1,2,1111111111111111\r\n"
               b"2026-01-05T10:00:00+01:00,change score,=1+1,Quiz,3,4,1111111111111111\r\n"
               b"2026-01-05T10:05:00+01:00,rename column,,Quiz,Test,Quiz,2222222222222222\r\n"
               b"2026-01-05T10:05:00+01:00,grading file,,,\"[points]\r\n\"\"Test\"\" = 10\n\","
               b"aaaaaaaaaaaaaaaa,2222222222222222\r\n")


def problems_of_rewrite(directory):
    """What is wrong with old.txt's 1.3.0 history after a save: its rows
    one line each, numbered from 1, the text kept with its line ends as
    \\n and \\r, and the save's rows after them."""
    rows = csv_rows(directory, "old.history.csv")
    lines = read(directory, "old.history.csv").count(b"\n")
    wanted = [
        ["2026-01-05T10:00:00+01:00", "change score", "Åsa", "Quiz", "1", "2", "old.txt", "1",
         "", "", "1111111111111111"],
        ["2026-01-05T10:00:00+01:00", "change score", "'=1+1", "Quiz", "3", "4", "old.txt", "1",
         "", "", "1111111111111111"],
        ["2026-01-05T10:05:00+01:00", "rename column", "", "Quiz", "Test", "Quiz", "old.txt",
         "2", "", "", "2222222222222222"],
        ["2026-01-05T10:05:00+01:00", "grading file", "", "", '[points]\\r\\n"Test" = 10\\n',
         "aaaaaaaaaaaaaaaa", "old.txt", "2", "", "", "aaaaaaaaaaaaaaaa"]]
    problems = []
    if rows[0] != HEADER or rows[1:5] != wanted:
        problems.append("old.history.csv rewritten as %r" % rows[:5])
    if lines != len(rows) or len(rows) < 6 or any(row[7] != "3" for row in rows[5:]):
        problems.append("old.history.csv: %d rows on %d lines, the save's %r" %
                        (len(rows), lines, rows[5:]))
    return problems


def main():
    program = os.path.abspath(sys.argv[1])
    directory = tempfile.mkdtemp(prefix="gbhist")
    problems = []
    try:
        # A plain CSV, imported: a new class.
        with open(os.path.join(directory, "class.csv"), "w", newline="", encoding="utf-8") as out:
            writer = csv.writer(out, lineterminator="\r\n")
            writer.writerow(["Student"] + ["'" + title if title[0] in "=@'" else title
                                           for title in TITLES])
            for number, name in enumerate(NAMES[4:]):
                writer.writerow([name] + [str(number + column / 4) for column in range(4)])
        run(program, directory, ["--import", "class.csv", "class.txt"])
        found, kept = problems_of_save(directory, "class.txt", None, [])
        problems += found

        # The dialogue: a column, a student and a score changed, over the file opened.
        before = read(directory, "class.txt")
        students = len(Book.load(before).names)
        typed = ("a\n@Lab ✓\n" + "7.5\n" * students + "n\n=1+1\n1 2 3 4 5\n"
                 "c\n李小龍\n=SUM(A1)\n88.888888\nq\ny\nclass.txt\n").encode()
        run(program, directory, ["class.txt"], typed)
        found, kept = problems_of_save(directory, "class.txt", before, kept)
        problems += found

        # Saved to another name that holds a book, then to one that holds none.
        with open(os.path.join(directory, "other.txt"), "wb") as out:
            out.write(("2 1\n-2\n5 \n@x\n6 \n=SUM(A1)\n").encode())
        before = read(directory, "other.txt")
        run(program, directory, ["class.txt"], b"n\n+3\n1 2 3 4 5\nq\ny\nother.txt\ny\n")
        found, _ = problems_of_save(directory, "other.txt", before, [])
        problems += found
        run(program, directory, ["class.txt"], b"q\ny\nnew.txt\n")
        found, _ = problems_of_save(directory, "new.txt", None, [], copy_of="class.txt")
        problems += found

        # A Canvas export, imported with its grading file.
        with open(os.path.join(directory, "canvas.csv"), "w", encoding="utf-8") as out:
            out.write(CANVAS)
        run(program, directory, ["--import", "canvas.csv", "canvas.txt"])
        found, _ = problems_of_save(directory, "canvas.txt", None, [])
        problems += found
        if csv_rows(directory, "class.history.csv")[0] != HEADER:
            problems.append("no header")

        # A rename that changes the grading file too, line by line.
        grading_before = read(directory, "canvas.grading.toml")
        run(program, directory, ["--rename-column", "canvas.txt", "=Exam", "@Exam, \"final\""])
        problems += problems_of_grading(directory, grading_before)

        # A 1.3.0 history, rewritten at the next save.
        shutil.copy(os.path.join(directory, "class.txt"), os.path.join(directory, "old.txt"))
        with open(os.path.join(directory, "old.history.csv"), "wb") as out:
            out.write(OLD_HISTORY)
        os.chmod(os.path.join(directory, "old.history.csv"), 0o600)
        run(program, directory, ["--rename-student", "old.txt", "李小龍", "李"])
        problems += problems_of_rewrite(directory)
    finally:
        shutil.rmtree(directory)
    for problem in problems:
        print(problem)
    print("history read back by Python's csv module: %d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
