#!/usr/bin/env python3
"""The dialogue's save of a class and its grading file, killed at every step.

At a pseudo-terminal, A adds a column that the grading file gives no points,
its points are typed, and the class is saved over itself: the save writes
the grading file (with the new column's points) and the class as one step.
A clean run, traced from the save name on (strace attached to the running
program), lists the calls that the save makes; then the program is killed
at each occurrence of each of them in turn. After every run both files are
old or both new, or, only after a kill between the two renames, the new
grading file stands beside the old class, with the new book in the recovery
file; and nothing is left but the lock files, the history, the recovery
file, a temporary file or the grading file's old copy. A grading file that
another program changes while the save waits for the class's lock refuses
the save, named, and the save asked again keeps the points in it.

Usage: points_save_kills.py PROGRAM
"""
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "random"))
from sessions import read_file as read  # noqa: E402
from terminal import Ended, Terminal, locale_environment  # noqa: E402

OLD_BOOK = "2 2\nÅsa\n85 92 \nBaker\n72 81 \nExam\nQuiz\n".encode()
OLD_GRADING = "# Points, with a comment kept.\n[points]\nExam = 100\nQuiz = 10\n".encode()
TYPED_FIRST = ["a", "Übung 2", "20", "15", "18", "q", "y"]
SAVE_NAME = "class.txt"
CALLS = ["openat", "write", "fsync", "fdatasync", "fchmod", "fchown", "fsetxattr",
         "ftruncate", "fallocate", "rename", "renameat", "renameat2", "link", "linkat",
         "unlink", "unlinkat", "flock", "close"]
LEFT_ALONE = re.compile(r"^(\.class\.txt\.lock|\.class\.txt\.[^/]*|class\.history\.csv|"
                        r"class\.txt\.save|\.class\.grading\.toml\.old|"
                        r"\.gradebook-\w+|class\.txt|class\.grading\.toml|home)$")


def prepare():
    directory = tempfile.mkdtemp(prefix="gbpoints")
    os.mkdir(os.path.join(directory, "home"))
    for name, content in (("class.txt", OLD_BOOK), ("class.grading.toml", OLD_GRADING)):
        with open(os.path.join(directory, name), "wb") as out:
            out.write(content)
    return directory


def traced_by(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("TracerPid:"):
                return int(line.split()[1]) != 0
    return False


def run(program, directory, trace, injection=None):
    """One run; returns (status, killed)."""
    environment = locale_environment("C.UTF-8")
    environment["HOME"] = os.path.join(directory, "home")
    # LeakSanitizer cannot run under strace; the sanitizer builds' other
    # checks still do.
    environment["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    terminal = Terminal([program, "class.txt"], directory, environment)
    tracer = None
    try:
        for line in TYPED_FIRST:
            terminal.type(line.encode() + b"\r")
        command = ["strace", "-f", "-qq", "-p", str(terminal.process.pid), "-o", trace,
                   "-e", "trace=" + ",".join(CALLS)]
        if injection:
            command += ["-e", "inject=%s:signal=KILL:when=%d" % injection]
        tracer = subprocess.Popen(command, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not traced_by(terminal.process.pid):
            if time.monotonic() > deadline:
                raise SystemExit("strace did not attach")
            time.sleep(0.01)
        try:
            terminal.type(SAVE_NAME.encode() + b"\r")
        except Ended:
            pass
        status = terminal.end()
    finally:
        terminal.close()
        if tracer is not None:
            tracer.wait(timeout=10)
    return status, status == 128 + 9


def counted_calls(trace):
    counts = {}
    with open(trace) as lines:
        for line in lines:
            match = re.match(r"^\d+\s+(\w+)\(", line)
            if match and match.group(1) in CALLS:
                counts[match.group(1)] = counts.get(match.group(1), 0) + 1
    return counts


SEEN = set()


def problems(directory, new_book, new_grading, status, killed):
    book, grading = read(directory, "class.txt"), read(directory, "class.grading.toml")
    found = []
    SEEN.add(("old" if book == OLD_BOOK else "new", "old" if grading == OLD_GRADING else "new"))
    pair = (book == OLD_BOOK, grading == OLD_GRADING, book == new_book, grading == new_grading)
    if pair[2] and pair[3]:
        if status != 0 and not killed:
            found.append("both files new, but status %d" % status)
    elif pair[0] and pair[1]:
        if not killed:
            found.append("both files old, but not killed (status %d)" % status)
    elif pair[0] and pair[3]:
        if not killed:
            found.append("the new grading file beside the old class, but not killed")
        elif read(directory, "class.txt.save") != new_book:
            found.append("the new grading file beside the old class, the new book not in "
                         "the recovery file")
    else:
        found.append("the files are neither old nor new: %r / %r" % (book, grading))
    for name in os.listdir(directory):
        if not LEFT_ALONE.match(name):
            found.append("left behind: " + name)
    return found


def changed_meanwhile(program):
    """A grading file that another program changes after it was read for the
    save, before the save takes the class's lock, refuses the save, named;
    the save asked again reads it anew and adds the points to what it holds."""
    directory = prepare()
    environment = dict(locale_environment("C.UTF-8"), HOME=os.path.join(directory, "home"))
    terminal = Terminal([program, "class.txt"], directory, environment)
    changed = OLD_GRADING + b"# changed by another program\n"
    problems = []
    try:
        for line in TYPED_FIRST:
            terminal.type(line.encode() + b"\r")
        # Held at its lock by another program (flock, as every run takes
        # it), the save waits after it read the grading file.
        lock = os.open(os.path.join(directory, ".class.txt.lock"), os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.flock(lock, fcntl.LOCK_EX)
        os.write(terminal.master, SAVE_NAME.encode() + b"\r")
        time.sleep(0.5)
        with open(os.path.join(directory, "class.grading.toml"), "wb") as grading:
            grading.write(changed)
        fcntl.flock(lock, fcntl.LOCK_UN)
        os.close(lock)
        terminal.settle(0)
        for line in ("y", SAVE_NAME):
            terminal.type(line.encode() + b"\r")
    except Ended:
        pass
    status = terminal.end()
    shown = terminal.screen_text()
    terminal.close()
    refusal = (b"<class.grading.toml> was changed by another program since it was loaded, so "
               b"it is kept: save under another name\n")
    if refusal not in shown:
        problems.append("the save was not refused, naming the grading file: %r" % shown[-400:])
    grading = read(directory, "class.grading.toml")
    if status != 0 or grading != changed.replace(b"[points]\n", "[points]\n\"Übung 2\" = 20\n"
                                                 .encode()):
        problems.append("status %d, the grading file holds %r" % (status, grading))
    shutil.rmtree(directory)
    return problems


def main():
    program = os.path.abspath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="gbpointstrace")
    trace = os.path.join(scratch, "trace")
    directory = prepare()
    status, _ = run(program, directory, trace)
    new_book, new_grading = read(directory, "class.txt"), read(directory, "class.grading.toml")
    if status != 0 or new_grading == OLD_GRADING or b'"\xc3\x9cbung 2" = 20\n' not in new_grading:
        raise SystemExit("the clean run did not save the points: status %d, %r"
                         % (status, new_grading))
    shutil.rmtree(directory)
    counts = counted_calls(trace)
    failures = []
    runs = 0
    failed = 0
    for call, count in sorted(counts.items()):
        for occurrence in range(1, count + 1):
            directory = prepare()
            status, killed = run(program, directory, trace, (call, occurrence))
            runs += 1
            found = problems(directory, new_book, new_grading, status, killed)
            failed += 1 if found else 0
            for problem in found:
                failures.append("killed at %s #%d: %s" % (call, occurrence, problem))
            shutil.rmtree(directory)
    shutil.rmtree(scratch)
    if not counts.get("renameat2", 0) + counts.get("rename", 0) + counts.get("renameat", 0):
        failures.append("the save made no rename: %r" % counts)
    meanwhile = changed_meanwhile(program)
    failures += meanwhile
    failed += 1 if meanwhile else 0
    runs += 1
    for outcome in (("old", "old"), ("old", "new"), ("new", "new")):
        if outcome not in SEEN:
            failures.append("no kill left the class %s and the grading file %s" % outcome)
            failed += 1
    for failure in failures:
        print(failure)
    print("%d passed, %d failed" % (runs - failed, failed))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
