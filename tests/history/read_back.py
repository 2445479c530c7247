#!/usr/bin/env python3
"""The history beside a class, read back with Python's csv module after
every kind of save there is, as a spreadsheet or a teacher's script reads it.

Names and titles in many scripts (accents composed and combining, Greek,
Cyrillic, Arabic, CJK, emoji) and ones that look like formulas (=1+1, @x,
-2, +3), with commas, quotes and blanks around them: --import of a CSV
file makes a new class (one new class row); the dialogue adds a column and
a student and changes a score, and saves over the file opened; it saves to
another name that holds a grade book (the changes against that book) and to
a name that holds none (a new class); --import of a Canvas export makes a
score file and its grading file. After each, every row must be 7 cells
under the header, its names those of the book without the formula guard,
its scores the numbers the score file holds, the rows of the save those
that turn the book before into the book after, and its Book the hash of the
file's bytes; the saves before it are kept as they were.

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
    """The history's rows, read by Python's csv module."""
    text = read(directory, name).decode("utf-8")
    return list(csv.reader(io.StringIO(text, newline="")))


def problems_of_save(directory, score_name, before, kept):
    """What is wrong with the history of score_name after a save over before
    (None: no book), whose first kept rows are those of the saves before."""
    history = os.path.splitext(score_name)[0] + ".history.csv"
    problems = history_problems(directory, score_name)
    rows = csv_rows(directory, history)
    after = read(directory, score_name)
    if rows[:len(kept)] != kept:
        problems.append("%s: the rows of the saves before changed" % history)
    saved = rows[max(len(kept), 1):]
    wanted = book_changes(Book.load(before), Book.load(after)) if before is not None else \
        [(b"new class", b"", b"", b"", b"")]
    read_back = [(row[1].encode(), unguarded(row[2]).encode(), unguarded(row[3]).encode(),
                  row[4].encode(), row[5].encode()) for row in saved]
    if read_back != wanted:
        problems.append("%s: rows %r, expected %r" % (history, read_back, wanted))
    for row in saved:
        if row[0] != TIME or row[6] != fnv1a64(after):
            problems.append("%s: a row's Time or Book is not the save's: %r" % (history, row))
    return problems, rows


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
        found, _ = problems_of_save(directory, "new.txt", None, [])
        problems += found

        # A Canvas export, imported with its grading file.
        with open(os.path.join(directory, "canvas.csv"), "w", encoding="utf-8") as out:
            out.write(CANVAS)
        run(program, directory, ["--import", "canvas.csv", "canvas.txt"])
        found, _ = problems_of_save(directory, "canvas.txt", None, [])
        problems += found
        if csv_rows(directory, "class.history.csv")[0] != HEADER:
            problems.append("no header")
    finally:
        shutil.rmtree(directory)
    for problem in problems:
        print(problem)
    print("history read back by Python's csv module: %d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
