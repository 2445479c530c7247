#!/usr/bin/env python3
"""What a full session costs the program, beside its floor.

The session: a grade book filled to capacity (100 students, 50 columns) is
opened, three scores are changed (each change brings the recovery file up
to date, durably), and the book is saved over the file, its changes appended
to the class's history. The program runs it for real; the floor (bench/session_floor.cpp) makes the same reads and
writes, on the same libraries, and nothing else.

For each side: its peak memory (the maximum resident set size the kernel
reports at its end; the median of many runs, each with the libraries'
addresses not randomized, since where the loader puts each library moves
it by up to a tenth), and its instructions under valgrind's
callgrind, which counts the same for the same binary and input whatever
else the machine does: in all, outside main (the start and the exit) and in
the dynamic loader (mapping and relocating the libraries, resolving
symbols). Then the program's figures as multiples of the floor's. It needs valgrind and
GNU time.

Usage: session.py PROGRAM FLOOR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

STUDENTS = 100
COLUMNS = 50
CHANGES = [("Student 005", "Test 03", "55"), ("Student 050", "Test 10", "66.5"),
           ("Student 099", "Test 49", "77")]
RUNS = 21
BOOK = "book.txt"
HISTORY = "book.history.csv"
LOCK = ".book.txt.lock"


def book_text(students, columns):
    """A book of students and columns, in the order the program keeps it."""
    lines = ["%d %d" % (students, columns)]
    for row in range(students):
        lines.append("Student %03d" % row)
        lines.append("".join("%d.%d " % ((row * 7 + column * 13) % 100, (row + column) % 10)
                             for column in range(columns)))
    lines += ["Test %02d" % column for column in range(columns)]
    return ("\n".join(lines) + "\n").encode()


def typed_input():
    """The changes, then q, y and the file's name."""
    keys = []
    for student, title, score in CHANGES:
        keys += ["c", student, title, score]
    keys += ["q", "y", BOOK]
    return ("\n".join(keys) + "\n").encode()


def run(command, directory, stdin, stdout=subprocess.DEVNULL):
    """Runs command in directory; returns its exit status and peak memory in KB.
    GNU time starts it: the kernel counts in a process's peak the one it was
    forked from, which for time is small, and for this script is not."""
    with tempfile.TemporaryFile() as typed, tempfile.NamedTemporaryFile("r") as peak:
        typed.write(stdin)
        typed.seek(0)
        status = subprocess.run(["setarch", "-R", "/usr/bin/time", "-f", "%M", "-o", peak.name] + command,
                                cwd=directory, stdin=typed, stdout=stdout,
                                stderr=subprocess.DEVNULL).returncode
        return status, int(peak.read().split()[-1])


def fresh(directory):
    """The directory holding the full book alone."""
    for name in os.listdir(directory):
        os.remove(os.path.join(directory, name))
    with open(os.path.join(directory, BOOK), "wb") as book:
        book.write(book_text(STUDENTS, COLUMNS))


def instructions(command, directory, stdin):
    """Callgrind's counts for command: in all, outside main, in the loader."""
    counts = os.path.join(directory, "..", "callgrind.out")
    fresh(directory)
    status, _ = run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + counts] + command,
                    directory, stdin)
    if status != 0:
        raise SystemExit("%s under callgrind ended with status %d" % (command[0], status))
    total = main = loader = 0
    inclusive = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100",
                                counts], capture_output=True, text=True, check=True).stdout
    own = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", counts],
                         capture_output=True, text=True, check=True).stdout
    os.remove(counts)
    for line in inclusive.splitlines():
        cost = re.match(r"\s*([\d,]+) ", line)
        if cost and "PROGRAM TOTALS" in line:
            total = int(cost.group(1).replace(",", ""))
        elif cost and re.search(r":main \[", line):
            main = max(main, int(cost.group(1).replace(",", "")))
    for line in own.splitlines():
        cost = re.match(r"\s*([\d,]+) ", line)
        if cost and re.search(r"\[[^]]*/ld-linux[^]]*\]$", line):
            loader += int(cost.group(1).replace(",", ""))
    return total, total - main, loader


def needed(binary):
    """The libraries binary asks the loader for, in order."""
    shown = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", shown)


def main():
    program, floor = (os.path.abspath(name) for name in sys.argv[1:3])
    scratch = tempfile.mkdtemp(prefix="gbsession")
    directory = os.path.join(scratch, "class")
    os.mkdir(directory)
    try:
        typed = typed_input()
        fresh(directory)
        with open(os.path.join(scratch, "console"), "wb") as console:
            status, _ = run([program, BOOK], directory, typed, console)
        saved = open(os.path.join(directory, BOOK), "rb").read()
        if status != 0 or sorted(os.listdir(directory)) != [LOCK, HISTORY, BOOK] or b"66.5" not in saved:
            raise SystemExit("the program's session did not end with its book saved "
                             "(status %d, %s)" % (status, os.listdir(directory)))
        console_bytes = os.path.getsize(os.path.join(scratch, "console"))
        sides = [("the program", [program, BOOK]),
                 ("the floor", [floor, BOOK, str(console_bytes), str(len(CHANGES)), HISTORY])]
        figures = []
        spreads = []
        for _, command in sides:
            peaks = []
            for _ in range(RUNS):
                fresh(directory)
                status, peak = run(command, directory, typed)
                if status != 0 or sorted(os.listdir(directory)) != [LOCK, HISTORY, BOOK]:
                    raise SystemExit("%s ended with status %d, leaving %s" %
                                     (command[0], status, os.listdir(directory)))
                peaks.append(peak)
            peaks.sort()
            spreads.append((peaks[0], peaks[-1]))
            figures.append((peaks[RUNS // 2],) + instructions(command, directory, typed))
    finally:
        shutil.rmtree(scratch)

    print("A full session (%d students, %d columns: the load, %d changes that each bring the "
          "recovery file up to date, a save and its history's rows), by the program and by a floor that makes the "
          "same reads and writes and nothing else:" % (STUDENTS, COLUMNS, len(CHANGES)))
    print("%-24s %12s %14s %14s %14s" % ("", "peak memory", "instructions", "outside main",
                                         "in the loader"))
    print("%-24s %12s" % ("", "(median of %d)" % RUNS))
    for (label, _), (peak, total, outside, loader) in zip(sides, figures):
        print("%-24s %9d KB %14s %14s %14s" % (label, peak, format(total, ","),
                                               format(outside, ","), format(loader, ",")))
    ratios = [mine / theirs for mine, theirs in zip(figures[0], figures[1])]
    print("%-24s %11.2fx %13.2fx %13.2fx %13.2fx" % ("the program / the floor", *ratios))
    print("(the peak memory of single runs went from %d to %d KB for the program, from %d to "
          "%d KB for the floor)" % (spreads[0] + spreads[1]))
    if needed(program) != needed(floor):
        print("(the floor does not load the program's libraries: %s against %s)" %
              (", ".join(needed(floor)), ", ".join(needed(program))))


if __name__ == "__main__":
    main()
