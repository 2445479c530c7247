#!/usr/bin/env python3
"""Runs a program at a pseudo-terminal and types a case's input at it, one
line each time it waits for input, as a teacher types.

A line is typed with Enter after it; a line that is only Ctrl-C (\\x03),
Ctrl-\\ (\\x1c) or Ctrl-D (\\x04) is that key alone. When the input is all
typed and the program still runs, Ctrl-D ends its input. What the terminal
showed goes to standard output, the program's standard error to standard
error; exits with the program's status.

Usage: type_at_terminal.py SETTINGS INPUT PROGRAM [ARGUMENT...]
SETTINGS holds the environment's locale variables, NAME=VALUE a line (an
empty file: no locale variable at all).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "terminal"))
from terminal import CTRL_BACKSLASH, CTRL_C, CTRL_D, Ended, Terminal, locale_environment  # noqa: E402


def main():
    environment = locale_environment(None)
    with open(sys.argv[1]) as settings:
        for setting in settings.read().split():
            name, value = setting.split("=", 1)
            environment[name] = value
    with open(sys.argv[2], "rb") as typed:
        lines = typed.read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    terminal = Terminal(sys.argv[3:], os.getcwd(), environment)
    try:
        for line in lines + [CTRL_D]:
            if line in (CTRL_C, CTRL_BACKSLASH):
                terminal.press(line)
            elif line == CTRL_D:
                terminal.type(line, delivered=1 if terminal.edited() else 0)
            else:
                terminal.type(line + b"\r")
    except Ended:
        pass
    status = terminal.end()
    sys.stdout.buffer.write(terminal.shown)
    sys.stderr.buffer.write(terminal.error_output())
    terminal.close()
    sys.exit(status)


if __name__ == "__main__":
    main()
