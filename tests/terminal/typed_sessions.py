#!/usr/bin/env python3
"""Random sessions typed at a pseudo-terminal, as teachers type, checked
against the model of the piped random sessions (tests/random/model.py).

Each session is planned as the piped sessions are (tests/random/sessions.py:
commands, names and titles of many scripts, scores, save answers, files in
Latin-1 and UTF-8), in the C locale, in C.UTF-8 or with no locale at all.
It is typed a line each time the program waits: where the program's line
editor reads the line, often with a slip mended by Backspace or Delete, a
letter put in with the arrows, Ctrl-A, Ctrl-E, Home or End, or a key that
edits nothing; where the terminal reads it (a prompt the editor could not
show as it is), as it stands. Some commands get a Ctrl-C, sometimes after
half a line; where Tab completes names or titles, a line is often typed as
a beginning and Tab. Some sessions end with Ctrl-D part way, or with SIGQUIT,
SIGHUP or SIGTERM, and some are killed with SIGKILL there. Some find
recovery files of earlier runs beside the file they open and in the current
folder, older ones among them, and answer the questions that offer each in
turn and that remove one; some have another program change the file opened
while they are typed. Each must end with the files the model
predicts, byte for byte (after SIGKILL, the recovery file holds the book
as it stood after the last completed command), its exit status, its last
line shown and its standard error (the list of recovery files; anything
else there, where a sanitizer reports, fails it).

A failure prints its seed and its plan; --seed S --sessions 1 runs that
session again.

Usage: typed_sessions.py --program PROGRAM --resave RESAVE --examples DIR
"""
import os
import random
import signal
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "random"))

from model import HISTORY_ENVIRONMENT, run_model  # noqa: E402
from sessions import (CTRL_C_LINE, OPENED, another_program, change_after,  # noqa: E402
                      fixtures, folder_problems, outcome_problems, prepare_folder, run_all,
                      session_plan, write_over)
from terminal import (BACKSPACE, CTRL_A, CTRL_C, CTRL_D, CTRL_E, DELETE, END, HOME,  # noqa: E402
                      LEFT, TAB, Ended, Terminal, locale_environment)

LOCALES = ["C", "C.UTF-8", None]
STOP_SIGNALS = [signal.SIGQUIT, signal.SIGHUP, signal.SIGTERM]
SLIPS = [b"x", "\u00e9".encode(), "\u0416".encode(), "\u5b66".encode()]
NOTHING_KEYS = [b"\x1bOP", b"\x1b[15~", b"\x1b[1;5Q", b"\x1b[2~", b"\x1b[5~", b"\x1b[6~",
                b"\x1b[24;2~", b"\x1b[200~\x1b[201~"]


def typable(text):
    """True for a text a keyboard sends: UTF-8 without control characters (a
    tab would complete, and an escape begins a key's sequence)."""
    try:
        text.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return not any(byte < 0x20 or byte == 0x7F for byte in text)


def completed(typed, entries):
    """What Tab makes of the typed beginning of a line among entries: the
    beginning that all entries it begins share, when that is longer."""
    matches = [entry for entry in entries if entry.startswith(typed)]
    if not matches:
        return typed
    shared = os.path.commonprefix(matches)
    return shared if len(shared) > len(typed) else typed


def completable(entries):
    """The entries that Tab offers: those a terminal can show."""
    return [entry.decode() for entry in entries if typable(entry)]


def keys_for(rng, line, edited, entries=None):
    """The keys that type line and Enter: as it stands where the terminal reads
    it, and where the line editor reads it often with slips mended, or a
    beginning of it completed with Tab where Tab completes entries."""
    if not edited:
        return line + b"\r"
    if entries is not None and rng.random() < 0.5:
        text = line.decode()
        offered = completable(entries)
        for length in rng.sample(range(len(text) + 1), len(text) + 1):
            if completed(text[:length], offered) == text:
                return text[:length].encode() + TAB + b"\r"
    typed = [character.encode() for character in line.decode()]
    count = len(typed)
    way = rng.random()
    if count == 0 or way < 0.4:
        keys = b"".join(typed)
    elif way < 0.55:  # a slip, mended with Backspace
        at = rng.randint(0, count)
        keys = b"".join(typed[:at]) + rng.choice(SLIPS) + BACKSPACE + b"".join(typed[at:])
    elif way < 0.7:  # a character left out, put in with the arrows
        at = rng.randrange(count)
        keys = (b"".join(typed[:at] + typed[at + 1:]) + LEFT * (count - 1 - at) + typed[at]
                + rng.choice([CTRL_E, END]))
    elif way < 0.8:  # the first character put in from the start of the line
        keys = b"".join(typed[1:]) + rng.choice([CTRL_A, HOME]) + typed[0] + rng.choice([CTRL_E, END])
    elif way < 0.9:  # a slip, mended with Delete
        at = rng.randint(0, count)
        keys = (b"".join(typed[:at]) + rng.choice(SLIPS) + b"".join(typed[at:])
                + LEFT * (count - at + 1) + DELETE)
    else:  # a key that edits nothing, anywhere
        at = rng.randint(0, count)
        keys = b"".join(typed[:at]) + rng.choice(NOTHING_KEYS) + b"".join(typed[at:])
    return keys + b"\r"


def type_session(terminal, rng, lines, stop_signal, completions, pause=None):
    """Types the planned lines, one each time the program waits, then ends the
    input with Ctrl-D, or sends stop_signal (SIGKILL kills it); stops when the
    program ends. completions holds the entries Tab completes at a line, by
    its start; pause, (count, action): action runs once count lines are
    typed and the program waits, as another program would do it."""
    start = 0
    try:
        for typed, line in enumerate(lines):
            entries = completions.get(start)
            start += len(line) + 1
            if pause and typed == pause[0]:
                pause[1]()
            edited = terminal.edited()
            if line == CTRL_C_LINE:
                if edited and rng.random() < 0.5:
                    half = keys_for(rng, rng.choice(["Ha", "\u00c5s", "\u6f22"]).encode(), True)
                    terminal.type(half[:-1])
                terminal.press(CTRL_C)
            else:
                terminal.type(keys_for(rng, line, edited, entries))
        if pause and pause[0] == len(lines):
            pause[1]()
        if stop_signal == signal.SIGKILL:
            terminal.process.send_signal(stop_signal)
        elif stop_signal:
            terminal.send(stop_signal)
        else:
            terminal.type(CTRL_D, delivered=1 if terminal.edited() else 0)
    except Ended:
        pass


def run_session(program, resave, files, seed):
    """Runs one typed session; returns None when it passed, else a report."""
    rng = random.Random(seed)
    save_names, changed = another_program(rng)
    planned = files
    # A share open the class that has a grading file and save over it, so
    # that the points typed for a new column go into the grading file.
    if rng.random() < 0.25:
        planned = {name: content for name, content in files.items()
                   if name == "class.txt" or not name.endswith(".txt")}
        save_names, changed = [OPENED], False
    arguments, lines, opened, left, times, records = session_plan(
        rng, planned, typable, cancels=True, save_names=save_names)
    locale = rng.choice(LOCALES)
    stop_signal = 0
    if rng.random() < 0.2:
        lines = lines[:rng.randint(0, len(lines))]
        if rng.random() < 0.6:
            stop_signal = rng.choice(STOP_SIGNALS + [signal.SIGKILL] * 2)
    change = change_after(rng, lines) if changed else None
    typed = b"".join(line + b"\n" for line in lines)
    files = dict(files, **left)
    completions = {}
    problems = []
    with tempfile.TemporaryDirectory(prefix="gbts") as directory:
        outcome = run_model(files, opened, bool(arguments), typed, 0, stop_signal,
                            cancels=True, mtimes=times, change=change,
                            completions=completions, records=records,
                            folder=os.path.realpath(directory).encode())
        prepare_folder(directory, files, times, records, opened)
        environment = dict(locale_environment(locale), HOME=os.path.join(directory, "home"),
                           **HISTORY_ENVIRONMENT)
        terminal = Terminal([program] + arguments, directory, environment)
        pause = None
        if change:
            count = next(index for index in range(len(lines) + 1)
                         if sum(len(line) + 1 for line in lines[:index]) == change[0])
            pause = (count, write_over(directory, opened, change[1]))
        try:
            type_session(terminal, rng, lines, stop_signal, completions, pause)
            status = terminal.end()
            screen = terminal.screen_text()
            problems += outcome_problems(outcome, status, screen, terminal.error_output(),
                                         lambda ending: shown_last(screen, ending))
        except SystemExit as failure:
            problems.append(str(failure))
        finally:
            terminal.close()
        problems += folder_problems(resave, directory, files, outcome.files)
    if not problems:
        return None, outcome.events
    return ("typed session with seed %d failed:\n  %s\n  arguments: %r, locale %s, signal %d, "
            "change %r\n  recovery files: %r, records %r\n  lines: %r" % (
                seed, "\n  ".join(problems), arguments, locale, stop_signal, change, left,
                records, lines)), outcome.events


def shown_last(screen, ending):
    """True when the screen ends with ending: a line, or a prompt answered with
    the line the terminal echoed after it."""
    if ending.endswith(b"\n"):
        return screen.endswith(ending)
    tail = screen[screen.rfind(ending):] if ending in screen else b""
    return tail.count(b"\n") == 1 and tail.endswith(b"\n")


if __name__ == "__main__":
    os.environ.pop("XDG_STATE_HOME", None)  # the fallback recovery file goes under HOME
    sys.exit(run_all(__doc__.splitlines()[0], run_session, 500, "typed sessions"))
