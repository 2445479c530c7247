#!/usr/bin/env python3
"""Eighty commands that save at once, each its own file, all beside one
history: class.txt, class.bak, class.txt~ and class.0 to class.76 all keep
their rows in class.history.csv, which begins as a 1.3.0 history (seven
columns, the grading file's text across lines).

Each command renames or removes a student or a column of its own file, or,
for one file in eight, the dialogue changes a score and saves; all start at
one moment. Every command must end with status 0 and say nothing of the
history; then the history must hold the 1.3.0 rows once, rewritten into
rows of one line (they are the file's whose save came first), and each
file's save once, whole: its rows those of its
change, its Before the hash of the file's bytes before, its Book the hash
after; and no Save may be shared by two saves, nor come after a higher one. A row lost,
a stray quote that swallows the next, two saves numbered alike, or the old
rows written twice show here.

Usage: appends_at_once.py PROGRAM [TRIES]
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "random"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from history_check import HEADER, fnv1a64, history_problems, history_rows  # noqa: E402
from model import Book, book_changes  # noqa: E402

COMMANDS = 80
BOOK = ("3 3\n=Adams, Ann\n70 8 1 \nBaker, Ben\n68 9 2 \nÆrø, Åse\n75 10 3 \n"
        "Essay\nQuiz 李\nLab\n").encode()
OLD_HISTORY = (b"Time,Change,Student,Column,Old,New,Book\r\n"
               b"2026-01-05T10:00:00+01:00,change score,Baker,Quiz,1,2,1111111111111111\r\n"
               b"2026-01-05T10:05:00+01:00,rename column,,Quiz,Test,Quiz,2222222222222222\r\n"
               b"2026-01-05T10:05:00+01:00,grading file,,,\"[points]\n\"\"Test\"\" = 10\n\","
               b"aaaaaaaaaaaaaaaa,2222222222222222\r\n")
OLD_ROWS = 3
ENVIRONMENT = {"TZ": "UTC0", "SOURCE_DATE_EPOCH": "1766322192"}


def file_names():
    return ["class.txt", "class.bak", "class.txt~"] + \
        ["class.%d" % number for number in range(COMMANDS - 3)]


def command_of(number, name):
    """The arguments and the typed input of command number on the file name."""
    kinds = [["--rename-student", name, "Baker, Ben", "Young, Ben"],
             ["--remove-column", name, "Quiz 李"],
             ["--rename-column", name, "Essay", "=Essay 2"],
             ["--remove-student", name, "=Adams, Ann"]]
    if number % 8 == 7:
        return [name], b"c\nBaker, Ben\nLab\n4.5\nq\ny\n" + name.encode() + b"\n"
    return kinds[number % 4], b""


def one_try(program):
    directory = tempfile.mkdtemp(prefix="gbappend")
    problems = []
    try:
        names = file_names()
        for name in names:
            with open(os.path.join(directory, name), "wb") as out:
                out.write(BOOK)
        history = os.path.join(directory, "class.history.csv")
        with open(history, "wb") as out:
            out.write(OLD_HISTORY)
        os.chmod(history, 0o600)
        # The typed input of each in a file, so that all start at once.
        runs = []
        for number, name in enumerate(names):
            arguments, typed = command_of(number, name)
            with tempfile.TemporaryFile() as typed_file:
                typed_file.write(typed)
                typed_file.seek(0)
                runs.append(subprocess.Popen([program] + arguments, cwd=directory,
                                             stdin=typed_file, stdout=subprocess.PIPE,
                                             stderr=subprocess.PIPE,
                                             env=dict(os.environ, **ENVIRONMENT)))
        for run, name in zip(runs, names):
            _, errors = run.communicate(timeout=60)
            if run.returncode != 0 or b"history" in errors:
                problems.append("%s: status %d, %r" % (name, run.returncode, errors[-300:]))
        rows = history_rows(history)
        if rows[0] != HEADER or len(rows) < OLD_ROWS + 1 or \
                [row[7] for row in rows[1:OLD_ROWS + 1]] != ["1", "2", "2"] or \
                any(row[0].startswith("2026-01-05") for row in rows[OLD_ROWS + 1:]):
            problems.append("the 1.3.0 rows are not rewritten once, first: %r" %
                            rows[:OLD_ROWS + 2])
        # The 1.3.0 rows, two saves, are of the file whose save rewrote them.
        for name in names:
            old_saves = 2 if len(rows) > 1 and rows[1][6] == name else 0
            problems += history_problems(directory, name, saves=1 + old_saves)
            problems += problems_of_file(directory, rows, name)
    finally:
        shutil.rmtree(directory)
    return problems


def problems_of_file(directory, rows, name):
    """What is wrong with the rows of name's save."""
    with open(os.path.join(directory, name), "rb") as book:
        after = book.read()
    own = [row for row in rows[OLD_ROWS + 1:] if row[6] == name]
    renamed = [row for row in own if row[1].startswith("rename")]
    wanted = [(change, guarded(student), guarded(column), old, new)
              for change, student, column, old, new in
              book_changes(Book.load(BOOK), Book.load(after))]
    if (len(renamed) != 1 or len(own) != 1) and \
            [tuple(cell.encode() for cell in row[1:6]) for row in own] != wanted:
        return ["%s: rows %r, not those of its change %r" % (name, own, wanted)]
    return ["%s: a row's Before or Book is not the save's: %r" % (name, row)
            for row in own if row[9:] != [fnv1a64(Book.load(BOOK).text()), fnv1a64(after)]]


def guarded(text):
    """A name as the history writes it, with the formula guard."""
    return b"'" + text if text[:1] in (b"=", b"+", b"-", b"@", b"'") and text else text


def main():
    program = os.path.abspath(sys.argv[1])
    tries = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    problems = []
    for _ in range(tries):
        problems += one_try(program)
    for problem in problems[:20]:
        print(problem)
    print("%d tries of %d commands saving at once beside one history: %d problems" %
          (tries, COMMANDS, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
