#!/usr/bin/env python3
"""Runs a program with typed input in two parts, and lets another program
change the files between them.

The first input is written at once; when all of it has been read and the
program waits for more on standard input, the shell lines of DURING run in
the current folder (as another program, or a second run, would change the
files meanwhile), with the program's path in $GRADEBOOK; then the second
input is written and the input ends. Standard output and standard error are
the program's own; the lines of DURING write to /dev/null. Exits with the
program's status.

Usage: between_inputs.py DURING INPUT AFTER PROGRAM [ARGUMENT...]   (AFTER may be /dev/null)
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from send_signal import unread_bytes, waits_at_prompt  # noqa: E402


def written_and_waiting(program, data):
    """Writes data; true once the program has read it and waits for more."""
    try:
        program.stdin.write(data)
        program.stdin.flush()
    except BrokenPipeError:
        return False
    deadline = time.monotonic() + 10
    while program.poll() is None and time.monotonic() < deadline:
        if unread_bytes(program.stdin.fileno()) == 0 and waits_at_prompt(program.pid):
            return True
        time.sleep(0.01)
    return False


def main():
    with open(sys.argv[2], "rb") as first, open(sys.argv[3], "rb") as second:
        before, after = first.read(), second.read()
    program = subprocess.Popen(sys.argv[4:], stdin=subprocess.PIPE)
    if written_and_waiting(program, before):
        subprocess.run(["bash", sys.argv[1]], stdout=subprocess.DEVNULL, check=False,
                       env=dict(os.environ, GRADEBOOK=os.path.abspath(sys.argv[4])))
        written_and_waiting(program, after)
    try:
        program.stdin.close()
    except BrokenPipeError:
        pass
    try:
        status = program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        program.kill()
        status = program.wait()
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
