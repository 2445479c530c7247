#!/usr/bin/env python3
"""What a save, --undo, --redo and --history cost beside a long history.

One class gets 1,000 real saves through the program (the dialogue, one score
changed in each), which leaves its history as the program writes it. A
second copy of the class gets a history of 1,000,000 rows: those rows
repeated, each copy's saves numbered on after the one before (where the
history numbers its saves), and the real rows last, so that both copies end
with the same saves and the same book. Then, side by side in one run, on a
fresh copy of each: a save (the dialogue, one score changed), --undo of it,
--redo of that undo (where the program has --redo) and --history FILE NAME.
Each command's peak memory (GNU time's maximum resident set size, with the
libraries' addresses not randomized) and time are the median of several
runs; the last columns give the long history's figures as multiples of the
short one's.

A save and --undo must not grow with the history: the script ends with
status 1 when the peak memory of either at 1,000,000 rows is more than 1.1
times that at 1,000 rows. Times are only shown.

Usage: history.py PROGRAM [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from session import book_text

STUDENTS = 30
COLUMNS = 10
REAL_SAVES = 1000
LONG_ROWS = 1000000
BOOK = "book.txt"
HISTORY = "book.history.csv"
NAME = "Student 005"
MOST_GROWTH = 1.1
# Above this the program records no more rows in a history.
MOST_HISTORY_BYTES = 256 << 20


def typed_change(student, column, score):
    """The dialogue's keys that change one score and save over the book."""
    keys = ["c", "Student %03d" % student, "Test %02d" % column, score, "q", "y", BOOK]
    return ("\n".join(keys) + "\n").encode()


def run(command, directory, stdin=b""):
    """Runs command in directory under GNU time; returns its exit status,
    peak memory in KB and time in seconds."""
    with tempfile.TemporaryFile() as typed, tempfile.NamedTemporaryFile("r") as peak:
        typed.write(stdin)
        typed.seek(0)
        started = time.perf_counter()
        status = subprocess.run(["setarch", "-R", "/usr/bin/time", "-f", "%M", "-o", peak.name]
                                + command, cwd=directory, stdin=typed,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        took = time.perf_counter() - started
        return status, int(peak.read().split()[-1]), took


def cells(line):
    """The cells of one CSV line as they are written, quotes and all."""
    found, cell, quoted = [], [], False
    for character in line:
        if character == '"':
            quoted = not quoted
        if character == "," and not quoted:
            found.append("".join(cell))
            cell = []
        else:
            cell.append(character)
    found.append("".join(cell))
    return found


def real_saves(program, directory):
    """Makes the class in directory and saves it REAL_SAVES times through
    the program, a different score each time."""
    with open(os.path.join(directory, BOOK), "wb") as book:
        book.write(book_text(STUDENTS, COLUMNS))
    for save in range(REAL_SAVES):
        cell = save % (STUDENTS * COLUMNS)
        typed = typed_change(cell // COLUMNS, cell % COLUMNS, "%d.25" % (save % 97))
        status, _, _ = run([program, BOOK], directory, typed)
        if status != 0:
            raise SystemExit("save %d of the class ended with status %d" % (save + 1, status))


def lengthen(short, long):
    """Writes the history short repeated to LONG_ROWS rows as long."""
    text = open(short, "rb").read().decode()
    start = text.index("Time,")
    lines = text[start:].split("\r\n")
    if lines[-1] != "":
        raise SystemExit("%s does not end with a whole row" % short)
    header, rows = cells(lines[0]), [cells(line) for line in lines[1:-1]]
    if len(rows) < REAL_SAVES or any(len(row) != len(header) for row in rows):
        raise SystemExit("%s holds %d rows of %d cells, not one row of %d cells a line for each "
                         "of %d saves" % (short, len(rows), len(header), len(header), REAL_SAVES))
    numbered = [header.index(column) for column in ("Save", "Of") if column in header]
    saves = max(int(row[header.index("Save")]) for row in rows) if numbered else 0
    copies = -(-LONG_ROWS // len(rows))
    with open(long, "w", newline="") as written:
        written.write(text[:start] + lines[0] + "\r\n")
        for copy in range(copies):
            block = []
            for row in rows:
                row = list(row)
                for index in numbered:
                    if row[index]:
                        row[index] = str(int(row[index]) + copy * saves)
                block.append(",".join(row) + "\r\n")
            written.write("".join(block))
    shutil.copymode(short, long)
    if os.path.getsize(long) > MOST_HISTORY_BYTES:
        raise SystemExit("%d rows of %s take more than the 256 MiB that the program appends to"
                         % (copies * len(rows), short))
    return len(rows), copies * len(rows)


def fresh(template, directory):
    """directory holding a copy of the class and history of template, on
    the disk."""
    shutil.rmtree(directory, ignore_errors=True)
    os.mkdir(directory)
    for name in (BOOK, HISTORY):
        shutil.copyfile(os.path.join(template, name), os.path.join(directory, name))
        shutil.copymode(os.path.join(template, name), os.path.join(directory, name))
        # On the disk before the run: the program's flush of the history
        # must not write the copy's pages too.
        with open(os.path.join(directory, name), "rb") as copy:
            os.fsync(copy.fileno())


def measure(program, template, directory, commands):
    """Runs each command in turn on a fresh copy of template; returns each
    one's peak memory and time."""
    fresh(template, directory)
    before = open(os.path.join(directory, BOOK), "rb").read()
    figures, saved = [], None
    for label, command, typed in commands:
        status, peak, took = run(command, directory, typed)
        book = open(os.path.join(directory, BOOK), "rb").read()
        wanted = {"a save": book != before, "--undo": book == before,
                  "--redo": book == saved}.get(label, True)
        if status != 0 or not wanted:
            raise SystemExit("%s beside %s ended with status %d%s" %
                             (label, os.path.join(template, HISTORY), status,
                              "" if status else ", the book not as it should be"))
        if label == "a save":
            saved = book
        figures.append((peak, took))
    return figures


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    shown = subprocess.run([program, "--help"], capture_output=True, text=True).stdout
    commands = [("a save", [program, BOOK], typed_change(0, 0, "100")),
                ("--undo", [program, "--undo", BOOK], b"")]
    if "--redo" in shown:
        commands.append(("--redo", [program, "--redo", BOOK], b""))
    commands.append(("--history FILE NAME", [program, "--history", BOOK, NAME], b""))

    scratch = tempfile.mkdtemp(prefix="gbhistory")
    short, long = os.path.join(scratch, "short"), os.path.join(scratch, "long")
    try:
        os.mkdir(short)
        real_saves(program, short)
        os.mkdir(long)
        shutil.copyfile(os.path.join(short, BOOK), os.path.join(long, BOOK))
        shutil.copymode(os.path.join(short, BOOK), os.path.join(long, BOOK))
        sizes = lengthen(os.path.join(short, HISTORY), os.path.join(long, HISTORY))
        taken = ([], [])
        for _ in range(runs):
            for side, template in enumerate((short, long)):
                taken[side].append(measure(program, template, os.path.join(scratch, "run"),
                                           commands))
    finally:
        shutil.rmtree(scratch)

    print("A save (the dialogue, one score changed), --undo, --redo and --history FILE NAME "
          "beside a history of %s rows (%s real saves) and of %s rows (those rows repeated), "
          "the median of %d runs:" % (format(sizes[0], ","), format(REAL_SAVES, ","),
                                      format(sizes[1], ","), runs))
    print("%-20s %11s %11s %9s %10s %10s %9s" % ("", "peak 1 k", "peak 1 M", "1 M/1 k",
                                                "time 1 k", "time 1 M", "1 M/1 k"))
    failed = []
    for index, (label, _, _) in enumerate(commands):
        peaks = [statistics.median(run[index][0] for run in side) for side in taken]
        times = [statistics.median(run[index][1] for run in side) for side in taken]
        print("%-20s %8d KB %8d KB %8.2fx %8.3f s %8.3f s %8.2fx" %
              (label, peaks[0], peaks[1], peaks[1] / peaks[0], times[0], times[1],
               times[1] / times[0]))
        if label in ("a save", "--undo") and peaks[1] > MOST_GROWTH * peaks[0]:
            failed.append("%s's peak memory beside %s rows is %.2f times that beside %s rows "
                          "(at most %.1f)" % (label, format(sizes[1], ","), peaks[1] / peaks[0],
                                              format(sizes[0], ","), MOST_GROWTH))
    if "--redo" not in shown:
        print("(the program has no --redo)")
    for failure in failed:
        print(failure)
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
