#!/usr/bin/env python3
"""Random console sessions against the program, checked against a model.

Each session starts the program in a scratch directory holding a few score
files, with the file to open named on the command line or typed, types a
seeded random mix of menu answers (valid, invalid, overlong), names and
titles (empty, blank, 49 and 50 characters, with an arrow key's escape
sequence, duplicates, and at N and A names and titles that are there with
blanks at their ends or in another letter case), scores (numbers, text, blanks, several on a line)
and save answers, with answers to the question before replacing another
file. Some sessions find recovery files of earlier runs beside the file
they open, and in the current folder (some that load, some that do not, at
times that tie, some with a record of the class as it is, as it was before
a later save, before it was made, or of another class, some with none), and
answer the question that offers each in turn and the one whether to remove
it; some have another program change the
file they opened (or make it) while they run. The example class has a
grading file beside it, so that a column added with A is noted on standard
error when the grading file gives it no points or no category; another
file has one that is not TOML, which notes nothing; another names a student
twice, and is refused. Some stop typing at a random
point, often in the middle of a command; some are stopped there with
SIGINT, SIGHUP or SIGTERM once the program waits for more, and some are
killed there with SIGKILL; now and then one runs under a small file-size
limit (128, 256 or 512 bytes), so that saves and the recovery file's
updates fail.

tests/random/model.py says what each session must end with: every file in
the folder byte for byte (a save, the recovery file that holds the book as
it stood after the last completed command, even after SIGKILL, the files
nobody saved to, the history of a save), the exit status, the last line shown and standard error
(the list of recovery files, the notes of a column added, the note of a
name or title put in that differs from one there only by blanks at its
ends or in letter case, the note of an update that failed). A session
also fails when the program does not end within a few seconds, writes
anything else to standard error (where a sanitizer reports), leaves a
temporary file behind, or saves a file that does not load and save again to
the same bytes.

A share of the sessions that pass go on with a few commands on a score
file they left: --rename-student, --rename-column, --remove-student,
--remove-column (old names there and not, new ones there already, too long
or with a control character; a grading file that reads, one that is not
TOML, one that names a title the book lacks), --undo and --redo, several
steps back and forward. Each change must end as model.predict_change says,
its files byte for byte (the grading file as TOML reads it), its history's
last save the book's bytes, and a rename the grades as they were
(--grades for a column, --grades-csv but the names for a student); the model keeps the two stacks of those
changes: --undo puts back both files as they were before the change on top
of the undo stack, --redo as they were after the one on top of the redo
stack (a change empties it), and --redo with nothing undone is refused in
its words, leaving the files alone.

A failure prints its seed and its whole input; --seed S --sessions 1 runs
that session again.
"""
import argparse
import collections
import concurrent.futures
import csv
import fcntl
import io
import os
import re
import random
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

from model import (CHANGE_TIME, HISTORY_ENVIRONMENT, Book, fnv1a64, grading_file_name,
                   loads, no_entry_refusal, parsed_grading, predict_change, run_model)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from history_check import history_problems  # noqa: E402

SAVE_NAMES = [b"out1.txt", b"out2.txt", b"class.txt", b"link.txt", b"no/such/dir.txt",
              b"/dev/full", b"", b"broken.txt", b"missing.txt"]
# A file that does not load: no save may ever replace it.
BROKEN = b"2 2\nAdams\n85 92.4 \nBaker\n72 eighty \nExam\nQuiz\n"
# Names and titles of many scripts: Latin letters with accents (composed,
# and one with a combining accent), Greek, Cyrillic, Hebrew, Devanagari,
# Chinese, Korean, emoji; some over the 49 bytes a text holds.
WORLD_NAMES = ["Chen, Chlo\u00e9", "\u00d6zdemir, Ay\u015fe", "Nguy\u1ec5n V\u0103n An",
               "Jose\u0301", "\u0391\u03b8\u03b7\u03bd\u03ac \u03a0\u03b1\u03c0\u03c0\u03ac",
               "\u0418\u0432\u0430\u043d\u043e\u0432\u0430, \u041c\u0430\u0440\u0438\u044f",
               "\u05e9\u05e8\u05d4", "\u0905\u0928\u0940\u0924\u093e", "\u674e\u5c0f\u9f99",
               "\uae40\ubbfc\uc900", "\U0001f600 Smile", "\u00dcber", "\u00c9preuve",
               "\u0416" * 24, "\u0416" * 25, "\u5b66" * 16, "\u5b66" * 17]
NEW_NAMES = [b"Aaron", b"Brown, Sam", b"Zed", b"adams", b"Adams ", b" Adams", b"", b" ",
             b"Chen, Li", b"x" * 49, b"y" * 50, b"Exam", b"Quiz 1", b"New column",
             b"Ad\x1b[Dams"] + [name.encode() for name in WORLD_NAMES]
SCORES = [b"85", b"92.5", b"-3", b"0", b"1e3", b"0.0001", b"2e6", b"100", b"7.50", b"88.888888",
          b"abc", b"", b"   ", b"1e999", b"85 90 75", b"7.5x", b"-", b"1 2 3 4 5 6 7 8", b"9O",
          b"8,5", b"90 points", "\u0661\u0662".encode()]
INVALID_ANSWERS = [b"", b" d", b"dd", b"x", b"Quit", b"yes", b"Y", b"N", b"z" * 60,
                   "\u00e9".encode()]
STOP_SIGNALS = [signal.SIGINT, signal.SIGQUIT, signal.SIGHUP, signal.SIGTERM]
# What recovery files of earlier runs may hold: books that load, and files
# that do not.
# A file that names a student twice, as one edited by hand may: it does not load.
TWICE = b"3 1\nBaker\n1 \nAdams\n2 \nBaker\n3 \nQuiz\n"
RECOVERED = [b"1 1\nZed\n5 \nT\n", b"2 2\nAdams\n85 92.4 \nBaker\n72 81 \nExam\nQuiz\n",
             b"0 0\n", b"", BROKEN, b"x", TWICE]
# The grading file beside the example class: patterns and exact titles of
# its columns (without which it is refused, as after a recovery file of
# other titles is taken), a title in no category.
CLASS_GRADING = (b"[points]\n\"Quiz*\" = 10\n\"Mid*\" = 50\nFinal = 100\nEssay = 100\n"
                 b"\n[[category]]\nname = \"Quizzes\"\ncolumns = [\"Quiz*\"]\n"
                 b"\n[[category]]\nname = \"Exams\"\ncolumns = [\"Mid*\", \"Final\", \"Exam*\"]\n")
RECOVERY_SUFFIXES = [".save", ".save.1", ".save.2", ".save.10"]
# Recovery files of a fallback place, in the current folder.
FALLBACK_NAMES = ["gradebook.save", "gradebook.save.1"]
# When the recovery files of earlier runs were written: 2026-12-21 14:03 UTC
# and a little later, so that some times tie; and when the class file was.
RECOVERY_TIME = 1797861780
CLASS_TIME = RECOVERY_TIME + 7200
# What the class held when an older recovery file's run loaded it.
EARLIER_CLASS = b"1 1\nEarlier, Class\n1 \nT\n"
# The extended attribute that holds a recovery file's record.
RECORD_ATTRIBUTE = "user.gradebook.recovery"
# What another program writes over the file a session opened.
CHANGED_BY_ANOTHER = b"1 2\nOther, Program\n1 2 \nExam\nQuiz\n"
# Answers to the question of a new column's points: taken, or refused and asked again.
POINTS_ANSWERS = [[b"20"], [b""], [b"abc", b"12.5"], [b"0", b"-5", b"50"], [b"20 points", b"1e3"]]
SAVE_PROMPT = b"Enter the file name where you want the scores saved: "
# The number of the poll system call on x86-64, as /proc/PID/syscall shows it.
POLL = "7"
# Ctrl-C typed at a terminal, as a line of a session's plan.
CTRL_C_LINE = b"\x03"
# What the model saw sessions do, as the closing count names it.
EVENTS = [("killed", "killed with SIGKILL"), ("offered", "offered a recovery file"),
          ("older", "offered an older one"), ("fallback", "offered one of a fallback place"),
          ("taken", "took it"), ("declined", "declined it"), ("removed", "removed it"),
          ("changed", "had the file opened changed by another program"),
          ("kept", "were refused a save over it"), ("asked", "were asked before replacing a file"),
          ("noted", "said an update failed"), ("notes", "had a column added noted"),
          ("odd score", "had an odd score noted"),
          ("points asked", "were asked a new column's points"),
          ("points kept", "kept a new column's points in the grading file"),
          ("near name", "had a name near another noted"),
          ("recorded", "recorded a save in the history"),
          ("history cut", "had the history cut short by the file-size limit"),
          ("renamed", "renames after the session"), ("removed after", "removals after it"),
          ("undone", "undos after it"), ("redone", "redos after it"),
          ("refused after", "of those refused")]
# The files a session's commands afterwards may work on.
AFTER_FILES = ["class.txt", "small.txt", "out1.txt", "out2.txt", "latin1.txt", "unordered.txt",
               "crlf.txt", "empty.txt", "nocols.txt", "nostud.txt", "long.txt"]
# How many sessions in a hundred go on with commands afterwards.
AFTER_SHARE = 30


def fixtures(examples_dir):
    """The score files every session starts with, by name."""
    with open(os.path.join(examples_dir, "class.txt"), "rb") as example:
        files = {"class.txt": example.read()}
    files["small.txt"] = b"2 2\nAdams\n85 92.4 \nBaker\n72 81 \nExam\nQuiz\n"
    files["empty.txt"] = b"0 0\n"
    files["long.txt"] = (b"1 1\n" + b"n" * 49 + b"\n5 \n" + b"t" * 49 + b"\n")
    files["students.txt"] = (b"100 1\n" + b"".join(b"S%02d\n%d \n" % (i, i) for i in range(100))
                             + b"Exam\n")
    files["columns.txt"] = (b"1 50\nAdams\n" + b"".join(b"%d " % i for i in range(50)) + b"\n"
                            + b"".join(b"T%02d\n" % i for i in range(50)))
    files["nocols.txt"] = b"2 0\nAdams\n\nBaker\n\n"
    files["nostud.txt"] = b"0 2\nExam\nQuiz\n"
    files["crlf.txt"] = files["small.txt"].replace(b"\n", b"\r\n")
    files["unordered.txt"] = b"3 2\nClark\n3 30 \nAdams\n1 10 \nBaker\n2 20 \nQuiz\nExam\n"
    files["broken.txt"] = BROKEN
    files["twice.txt"] = TWICE
    files["class.grading.toml"] = CLASS_GRADING
    files["small.grading.toml"] = b"[points\nExam = 10\n"
    # Names and titles from an old file in Latin-1, and a class of many scripts.
    files["latin1.txt"] = (b"3 2\nM\xfcller, J\xf6rg\n50 40 \nZo\xeb\n70 80 \nChen, Chlo\xe9\n1 2 \n"
                           b"Pr\xfcfung\n\xc9preuve\n")
    world = [name.encode() for name in WORLD_NAMES if len(name.encode()) <= 49]
    files["world.txt"] = (b"%d 2\n" % len(world) + b"".join(
        b"%s\n%d %d \n" % (name, index, 100 - index) for index, name in enumerate(world))
        + "\u03a4\u03b5\u03c3\u03c4 1\n\u0422\u0435\u0441\u0442 2\n".encode())
    return files


def near_duplicate(rng, text):
    """text with blanks put at one end or both, or in another letter case (of
    UTF-8 text), as a slip at N or A types a name or title that is there."""
    try:
        letters = text.decode()
        cased = rng.choice([letters.upper(), letters.lower(), letters.swapcase()]).encode()
    except UnicodeDecodeError:
        cased = text
    return rng.choice([text + b" ", b" " + text, b"\t" + text + b"  ", cased])


def names_and_titles(content):
    """The names and titles that a well-formed score file holds."""
    if content == BROKEN:
        return []
    lines = content.replace(b"\r\n", b"\n").split(b"\n")
    students, columns = (int(count) for count in lines[0].split())
    names = lines[1:1 + 2 * students:2]
    titles = lines[1 + 2 * students:1 + 2 * students + columns]
    return names + titles


def recovery_files(rng, opened, files):
    """The recovery files that earlier runs left for opened, for some
    sessions: their contents, their times (the class file's too) and the
    kind of each one's record (see model.RECORD_KINDS)."""
    if rng.random() > 0.15:
        return {}, {}, {}
    names = [opened + suffix for suffix in rng.sample(RECOVERY_SUFFIXES, rng.randint(1, 3))]
    if rng.random() < 0.4:
        names += rng.sample(FALLBACK_NAMES, rng.randint(1, 2))
    left = {name: rng.choice(RECOVERED) for name in names}
    times = {name: RECOVERY_TIME + rng.choice([0, 0, 60, 3600]) for name in left}
    records = {}
    for name in left:
        records[name] = rng.choice([None, "same", "older", "absent", "other"])
    if opened in files:
        times[opened] = CLASS_TIME
    return left, times, records


def offered(left, records):
    """How many of the recovery files left the question offers in turn."""
    return sum(1 for name, content in left.items() if loads(content) and
               records.get(name) in ("same", "older", "absent"))


# In a list of save names: the name of the file opened.
OPENED = object()


def session_plan(rng, files, typable=lambda text: True, cancels=False, save_names=SAVE_NAMES):
    """One session's arguments, the lines it types (bytes, without line ends),
    the file it opens, and the recovery files that earlier runs left beside
    it with their times. Only texts that typable accepts are typed; with
    cancels, some commands get a Ctrl-C (CTRL_C_LINE) at a random point. The
    save names are drawn from save_names, where OPENED stands for the file
    opened."""
    lines = []
    arguments = []
    loaded = rng.choice([name for name in files if name.endswith(".txt")])
    opened = "missing.txt" if rng.random() < 0.05 else loaded
    left, times, records = recovery_files(rng, opened, files)
    save_names = [opened.encode() if name is OPENED else name for name in save_names]
    if rng.random() < 0.2:
        arguments.append(opened)
    else:
        if rng.random() < 0.1:
            lines.append(b"f" * rng.choice([50, 60, 300]))
        lines.append(opened.encode())
    # Each recovery file offered in turn until one is taken; after each n,
    # whether to remove it.
    for _ in range(offered(left, records)):
        lines += [rng.choice(INVALID_ANSWERS) for _ in range(rng.randint(0, 1))]
        lines.append(rng.choice([b"y", b"n", b"n"]))
        if lines[-1] == b"y":
            break
        lines += [rng.choice(INVALID_ANSWERS) for _ in range(rng.randint(0, 1))]
        lines.append(rng.choice([b"y", b"n"]))
    present = names_and_titles(files[loaded])
    pool = NEW_NAMES + present * (len(NEW_NAMES) // max(len(present), 1) + 1)
    pool = [text for text in pool if typable(text)]
    for _ in range(rng.randint(0, 14)):
        command = rng.choice("DdAaNnCc?")
        if command == "?":
            lines.append(rng.choice(INVALID_ANSWERS))
            continue
        lines.append(command.encode())
        asked = []
        if command in "AaNn":
            near = near_duplicate(rng, rng.choice(present)) if present else b""
            asked.append(near if rng.random() < 0.25 and near and typable(near)
                         else rng.choice(pool))
            # At a terminal, A asks the points of a column that the grading
            # file gives none (or reads the answer as a score where it does not).
            if cancels and command in "Aa" and rng.random() < 0.8:
                asked.extend(rng.choice(POINTS_ANSWERS))
            asked.extend(rng.choice(SCORES) for _ in range(rng.randint(0, 6)))
        elif command in "Cc":
            asked += [rng.choice(pool), rng.choice(pool), rng.choice(SCORES)]
        if cancels and rng.random() < 0.2:
            asked.insert(rng.randint(0, len(asked)), CTRL_C_LINE)
        lines += asked
    lines.append(rng.choice(b"Qq").to_bytes(1, "big"))

    def save():
        """y and a name, and often an answer for replacing a file that is there."""
        asked = [b"y", rng.choice(save_names)]
        if rng.random() < 0.5:
            asked += rng.choice([[b"y"], [b"n", rng.choice(save_names)],
                                 [rng.choice(INVALID_ANSWERS), b"y"], [b"n", b"out2.txt"]])
        return asked

    for _ in range(rng.randint(0, 3)):
        lines += [rng.choice(INVALID_ANSWERS)]
        if rng.random() < 0.5:
            lines += save()
    lines += save() if rng.random() < 0.7 else [b"n"]
    # Input that got out of step with the prompts still comes to an end.
    lines += [b"n", b"q", b"n"]
    return arguments, lines, opened, left, times, records


def another_program(rng):
    """For some sessions, the save names they draw from, the file opened among
    them, and whether another program writes over the file opened (or makes
    it) while they run."""
    if rng.random() > 0.1:
        return SAVE_NAMES, False
    return SAVE_NAMES + [OPENED] * 4, True


def change_after(rng, lines):
    """Another program's change of the file opened, once the program has read
    a random number of the lines: (the offset in the input, what it writes)."""
    return sum(len(line) + 1 for line in lines[:rng.randint(0, len(lines))]), CHANGED_BY_ANOTHER


def session_input(rng, files):
    """One session's arguments, typed input (as bytes), the file it opens,
    the recovery files of earlier runs beside it and their times, the signal
    that stops it (0: none) and the change another program makes to the file
    opened ((offset in the input, content), or None)."""
    save_names, changed = another_program(rng)
    arguments, lines, opened, left, times, records = session_plan(rng, files,
                                                                  save_names=save_names)
    change = change_after(rng, lines) if changed else None
    text = b"\n".join(lines) + b"\n"
    stop_signal = 0
    if rng.random() < 0.2:
        cut = rng.randint(0, len(text))
        # A save name outside the folder (/dev/full) is never cut short into
        # the name of a file that the save would make there.
        line_start = text.rfind(b"\n", 0, cut) + 1
        if text[line_start:line_start + 1] == b"/":
            cut = text.find(b"\n", cut) + 1 or len(text)
        text = text[:cut]
    elif rng.random() < 0.25:
        # Stopped by a signal at a line end, once the program waits for more,
        # or killed there.
        line_ends = [index + 1 for index, byte in enumerate(text) if byte == ord("\n")]
        text = text[:rng.choice(line_ends)]
        stop_signal = rng.choice(STOP_SIGNALS + [signal.SIGKILL] * 3)
    if change and change[0] > len(text):
        change = None
    return arguments, text, opened, left, times, records, stop_signal, change


def check_saved_file(resave, directory, name):
    """Why a saved file does not load and save to the same bytes, or None."""
    again = name + ".again"
    result = subprocess.run([resave, name, again], cwd=directory, capture_output=True,
                            timeout=10)
    if result.returncode != 0 or result.stderr:
        return "saved file %r does not load again: %r %r" % (name, result.stdout, result.stderr)
    with open(os.path.join(directory, name), "rb") as first, \
            open(os.path.join(directory, again), "rb") as second:
        if first.read() != second.read():
            return "saved file %r saves to other bytes" % name
    os.remove(os.path.join(directory, again))
    return None


def file_size_limit(limit):
    """What lets the program write files of at most limit bytes (0: any), to run
    in the child before the program starts."""
    if not limit:
        return None
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))


def waits_for_input(program):
    """True when everything written to the program has been read and it waits for more
    (its one wait for input is a poll)."""
    unread = struct.unpack("i", fcntl.ioctl(program.stdin.fileno(), termios.FIONREAD,
                                            b"\0\0\0\0"))[0]
    try:
        with open("/proc/%d/syscall" % program.pid) as syscall:
            fields = syscall.read().split()
    except OSError:
        return False
    return unread == 0 and len(fields) > 1 and fields[0] == POLL


def run_program(command, typed, directory, limit, stop_signal, change=None):
    """Runs one session's program; returns (status, output, errors), or None on a
    timeout. change, (offset, action): once the program has read the input to
    offset and waits for more, action() runs, as another program would."""
    environment = dict(os.environ, HOME=os.path.join(directory, "home"), **HISTORY_ENVIRONMENT)
    program = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, cwd=directory, env=environment,
                               preexec_fn=file_size_limit(limit))
    if not stop_signal and not change:
        try:
            output, errors = program.communicate(typed, timeout=5)
        except subprocess.TimeoutExpired:
            program.kill()
            program.communicate()
            return None
        return program.returncode, output, errors
    # The output is read as it comes, so that the program never waits on a
    # full pipe, while the input is written in steps.
    chunks = {program.stdout: [], program.stderr: []}
    readers = [concurrent.futures.ThreadPoolExecutor(1) for _ in range(2)]
    futures = [reader.submit(stream.read) for reader, stream in zip(readers, chunks)]
    deadline = time.monotonic() + 5

    def written_and_waiting(text):
        """Writes text; true once the program has read it and waits, false when it ended."""
        try:
            program.stdin.write(text)
            program.stdin.flush()
        except BrokenPipeError:
            return False
        while program.poll() is None and not waits_for_input(program):
            if time.monotonic() > deadline:
                raise TimeoutError()
            time.sleep(0.005)
        return program.poll() is None

    try:
        offset = change[0] if change else 0
        if change and written_and_waiting(typed[:offset]):
            change[1]()
        if written_and_waiting(typed[offset:]) and stop_signal:
            program.send_signal(stop_signal)
        try:
            program.stdin.close()
        except BrokenPipeError:
            pass
        program.wait(timeout=5)
    except (TimeoutError, subprocess.TimeoutExpired):
        program.kill()
        program.wait()
        return None
    output, errors = (future.result() for future in futures)
    for reader in readers:
        reader.shutdown()
    status = program.returncode
    return (128 - status if status < 0 else status), output, errors


def record_of(directory, kind, opened, files):
    """The record of the kind given (model.RECORD_KINDS) of a recovery file
    of the class opened, in the session's folder directory."""
    name = "other.txt" if kind == "other" else opened
    place = os.path.join(os.path.realpath(directory), name).encode()
    if kind == "absent":
        return b"gradebook recovery 1\nclass absent\nplace " + place
    content = EARLIER_CLASS if kind == "older" else files.get(name, b"")
    return (b"gradebook recovery 1\nclass read\nsize %d\ntime 1797861780.000000000\n"
            b"hash fnv1a64 %s\nplace " % (len(content), fnv1a64(content).encode())) + place


def prepare_folder(directory, files, times=None, records=None, opened=None):
    """Fills a session's folder: its score files, at the times given for some,
    the records of the recovery files of the class opened, a link to one, a
    home folder."""
    for name, content in files.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(content)
    for name, kind in (records or {}).items():
        if kind is not None:
            os.setxattr(os.path.join(directory, name), RECORD_ATTRIBUTE,
                        record_of(directory, kind, opened, files))
    for name, when in (times or {}).items():
        os.utime(os.path.join(directory, name), (when, when))
    os.symlink("small.txt", os.path.join(directory, "link.txt"))
    os.mkdir(os.path.join(directory, "home"))


def write_over(directory, name, content):
    """What another program does: writes content over the file name (or makes
    it), at the time the model knows it by."""
    def action():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(content)
        os.utime(os.path.join(directory, name), (CHANGE_TIME, CHANGE_TIME))
    return action


def folder_problems(resave, directory, files, wanted_files):
    """What is wrong with the files a session left in its folder, against the
    files the model wants there."""
    problems = []
    wanted_files = dict(wanted_files, **{"link.txt": None})
    if os.listdir(os.path.join(directory, "home")):
        problems.append("a file in the home folder")
    found = set(os.listdir(directory)) - {"home"}
    for name in sorted(found | set(wanted_files)):
        path = os.path.join(directory, name)
        if name.startswith(".gradebook-"):
            problems.append("temporary file left behind: %s" % name)
            continue
        # The class's lock file, made when a class was opened or saved, stays
        # beside it, empty.
        lock = re.match(r"^\.(.+)\.lock$", name)
        if lock and name not in wanted_files and (lock.group(1) in found or
                                                  lock.group(1) in wanted_files):
            if os.path.getsize(path) != 0:
                problems.append("the lock file %s is not empty" % name)
            continue
        if name == "link.txt":
            if os.readlink(path) != "small.txt":
                problems.append("link.txt is no longer the link it was")
            continue
        if name not in found:
            problems.append("%s is missing" % name)
            continue
        with open(path, "rb") as saved:
            content = saved.read()
        if name not in wanted_files:
            problems.append("a file that should not be there: %s" % name)
        elif content != wanted_files[name]:
            problems.append("%s holds %r, expected %r" % (name, content[:300],
                                                          wanted_files[name][:300]))
        elif content != files.get(name) and content != CHANGED_BY_ANOTHER and \
                not name.endswith((".history.csv", ".grading.toml")):
            problem = check_saved_file(resave, directory, name)
            if problem:
                problems.append(problem)
    return problems


def outcome_problems(outcome, status, output, errors, shown_ending):
    """What is wrong with how a session ended, against the model's outcome;
    shown_ending(ending) tells whether the console shows ending last."""
    problems = []
    if status != outcome.status:
        problems.append("exit status %d, expected %d" % (status, outcome.status))
    if errors != outcome.errors.encode():
        problems.append("standard error %r, expected %r" % (errors.decode(errors="replace"),
                                                            outcome.errors))
    if outcome.status != 128 + signal.SIGKILL:
        ending = outcome.prompt if outcome.last_line is None else outcome.last_line.encode() + b"\n"
        if not shown_ending(ending):
            problems.append("output ends %r, expected %r" % (output[-200:], ending))
    return problems


def read_file(directory, name):
    """What the file name in directory holds, or None."""
    try:
        with open(os.path.join(directory, name), "rb") as held:
            return held.read()
    except OSError:
        return None


def change_arguments(rng, book, kind):
    """A command line that renames or removes in book (kind: "rename
    student" ...), with an old name there most of the time, and at times one
    near a name there; returns it, whether it is of a column, the old name
    and the new one (or None)."""
    column = kind.endswith("column")
    table = book.titles if column else book.names
    draw = rng.random()
    old = (rng.choice(table) if table and draw < 0.7 else
           near_duplicate(rng, rng.choice(table)) if table and draw < 0.8 else
           rng.choice(NEW_NAMES))
    new = None
    if kind.startswith("rename"):
        new = rng.choice(table) if table and rng.random() < 0.1 else rng.choice(NEW_NAMES)
    option = "--" + kind.replace(" ", "-")
    return [option, "--", old] + ([] if new is None else [new]), column, old, new


def final_grades(program, directory, name, kind):
    """What a rename (kind) must keep of the grades of the score file name:
    --grades as shown, for a column; the rows of --grades-csv but their
    names, for a student, each as a list of cells. None where they are not
    worked out."""
    if not kind.startswith("rename"):
        return None
    column = kind.endswith("column")
    shown = subprocess.run([program, "--grades" if column else "--grades-csv", name],
                           cwd=directory, capture_output=True, timeout=20)
    if shown.returncode != 0:
        return None
    if column:
        return shown.stdout
    rows = csv.reader(io.StringIO(shown.stdout.decode("utf-8", "surrogateescape")))
    return sorted(row[1:] for row in rows)


def same_grades(before, after):
    """True when the grades after a rename are those before (when those were worked out)."""
    return before is None or before == after


def after_the_session(program, directory, rng, events):
    """Runs a few commands that rename, remove, undo and redo on a score file
    the session left in directory, against a model of the two stacks of
    its history; returns what went wrong."""
    names = [name for name in AFTER_FILES if loads(read_file(directory, name) or b"x")]
    if not names:
        return []
    name = rng.choice(names)
    grading_name = grading_file_name(name)
    problems = []
    # The two stacks of the changes made here, each save as the files
    # before it and after it; the session's own saves lie below them, and
    # are not undone here.
    undo_stack = []
    redo_stack = []
    tried = []
    history_there = os.path.exists(os.path.join(directory, name[:name.rfind(".")] +
                                                ".history.csv"))
    for _ in range(rng.randint(1, 8)):
        book_text = read_file(directory, name)
        grading_text = read_file(directory, grading_name)
        kinds = ["rename student", "rename column", "remove student", "remove column", "redo"]
        if undo_stack:
            kinds += ["undo"] * 3
        kind = rng.choice(kinds)
        if kind in ("undo", "redo"):
            command = ["--" + kind]
        else:
            command, column, old, new = change_arguments(rng, Book.load(book_text), kind)
        arguments = [command[0], name] + command[1:]
        grades_before = final_grades(program, directory, name, kind)
        done = subprocess.run([program] + arguments, cwd=directory, capture_output=True,
                              timeout=20, env=dict(os.environ, **HISTORY_ENVIRONMENT))
        after = (read_file(directory, name), read_file(directory, grading_name))
        said = "%r ended %d: %r %r (after %r)" % (arguments, done.returncode, done.stdout,
                                                  done.stderr, tried)
        tried.append(arguments[:1] + arguments[2:] + [done.returncode])
        events[{"undo": "undone", "redo": "redone"}.get(kind) or
               ("renamed" if kind.startswith("rename") else "removed after")] += 1
        events["refused after"] += done.returncode == 2
        if done.returncode == 2:
            if after != (book_text, grading_text) or done.stdout or not done.stderr:
                problems.append("refused, but not as a refusal: " + said)
            if kind == "undo":
                problems.append("an undo after a recorded change refused: " + said)
            if kind == "redo" and redo_stack:
                problems.append("a redo after an undo refused: " + said)
            if kind == "redo" and not redo_stack and \
                    b"has no undone save to do again" not in done.stderr:
                problems.append("a redo with nothing undone refused in other words: " + said)
            if kind not in ("undo", "redo") and \
                    predict_change(Book.load(book_text), grading_text, column, old, new)[0] == 0:
                problems.append("refused, but the model does it: " + said)
            if kind not in ("undo", "redo"):
                table = getattr(Book.load(book_text), "titles" if column else "names")
                if old not in table and \
                        done.stderr != no_entry_refusal(name, column, old, table).encode():
                    problems.append("refused a name not there in other words: " + said)
            continue
        if done.returncode != 0:
            problems.append(said)
            continue
        if kind in ("undo", "redo"):
            if not history_there:
                problems.append("stepped without a history: " + said)
            if kind == "redo" and not redo_stack:
                problems.append("done again with nothing undone: " + said)
                break
            # The book as it was, in the order a save writes it, and the
            # grading file byte for byte.
            before, after_save = (undo_stack if kind == "undo" else redo_stack).pop()
            expected = before if kind == "undo" else after_save
            (redo_stack if kind == "undo" else undo_stack).append((before, after_save))
            if Book.load(after[0]).text() != Book.load(expected[0]).text() or \
                    after[1] != expected[1]:
                problems.append("the %s did not give back the files as they were: %s, %r" %
                                (kind, said, after))
        else:
            status, book, grading = predict_change(Book.load(book_text), grading_text, column,
                                                   old, new)
            if status != 0:
                problems.append("done, but the model refuses it: " + said)
            elif after[0] != book.text():
                problems.append("%s: the file holds %r, expected %r" % (said, after[0],
                                                                         book.text()))
            elif grading is not None and parsed_grading(after[1] or b"") != grading:
                problems.append("%s: the grading file is %r" % (said, after[1]))
            elif kind.startswith("rename") and \
                    not same_grades(grades_before, final_grades(program, directory, name, kind)):
                problems.append("%s: the final grades changed" % said)
            undo_stack.append(((book_text, grading_text), after))
            redo_stack = []
        if not done.stdout.startswith((b"Renamed ", b"Removed ", b"Put ", b"Did ")):
            problems.append("done, and said nothing: " + said)
        problems += history_problems(directory, name)
        history_there = True
    return problems


def run_session(program, resave, files, seed):
    """Runs one session; returns (None when it passed, else a report; what it tried)."""
    rng = random.Random(seed)
    arguments, typed, opened, left, times, records, stop_signal, change = \
        session_input(rng, files)
    limit = rng.choice([128, 256, 512]) if rng.random() < 0.1 else 0
    files = dict(files, **left)
    with tempfile.TemporaryDirectory(prefix="gbrs") as directory:
        outcome = run_model(files, opened, bool(arguments), typed, limit, stop_signal,
                            mtimes=times, change=change, records=records,
                            folder=os.path.realpath(directory).encode())
        prepare_folder(directory, files, times, records, opened)
        problems = []
        step = (change[0], write_over(directory, opened, change[1])) if change else None
        result = run_program([program] + arguments, typed, directory, limit, stop_signal, step)
        if result is None:
            problems.append("did not end within 5 seconds")
        else:
            status, output, errors = result
            problems += outcome_problems(outcome, status, output, errors, output.endswith)
            problems += folder_problems(resave, directory, files, outcome.files)
        events = collections.Counter(outcome.events)
        after = random.Random(seed * 7919 + 1)
        if result is not None and not problems and after.randrange(100) < AFTER_SHARE:
            problems += after_the_session(program, directory, after, events)
    if not problems:
        return None, events
    return "session with seed %d failed:\n  %s\n  arguments: %r, signal %d, change %r\n" \
        "  recovery files: %r, records %r\n  input: %r" % (
            seed, "\n  ".join(problems), arguments, stop_signal, change, left, records,
            typed), \
        events


def run_all(description, run_one, default_sessions, label):
    """Reads the command line (--program, --resave, --examples, --sessions,
    --seed, --jobs) and runs the sessions, run_one(program, resave, files,
    seed) each; prints the failures and a count; returns the exit status."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--program", required=True)
    parser.add_argument("--resave", required=True)
    parser.add_argument("--examples", required=True, help="folder holding class.txt")
    parser.add_argument("--sessions", type=int, default=default_sessions)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()

    program = os.path.abspath(args.program)
    resave = os.path.abspath(args.resave)
    files = fixtures(args.examples)
    seeds = range(args.seed, args.seed + args.sessions)
    failures = 0
    tried = collections.Counter()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for report, events in pool.map(lambda seed: run_one(program, resave, files, seed),
                                       seeds):
            tried.update(events)
            if report:
                failures += 1
                print(report, flush=True)
    print("%s: %d passed, %d failed; %s" % (
        label, args.sessions - failures, failures,
        ", ".join("%d %s" % (tried[event], text) for event, text in EVENTS)))
    return 1 if failures else 0


if __name__ == "__main__":
    os.environ.pop("XDG_STATE_HOME", None)  # the fallback recovery file goes under HOME
    sys.exit(run_all(__doc__.splitlines()[0], run_session, 2000, "sessions"))
