#!/usr/bin/env python3
"""Two runs that save one file at the same moment, hundreds of times.

Each try starts two runs on one class.txt: one changes Baker, Ben's Final
to 11, the other Chen, Li's to 22; both answer q and y and wait at the
file name's prompt, and then both are given class.txt at the same moment.
Of the two, one save must replace the file and the other be refused (the
file was changed since it was loaded, or is being saved by the other run)
with the question asked again; its input then ends, and its change must be
in the recovery file that its last line names. A change is lost without a
word when a run ended as saved, with nothing said after its file name,
while the file does not hold its change, or when a refused run's recovery
file does not hold it. The history beside the file records the one save
that landed, whole, its Book the hash of the file's bytes; both took the
class's lock file, .class.txt.lock, which stays, 0600 (0660 for a class
that its group may write).

The tries are made piped, and again with the disk made slow: every fsync
of both runs delayed by strace (-e inject=fsync:delay_exit=...), so that
the time between a run's check of the file and its rename is long.

Usage: saves_at_once.py PROGRAM [TRIES [SLOW_TRIES]]
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from send_signal import unread_bytes, waits_at_prompt  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from history_check import history_problems  # noqa: E402

BOOK = b"3 1\nAdams, Ann\n70 \nBaker, Ben\n68 \nChen, Li\n75 \nFinal\n"
CHANGES = [(b"c\nBaker, Ben\nFinal\n11\nq\ny\n", b"Baker, Ben\n11 \n"),
           (b"c\nChen, Li\nFinal\n22\nq\ny\n", b"Chen, Li\n22 \n")]
SAVE_PROMPT = b"Enter the file name where you want the scores saved: "
SAVE_QUESTION = b"Would you like to save the scores to a file (y or n)?: "
REFUSALS = [b"<class.txt> was changed by another program since it was loaded, so it is kept: "
            b"save under another name\n",
            b"<class.txt> is being saved by another gradebook run, so it is kept: save again, "
            b"or under another name\n"]
KEPT = re.compile(rb"\nEnd of input: scores saved to <([^>]*)>\n$")
# How long strace makes each fsync, in microseconds, for the slow tries.
FSYNC_DELAY = 30000
TRIES_AT_ONCE = 6


def program_pid(process, traced):
    """The program's own process: process itself, or the child that strace started."""
    if not traced:
        return process.pid
    try:
        with open("/proc/%d/task/%d/children" % (process.pid, process.pid)) as children:
            found = children.read().split()
    except OSError:
        return None
    return int(found[0]) if found else None


def settle(process, traced, deadline):
    """Waits until the run has read its input and waits for more, or has ended."""
    while process.poll() is None and time.monotonic() < deadline:
        pid = program_pid(process, traced)
        if pid and unread_bytes(process.stdin.fileno()) == 0 and waits_at_prompt(pid):
            return True
        time.sleep(0.002)
    return process.poll() is None


def one_try(program, slow):
    """One pair of runs that save at once; returns (lost, refused, problem or None)."""
    directory = tempfile.mkdtemp(prefix="gbonce")
    try:
        with open(os.path.join(directory, "class.txt"), "wb") as book:
            book.write(BOOK)
        command = [program, "class.txt"]
        if slow:
            command = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                       "inject=fsync:delay_exit=%d" % FSYNC_DELAY] + command
        environment = dict(os.environ)
        if slow:
            # LeakSanitizer cannot run under strace; the sanitizer builds' other
            # checks still do.
            environment["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        runs = [subprocess.Popen(command, cwd=directory, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
                for _ in CHANGES]
        deadline = time.monotonic() + 30
        for run, (typed, _) in zip(runs, CHANGES):
            run.stdin.write(typed)
            run.stdin.flush()
        for run in runs:
            settle(run, slow, deadline)
        # Both file names at the same moment.
        for run in runs:
            os.write(run.stdin.fileno(), b"class.txt\n")
        for run in runs:
            settle(run, slow, deadline)
        outputs = [run.communicate(timeout=30)[0] for run in runs]
        with open(os.path.join(directory, "class.txt"), "rb") as saved:
            final = saved.read()
        lost = 0
        refused = 0
        problems = []
        for run, output, (_, change) in zip(runs, outputs, CHANGES):
            after = output.rsplit(SAVE_PROMPT, 1)[-1]
            if run.returncode == 0 and after == b"":
                lost += change not in final
                continue
            kept = KEPT.search(after)
            if run.returncode == 1 and kept and any(after.startswith(refusal + SAVE_QUESTION)
                                                    for refusal in REFUSALS):
                refused += 1
                with open(os.path.join(directory, kept.group(1).decode()), "rb") as recovery:
                    lost += change not in recovery.read()
                continue
            problems.append("a run ended with status %d and %r" % (run.returncode, after[-300:]))
            lost += 1
        if refused != 1 and not problems:
            problems.append("%d of the two saves were refused" % refused)
        # The one save that landed, and it alone, is in the history.
        problems += history_problems(directory, "class.txt", saves=1)
        # Both saves took the class's lock file, made for the class's owner,
        # and its group where that may write the class.
        lock = os.path.join(directory, ".class.txt.lock")
        group = os.stat(os.path.join(directory, "class.txt")).st_mode & 0o020
        wanted = 0o660 if group else 0o600
        if not os.path.isfile(lock) or os.stat(lock).st_mode & 0o777 != wanted:
            problems.append("the class's lock file is not there as %o" % wanted)
        return lost, refused, "; ".join(problems) or None
    finally:
        shutil.rmtree(directory)


def tries(program, count, slow):
    """count tries; returns (how many lost a change, the problems seen)."""
    with concurrent.futures.ThreadPoolExecutor(TRIES_AT_ONCE) as pool:
        outcomes = list(pool.map(lambda _: one_try(program, slow), range(count)))
    lost = sum(1 for outcome in outcomes if outcome[0] > 0)
    problems = sorted({outcome[2] for outcome in outcomes if outcome[2]})
    return lost, problems


def main():
    program = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    slow_count = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    failed = False
    for label, number, slow in (("piped", count, False),
                                ("with every fsync slowed by %d ms" % (FSYNC_DELAY // 1000),
                                 slow_count, True)):
        if slow and shutil.which("strace") is None:
            print("saves at once, %s: no strace here; skipped" % label)
            continue
        lost, problems = tries(program, number, slow)
        print("saves at once, %s: %d tries, %d lost a change without a word" %
              (label, number, lost))
        for problem in problems:
            print("  " + problem)
        failed = failed or lost > 0 or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
