"""A program at a pseudo-terminal, typed at key by key as a teacher types.

Terminal starts the program as the leader of a session of its own, with a
pseudo-terminal of 80 by 24 as its controlling terminal, standard input and
standard output, and its standard error in a file of its own (where a
sanitizer would report). type() writes keys and then waits until the
program has read them all and waits for more, or has ended: it counts the
bytes the program has read (/proc/PID/io) and sees it wait in its one poll
(/proc/PID/syscall) with nothing left unread on the terminal.
"""
import fcntl
import os
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time

# The poll system call's number on x86-64, as /proc/PID/syscall shows it.
POLL = "7"

CTRL_C, CTRL_D, CTRL_BACKSLASH, CTRL_Z = b"\x03", b"\x04", b"\x1c", b"\x1a"
LEFT, RIGHT, UP, DOWN = b"\x1b[D", b"\x1b[C", b"\x1b[A", b"\x1b[B"
HOME, END, DELETE, BACKSPACE = b"\x1b[H", b"\x1b[F", b"\x1b[3~", b"\x7f"
CTRL_A, CTRL_E, TAB = b"\x01", b"\x05", b"\t"


def locale_environment(setting):
    """The environment with no locale variable but LC_ALL=setting (none when setting is None)."""
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith("LC_") and name not in ("LANG", "LANGUAGE")}
    if setting is not None:
        environment["LC_ALL"] = setting
    environment["TERM"] = "xterm"
    return environment


class Ended(Exception):
    """The program ended while a test waited for it to read."""


class Terminal:
    """The program on a pseudo-terminal: what it shows, and keys to type."""

    def __init__(self, command, directory, environment, seconds=10, settle=True,
                 errors_shown=False):
        self.seconds = seconds
        self.shown = b""
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.errors = tempfile.TemporaryFile()
        self.settings_at_start = termios.tcgetattr(self.master)
        self.process = subprocess.Popen(
            command, stdin=self.slave, stdout=self.slave,
            stderr=self.slave if errors_shown else self.errors, cwd=directory,
            env=environment, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        self.status = None
        self.baseline = 0
        # settle=False for a program that does not wait in a poll (a shell);
        # errors_shown=True puts its standard error on the terminal too.
        try:
            if settle:
                self.settle(0)
        except Ended:
            pass

    # ---- Watching the program ----

    def read_count(self):
        """How many bytes the program has read so far, from any file."""
        try:
            with open("/proc/%d/io" % self.process.pid) as io:
                for line in io:
                    if line.startswith("rchar:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def waits(self):
        """True when the program waits in its poll with nothing typed left unread."""
        try:
            with open("/proc/%d/syscall" % self.process.pid) as syscall:
                fields = syscall.read().split()
        except OSError:
            return False
        unread = struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0\0\0\0"))[0]
        return unread == 0 and len(fields) > 1 and fields[0] == POLL

    def take_output(self, seconds=0.0):
        """Adds what the program showed (waiting up to seconds for it) to self.shown."""
        while select.select([self.master], [], [], seconds)[0]:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            self.shown += chunk
            seconds = 0.0

    def settle(self, delivered):
        """Waits until the program has read delivered more bytes than before and
        waits for more; raises Ended when it ends first."""
        deadline = time.monotonic() + self.seconds
        while True:
            self.take_output(0.002)
            if self.process.poll() is not None:
                self.take_output()
                raise Ended()
            if self.read_count() >= self.baseline + delivered and self.waits():
                self.take_output()
                return
            if time.monotonic() > deadline:
                raise SystemExit("the program neither read %d bytes nor ended; shown: %r"
                                 % (delivered, self.shown[-600:]))

    # ---- Typing ----

    def edited(self):
        """True when the line being read is edited by the program's line editor (the
        terminal is out of its line mode), false when the terminal reads it."""
        return not termios.tcgetattr(self.master)[3] & termios.ICANON

    def type(self, keys, delivered=None):
        """Types keys and waits until the program has read them (delivered bytes:
        all of them unless said) and waits again. Raises Ended when it ends."""
        self.baseline = self.read_count()
        os.write(self.master, keys)
        self.settle(len(keys) if delivered is None else delivered)

    def press(self, key):
        """Presses a key that sends a signal (Ctrl-C, Ctrl-\\, Ctrl-Z); the
        program reads only the byte its signal handler writes to wake itself."""
        self.type(key, delivered=1)

    def send(self, signal_number):
        """Sends the program a signal, as another process would."""
        self.baseline = self.read_count()
        self.process.send_signal(signal_number)
        self.settle(1)

    def end(self):
        """Waits for the program to end; returns its exit status."""
        try:
            self.process.wait(timeout=self.seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise SystemExit("the program did not end; shown: %r" % self.shown[-600:])
        self.take_output()
        self.status = self.process.returncode
        if self.status < 0:
            self.status = 128 - self.status
        return self.status

    def settings(self):
        """The terminal's settings now."""
        return termios.tcgetattr(self.master)

    def error_output(self):
        """What the program wrote to standard error."""
        self.errors.seek(0)
        return self.errors.read()

    def close(self):
        """Ends the program if it still runs, and closes the terminal."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        for descriptor in (self.master, self.slave):
            os.close(descriptor)
        self.errors.close()

    def screen_text(self):
        """What was shown, with the terminal's line ends as plain newlines."""
        return self.shown.replace(b"\r\n", b"\n")
