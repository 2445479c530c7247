#!/usr/bin/env python3
"""Runs a program with typed input on a pipe that stays open, and stops it
with a signal once it waits at a prompt.

The input is written at once; when all of it has been read and the program
waits for more on standard input, it gets the signal. Standard output and
standard error are the program's own. Exits with the program's status.

Usage: send_signal.py SIGNAL INPUT PROGRAM [ARGUMENT...]   (SIGNAL: INT, QUIT, HUP, TERM, KILL)
"""
import fcntl
import os
import signal
import struct
import subprocess
import sys
import termios
import time


# The number of the poll system call on x86-64, as /proc/PID/syscall shows it.
POLL = "7"


def unread_bytes(pipe):
    """How many bytes written to pipe are still unread."""
    return struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0\0\0\0"))[0]


def waits_at_prompt(pid):
    """True when the process waits for input (its one wait is a poll)."""
    try:
        with open("/proc/%d/syscall" % pid) as syscall:
            fields = syscall.read().split()
    except OSError:
        return False
    return len(fields) > 1 and fields[0] == POLL


def main():
    signal_number = getattr(signal, "SIG" + sys.argv[1])
    with open(sys.argv[2], "rb") as typed:
        data = typed.read()
    program = subprocess.Popen(sys.argv[3:], stdin=subprocess.PIPE)
    program.stdin.write(data)
    program.stdin.flush()
    deadline = time.monotonic() + 10
    while program.poll() is None and time.monotonic() < deadline:
        if unread_bytes(program.stdin.fileno()) == 0 and waits_at_prompt(program.pid):
            break
        time.sleep(0.01)
    if program.poll() is None:
        program.send_signal(signal_number)
    try:
        status = program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        program.kill()
        status = program.wait()
    program.stdin.close()
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
