#!/usr/bin/env python3
"""A stop signal is never missed, and no input is endless.

Timing: hundreds of runs, on a pipe and at a pseudo-terminal, each of which
changes a score and then gets SIGTERM, SIGHUP, SIGQUIT or SIGINT (at the
menu, where Ctrl-C ends the run) at a random moment 0 to 5 ms after a
prompt appears: whether the signal lands before the program waits for
input, while it waits or while it writes, the run must end within a second
of it, with 128 plus the signal's number and the changed book in the
recovery file.

Endless input: after a change, input that never ends (/dev/zero's bytes, a
line over the length a text holds, or blank lines where a score is asked
for, or at the menu, once with the output never read, so that the program
waits to write it) must not keep the program from a SIGTERM: it ends
within a second, the recovery file written.

A FIFO at each name that someone else may take: at the recovery file's
name after its first update, and before the run, in place of the class
file before the save, typed at the save question with nobody reading it,
at a fallback recovery file's name, and as the class file given at the
start (the one before the run named once as not the teacher's recovery
file). None may hold the run up: each run ends within a second of its
SIGTERM, with what it said and the work where the points below say, and no
FIFO is opened that is not the teacher's own answer (a writer waits at each
one, which an open for reading would let go).

Usage: stop_signals.py PROGRAM [RUNS]
"""
import concurrent.futures
import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "terminal"))
from terminal import Ended, Terminal, locale_environment  # noqa: E402

BOOK = b"1 2\nClark\n64 70 \nExam\nQuiz\n"
CHANGED = b"1 2\nClark\n65 70 \nExam\nQuiz\n"
CHANGE = [b"c", b"Clark", b"Exam", b"65"]
SIGNALS = [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGINT]
MENU_PROMPT = b"Enter your choice: "


def piped_run(program, directory):
    """The program started on directory's book, its input and output on pipes."""
    with open(os.path.join(directory, "book.txt"), "wb") as book:
        book.write(BOOK)
    return subprocess.Popen([program, "book.txt"], cwd=directory, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def recovered(directory):
    """The recovery file's content, or None."""
    try:
        with open(os.path.join(directory, "book.txt.save"), "rb") as recovery:
            return recovery.read()
    except OSError:
        return None


def verdict(label, status, signal_number, seconds, directory):
    """What is wrong with how a run ended, or None."""
    problems = []
    if seconds is None:
        problems.append("did not end within a second of its signal")
    elif status != 128 + signal_number:
        problems.append("exit status %s, wanted %d" % (status, 128 + signal_number))
    if recovered(directory) != CHANGED:
        problems.append("the recovery file holds %r" % recovered(directory))
    return "%s: %s" % (label, "; ".join(problems)) if problems else None


def wait_for_end(process, seconds=1.0):
    """Seconds until process ended, or None when it did not within seconds."""
    start = time.monotonic()
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None
    return time.monotonic() - start


# ---- Timing ----

def timed_on_a_pipe(program, seed):
    rng = random.Random(seed)
    signal_number = rng.choice(SIGNALS)
    with tempfile.TemporaryDirectory(prefix="gbsig") as directory:
        process = piped_run(program, directory)
        process.stdin.write(b"\n".join(CHANGE) + b"\n")
        process.stdin.flush()
        shown = b""
        deadline = time.monotonic() + 10
        # The second menu prompt: the change is done.
        while shown.count(MENU_PROMPT) < 2 and time.monotonic() < deadline:
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                break
            shown += chunk
        time.sleep(rng.uniform(0, 0.005))
        process.send_signal(signal_number)
        reader = threading.Thread(target=process.stdout.read)
        reader.start()
        seconds = wait_for_end(process)
        reader.join()
        process.stdin.close()
        process.stdout.close()
        return verdict("pipe, seed %d, signal %d" % (seed, signal_number), process.returncode,
                       signal_number, seconds, directory)


def timed_at_a_terminal(program, seed):
    rng = random.Random(seed)
    signal_number = rng.choice(SIGNALS)
    with tempfile.TemporaryDirectory(prefix="gbsig") as directory:
        with open(os.path.join(directory, "book.txt"), "wb") as book:
            book.write(BOOK)
        terminal = Terminal([program, "book.txt"], directory, locale_environment("C.UTF-8"))
        try:
            for line in CHANGE[:-1]:
                terminal.type(line + b"\r")
            # The last answer is typed and not waited for: the signal comes
            # while the program shows the menu and goes to wait.
            os.write(terminal.master, CHANGE[-1] + b"\r")
            deadline = time.monotonic() + 10
            start = len(terminal.shown)
            while MENU_PROMPT not in terminal.shown[start:] and time.monotonic() < deadline:
                terminal.take_output(0.001)
            time.sleep(rng.uniform(0, 0.005))
            terminal.process.send_signal(signal_number)
            seconds = None
            end = time.monotonic() + 1
            while time.monotonic() < end:
                terminal.take_output(0.01)
                if terminal.process.poll() is not None:
                    seconds = time.monotonic() - (end - 1)
                    break
            status = terminal.process.poll()
            status = 128 - status if status is not None and status < 0 else status
        except Ended:
            status, seconds = terminal.end(), 0
        finally:
            terminal.close()
        return verdict("terminal, seed %d, signal %d" % (seed, signal_number), status,
                       signal_number, seconds, directory)


# ---- Endless input ----

def endless(program, label, beginning, endless_part, read_output=True):
    """A change, then beginning, then endless_part for ever: SIGTERM must end
    the run, even when nobody reads its output (without read_output), so
    that a write of it waits for ever."""
    with tempfile.TemporaryDirectory(prefix="gbsig") as directory:
        process = piped_run(program, directory)
        stop = threading.Event()

        def feed():
            try:
                process.stdin.write(b"\n".join(CHANGE) + b"\n" + beginning)
                while not stop.is_set():
                    process.stdin.write(endless_part)
            except (BrokenPipeError, ValueError):
                pass

        def drain():
            if not read_output:
                time.sleep(0.5)  # until the program waits to write
                return
            while os.read(process.stdout.fileno(), 1 << 20):
                pass

        threads = [threading.Thread(target=feed), threading.Thread(target=drain)]
        for thread in threads:
            thread.start()
        time.sleep(0.5)
        process.send_signal(signal.SIGTERM)
        seconds = wait_for_end(process)
        stop.set()
        for thread in threads:
            thread.join()
        process.stdout.close()
        return verdict(label, process.returncode, signal.SIGTERM, seconds, directory)


ENDLESS = [("zero bytes at the menu", b"", b"\0" * 65536, True),
           ("a line over the length of a text", b"n\n", b"x" * 65536, True),
           ("blank lines where a score is asked for", b"c\nClark\nQuiz\n", b"\n" * 65536, True),
           ("blank lines at the menu", b"", b"\n" * 4096, True),
           ("blank lines at the menu, its output never read", b"", b"\n" * 4096, False)]


# ---- A FIFO at each name ----

class WatchedFifo:
    """A FIFO with a writer waiting at it in a thread: the program's open of
    it for reading lets the writer go. (An open for writing alone, without a
    reader, fails at once.)"""

    def __init__(self, path):
        self.path = path
        os.mkfifo(path)
        self.opened = False
        self.thread = threading.Thread(target=self.wait)
        self.thread.start()
        time.sleep(0.05)

    def wait(self):
        try:
            fd = os.open(self.path, os.O_WRONLY)
        except OSError:
            return
        self.opened = True
        os.close(fd)

    def release(self):
        """Lets the writer go; returns whether the program opened the FIFO."""
        time.sleep(0.02)
        opened_before = self.opened
        try:
            fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
            time.sleep(0.05)
            os.close(fd)
        except OSError:
            pass
        self.thread.join(timeout=2)
        return opened_before


def fifo_run(program, directory, arguments, typed, after=None, between=None):
    """Runs the program on directory's book with typed, then between() and
    after, then SIGTERM once it waits; returns (status, seconds, output, errors)."""
    process = subprocess.Popen([program] + arguments, cwd=directory, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=dict(os.environ, HOME=os.path.join(directory, "home")))
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
    from send_signal import unread_bytes, waits_at_prompt  # noqa: E402

    def settle():
        deadline = time.monotonic() + 5
        while process.poll() is None and time.monotonic() < deadline and not (
                unread_bytes(process.stdin.fileno()) == 0 and waits_at_prompt(process.pid)):
            time.sleep(0.005)

    chunks = {"out": b"", "err": b""}
    readers = [threading.Thread(target=lambda: chunks.__setitem__("out", process.stdout.read())),
               threading.Thread(target=lambda: chunks.__setitem__("err", process.stderr.read()))]
    for reader in readers:
        reader.start()
    process.stdin.write(typed)
    process.stdin.flush()
    settle()
    if between:
        between()
    if after:
        process.stdin.write(after)
        process.stdin.flush()
        settle()
    process.send_signal(signal.SIGTERM)
    seconds = wait_for_end(process)
    for reader in readers:
        reader.join()
    process.stdin.close()
    return process.returncode, seconds, chunks["out"], chunks["err"]


CHANGE_TYPED = b"\n".join(CHANGE) + b"\n"
CLASS_CHANGE = b"c\nClark\nQuiz\n71\n"
BOTH_CHANGED = b"1 2\nClark\n65 71 \nExam\nQuiz\n"


def fifo_checks(program):
    """Each FIFO story: returns the reports of what went wrong."""
    reports = []

    def check(label, problems, fifo, status, seconds):
        if seconds is None:
            problems.append("did not end within a second of SIGTERM")
        elif status != 128 + signal.SIGTERM:
            problems.append("exit status %s" % status)
        if fifo.release():
            problems.append("the FIFO was opened")
        print("a FIFO %s: %s" % (label, "; ".join(problems) or "passed over, the run ended"))
        if problems:
            reports.append(label)

    def read(directory, name):
        try:
            with open(os.path.join(directory, name), "rb") as file:
                return file.read()
        except OSError:
            return None

    with tempfile.TemporaryDirectory(prefix="gbfifo") as directory:
        os.mkdir(os.path.join(directory, "home"))
        piped_run(program, directory).kill()  # only writes book.txt
        holder = {}
        status, seconds, _, errors = fifo_run(
            program, directory, ["book.txt"], CHANGE_TYPED, CLASS_CHANGE,
            lambda: (os.remove(os.path.join(directory, "book.txt.save")),
                     holder.__setitem__("fifo", WatchedFifo(
                         os.path.join(directory, "book.txt.save")))))
        problems = []
        if read(directory, "book.txt.save.1") != BOTH_CHANGED:
            problems.append("the next free name does not hold the book")
        if b"Note: <book.txt.save> is no longer the recovery file this run made" not in errors:
            problems.append("not said: %r" % errors)
        check("put at the recovery file's name after its first update", problems,
              holder["fifo"], status, seconds)

    with tempfile.TemporaryDirectory(prefix="gbfifo") as directory:
        os.mkdir(os.path.join(directory, "home"))
        piped_run(program, directory).kill()
        fifo = WatchedFifo(os.path.join(directory, "book.txt.save"))
        status, seconds, _, errors = fifo_run(program, directory, ["book.txt"], CHANGE_TYPED)
        problems = [] if read(directory, "book.txt.save.1") == CHANGED and errors == \
            b"Note: <book.txt.save> was not made by your gradebook runs, so it is not offered: " \
            b"look at it, and remove it yourself if it is not needed\n" else \
            ["the recovery file is not at the next name, or the FIFO not named once: %r" % errors]
        check("at the recovery file's name before the run", problems, fifo, status, seconds)

    with tempfile.TemporaryDirectory(prefix="gbfifo") as directory:
        os.mkdir(os.path.join(directory, "home"))
        piped_run(program, directory).kill()
        holder = {}
        status, seconds, output, _ = fifo_run(
            program, directory, ["book.txt"], CHANGE_TYPED, b"q\ny\nbook.txt\n",
            lambda: (os.remove(os.path.join(directory, "book.txt")),
                     holder.__setitem__("fifo", WatchedFifo(os.path.join(directory,
                                                                         "book.txt")))))
        problems = [] if b"<book.txt> was changed by another program since it was loaded" in \
            output and read(directory, "book.txt.save") == CHANGED else \
            ["the save was not refused: %r" % output[-300:]]
        check("in place of the class file before the save", problems, holder["fifo"], status,
              seconds)

    with tempfile.TemporaryDirectory(prefix="gbfifo") as directory:
        os.mkdir(os.path.join(directory, "home"))
        piped_run(program, directory).kill()
        os.mkfifo(os.path.join(directory, "pipe"))
        status, seconds, output, _ = fifo_run(program, directory, ["book.txt"],
                                              CHANGE_TYPED + b"q\ny\npipe\n")
        problems = [] if output.endswith(
            b"Error opening file <pipe> for writing!\nWould you like to save the scores to a "
            b"file (y or n)?: \nTerminated: scores saved to <book.txt.save>\n") else \
            ["not refused at once: %r" % output[-300:]]
        fifo = WatchedFifo(os.path.join(directory, "unused"))
        check("typed at the save question, nobody reading it", problems, fifo, status, seconds)

    with tempfile.TemporaryDirectory(prefix="gbfifo") as directory:
        os.mkdir(os.path.join(directory, "home"))
        state = os.path.join("home", ".local", "state", "gradebook")
        os.makedirs(os.path.join(directory, state), mode=0o700)
        fifo = WatchedFifo(os.path.join(directory, state, "gradebook.save"))
        status, seconds, _, errors = fifo_run(program, directory, ["no/such/book.txt"],
                                              b"n\nClark\n64 70\n")
        problems = [] if read(directory, os.path.join(state, "gradebook.save.1")) is not None else \
            ["the fallback recovery file is not at the next name: %r" % errors]
        check("at the fallback recovery file's name", problems, fifo, status, seconds)

    with tempfile.TemporaryDirectory(prefix="gbfifo") as directory:
        os.mkdir(os.path.join(directory, "home"))
        fifo_path = os.path.join(directory, "book.txt")
        os.mkfifo(fifo_path)
        # The teacher's own name: opened to be read, the wait cut short.
        status, seconds, _, _ = fifo_run(program, directory, ["book.txt"], b"")
        fifo = WatchedFifo(os.path.join(directory, "unused"))
        check("as the class file given at the start, nobody writing it", [], fifo, status,
              seconds)
    return reports


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        jobs = [pool.submit(timed_on_a_pipe, program, seed) for seed in range(runs)]
        jobs += [pool.submit(timed_at_a_terminal, program, seed) for seed in range(runs)]
        for job in jobs:
            report = job.result()
            if report:
                failures += 1
                print(report, flush=True)
    print("stop signals at random moments: %d runs, %d failed" % (2 * runs, failures))
    for label, beginning, part, read_output in ENDLESS:
        report = endless(program, label, beginning, part, read_output)
        print(report or "endless input, %s: ended by SIGTERM, the work kept" % label)
        failures += bool(report)
    failures += len(fifo_checks(program))
    return 1 if failures else 0


if __name__ == "__main__":
    os.environ.pop("XDG_STATE_HOME", None)  # the fallback recovery file goes under HOME
    sys.exit(main())
