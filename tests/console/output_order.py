#!/usr/bin/env python3
"""The order of the dialogue's writes, with standard output and standard
error on one pipe, as at a terminal: the console may gather what it writes,
but everything written before a read that waits is out before the wait,
and everything written to standard output before a note on standard error
is out before the note.

The session is the recorded case dialogue_add_column_notes (three columns
added, each with a note of the grading file on standard error), typed a
line at a time: each line only once the program has read the one before
and waits. At each wait, what came out so far must end with the prompt
the program waits at; at the end, the whole must be output_order.expect,
the two streams interleaved as the program wrote them.

Usage: output_order.py PROGRAM
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from send_signal import unread_bytes, waits_at_prompt  # noqa: E402

CASE = os.path.join(HERE, "..", "e2e", "cases", "dialogue_add_column_notes")


def read_available(pipe, shown):
    """Appends to shown what the program has written so far."""
    while True:
        try:
            part = os.read(pipe, 65536)
        except BlockingIOError:
            return
        if not part:
            return
        shown += part


def wait_for_read(program, deadline):
    """Waits until program has read all it was given and waits for more (or ended)."""
    while program.poll() is None and time.monotonic() < deadline:
        if unread_bytes(program.stdin.fileno()) == 0 and waits_at_prompt(program.pid):
            return
        time.sleep(0.005)


def main():
    program = os.path.abspath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="gborder")
    try:
        for name in os.listdir(os.path.join(CASE, "given")):
            shutil.copy(os.path.join(CASE, "given", name), scratch)
        with open(os.path.join(CASE, "args")) as given:
            arguments = given.read().split()
        with open(os.path.join(CASE, "stdin"), "rb") as typed:
            lines = typed.read().splitlines(keepends=True)
        reader, writer = os.pipe()
        fcntl.fcntl(reader, fcntl.F_SETFL, os.O_NONBLOCK)
        run = subprocess.Popen([program] + arguments, cwd=scratch, stdin=subprocess.PIPE,
                               stdout=writer, stderr=writer)
        os.close(writer)
        shown = bytearray()
        deadline = time.monotonic() + 60
        faults = []
        for number, line in enumerate(lines, 1):
            wait_for_read(run, deadline)
            read_available(reader, shown)
            last = bytes(shown).rsplit(b"\n", 1)[-1]
            if not last.endswith(b": "):
                faults.append("before line %d was typed, the program waited with its output "
                              "ending %r, not at a prompt" % (number, bytes(shown[-60:])))
            run.stdin.write(line)
            run.stdin.flush()
        run.stdin.close()
        status = run.wait(timeout=60)
        fcntl.fcntl(reader, fcntl.F_SETFL, 0)
        read_available(reader, shown)
        os.close(reader)
    finally:
        shutil.rmtree(scratch)
    with open(os.path.join(HERE, "output_order.expect"), "rb") as expected:
        wanted = expected.read()
    if bytes(shown) != wanted:
        at = next((i for i, (a, b) in enumerate(zip(shown, wanted)) if a != b),
                  min(len(shown), len(wanted)))
        faults.append("the two streams came out in another order: from byte %d, %r where "
                      "%r was wanted" % (at, bytes(shown[at:at + 80]), wanted[at:at + 80]))
    if status != 0:
        faults.append("the program ended with status %d" % status)
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
