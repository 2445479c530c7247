#!/usr/bin/env python3
"""The dialogue in a real terminal (a pseudo-terminal), typed key by key.

Each check types a session and compares what it must end with: the files
the program saved, its exit status, what it showed, and the terminal's
settings afterwards. The checks that hold in any locale run in the three a
teacher's terminal may have: the C locale, C.UTF-8 and no locale at all.

Usage: line_editing.py PROGRAM
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

from terminal import (BACKSPACE, CTRL_A, CTRL_BACKSLASH, CTRL_C, CTRL_E, CTRL_Z, DELETE, END,
                      HOME, LEFT, TAB, UP, Ended, Terminal, locale_environment)

LOCALES = ["C", "C.UTF-8", None]
BOOK = b"1 2\nClark\n64 70 \nExam\nQuiz\n"
# Names beyond ASCII: UTF-8 of several scripts, and a Latin-1 name and title
# from an old file (bytes that are not UTF-8).
WORLD = (b"3 2\nChen, Chlo\xc3\xa9\n80 90 \nM\xfcller, J\xf6rg\n50 40 \n"
         b"\xce\x91\xce\xb8\xce\xb7\xce\xbd\xce\xac\n70 60 \nZ\xc3\xbcge\n\xdcber\n")
# Two names one edit from "Baker, Bn", and one beyond ASCII.
NEAR = (b"4 1\nBaker, Bea\n1 \nBaker, Ben\n2 \nChen, Li\n3 \n\xc3\x98re, \xc3\x85sa\n4 \n"
        b"\xc3\x9cbung 1\n")
LOCAL_MODES = termios.ECHO | termios.ICANON | termios.ISIG


def start(program, directory, locale="C.UTF-8", arguments=()):
    """The program at a terminal in directory."""
    return Terminal([program] + list(arguments), directory, locale_environment(locale))


def line(terminal, text):
    """Types one line and Enter."""
    terminal.type(text + b"\r")


def quit_and_save(terminal, name=b"out.txt"):
    """Quits and saves the book under name (typed keys)."""
    for answer in (b"q", b"y", name):
        try:
            line(terminal, answer)
        except Ended:
            return


def stop_with_key(terminal, key):
    """Presses a key that ends the run."""
    try:
        terminal.press(key)
    except Ended:
        pass


def read_file(directory, name):
    try:
        with open(os.path.join(directory, name), "rb") as saved:
            return saved.read()
    except OSError:
        return None


def outcome(terminal, directory, status, files, shown=()):
    """The problems of a session that has ended: its status, its files, what it
    must have shown, standard error and the terminal's settings."""
    try:
        return session_problems(terminal, directory, status, files, shown)
    finally:
        terminal.close()


def session_problems(terminal, directory, status, files, shown):
    problems = []
    ended = terminal.end()
    if ended != status:
        problems.append("exit status %d, wanted %d" % (ended, status))
    for name, wanted in files.items():
        content = read_file(directory, name)
        if content != wanted:
            problems.append("%s holds %r, wanted %r" % (name, content, wanted))
    screen = terminal.screen_text()
    for text in shown:
        if text not in screen:
            problems.append("never shown: %r (shown last: %r)" % (text, screen[-400:]))
    if terminal.error_output():
        problems.append("standard error: %r" % terminal.error_output()[:2000])
    after = terminal.settings()
    if after[3] & LOCAL_MODES != terminal.settings_at_start[3] & LOCAL_MODES:
        problems.append("the terminal was not given back as it was")
    return problems


# ---- Editing and recalling ----

def edit_and_recall(program, directory):
    terminal = start(program, directory)
    line(terminal, b"book.txt")
    line(terminal, b"n")
    # "Adms", two to the left, then the missing "a".
    terminal.type(b"Adms" + LEFT + LEFT + b"a\r")
    line(terminal, b"81 92")
    line(terminal, b"c")
    # Up three times: "c", then "81 92", then "Adams".
    terminal.type(UP + UP + UP + b"\r")
    line(terminal, b"Quiz")
    line(terminal, b"93")
    quit_and_save(terminal)
    return outcome(terminal, directory, 0,
                   {"out.txt": b"2 2\nAdams\n81 93 \nClark\n64 70 \nExam\nQuiz\n"},
                   [b"Adams NOT found would have been at row 0", b"Adams found at location 0"])


# ---- Any name, in any locale ----

def any_name(program, directory, locale):
    """Names beyond ASCII shown in prompts, typed, edited and completed; a
    Latin-1 name's prompt read without editing; nothing lost or changed."""
    terminal = start(program, directory, locale)
    line(terminal, b"world.txt")
    line(terminal, b"a")
    line(terminal, b"\xce\x9a\xce\xb1\xce\xb8")  # Greek title: prompts with Chloé, Müller, Αθηνά
    for score in (b"1", b"2", b"3", b"4"):
        line(terminal, score)
    line(terminal, b"n")
    # Özdemir, Ayşe, typed with a slip mended by Backspace and one by the arrows.
    terminal.type(b"\xc3\x96zdemix" + BACKSPACE + b"r, Ayxe" + LEFT + LEFT + DELETE + b"\xc5\x9f"
                  + b"\r")
    for score in (b"4", b"5", b"6"):
        line(terminal, score)
    line(terminal, b"c")
    terminal.type(b"Chen" + TAB + b"\r")  # completes to "Chen, Chloé"
    terminal.type(b"\xc3\x9c" + TAB + b"\r")  # no UTF-8 title begins with Ü: Über is Latin-1
    line(terminal, b"c")
    terminal.type(b"\xc3\x96z" + TAB + b"\r")  # completes to "Özdemir, Ayşe"
    terminal.type(b"\xce\x9a" + TAB + b"\r")  # completes to "Καθ"
    line(terminal, b"99")
    quit_and_save(terminal)
    wanted = (b"4 3\nChen, Chlo\xc3\xa9\n80 1 90 \nM\xfcller, J\xf6rg\n50 2 40 \n"
              b"\xc3\x96zdemir, Ay\xc5\x9fe\n4 99 6 \n\xce\x91\xce\xb8\xce\xb7\xce\xbd\xce\xac\n"
              b"70 3 60 \nZ\xc3\xbcge\n\xce\x9a\xce\xb1\xce\xb8\n\xdcber\n")
    return outcome(terminal, directory, 0, {"out.txt": wanted}, [
        b"For M\xfcller, J\xf6rg enter a score for \xce\x9a\xce\xb1\xce\xb8: 2",
        b"For \xc3\x96zdemir, Ay\xc5\x9fe enter a score for \xdcber: 6",
        b"\xc3\x96zdemir, Ay\xc5\x9fe NOT found would have been at row 2",
        b"Chen, Chlo\xc3\xa9 found at location 0",
        b"\xc3\x9c NOT found, but should have been at column 1",
        b"\xce\x9a\xce\xb1\xce\xb8 found at location 1"])


# ---- A name not found, and the one near it ----

def did_you_mean(program, directory, locale):
    """At a terminal, C asks on standard error, right after the line that says
    a name or a title is not there, about the one within two edits of it (of
    characters, so that a letter beyond ASCII is one edit); no question where
    two are as near. Nothing is changed."""
    terminal = Terminal([program, "near.txt"], directory, locale_environment(locale),
                        errors_shown=True)
    for typed in (b"c", b"Ore, \xc3\x85se", b"c", b"\xc3\x98re, \xc3\x85sa", b"Ubung 1",
                  b"c", b"Baker, Bn"):
        line(terminal, typed)
    stop_with_key(terminal, CTRL_C)
    return outcome(terminal, directory, 130, {"near.txt": NEAR}, [
        b"Ore, \xc3\x85se NOT found, but should have been at row 3\n"
        b"Did you mean \"\xc3\x98re, \xc3\x85sa\"?\n",
        b"Ubung 1 NOT found, but should have been at column 0\n"
        b"Did you mean \"\xc3\x9cbung 1\"?\n",
        b"Baker, Bn NOT found, but should have been at row 2\n\nGrade Book Menu"])


def points_question_in_view(program, directory):
    """With standard error on the terminal too, the question of a new
    column's points is the line editor's prompt: a line mended there is drawn
    again after it, never over it; the points go into the grading file."""
    with open(os.path.join(directory, "near.grading.toml"), "wb") as grading:
        grading.write("# kept\n[points]\n\"Übung 1\" = 10\n".encode())
    terminal = Terminal([program, "near.txt"], directory, locale_environment("C.UTF-8"),
                        errors_shown=True)
    line(terminal, b"a")
    line(terminal, b"Quiz 2")
    question = b'Points possible for "Quiz 2" (Enter for 100): '
    asked = len(terminal.shown)
    terminal.type(b"2x" + BACKSPACE + b"0" + LEFT + LEFT + b"\r")
    for score in (b"1", b"2", b"3", b"4"):
        line(terminal, score)
    quit_and_save(terminal, b"near.txt")
    problems = []
    # Each redrawing goes back to the line's start and on past the question.
    typed = terminal.shown[asked:terminal.shown.find(b"\r\n", asked)]
    columns = [int(column) for column in re.findall(rb"\r\x1b\[(\d+)G", typed)]
    if question not in terminal.shown[:asked] or not columns or \
            min(columns) <= len(question):
        problems.append("the question is drawn over: %r" % terminal.shown[asked - 100:])
    grading = read_file(directory, "near.grading.toml")
    if grading != '# kept\n[points]\n"Quiz 2" = 20\n"Übung 1" = 10\n'.encode():
        problems.append("the grading file holds %r" % grading)
    terminal.close()
    return problems


# ---- Ctrl-C cancels the command being typed ----

def cancel_each_command(program, directory, locale):
    """Ctrl-C inside each of the three commands cancels it, leaving the book as
    it was; the run goes on and saves."""
    terminal = start(program, directory, locale)
    line(terminal, b"book.txt")
    line(terminal, b"a")
    line(terminal, b"Essay")
    terminal.type(b"7")  # half a score typed
    terminal.press(CTRL_C)
    line(terminal, b"n")
    terminal.type(b"Bak")  # half a name typed
    terminal.press(CTRL_C)
    line(terminal, b"c")
    line(terminal, b"Clark")
    line(terminal, b"Quiz")
    terminal.press(CTRL_C)
    line(terminal, b"c")
    line(terminal, b"Clark")
    line(terminal, b"Exam")
    line(terminal, b"66")
    quit_and_save(terminal)
    problems = outcome(terminal, directory, 0,
                       {"out.txt": BOOK.replace(b"64 70", b"66 70"), "book.txt": BOOK})
    cancelled = terminal.screen_text().count(
        b"\nCancelled: the grade book is as it was.\n\nGrade Book Menu\n")
    if cancelled != 3:
        problems.append("%d cancelled commands said so, wanted 3" % cancelled)
    return problems


def interrupt_at_the_menu(program, directory):
    """Ctrl-C anywhere but inside a command ends the run, the work kept."""
    terminal = start(program, directory)
    line(terminal, b"book.txt")
    for answer in (b"c", b"Clark", b"Exam", b"65"):
        line(terminal, answer)
    stop_with_key(terminal, CTRL_C)
    return outcome(terminal, directory, 130, {"book.txt.save": BOOK.replace(b"64 70", b"65 70")},
                   [b"Interrupted: scores saved to <book.txt.save>"])


def quit_key(program, directory):
    """Ctrl-\\ is a stop signal like SIGTERM: the work kept, status 131, the
    terminal as it was."""
    terminal = start(program, directory)
    line(terminal, b"book.txt")
    for answer in (b"c", b"Clark", b"Quiz", b"71"):
        line(terminal, answer)
    line(terminal, b"n")
    terminal.type(b"Half")
    stop_with_key(terminal, CTRL_BACKSLASH)
    return outcome(terminal, directory, 131, {"book.txt.save": BOOK.replace(b"64 70", b"64 71")},
                   [b"Quit: scores saved to <book.txt.save>"])


# ---- Tab ----

def tab_completes(program, directory):
    """Tab completes names, titles and file names; a second Tab lists the texts
    a beginning shares; a tab is no longer a character of the line."""
    os.mkdir(os.path.join(directory, "term 2"))
    shutil.copy(os.path.join(directory, "book.txt"), os.path.join(directory, "term 2", "bk.txt"))
    terminal = start(program, directory)
    terminal.type(b"te" + TAB + b"b" + TAB + b"\r")  # "term 2/", then "term 2/bk.txt"
    line(terminal, b"n")
    line(terminal, b"Clarke, Ann")
    line(terminal, b"1 2")
    line(terminal, b"n")
    line(terminal, b"Clarke, Bea")
    line(terminal, b"3 4")
    line(terminal, b"c")
    terminal.type(b"Cl" + TAB)  # as far as all three agree: "Clark"
    terminal.type(TAB)  # the second Tab lists them
    terminal.type(b"e, B" + TAB + b"\r")  # "Clarke, Bea"
    terminal.type(b"Q" + TAB + b"\r")  # "Quiz"
    line(terminal, b"40")
    quit_and_save(terminal, b"out" + TAB + b".txt")
    problems = outcome(terminal, directory, 0, {"out.txt": (
        b"3 2\nClark\n64 70 \nClarke, Ann\n1 2 \nClarke, Bea\n3 40 \nExam\nQuiz\n")},
        [b"Clarke, Bea found at location 2", b"Quiz found at location 1"])
    listings = terminal.screen_text().count(b"\nClark        Clarke, Ann  Clarke, Bea\n")
    if listings != 1:
        problems.append("the three names were listed %d times, wanted once" % listings)
    return problems


# ---- Keys that put nothing into the line ----

NOTHING_KEYS = [b"\x1bOP", b"\x1bOS", b"\x1b[15~", b"\x1b[24~", b"\x1b[1;2P", b"\x1b[15;5~",
                b"\x1b[24;3~", b"\x1b[[A", b"\x1b[2~", b"\x1b[5~", b"\x1b[6~", b"\x1b[2;5~",
                b"\x1b[1;5A", b"\x1b[Z"]


def keys_put_nothing(program, directory):
    """F1 to F12 (alone, with Shift, Ctrl or Alt), Insert, Page Up and Down and
    the markers of a paste put nothing into a name; Home, End and Delete edit."""
    terminal = start(program, directory)
    line(terminal, b"book.txt")
    line(terminal, b"n")
    keys = b"Ad" + b"".join(NOTHING_KEYS) + b"ms"
    keys += b"\x1b[200~" + b", Jo" + b"\x1b[201~"  # pasted
    keys += HOME + b"X" + DELETE + b"\x1b[1~" + DELETE + b"Y" + END + b"e" + b"\x1b[4~" + b"\r"
    terminal.type(keys)
    line(terminal, b"5 6")
    quit_and_save(terminal)
    return outcome(terminal, directory, 0,
                   {"out.txt": b"2 2\nClark\n64 70 \nYdms, Joe\n5 6 \nExam\nQuiz\n"})


# ---- Ctrl-Z and fg ----

def suspend_and_resume(program, directory):
    """Under a shell with job control: Ctrl-Z stops the run and gives the
    shell its terminal back as it was; after fg the prompt is drawn again at
    once and a line typed is echoed once."""
    shell = Terminal(["bash", "--norc", "--noprofile", "-i"], directory,
                     dict(locale_environment("C.UTF-8"), PS1="$ "), settle=False,
                     errors_shown=True)
    problems = []
    try:
        os.write(shell.master, b"'%s' book.txt\r" % program.encode())
        deadline = time.monotonic() + 10
        while b"Enter your choice: " not in shell.shown and time.monotonic() < deadline:
            shell.take_output(0.05)
        line_mode = termios.tcgetattr(shell.master)[3] & LOCAL_MODES
        os.write(shell.master, b"n\r")
        while b"new student: " not in shell.shown and time.monotonic() < deadline:
            shell.take_output(0.05)
        os.write(shell.master, b"Ze")
        time.sleep(0.3)
        os.write(shell.master, CTRL_Z)
        while b"Stopped" not in shell.shown and time.monotonic() < deadline:
            shell.take_output(0.05)
        time.sleep(0.3)
        if termios.tcgetattr(shell.master)[3] & LOCAL_MODES != line_mode:
            problems.append("the stopped run left the terminal in its own settings")
        before = len(shell.shown)
        os.write(shell.master, b"fg\r")
        while b"new student: Ze" not in shell.shown[before:] and time.monotonic() < deadline:
            shell.take_output(0.05)
        if b"new student: Ze" not in shell.shown[before:]:
            problems.append("after fg the prompt and the line were not drawn again: %r"
                            % shell.shown[before:])
        time.sleep(0.3)
        shell.take_output(0.05)
        typed_at = len(shell.shown)
        os.write(shell.master, b"d\r")
        while b"NOT found" not in shell.shown[typed_at:] and time.monotonic() < deadline:
            shell.take_output(0.05)
        echoed = shell.shown[typed_at:].split(b"Zed NOT found")[0]
        if echoed.count(b"d") != 1 or b"Zed NOT found would have been at row 1" not in \
                shell.shown[typed_at:]:
            problems.append("after fg the line was not read as typed: %r" % shell.shown[typed_at:])
        for answer in (b"1 2\r", b"q\r", b"y\r", b"out.txt\r", b"exit\r"):
            os.write(shell.master, answer)
            time.sleep(0.3)
        shell.take_output(0.5)
        shell.process.wait(timeout=10)
        content = read_file(directory, "out.txt")
        if content != b"2 2\nClark\n64 70 \nZed\n1 2 \nExam\nQuiz\n":
            problems.append("out.txt holds %r" % content)
    finally:
        shell.close()
    return problems


def main():
    program = os.path.abspath(sys.argv[1])
    checks = [(edit_and_recall, ()), (interrupt_at_the_menu, ()), (quit_key, ()),
              (tab_completes, ()), (keys_put_nothing, ()), (suspend_and_resume, ()),
              (points_question_in_view, ())]
    checks += [(any_name, (locale,)) for locale in LOCALES]
    checks += [(cancel_each_command, (locale,)) for locale in LOCALES]
    checks += [(did_you_mean, (locale,)) for locale in LOCALES]
    failures = 0
    for check, arguments in checks:
        directory = tempfile.mkdtemp(prefix="gbtty")
        for name, content in (("book.txt", BOOK), ("world.txt", WORLD), ("near.txt", NEAR)):
            with open(os.path.join(directory, name), "wb") as book:
                book.write(content)
        try:
            problems = check(program, directory, *arguments)
        except Ended:
            problems = ["the program ended before the session was typed"]
        except SystemExit as failure:
            problems = [str(failure)]
        finally:
            shutil.rmtree(directory)
        label = check.__name__ + ("" if not arguments else " (%s)" % (arguments[0] or "no locale"))
        print("%s: %s" % (label, "; ".join(problems) or "passed"), flush=True)
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
