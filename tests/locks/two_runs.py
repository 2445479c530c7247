#!/usr/bin/env python3
"""Two runs on one file, as a teacher's second window makes them.

Each check starts real runs of the program on one score file, types at each
in turn and waits each time until it has read everything and waits for more:

- the first saves first, then the second: the second run was told at once
  that the file is open in another run (with that run's process number),
  its own recovery file did not take the first one's name, and its save
  over the file is refused, because the file no longer holds what it
  loaded, so that it saves under another name; both books survive;
- the second saves first, then the first: the same, the other way round;
- a run killed with SIGKILL leaves no lock: the next run is told of no
  other run, is offered the recovery file the killed one left, takes it
  and saves it over the file; the run after that is offered nothing;
- where /proc/locks cannot be read (hidden by a bind mount, which needs
  root), the warning comes without the process number;
- a run that opens a file while another program holds the class's lock
  file (.book.txt.lock) says so, waits, and goes on once it is let go; a
  SIGTERM during the wait ends it at once;
- a save over the file while another run holds the class's lock waits, and
  goes on once it is let go; held for the whole 10 seconds, the save is
  refused (the file is being saved by another run; or, held by another
  program, it is locked by another program) and the question asked again,
  the work kept; a SIGTERM during a save's wait ends the run at once, the
  work in the recovery file;
- a reader's flock on the class file itself holds no command back; the
  lock file held by another program (flock from util-linux) or a file
  planted at its name refuses the commands in their words;
- a command that changes the file (--rename-student, --remove-column,
  --undo) while a run has it open is refused, with that run's process
  number (without it where /proc/locks is hidden), and changes nothing;
  once the run has ended, the rename goes ahead;
- two runs started at the same moment, many times over: each time exactly
  one of them is told of the other, with its process number, and both hold
  their lock on the file, so that a third run would see either; and the
  same again with the change of the first lock into the shared one made
  slow (SHIM, a preload library that lets the old lock go a moment before it
  takes the new one, as flock may), so that the second run tries right in
  between.

Usage: two_runs.py PROGRAM SHIM
"""
import concurrent.futures
import ctypes
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from send_signal import unread_bytes, waits_at_prompt  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from history_check import history_problems  # noqa: E402

BOOK = b"2 2\nBaker\n72 81 \nClark\n64 70 \nExam\nQuiz\n"
WITH_ADAMS = b"3 2\nAdams\n1 2 \nBaker\n72 81 \nClark\n64 70 \nExam\nQuiz\n"
CLARK_99 = b"2 2\nBaker\n72 81 \nClark\n99 70 \nExam\nQuiz\n"
CHANGED = (b"<book.txt> was changed by another program since it was loaded, so it is kept: "
           b"save under another name\n")


def warning(process):
    """What a second run says at once, with the first run's process number."""
    number = b"" if process is None else b" (process %d)" % process
    return (b"<book.txt> is open in another gradebook run%s: if it saves first, your save "
            b"will be refused: then save under another name.\n" % number)


class Run:
    """The program on pipes in a folder: keys typed, what it showed."""

    def __init__(self, command, directory):
        self.process = subprocess.Popen(command, cwd=directory, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=dict(os.environ, TZ="UTC0"))
        for stream in (self.process.stdout, self.process.stderr):
            flags = fcntl.fcntl(stream, fcntl.F_GETFL)
            fcntl.fcntl(stream, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        self.shown = b""
        self.errors = b""
        self.settle()

    def take_output(self):
        for stream, name in ((self.process.stdout, "shown"), (self.process.stderr, "errors")):
            try:
                chunk = os.read(stream.fileno(), 65536)
            except BlockingIOError:
                continue
            setattr(self, name, getattr(self, name) + chunk)

    def waits(self):
        """True when the run waits in its poll with nothing typed left unread."""
        return unread_bytes(self.process.stdin.fileno()) == 0 and \
            waits_at_prompt(self.process.pid)

    def settle(self, seconds=10):
        """Waits until the run waits for more, or has ended, at most seconds."""
        deadline = time.monotonic() + seconds
        while self.process.poll() is None and not self.waits():
            if time.monotonic() > deadline:
                self.process.kill()
                raise SystemExit("a run neither waited nor ended; shown: %r" % self.shown[-400:])
            time.sleep(0.005)
        time.sleep(0.01)
        self.take_output()

    def type(self, text, seconds=10):
        self.process.stdin.write(text)
        self.process.stdin.flush()
        self.settle(seconds)

    def end(self):
        """Ends the input; returns the exit status."""
        self.process.stdin.close()
        status = self.process.wait(timeout=10)
        self.take_output()
        return status


def read(directory, name):
    try:
        with open(os.path.join(directory, name), "rb") as saved:
            return saved.read()
    except OSError:
        return None


def problem_unless(condition, text, problems):
    if not condition:
        problems.append(text)


def two_runs(program, directory, first_saves_first):
    """Runs A and B on book.txt; A adds a student, B changes a score; one saves,
    then the other, whose save over the file is refused."""
    problems = []
    with open(os.path.join(directory, "book.txt"), "wb") as book:
        book.write(BOOK)
    first = Run([program, "book.txt"], directory)
    first.type(b"n\nAdams\n1 2\n")
    second = Run([program, "book.txt"], directory)
    problem_unless(warning(first.process.pid) in second.shown,
                   "the second run was not told of the first: %r" % second.shown[:300], problems)
    problem_unless(b"is open in another" not in first.shown,
                   "the first run was told of another", problems)
    problem_unless(second.errors == b"", "the first run's recovery file was offered: %r" %
                   second.errors, problems)
    second.type(b"c\nClark\nExam\n99\n")
    problem_unless(read(directory, "book.txt.save") == WITH_ADAMS and
                   read(directory, "book.txt.save.1") == CLARK_99,
                   "each run's recovery file does not hold its book", problems)
    earlier, later = (first, second) if first_saves_first else (second, first)
    earlier.type(b"q\ny\nbook.txt\n")
    problem_unless(earlier.end() == 0, "the first save did not end the run", problems)
    later.type(b"q\ny\nbook.txt\n")
    problem_unless(later.shown.endswith(CHANGED + b"Would you like to save the scores to a file "
                                                  b"(y or n)?: "),
                   "the later save over the file was not refused: %r" % later.shown[-300:],
                   problems)
    later.type(b"y\nother.txt\n")
    problem_unless(later.end() == 0, "the later save under another name did not end the run",
                   problems)
    earlier_book, later_book = (WITH_ADAMS, CLARK_99) if first_saves_first else \
        (CLARK_99, WITH_ADAMS)
    problem_unless(read(directory, "book.txt") == earlier_book,
                   "book.txt does not hold the first save", problems)
    problem_unless(read(directory, "other.txt") == later_book,
                   "other.txt does not hold the later save", problems)
    left = sorted(set(os.listdir(directory)) -
                  {"book.txt", "other.txt", "book.history.csv", "other.history.csv",
                   ".book.txt.lock", ".other.txt.lock"})
    problem_unless(left == [], "left behind: %s" % left, problems)
    problems += history_problems(directory, "book.txt", saves=1)
    problems += history_problems(directory, "other.txt", saves=1)
    return problems


def killed_run(program, directory):
    """A run killed with SIGKILL: no lock left, its work offered and taken back."""
    problems = []
    with open(os.path.join(directory, "book.txt"), "wb") as book:
        book.write(BOOK)
    killed = Run([program, "book.txt"], directory)
    killed.type(b"n\nAdams\n1 2\nc\nClark\n")
    killed.process.send_signal(signal.SIGKILL)
    killed.process.wait(timeout=10)
    with open("/proc/locks") as locks:
        held = [line for line in locks if " %d " % killed.process.pid in line]
    problem_unless(held == [], "the killed run left locks: %r" % held, problems)
    problem_unless(read(directory, "book.txt.save") == WITH_ADAMS,
                   "the killed run's recovery file does not hold its book", problems)
    taking = Run([program, "book.txt"], directory)
    problem_unless(b"is open in another" not in taking.shown,
                   "the next run was told of the killed one", problems)
    when = time.strftime("%Y-%m-%d %H:%M",
                         time.gmtime(os.stat(os.path.join(directory, "book.txt.save")).st_mtime))
    problem_unless(taking.errors == b"<book.txt.save>: %s, 3 students, 2 columns\n" %
                   when.encode(), "the recovery file was not listed: %r" % taking.errors, problems)
    problem_unless(taking.shown == b"Open <book.txt.save> instead (y or n)? ",
                   "the recovery file was not offered: %r" % taking.shown, problems)
    taking.type(b"y\nq\ny\nbook.txt\n")
    problem_unless(taking.end() == 0 and read(directory, "book.txt") == WITH_ADAMS,
                   "the work taken back was not saved over the file", problems)
    problem_unless(sorted(os.listdir(directory)) ==
                   [".book.txt.lock", "book.history.csv", "book.txt"],
                   "left behind: %s" % sorted(os.listdir(directory)), problems)
    problems += history_problems(directory, "book.txt", saves=1)
    after = Run([program, "book.txt"], directory)
    after.type(b"q\nn\n")
    problem_unless(after.end() == 0 and after.errors == b"" and b"Open <" not in after.shown,
                   "a recovery file taken back and saved was offered again", problems)
    return problems


def hidden_process(program, directory):
    """The second run where /proc/locks shows nothing: the warning without a number."""
    with open(os.path.join(directory, "book.txt"), "wb") as book:
        book.write(BOOK)
    first = Run([program, "book.txt"], directory)
    hidden = ["unshare", "--mount", "sh", "-c",
              'mount --bind /dev/null /proc/locks && exec "$0" book.txt', program]
    if os.geteuid() != 0 or subprocess.run(hidden[:2] + ["true"],
                                           capture_output=True).returncode != 0:
        first.end()
        print("/proc/locks hidden: no mount namespace can be made here; skipped")
        return []
    second = Run(hidden, directory)
    problems = []
    problem_unless(warning(None) in second.shown,
                   "without /proc/locks, the warning is not %r: %r" % (warning(None),
                                                                       second.shown[:300]),
                   problems)
    first.end()
    second.end()
    return problems


def open_refusal(process):
    """What a command that changes book.txt says while the run process has it open."""
    number = b"" if process is None else b" (process %d)" % process
    return b"gradebook: <book.txt> is open in another gradebook run%s: nothing is changed\n" % \
        number


def change_while_open(program, directory):
    """The commands that change the file, while a run has it open: refused."""
    with open(os.path.join(directory, "book.txt"), "wb") as book:
        book.write(BOOK)
    first = Run([program, "book.txt"], directory)
    problems = []
    hidden = ["unshare", "--mount", "sh", "-c",
              'mount --bind /dev/null /proc/locks && exec "$0" "$@"', program]
    can_hide = os.geteuid() == 0 and subprocess.run(hidden[:2] + ["true"],
                                                    capture_output=True).returncode == 0
    commands = [["--rename-student", "book.txt", "Baker", "Brown"],
                ["--remove-column", "book.txt", "Quiz"], ["--undo", "book.txt"]]
    for command in commands:
        for prefix, process in [([program], first.process.pid)] + \
                ([(hidden, None)] if can_hide else []):
            done = subprocess.run(prefix + command, cwd=directory, capture_output=True,
                                  timeout=20)
            problem_unless(done.returncode == 2 and done.stdout == b"" and
                           done.stderr == open_refusal(process),
                           "%s while a run has the file open: %d %r" %
                           (command[0], done.returncode, done.stderr), problems)
    problem_unless(read(directory, "book.txt") == BOOK and
                   set(os.listdir(directory)) <= {"book.txt", "book.txt.save", ".book.txt.lock"},
                   "a refused command changed the folder: %r" % os.listdir(directory), problems)
    first.end()
    done = subprocess.run([program] + commands[0], cwd=directory, capture_output=True,
                          timeout=20)
    problem_unless(done.returncode == 0 and read(directory, "book.txt").startswith(b"2 2\nBrown"),
                   "the rename once the run ended: %d %r" % (done.returncode, done.stderr),
                   problems)
    return problems


# The number of the clock_nanosleep system call on x86-64: a run waiting for
# the class's lock pauses in it between two tries.
CLOCK_NANOSLEEP = "230"


def waits_for_lock(process):
    """Waits until process pauses between tries for a lock; True when it does."""
    deadline = time.monotonic() + 5
    while process.poll() is None and time.monotonic() < deadline:
        try:
            with open("/proc/%d/syscall" % process.pid) as syscall:
                if syscall.read().split()[0] == CLOCK_NANOSLEEP:
                    return True
        except OSError:
            pass
        time.sleep(0.005)
    return False


class HeldLock:
    """The class's lock file .book.txt.lock, held here: as another program
    holds it (this test), or, with its name given as gradebook's (prctl), as
    another gradebook run holds it for a moment."""

    def __init__(self, directory, as_run):
        self.fd = os.open(os.path.join(directory, ".book.txt.lock"),
                          os.O_RDWR | os.O_CREAT, 0o600)
        self.as_run = as_run
        self.held = False

    def name(self, name):
        # PR_SET_NAME: the name /proc/N/comm gives, of this (the main) thread.
        ctypes.CDLL(None).prctl(15, name, 0, 0, 0)

    def take(self):
        if self.as_run:
            self.name(b"gradebook")
        fcntl.flock(self.fd, fcntl.LOCK_EX)
        self.held = True

    def let_go(self):
        fcntl.flock(self.fd, fcntl.LOCK_UN)
        self.held = False
        if self.as_run:
            self.name(b"python3")

    def close(self):
        if self.held:
            self.let_go()
        os.close(self.fd)


LOCKED_BY_PROGRAM = b"<book.txt> is locked by another program: waiting up to 10 seconds\n"


def held_lock(program, directory):
    """The class's lock held by another program: the run says so, then waits;
    once it is let go, the run goes on alone; a SIGTERM ends the wait."""
    problems = []
    with open(os.path.join(directory, "book.txt"), "wb") as book:
        book.write(BOOK)
    held = HeldLock(directory, False)
    held.take()
    waiting = subprocess.Popen([program, "book.txt"], cwd=directory, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    problem_unless(waits_for_lock(waiting), "the run did not wait for the lock", problems)
    held.let_go()
    deadline = time.monotonic() + 5
    while waiting.poll() is None and not waits_at_prompt(waiting.pid) and \
            time.monotonic() < deadline:
        time.sleep(0.005)
    problem_unless(waiting.pid in lock_holders(os.path.join(directory, "book.txt")),
                   "once the lock was let go, the run did not lock the file", problems)
    shown, _ = waiting.communicate(b"q\nn\n", timeout=10)
    problem_unless(shown.startswith(LOCKED_BY_PROGRAM) and b"is open in another" not in shown and
                   waiting.returncode == 0,
                   "the run that waited did not say so first, or did not go on as alone: %r" %
                   shown[:200], problems)
    held.take()
    stopped = subprocess.Popen([program, "book.txt"], cwd=directory, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if waits_for_lock(stopped):
        stopped.send_signal(signal.SIGTERM)
        try:
            shown, _ = stopped.communicate(timeout=2)
        except subprocess.TimeoutExpired:
            stopped.kill()
            shown, _ = stopped.communicate()
        problem_unless(stopped.returncode == 143 and
                       shown.endswith(b"\nTerminated: scores not saved\n"),
                       "SIGTERM during the wait did not end the run at once: %r, %r" %
                       (stopped.returncode, shown[-200:]), problems)
    else:
        problems.append("the second run did not wait for the lock")
        stopped.kill()
        stopped.communicate()
    held.close()
    return problems


QUESTION = b"\nWould you like to save the scores to a file (y or n)?: "
BEING_SAVED = (b"<book.txt> is being saved by another gradebook run, so it is kept: save again, "
               b"or under another name" + QUESTION)
SAVE_LOCKED = (b"<book.txt> is locked by another program, so it is kept: save again, or under "
               b"another name" + QUESTION)


def save_waits_for_lock(program, directory):
    """A save over the file while the class's lock is held here: as another
    gradebook run holds it, the save waits and goes on once it is let go;
    held for the whole 10 seconds, the save is refused in the words for a run
    and for another program; a SIGTERM during the wait ends the run."""
    problems = []
    with open(os.path.join(directory, "book.txt"), "wb") as book:
        book.write(BOOK)
    held = HeldLock(directory, True)
    saving = Run([program, "book.txt"], directory)
    saving.type(b"c\nClark\nExam\n99\nq\ny\n")
    held.take()
    saving.process.stdin.write(b"book.txt\n")
    saving.process.stdin.flush()
    problem_unless(waits_for_lock(saving.process), "the save did not wait for the lock",
                   problems)
    time.sleep(0.2)
    held.let_go()
    problem_unless(saving.end() == 0 and read(directory, "book.txt") == CLARK_99,
                   "once the lock was let go, the save was not made: %r" % saving.shown[-200:],
                   problems)
    # Each run is started before the lock is taken here, since a run that
    # opens the file takes that lock for a moment too.
    for as_run, refusal, other in ((True, BEING_SAVED, b"other.txt"),
                                   (False, SAVE_LOCKED, b"another.txt")):
        held.close()
        held = HeldLock(directory, as_run)
        refused = Run([program, "book.txt"], directory)
        refused.type(b"n\nAdams\n1 2\nq\ny\n")
        held.take()
        start = time.monotonic()
        refused.type(b"book.txt\n", 20)
        waited = time.monotonic() - start
        problem_unless(refused.shown.endswith(refusal) and 9.5 < waited < 15,
                       "held for the whole wait, the save was not refused after 10 s: %.1f s, %r" %
                       (waited, refused.shown[-300:]), problems)
        problem_unless(read(directory, "book.txt") == CLARK_99, "the file was replaced", problems)
        held.let_go()
        refused.type(b"y\n" + other + b"\n")
        problem_unless(refused.end() == 0 and read(directory, other.decode()) is not None,
                       "after the refusal, a save under another name was not made", problems)
    stopped = Run([program, "book.txt"], directory)
    stopped.type(b"c\nBaker\nQuiz\n1\nq\ny\n")
    held.take()
    stopped.process.stdin.write(b"book.txt\n")
    stopped.process.stdin.flush()
    if waits_for_lock(stopped.process):
        stopped.process.send_signal(signal.SIGTERM)
        try:
            stopped.process.wait(timeout=1)
        except subprocess.TimeoutExpired:
            stopped.process.kill()
        stopped.take_output()
        problem_unless(stopped.process.returncode == 143 and stopped.shown.endswith(
            b"\nTerminated: scores saved to <book.txt.save>\n") and
            read(directory, "book.txt.save") == b"2 2\nBaker\n72 1 \nClark\n99 70 \nExam\nQuiz\n",
            "SIGTERM during the save's wait did not end the run at once, the work kept: %r" %
            stopped.shown[-200:], problems)
    else:
        problems.append("the third save did not wait for the lock")
        stopped.process.kill()
    held.close()
    return problems


def foreign_locks(program, directory):
    """Locks that are no run's: a reader's flock on the class file itself is
    no run's mark (the commands go ahead); the class's lock file held by
    another program (flock from util-linux) refuses the commands in its
    words; a file planted at the lock file's name refuses them too."""
    problems = []
    with open(os.path.join(directory, "book.txt"), "wb") as book:
        book.write(BOOK)
    reader = subprocess.Popen(["flock", "-s", "book.txt", "sleep", "60"], cwd=directory)
    time.sleep(0.2)
    done = subprocess.run([program, "--rename-student", "book.txt", "Baker", "Brown"],
                          cwd=directory, capture_output=True, timeout=20)
    problem_unless(done.returncode == 0 and read(directory, "book.txt").startswith(b"2 2\nBrown"),
                   "a reader's flock on the class held back a command: %d %r" %
                   (done.returncode, done.stderr), problems)
    reader.kill()
    reader.wait()
    changed = read(directory, "book.txt")
    holder = subprocess.Popen(["flock", "-x", ".book.txt.lock", "sleep", "60"], cwd=directory)
    time.sleep(0.2)
    done = subprocess.run([program, "--rename-student", "book.txt", "Brown", "Baker"],
                          cwd=directory, capture_output=True, timeout=30)
    problem_unless(done.returncode == 2 and done.stderr ==
                   b"gradebook: <book.txt> is locked by another program: nothing is changed\n" and
                   read(directory, "book.txt") == changed,
                   "the lock file held by another program: %d %r" %
                   (done.returncode, done.stderr), problems)
    holder.kill()
    holder.wait()
    os.unlink(os.path.join(directory, ".book.txt.lock"))
    with open(os.path.join(directory, "other.txt"), "wb"):
        pass
    os.link(os.path.join(directory, "other.txt"), os.path.join(directory, ".book.txt.lock"))
    done = subprocess.run([program, "--rename-student", "book.txt", "Brown", "Baker"],
                          cwd=directory, capture_output=True, timeout=20)
    problem_unless(done.returncode == 2 and done.stderr ==
                   b"gradebook: <book.txt> cannot be locked, since <.book.txt.lock> is not this "
                   b"class's own (another user's file, a file with another name too, or open to "
                   b"more people than <book.txt>): nothing is changed\n" and
                   read(directory, "book.txt") == changed,
                   "a planted lock file: %d %r" % (done.returncode, done.stderr), problems)
    return problems


# How many pairs start together, with the lock's change as the kernel makes
# it and made slow, and how many pairs run at once.
PAIRS = 100
PAIRS_AT_ONCE = 4


def lock_holders(path):
    """The processes that hold a flock on the file at path, by /proc/locks."""
    inode = os.stat(path).st_ino
    holders = set()
    with open("/proc/locks") as locks:
        for line in locks:
            fields = line.split()
            if len(fields) > 5 and fields[1] == "FLOCK" and fields[5].endswith(":%d" % inode):
                holders.add(int(fields[4]))
    return holders


def started_together(program, shim):
    """Two runs on one new book.txt, let go at the same moment: each waits in a
    shell until a line comes on its input, and both lines go at once. Returns
    what went wrong, or None."""
    directory = tempfile.mkdtemp(prefix="gblock")
    try:
        with open(os.path.join(directory, "book.txt"), "wb") as book:
            book.write(BOOK)
        start = 'read -r _ && export LD_PRELOAD="$1" && exec "$0" book.txt'
        runs = [subprocess.Popen(["sh", "-c", start, program, shim], cwd=directory,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=dict(os.environ, TZ="UTC0"))
                for _ in range(2)]
        time.sleep(0.02)
        for run in runs:
            os.write(run.stdin.fileno(), b"go\n")
        deadline = time.monotonic() + 10
        while not all(run.poll() is not None or
                      (unread_bytes(run.stdin.fileno()) == 0 and waits_at_prompt(run.pid))
                      for run in runs):
            if time.monotonic() > deadline:
                break
            time.sleep(0.002)
        holders = lock_holders(os.path.join(directory, "book.txt"))
        shown = []
        for run in runs:
            out, _ = run.communicate(timeout=10)
            shown.append(out)
        told = [warning(other.pid) in out for out, other in zip(shown, reversed(runs))]
        if told.count(True) != 1:
            return "%d of the two runs were told of the other" % told.count(True)
        if not {run.pid for run in runs} <= holders:
            return "only %d of the two runs held a lock on the file" % \
                len({run.pid for run in runs} & holders)
        return None
    finally:
        shutil.rmtree(directory)


def together_many_times(program, shim):
    """PAIRS pairs of runs started together, PAIRS_AT_ONCE at a time."""
    with concurrent.futures.ThreadPoolExecutor(PAIRS_AT_ONCE) as pool:
        outcomes = list(pool.map(lambda _: started_together(program, shim), range(PAIRS)))
    wrong = [outcome for outcome in outcomes if outcome is not None]
    if not wrong:
        return []
    kinds = sorted(set(wrong))
    return ["in %d of %d pairs started together: %s" % (len(wrong), PAIRS, "; ".join(
        "%s (%d times)" % (kind, wrong.count(kind)) for kind in kinds))]


def main():
    program = os.path.abspath(sys.argv[1])
    shim = os.path.abspath(sys.argv[2])
    failures = 0
    checks = [("the first run saves first", lambda d: two_runs(program, d, True)),
              ("the second run saves first", lambda d: two_runs(program, d, False)),
              ("a run killed with SIGKILL", lambda d: killed_run(program, d)),
              ("/proc/locks hidden", lambda d: hidden_process(program, d)),
              ("the class's lock held by another program",
               lambda d: held_lock(program, d)),
              ("a save while another run or program holds the class's lock",
               lambda d: save_waits_for_lock(program, d)),
              ("locks that are no run's", lambda d: foreign_locks(program, d)),
              ("a command that changes the file while a run has it open",
               lambda d: change_while_open(program, d)),
              ("two runs started together",
               lambda d: together_many_times(program, "")),
              ("two runs started together, the lock's change made slow",
               lambda d: together_many_times(program, shim))]
    for label, check in checks:
        directory = tempfile.mkdtemp(prefix="gblock")
        try:
            problems = check(directory)
        finally:
            shutil.rmtree(directory)
        for problem in problems:
            print("%s: %s" % (label, problem))
        failures += len(problems)
        if not problems:
            print("%s: as it should be" % label)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
