#!/usr/bin/env python3
"""What a full session costs the program, beside its floor.

The session: a grade book filled to capacity (100 students, 50 columns) is
opened, three scores are changed (each change brings the recovery file up
to date, durably), and the book is saved over the file, its changes appended
to the class's history. The program runs it for real; the floor
(bench/session_floor.cpp) reads the same input and converts every number,
writes the program's console output one flushed line at a time, makes the
same durable writes, on the same libraries, and nothing else.

For each side, over RUNS runs taken in turn (the program, then the floor,
then the floor, then the program, ...), so that whatever else the machine
does falls on both alike: its wall time (from the start of the run to its
end, the launcher's own start included on both sides) and its peak memory
(the maximum resident set size the kernel reports at its end; each run
with the libraries' addresses not randomized, since where the loader puts
each library moves it by up to a tenth, and with the binaries and their
libraries read into the page cache first, since the kernel maps in the
cached pages around each page touched); the medians. And its instructions
under valgrind's callgrind, which counts the same for the same binary and
input whatever else the machine does: in all, outside main (the start and
the exit) and in the dynamic loader (mapping and relocating the libraries,
resolving symbols). Then the program's figures as multiples of the floor's.
It needs valgrind and GNU time.

With --most-instructions RATIO and --most-memory RATIO it fails (exit 1)
when the program's instructions or peak memory exceed RATIO times the
floor's. Wall time is only reported: on a machine shared with other work
(and fsync's time set by the disk), no bound on it holds run after run.

Usage: session.py [--runs N] [--most-instructions R] [--most-memory R] PROGRAM FLOOR
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

STUDENTS = 100
COLUMNS = 50
CHANGES = [("Student 005", "Test 03", "55"), ("Student 050", "Test 10", "66.5"),
           ("Student 099", "Test 49", "77")]
RUNS = 31
# The one processor every run is held to (see run): the last this script may use.
CPU = max(os.sched_getaffinity(0))
# The goals: the program's figures as multiples of the floor's.
GOALS = {"wall time": 1.15, "instructions": 1.1, "peak memory": 1.05}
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
    """Runs command in directory; returns its exit status, its wall time in
    seconds and its peak memory in KB. GNU time starts it: the kernel counts
    in a process's peak the one it was forked from, which for time is small,
    and for this script is not. Every run is held to one processor: the
    kernel counts a process's pages in counts of each processor that it
    adds up only now and then, so that a peak taken on several processors
    is off by up to a hundred KB or so, and one taken on the same processor
    is the same each time."""
    with tempfile.TemporaryFile() as typed, tempfile.NamedTemporaryFile("r") as peak:
        typed.write(stdin)
        typed.seek(0)
        started = time.perf_counter()
        status = subprocess.run(["taskset", "-c", str(CPU), "setarch", "-R", "/usr/bin/time", "-f",
                                 "%M", "-o", peak.name] + command,
                                cwd=directory, stdin=typed, stdout=stdout,
                                stderr=subprocess.DEVNULL).returncode
        wall = time.perf_counter() - started
        return status, wall, int(peak.read().split()[-1])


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
    status, _, _ = run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + counts] + command,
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


def functions_run(program, directory, stdin):
    """The names (as the linker knows them) of the program's own functions
    that a full session runs, in the order callgrind first meets them."""
    counts = os.path.join(directory, "..", "callgrind.out")
    fresh(directory)
    status, _, _ = run(["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no",
                        "--callgrind-out-file=" + counts, program, BOOK], directory, stdin)
    if status != 0:
        raise SystemExit("%s under callgrind ended with status %d" % (program, status))
    names = []
    current = None
    with open(counts) as lines:
        for line in lines:
            if line.startswith("ob="):
                current = line[3:].strip()
            elif line.startswith("fn=") and current == program:
                name = re.sub(r"'\d+$", "", line[3:].strip())
                if not name.startswith("0x") and name not in names:
                    names.append(name)
    os.remove(counts)
    return names


def needed(binary):
    """The libraries binary asks the loader for, in order."""
    shown = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", shown)


def read_in(binaries):
    """Reads each binary and every library it loads whole, so that all their
    pages are in the page cache before any run: the kernel maps the pages
    around each page a run touches that the cache holds (up to 64 KiB), so
    a peak measured otherwise depends on what ran before."""
    for binary in binaries:
        shown = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
        for name in [binary] + re.findall(r"(/\S+) \(0x", shown):
            with open(name, "rb") as whole:
                while whole.read(1 << 20):
                    pass


def median(values):
    return sorted(values)[len(values) // 2]


def main():
    parser = argparse.ArgumentParser(description="A full session of the program beside its floor.")
    parser.add_argument("--runs", type=int, default=RUNS)
    parser.add_argument("--most-instructions", type=float)
    parser.add_argument("--most-memory", type=float)
    parser.add_argument("--write-order", metavar="FILE",
                        help="only write to FILE the program's functions that the session runs, "
                             "for the linker to lay out together")
    parser.add_argument("program")
    parser.add_argument("floor")
    options = parser.parse_args()
    program, floor = os.path.abspath(options.program), os.path.abspath(options.floor)
    runs = options.runs
    scratch = tempfile.mkdtemp(prefix="gbsession")
    directory = os.path.join(scratch, "class")
    os.mkdir(directory)
    console_name = os.path.join(scratch, "console")
    try:
        read_in([program, floor])
        typed = typed_input()
        if options.write_order:
            names = functions_run(program, directory, typed)
            with open(options.write_order, "w") as order:
                order.write("".join(name + "\n" for name in names))
            print("%d functions written to %s" % (len(names), options.write_order))
            return
        fresh(directory)
        with open(console_name, "wb") as console:
            status, _, _ = run([program, BOOK], directory, typed, console)
        saved = open(os.path.join(directory, BOOK), "rb").read()
        if status != 0 or sorted(os.listdir(directory)) != [LOCK, HISTORY, BOOK] or b"66.5" not in saved:
            raise SystemExit("the program's session did not end with its book saved "
                             "(status %d, %s)" % (status, os.listdir(directory)))
        sides = [("the program", [program, BOOK]),
                 ("the floor", [floor, BOOK, console_name, str(len(CHANGES)), HISTORY])]
        walls = [[], []]
        peaks = [[], []]
        for turn in range(runs):
            order = (0, 1) if turn % 2 == 0 else (1, 0)
            for side in order:
                command = sides[side][1]
                fresh(directory)
                status, wall, peak = run(command, directory, typed)
                if status != 0 or sorted(os.listdir(directory)) != [LOCK, HISTORY, BOOK]:
                    raise SystemExit("%s ended with status %d, leaving %s" %
                                     (command[0], status, os.listdir(directory)))
                walls[side].append(wall)
                peaks[side].append(peak)
        counts = [instructions(command, directory, typed) for _, command in sides]
    finally:
        shutil.rmtree(scratch)

    figures = [(median(walls[side]), median(peaks[side])) + counts[side] for side in (0, 1)]
    print("A full session (%d students, %d columns: the load, %d changes that each bring the "
          "recovery file up to date, a save and its history's rows), by the program and by a "
          "floor that reads and converts the same, writes the same console output a flushed "
          "line at a time, makes the same durable writes and nothing else; wall time and peak "
          "memory the medians of %d runs of each, taken in turn:"
          % (STUDENTS, COLUMNS, len(CHANGES), runs))
    print("%-24s %10s %12s %14s %14s %14s" % ("", "wall time", "peak memory", "instructions",
                                              "outside main", "in the loader"))
    for (label, _), (wall, peak, total, outside, loader) in zip(sides, figures):
        print("%-24s %7.2f ms %9d KB %14s %14s %14s" % (label, wall * 1000, peak, format(total, ","),
                                                         format(outside, ","), format(loader, ",")))
    ratios = [mine / theirs for mine, theirs in zip(figures[0], figures[1])]
    print("%-24s %9.2fx %11.2fx %13.2fx %13.2fx %13.2fx" % ("the program / the floor", *ratios))
    print("(single runs: wall time from %.2f to %.2f ms for the program, from %.2f to %.2f ms for "
          "the floor; peak memory from %d to %d KB, and from %d to %d KB)" %
          (min(walls[0]) * 1000, max(walls[0]) * 1000, min(walls[1]) * 1000, max(walls[1]) * 1000,
           min(peaks[0]), max(peaks[0]), min(peaks[1]), max(peaks[1])))
    shown = {"wall time": ratios[0], "peak memory": ratios[1], "instructions": ratios[2]}
    print("goals: " + ", ".join("%s at most %.2fx (%s)" % (name, goal, "met" if shown[name] <= goal
                                                             else "NOT met")
                                for name, goal in GOALS.items()))
    if needed(program) != needed(floor):
        print("(the floor does not load the program's libraries: %s against %s)" %
              (", ".join(needed(floor)), ", ".join(needed(program))))
    failed = []
    if options.most_instructions is not None and ratios[2] > options.most_instructions:
        failed.append("instructions %.3fx, above %.3fx" % (ratios[2], options.most_instructions))
    if options.most_memory is not None and ratios[1] > options.most_memory:
        failed.append("peak memory %.3fx, above %.3fx" % (ratios[1], options.most_memory))
    if failed:
        raise SystemExit("the program's full session costs too much beside its floor: " +
                         "; ".join(failed))


if __name__ == "__main__":
    main()
