#!/usr/bin/env python3
"""The dialogue in a real terminal (a pseudo-terminal), typed key by key.

One run mends a name with the arrow keys, recalls an earlier line with the
up key and saves; the saved file must hold exactly what the keys made. A
second run presses Ctrl-C at the menu after a change: the work must go to
the recovery file, the status be 130, and the terminal be left as it was
found (echo and line mode back on).

Usage: line_editing.py PROGRAM
"""
import os
import pty
import select
import shutil
import sys
import tempfile
import termios
import time

LEFT, UP = b"\x1b[D", b"\x1b[A"
BOOK = b"1 2\nClark\n64 70 \nExam\nQuiz\n"


class Terminal:
    """The program on a pseudo-terminal: what it shows, and keys to type."""

    def __init__(self, program, directory):
        self.shown = b""
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            os.chdir(directory)
            os.environ["TERM"] = "xterm"
            os.execv(program, [program])
        self.settings = termios.tcgetattr(self.master)

    def wait_for(self, text, seconds=10):
        """Reads what the program shows until text appears after what was seen before."""
        start = len(self.shown)
        deadline = time.monotonic() + seconds
        while text not in self.shown[start:]:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.master], [], [], remaining)[0]:
                raise SystemExit("never shown: %r\nshown: %r" % (text, self.shown[-600:]))
            try:
                self.shown += os.read(self.master, 4096)
            except OSError:
                raise SystemExit("the program ended before showing %r" % text)
        self.shown = self.shown[:start] + self.shown[start:].split(text, 1)[0] + text + \
            self.shown[start:].split(text, 1)[1]

    def type(self, *keys):
        for key in keys:
            os.write(self.master, key)
            time.sleep(0.05)

    def end(self):
        """Waits for the program to end; returns its status and the terminal's settings."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if select.select([self.master], [], [], 0.1)[0]:
                try:
                    self.shown += os.read(self.master, 4096)
                except OSError:
                    pass
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                settings = termios.tcgetattr(self.master)
                os.close(self.master)
                return os.waitstatus_to_exitcode(status), settings
        raise SystemExit("the program did not end")


def edit_and_recall(program, directory):
    terminal = Terminal(program, directory)
    terminal.wait_for(b"Enter the file containing student scores: ")
    terminal.type(b"book.txt\r")
    terminal.wait_for(b"Enter your choice: ")
    terminal.type(b"n\r")
    terminal.wait_for(b"Enter the name of the new student: ")
    # "Adms", two to the left, then the missing "a".
    terminal.type(b"Adms", LEFT, LEFT, b"a", b"\r")
    terminal.wait_for(b"Adams NOT found would have been at row 0")
    terminal.type(b"81 92\r")
    terminal.wait_for(b"Enter your choice: ")
    terminal.type(b"c\r")
    terminal.wait_for(b"Enter the name of the student: ")
    # Up three times: "c", then "81 92", then "Adams".
    terminal.type(UP, UP, UP, b"\r")
    terminal.wait_for(b"Adams found at location 0")
    terminal.type(b"Quiz\r")
    terminal.wait_for(b"What would you like to change it to? ")
    terminal.type(b"93\r")
    terminal.wait_for(b"Enter your choice: ")
    terminal.type(b"q\r")
    terminal.wait_for(b"(y or n)?: ")
    terminal.type(b"y\r")
    terminal.wait_for(b"saved: ")
    terminal.type(b"out.txt\r")
    status, _ = terminal.end()
    with open(os.path.join(directory, "out.txt"), "rb") as saved:
        content = saved.read()
    wanted = b"2 2\nAdams\n81 93 \nClark\n64 70 \nExam\nQuiz\n"
    problems = []
    if status != 0:
        problems.append("exit status %d" % status)
    if content != wanted:
        problems.append("saved %r, wanted %r" % (content, wanted))
    return problems


def interrupt(program, directory):
    terminal = Terminal(program, directory)
    before = terminal.settings
    terminal.wait_for(b"Enter the file containing student scores: ")
    terminal.type(b"book.txt\r")
    terminal.wait_for(b"Enter your choice: ")
    terminal.type(b"c\r", b"Clark\r", b"Exam\r", b"65\r")
    terminal.wait_for(b"Enter your choice: ")
    terminal.type(b"\x03")
    status, after = terminal.end()
    problems = []
    if status != 130:
        problems.append("exit status %d after Ctrl-C" % status)
    if b"Interrupted: scores saved to <book.txt.save>" not in terminal.shown:
        problems.append("no word of the recovery file: %r" % terminal.shown[-300:])
    try:
        with open(os.path.join(directory, "book.txt.save"), "rb") as recovery:
            if recovery.read() != BOOK.replace(b"64 70", b"65 70"):
                problems.append("the recovery file does not hold the changed book")
    except OSError:
        problems.append("no recovery file")
    local_modes = termios.ECHO | termios.ICANON | termios.ISIG
    if before[3] & local_modes != after[3] & local_modes:
        problems.append("the terminal was not given back as it was")
    return problems


def main():
    program = os.path.abspath(sys.argv[1])
    failures = 0
    for check in (edit_and_recall, interrupt):
        directory = tempfile.mkdtemp(prefix="gbtty")
        with open(os.path.join(directory, "book.txt"), "wb") as book:
            book.write(BOOK)
        try:
            problems = check(program, directory)
        finally:
            shutil.rmtree(directory)
        print("%s: %s" % (check.__name__, "; ".join(problems) or "passed"))
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
