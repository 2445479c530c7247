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
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
