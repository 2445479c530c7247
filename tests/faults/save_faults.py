#!/usr/bin/env python3
"""Every system call of every save made to fail, one at a time, with strace.

Each scenario is a run of the program that saves a file: the dialogue saving
over a plain file, over a file with a second name and through a symbolic
link (each after a command that made the recovery file, which the save then
removes), --import making a new file, --import of a Canvas export making a
score file and its grading file, --new-grading making a grading file, and
the recovery file kept up to date after each of two commands (made, then
replaced) before the input ends. A clean run under strace lists the system
calls that the save makes; then, for each of them, each occurrence is made
to fail with each error of ERRORS, the program is killed at it, and Ctrl-C
comes at it (strace's -e inject=CALL:error=ERRNO:when=N, :signal=KILL and
:signal=INT). Pairs follow: the temporary file cannot be made (so the save
writes in place), or the rename that refuses to replace is missing (so
--import links and unlinks), and then each later call fails in turn.

Then the writes are cut short, as a full disk or a file-size limit cuts
them: a preload shim (short_writes.cpp) makes a write take half its bytes,
and then the next one fail, or the one after, or none, on every save path;
in place, also the writes that put the old book back, and each later call
made to fail in turn after a write cut short.

The commands that rename and remove (--rename-student, --rename-column,
--remove-student, --remove-column), and --undo and --redo of a removal,
replace a score file and its grading file as one step, the grading file first: after every run both hold the
old text or both the new, and only a kill (or Ctrl-C, which ends such a
command) may leave the new grading file beside the old book, which the same
command, run again, completes (a removal's, with the grading file's old copy
that the kill left read for its rows and removed), and --undo then gives
both files back as they were; status 0 says both are new, status 2 that
both are old (or that the grading file could not be put back). Their
sweeps take in the history's append after the save.

After every run the file holds exactly the old or exactly the new book, its
other names and links are as they were, no file is left behind but, after
a kill, a temporary one (or a grading file's old copy), and a save that did not happen was said to have
failed: the dialogue then asked its question again, --import ended with
status 2 and a message, and left no file. A write only cut short, then
carried on, saves. A write in place that could not put the old book back
says so, and the recovery file it names holds the new book; only a kill in
the middle of a write in place may leave the file as neither book. A Canvas
export makes both of its files or neither: its grading file, written first,
is removed again when the score file cannot be written (or the removal's
failure is said), and only a kill may leave it standing alone. A file
in place whose folder could not be synced (or whose temporary name could
not be removed) is said to be in place, and counts as written: it is the
new book, the dialogue does not ask again, --import ends with status 0. A
Ctrl-C never cuts a save short. A recovery file is whole: after a kill it
holds the book after the first or the second command (or is not there
yet), otherwise the one the end message names holds the last book, or the
message says that none could be written; an update that failed is said
once on standard error, and nothing else is; the book it was loaded from
is never touched. A recovery file left beside a saved book holds that
book.

The history beside the class is appended to once a save has landed, and
its calls are swept with the save's: a history that could not be written,
or was cut short, is said once on standard error and the save stands; a
save that did not land adds no history; otherwise the history holds the
save, whole, its Book the hash of the file. A history cut short is then
appended to by a second save, whose rows begin on a line of their own and
read whole.

Where the machine lets it mount a tmpfs, a real full disk follows: a file
system with no inode left, and one with no room left.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from history_check import history_name, history_problems  # noqa: E402

ERRORS = ["EIO", "ENOSPC", "EDQUOT", "EACCES", "EINTR", "EPERM", "EROFS", "EXDEV"]
# The calls a save may make: files, their names and their contents.
FILE_CALLS = {"open", "openat", "close", "read", "pread64", "write", "pwrite64", "newfstatat",
              "fstat", "lstat", "stat", "statx", "readlink", "readlinkat", "access",
              "faccessat", "faccessat2", "fsync", "fdatasync", "fchmod", "fchown", "fchownat",
              "chmod", "rename", "renameat", "renameat2", "link", "linkat", "unlink",
              "unlinkat", "fallocate", "ftruncate", "umask", "lseek", "listxattr",
              "llistxattr", "flistxattr", "getxattr", "lgetxattr", "fgetxattr", "fsetxattr",
              "fremovexattr", "flock", "fcntl"}
TEMPORARY = re.compile(r"^\.gradebook-")
# The class's lock file, made at the open or the save, which stays.
CLASS_LOCK = re.compile(r"^\.[^/]+\.txt\.lock$")
# The grading file's old text, kept while a save of two replaces it: only a kill leaves it.
OLD_COPY = re.compile(r"^\.[^/]+\.grading\.toml\.old$")
SAVE_PROMPT = b"Enter the file name where you want the scores saved: "
SAVE_QUESTION = b"Would you like to save the scores to a file (y or n)?: "
# What a save says of a file that is whole in place, but not quite as it should be.
IN_PLACE = re.compile(rb"^<([^>]*)> is in place, but (its folder could not be synced to the disk: "
                      rb"if the machine stops now it may be lost|its temporary name <[^>]*> could "
                      rb"not be removed)$", re.M)
OLD_BOOK = b"2 2\nAdams\n85 92.4 \nBaker\n72 81 \nExam\nQuiz\n"
# The same book written with more digits: longer than the new book.
LONG_OLD_BOOK = b"2 2\nAdams\n85.000000 92.400000 \nBaker\n72.000000 81.000000 \nExam\nQuiz\n"
DAMAGED = re.compile(rb"^<([^>]*)> could not be written and could not be put back as it was: "
                     rb"the grade book is kept in <([^>]*)>\n")
# A save refused because the file opened could not be checked against what
# it held when it was loaded.
UNCHECKED = re.compile(rb"^<[^>]*> could not be read to see whether another program changed it, "
                       rb"so it is kept: save under another name\n")
COMMAND_UNCHECKED = re.compile(rb"^gradebook: <[^>]*> could not be read to see whether another "
                               rb"program changed it: [A-Z][^:\n]+: nothing is changed$", re.M)
UPDATE_NOTE = re.compile(rb"Note: the recovery file <[^>]*> could not be brought up to date: "
                         rb"[^\n]+\n")
CSV = b"Student,Exam,Quiz\r\nAdams,85,92.4\r\nBaker,72,81\r\nBrown,60,70\r\n"
CANVAS = (b"Student,ID,SIS User ID,SIS Login ID,Section,Exam (11),Quiz (12),Final Score\r\n"
          b"    Points Possible,,,,,100,10,(read only)\r\n"
          b"\"Adams, Ann\",1,S-1,ann,P2,85,9.5,1\r\nBaker,2,S-2,ben,P2,,8,1\r\n")
TYPED = b"n\nBrown\n60 70\nq\ny\n%s\nn\n"
OLD_GRADING = b"# Points and who is excused.\n[points]\nExam = 100\nQuiz = 10\n\n" \
    b"[excused]\nBaker = [\"Quiz\"]   # away that week\n"


class Scenario:
    """A run that saves: its files, arguments and input, and what must hold."""

    def __init__(self, name, args, typed, target, setup=None, other_names=(), links=(),
                 marker=None, kind="save", old=OLD_BOOK, first_command=None,
                 companion=None, saved_as=None):
        self.name = name
        self.old = old                  # the book that the target holds before
        self.kind = kind                # "save", "import" or "recovery"
        self.args = args
        self.typed = typed
        self.target = target            # the file that gets the new book
        self.setup = setup or (lambda directory: None)
        self.other_names = other_names  # names that must keep the old book
        self.links = links              # (link, where it leads) that must stay
        self.marker = marker            # the trace line after which the save begins
        self.new = None                 # the new book, from a clean run
        self.first_command = first_command  # for a recovery file: the input of the first change
        self.first_book = None          # and the book after it, from a clean run
        self.clean_stdout = b""         # what a run without faults shows
        self.companion = companion      # a second new file, made with the target or not at all
        self.companion_new = None       # what it holds, from a clean run
        self.companion_old = None       # and before it
        self.history_old = None         # the history before it
        self.saved_as = saved_as        # the name saved to, whose history it gets (None: none)

    @property
    def is_import(self):
        return self.kind == "import"


def dialogue(name, save_name, setup=None, other_names=(), links=(), old=OLD_BOOK):
    def with_book(directory):
        write(directory, "book.txt", old)
        if setup:
            setup(directory)
    return Scenario(name, ["book.txt"], TYPED % save_name.encode(), "book.txt", with_book,
                    other_names, links, marker=re.compile(r'write\(1, ".*Enter the file name'),
                    old=old, saved_as=save_name)


def write(directory, name, content):
    with open(os.path.join(directory, name), "wb") as out:
        out.write(content)


SCENARIOS = [
    dialogue("plain file", "book.txt"),
    dialogue("file with two names", "book.txt",
             lambda d: os.link(os.path.join(d, "book.txt"), os.path.join(d, "other.txt")),
             other_names=["other.txt"]),
    dialogue("symbolic link", "link.txt",
             lambda d: os.symlink("book.txt", os.path.join(d, "link.txt")),
             links=[("link.txt", "book.txt")]),
    Scenario("--import", ["--import", "class.csv", "book.txt"], b"", "book.txt",
             lambda d: write(d, "class.csv", CSV), marker=re.compile(r'^\d+\s+open\w*\(.*"class\.csv"'),
             kind="import", saved_as="book.txt"),
    Scenario("recovery file kept up to date", ["book.txt"],
             b"c\nAdams\nExam\n90\nn\nBrown\n60 70\n", "book.txt.save",
             lambda d: write(d, "book.txt", OLD_BOOK),
             marker=re.compile(r'write\(1, ".*What would you like to change it'), kind="recovery",
             first_command=b"c\nAdams\nExam\n90\n"),
    dialogue("new book shorter than the old", "book.txt", old=LONG_OLD_BOOK),
    Scenario("--import of a Canvas export", ["--import", "grades.csv", "book.txt"], b"",
             "book.txt", lambda d: write(d, "grades.csv", CANVAS),
             marker=re.compile(r'^\d+\s+open\w*\(.*"grades\.csv"'), kind="import",
             companion="book.grading.toml", saved_as="book.txt"),
    # A new file, never over one, as --import makes.
    Scenario("--new-grading", ["--new-grading", "book.txt"], b"", "book.grading.toml",
             lambda d: write(d, "book.txt", OLD_BOOK),
             marker=re.compile(r'^\d+\s+open\w*\(.*"book\.txt"'), kind="import"),
]


def change_command(name, args):
    """A command that renames or removes in book.txt and its grading file."""
    def with_files(directory):
        write(directory, "book.txt", OLD_BOOK)
        write(directory, "book.grading.toml", OLD_GRADING)
    return Scenario(name, args, b"", "book.txt", with_files,
                    marker=re.compile(r'^\d+\s+open\w*\(.*"book\.grading\.toml"'), kind="change",
                    companion="book.grading.toml")


def step_command(name, before):
    """--undo or --redo (name) of the removal of Baker from book.txt and its
    grading file, after the commands before have run."""
    def with_files(directory):
        write(directory, "book.txt", OLD_BOOK)
        write(directory, "book.grading.toml", OLD_GRADING)
        # At one time, so that every run begins with the same history.
        for args in before:
            subprocess.run([PROGRAM] + args, cwd=directory, capture_output=True, check=True,
                           timeout=20, env=dict(os.environ, SOURCE_DATE_EPOCH="1766322192"))
    return Scenario(name, [name, "book.txt"], b"", "book.txt", with_files,
                    marker=re.compile(r'^\d+\s+open\w*\(.*"book\.history\.csv"'), kind="change",
                    companion="book.grading.toml")


REMOVAL = ["--remove-student", "book.txt", "Baker"]
SCENARIOS += [
    change_command("--rename-student", ["--rename-student", "book.txt", "Baker", "Brown"]),
    change_command("--rename-column", ["--rename-column", "book.txt", "Quiz", "Test"]),
    change_command("--remove-student", REMOVAL),
    change_command("--remove-column", ["--remove-column", "book.txt", "Quiz"]),
    step_command("--undo", [REMOVAL]),
    step_command("--redo", [REMOVAL, ["--undo", "book.txt"]]),
]
# Where a recovery file may go, in the order they are tried.
RECOVERY_PLACES = ["book.txt.save", "home/.local/state/gradebook/gradebook.save"]


def prepare(scenario):
    """A fresh directory with the scenario's files; returns it and its entries."""
    directory = tempfile.mkdtemp(prefix="gbfault")
    os.mkdir(os.path.join(directory, "home"))
    scenario.setup(directory)
    return directory, set(os.listdir(directory))


# The preload shim that cuts writes short, and the program, set by main.
SHIM = None
PROGRAM = None


def run(program, scenario, directory, injections=(), trace=None, writes=None):
    """Runs the program in directory, under strace when injections or trace are given,
    with the shim cutting writes as writes (SHORT_WRITES) says when it is given."""
    command = [program] + scenario.args
    # Every run loads the shim, so that the calls are counted alike in all.
    shim = {"LD_PRELOAD": SHIM, "SHORT_WRITES": writes or ""}
    if injections or trace:
        # Whole strings: the console's output comes in a few writes, and a
        # marker may stand anywhere in one.
        prefix = ["strace", "-f", "-qq", "-s", "65536", "-o", trace or os.devnull]
        calls = sorted({injection.split("=")[1].split(":")[0] for injection in injections})
        if calls and not trace:
            prefix += ["-e", "trace=" + ",".join(calls)]
        for injection in injections:
            prefix += ["-e", injection]
        # Set for the program alone: strace's own writes are not to be cut.
        for name, value in shim.items():
            prefix += ["-E", "%s=%s" % (name, value)]
        shim = {}
        command = prefix + command
    environment = dict(os.environ, HOME=os.path.join(directory, "home"), **shim)
    return subprocess.run(command, input=scenario.typed, cwd=directory, capture_output=True,
                          timeout=20, env=environment)


def traced(program, scenario, injections=(), writes=None):
    """The lines of strace's trace of one run."""
    directory, _ = prepare(scenario)
    log = directory + ".trace"
    try:
        run(program, scenario, directory, injections, trace=log, writes=writes)
        with open(log) as trace:
            return trace.read().splitlines()
    finally:
        shutil.rmtree(directory)
        os.remove(log)


def file_writes(program, scenario, injections=()):
    """How many writes to a file (not to the console) a run makes: the shim's count."""
    return sum(1 for line in traced(program, scenario, injections)
               if re.match(r"\d+\s+write\((?![012],)\d+,", line))


def save_calls(program, scenario, injections=(), writes=None, with_arguments=False):
    """The calls of the save, as (name, occurrence), in the order they are made;
    with_arguments, as (name, occurrence, arguments)."""
    lines = traced(program, scenario, injections, writes)
    counts = {}
    calls = []
    begun = False
    for line in lines:
        match = re.match(r"\d+\s+(\w+)\((.*)", line)
        if not match:
            continue
        name, arguments = match.groups()
        counts[name] = counts.get(name, 0) + 1
        if not begun:
            begun = bool(scenario.marker.search(line))
            continue
        console = name in ("read", "write") and re.match(r"[012],", arguments)
        if name in FILE_CALLS and not console:
            calls.append((name, counts[name], arguments) if with_arguments else
                         (name, counts[name]))
    return calls


def content(directory, name):
    path = os.path.join(directory, name)
    if not os.path.lexists(path):
        return None
    with open(path, "rb") as saved:
        return saved.read()


RECORD_ATTRIBUTE = "user.gradebook.recovery"


def record_in_blanks(text):
    """(the book, the record) of a recovery file's text whose last line holds
    its record in blanks and tabs; (text, None) without one."""
    start = text.rfind(b"\n", 0, len(text) - 1) + 1
    line = text[start:-1]
    if not text.endswith(b"\n") or not line or len(line) % 8 or line.strip(b" \t"):
        return text, None
    record = bytes(int("".join("1" if blank == 9 else "0" for blank in line[at:at + 8]), 2)
                   for at in range(0, len(line), 8))
    return text[:start], record


def recovery_book(directory, name):
    """The book a recovery file holds, without a record written after it."""
    text = content(directory, name)
    return None if text is None else record_in_blanks(text)[0]


def fnv1a64(data):
    value = 14695981039346656037
    for byte in data:
        value = ((value ^ byte) * 1099511628211) % (1 << 64)
    return value


def record_problems(directory, name, *loaded):
    """What is wrong with the record of the recovery file name, made by a run
    that loaded book.txt, or last saved it, as one of loaded: it must name
    book.txt, its size and hash, in the extended attribute or in blanks
    after the book."""
    path = os.path.join(directory, name)
    try:
        record = os.getxattr(path, RECORD_ATTRIBUTE)
    except OSError:
        record = record_in_blanks(content(directory, name))[1]
    place = os.path.join(os.path.realpath(directory), "book.txt").encode()
    wanted = [re.compile(rb"gradebook recovery 1\nclass read\nsize %d\ntime \d+\.\d{9}\n"
                         rb"hash fnv1a64 %016x\nplace %s" % (len(book), fnv1a64(book),
                                                             re.escape(place))) for book in loaded]
    if record is None or not any(pattern.fullmatch(record) for pattern in wanted):
        return ["the recovery file %s records no class, or not the one loaded: %r" %
                (name, record)]
    return []


def problems_after(scenario, directory, before, result, killed, attempt):
    """What does not hold after one run, as a list of texts."""
    if scenario.kind == "recovery":
        return recovery_problems(scenario, directory, before, result, killed, attempt)
    if scenario.kind == "change":
        return change_problems(scenario, directory, before, result, killed)
    problems = []
    book = content(directory, scenario.target)
    new_book = book == scenario.new
    recovered = False
    damaged = None
    # In the dialogue the message follows the file name's prompt on its line.
    shown = result.stderr + result.stdout.replace(SAVE_PROMPT, SAVE_PROMPT + b"\n")
    in_place = IN_PLACE.search(shown)
    if scenario.companion:
        # Said of the target alone: the companion may be in place, then removed.
        in_place = any(said.group(1) == scenario.target.encode()
                       for said in IN_PLACE.finditer(shown))
        problems += companion_problems(scenario, directory, result, book)
    if in_place and not new_book:
        problems.append("said to be in place, but the file is not the new book")
    if scenario.is_import:
        old_book = book is None
        said = result.returncode == 2 and result.stderr != b""
        if result.returncode == 0 and not new_book:
            problems.append("status 0, but the file is not the new book")
        if result.returncode == 2 and not old_book:
            problems.append("status 2, but the new file stands there")
        if in_place and result.returncode != 0:
            problems.append("in place, but exit status %d" % result.returncode)
    else:
        old_book = book == scenario.old
        after_prompt = result.stdout.rsplit(SAVE_PROMPT, 1)[-1]
        damaged = DAMAGED.match(after_prompt)
        refused = UNCHECKED.match(after_prompt) is not None
        said = (after_prompt.startswith(b"Error") or damaged is not None or refused) and \
            SAVE_QUESTION in after_prompt
        if in_place and SAVE_QUESTION in after_prompt:
            problems.append("in place, but the save question came again")
        # Ctrl-C during a save that failed: the question came again, and the
        # run ended there with the book in a recovery file.
        # Ctrl-C while the save waits for the class's lock ends the run, as
        # at any other wait, the book in the recovery file.
        stopped = result.returncode == 130 and after_prompt.startswith(
            b"\nInterrupted: scores saved to <book.txt.save>\n")
        said = said or stopped
        recovered = result.returncode == 130 and said
        if recovered and recovery_book(directory, "book.txt.save") != scenario.new:
            problems.append("Ctrl-C after a failed save, but no whole recovery file")
        if not killed and result.returncode != 0 and not recovered:
            problems.append("exit status %d" % result.returncode)
    if damaged:
        problems += damage_problems(scenario, directory, damaged, attempt)
    elif not old_book and not new_book and not (killed and attempt.in_place):
        problems.append("the file is neither the old nor the new book: %r" % (book,)[:200])
    if old_book and not said and not killed:
        problems.append("the save did not happen and no failure was said")
    if said and not new_book and not old_book and not damaged:
        problems.append("a failure was said and the file changed")
    if attempt.must_save and not killed and (not new_book or said):
        problems.append("a write only cut short, and the save did not happen")
    for name in scenario.other_names:
        # Written in place, the file is still one file under both names.
        same_file = book is not None and os.path.samefile(os.path.join(directory, name),
                                                          os.path.join(directory, scenario.target))
        if content(directory, name) != OLD_BOOK and not same_file:
            problems.append("the other name %s lost the old book" % name)
    for link, destination in scenario.links:
        if not os.path.islink(os.path.join(directory, link)) or \
                os.readlink(os.path.join(directory, link)) != destination:
            problems.append("the link %s is no longer the same link" % link)
    left = set(os.listdir(directory)) - before - {scenario.target, scenario.companion}
    if scenario.saved_as:
        left.discard(history_name(scenario.saved_as))
    # The recovery file made by the command before the save (where a write cut
    # short sent it, in its place or the next) stays after a kill, a Ctrl-C,
    # a removal that failed, or a save in place whose folder could not be
    # synced (the file may still be lost); it holds the book saved.
    unlinked = attempt.injections and attempt.injections[-1].startswith("inject=unlink")
    if recovered or killed or unlinked or in_place:
        for place in RECOVERY_PLACES:
            if place in left and recovery_book(directory, place) != scenario.new:
                problems.append("the recovery file %s left is not the book" % place)
            if place in left:
                # Saved in place but not synced, the file records the save.
                problems += record_problems(directory, place, scenario.old, scenario.new)
            left.discard(place)
    if damaged:
        left -= set(RECOVERY_PLACES)
    stray = {name for name in left if not (killed and TEMPORARY.match(name)) and
             not CLASS_LOCK.match(name)}
    if stray and not ((said or in_place) and
                      b"could not be removed" in result.stderr + result.stdout):
        problems.append("left behind: %s" % ", ".join(sorted(stray)))
    return problems + history_faults(scenario, directory, result, new_book, killed)


HISTORY_NOTE = re.compile(rb"Note: the history <[^>]*> could not be written: [^\n]*\n")
# A second save, after a history cut short: a score changed, saved over the file.
AGAIN = b"c\nBaker\nExam\n1\nq\ny\n%s\n"


def history_faults(scenario, directory, result, new_book, killed):
    """What does not hold of the history after one run: see the top."""
    if not scenario.saved_as:
        return []
    problems = []
    path = os.path.join(directory, history_name(scenario.saved_as))
    notes = HISTORY_NOTE.findall(result.stderr)
    if len(notes) > 1:
        problems.append("the history's failure was said %d times" % len(notes))
    if notes and not new_book:
        problems.append("the history's failure was said, but the save did not land")
    if not new_book:
        if os.path.lexists(path) and not killed:
            problems.append("a save that did not land, and a history")
        return problems
    if not notes and not killed:
        problems += history_problems(directory, scenario.saved_as, saves=1)
    cut = content(directory, history_name(scenario.saved_as))
    if cut is not None and not cut.endswith(b"\r\n") and not killed:
        if not notes:
            problems.append("a history cut short, and nothing said")
        # The recovery file that a save not synced keeps would be offered first.
        for place in RECOVERY_PLACES:
            if os.path.exists(os.path.join(directory, place)):
                os.remove(os.path.join(directory, place))
        again = subprocess.run([PROGRAM, scenario.saved_as], cwd=directory,
                               input=AGAIN % scenario.saved_as.encode(), capture_output=True,
                               timeout=20, env=dict(os.environ, HOME=os.path.join(directory,
                                                                                  "home")))
        if again.returncode != 0 or again.stderr:
            problems.append("the save after a history cut short: %d %r" %
                            (again.returncode, again.stderr[-300:]))
        problems += history_problems(directory, scenario.saved_as, last_whole=True)
    return problems


def companion_problems(scenario, directory, result, book):
    """What does not hold of a scenario's second new file: it is made with the target, or
    not at all, but for a kill (it is written first) or a removal said to have failed."""
    problems = []
    companion = content(directory, scenario.companion)
    if companion not in (None, scenario.companion_new):
        problems.append("%s is neither absent nor whole" % scenario.companion)
    if result.returncode == 0 and companion != scenario.companion_new:
        problems.append("status 0, but %s is not the new one" % scenario.companion)
    if book is not None and companion is None:
        problems.append("the new file stands without %s" % scenario.companion)
    if result.returncode == 2 and companion is not None and \
            b"could not be removed" not in result.stderr:
        problems.append("status 2, but %s stands there" % scenario.companion)
    return problems


def completed_again(program, scenario, directory):
    """What is wrong after the same two-file import, run again once a kill
    stopped it: it must make both files (where it left neither, or the first
    alone, as it is to be), or be refused where it made both."""
    both = content(directory, scenario.target) is not None
    again = run(program, scenario, directory)
    if both:
        return [] if again.returncode == 2 else ["both files were there, and the import again "
                                                 "ended with %d" % again.returncode]
    if again.returncode != 0 or content(directory, scenario.target) != scenario.new or \
            content(directory, scenario.companion) != scenario.companion_new:
        return ["the same import, run again after the kill, did not complete it: %d %r" %
                (again.returncode, again.stderr[-300:])]
    return []


def change_problems(scenario, directory, before, result, killed):
    """What does not hold after a command that replaces the score file and its
    grading file as one step."""
    problems = []
    pair = (content(directory, scenario.target), content(directory, scenario.companion))
    old, new = (scenario.old, scenario.companion_old), (scenario.new, scenario.companion_new)
    cut = (scenario.old, scenario.companion_new)
    put_back_failed = b"could not be put back as it was" in result.stderr
    if pair not in (old, new) and not (killed and pair == cut) and not put_back_failed:
        problems.append("the files are neither both old nor both new: %r" % (pair,))
    if not killed:
        if result.returncode == 0 and pair != new:
            problems.append("status 0, but the files are not both new")
        if result.returncode == 2 and pair != old and not put_back_failed:
            problems.append("status 2, but the files changed")
        if result.returncode == 2 and not result.stderr:
            problems.append("status 2 without a word")
        if result.returncode not in (0, 2):
            problems.append("exit status %d" % result.returncode)
        if result.returncode == 2 and result.stdout:
            problems.append("refused, but standard output says %r" % result.stdout)
        # Nothing else changes the files here: a failed read of the check is
        # that failure, with the system's reason.
        if b"was changed by another program" in result.stderr:
            problems.append("a failure said as a change by another program: %r" % result.stderr)
        unchecked = b"could not be read to see whether another program changed it" in \
            result.stderr
        if unchecked and not COMMAND_UNCHECKED.search(result.stderr):
            problems.append("a failed read of the check without its reason: %r" % result.stderr)
    history = "book.history.csv"
    left = set(os.listdir(directory)) - before - {history}
    stray = {name for name in left if not (killed and (TEMPORARY.match(name) or
                                                       OLD_COPY.match(name))) and
             not CLASS_LOCK.match(name)}
    if stray and b"could not be removed" not in result.stderr:
        problems.append("left behind: %s" % ", ".join(sorted(stray)))
    rows = content(directory, history)
    if rows != scenario.history_old and pair == old and not killed and result.returncode == 2:
        problems.append("refused, but the history got rows")
    # A history that could not be written is said; the change stands. The
    # last row of the book (those of the grading file hash its text) holds
    # the new book's hash.
    book_rows = [line for line in (rows or b"").splitlines() if b"grading file," not in line]
    recorded = book_rows and (b"%016x" % fnv1a64(scenario.new)) in book_rows[-1]
    if not killed and result.returncode == 0 and not recorded and \
            b"Note: the history <book.history.csv> could not be written: " not in result.stderr:
        problems.append("the history holds no row of the new book, and no word of it")
    return problems


def changed_again(program, scenario, directory):
    """What is wrong after the same change, run again once a kill stopped it:
    it completes what is left (both files new), or, when both are new already,
    is refused, since the old name is gone."""
    pair = (content(directory, scenario.target), content(directory, scenario.companion))
    again = run(program, scenario, directory)
    now = (content(directory, scenario.target), content(directory, scenario.companion))
    new = (scenario.new, scenario.companion_new)
    # A second --undo is a change of its own, not the same one again.
    if pair == new and scenario.args[0] == "--undo":
        return []
    if pair == new:
        return [] if again.returncode == 2 and now == new else [
            "both files were new, and the change again ended with %d" % again.returncode]
    if again.returncode != 0 or now != new:
        return ["the same change, run again after the kill, did not complete it: %d %r" %
                (again.returncode, again.stderr[-300:])]
    if scenario.args[0] in ("--undo", "--redo"):
        return []
    # A removal's completion reads the copy for its rows (a rename's needs none).
    if scenario.args[0].startswith("--remove") and \
            any(OLD_COPY.match(name) for name in os.listdir(directory)):
        return ["the grading file's old copy is left after the removal was completed"]
    # The completion recorded what the change did, the grading file's lines too.
    undo = subprocess.run([program, "--undo", "book.txt"], cwd=directory, capture_output=True,
                          timeout=20)
    back = (content(directory, scenario.target), content(directory, scenario.companion))
    if undo.returncode != 0 or back != (scenario.old, scenario.companion_old):
        return ["--undo after the completed change did not give both files back: %d %r %r" %
                (undo.returncode, undo.stderr[-300:], back)]
    return []


def damage_problems(scenario, directory, damaged, attempt):
    """What does not hold after a write in place that could not put the old book back."""
    problems = []
    if not attempt.in_place:
        problems.append("only a write in place may fail to put the old book back")
    if attempt.writes is None or attempt.writes.count("f") < 2 and len(attempt.injections) < 2:
        problems.append("the old book could not be put back, though nothing failed a second "
                        "time")
    recovery = damaged.group(2).decode()
    if recovery_book(directory, recovery) != scenario.new:
        problems.append("the recovery file <%s> is not the whole new book" % recovery)
    return problems


def recovery_problems(scenario, directory, before, result, killed, attempt):
    """What does not hold after a run that kept its recovery file up to date
    through two commands and ended with the book unsaved."""
    problems = []
    if attempt.must_save and not killed and \
            recovery_book(directory, RECOVERY_PLACES[0]) != scenario.new:
        problems.append("a write only cut short, and the recovery file is not %s" %
                        RECOVERY_PLACES[0])
    if content(directory, "book.txt") != OLD_BOOK:
        problems.append("the book it was loaded from changed")
    written = [place for place in RECOVERY_PLACES if content(directory, place) is not None]
    for place in written:
        if recovery_book(directory, place) not in (scenario.first_book, scenario.new):
            problems.append("the recovery file %s holds the book after neither command" % place)
        problems += record_problems(directory, place, OLD_BOOK)
    if not killed:
        # Ctrl-C during an update: the update finishes, and the run ends
        # after the command that it brought in.
        interrupted = result.returncode == 130 and bool(attempt.injections) and \
            "signal=INT" in attempt.injections[-1]
        if result.returncode != 1 and not interrupted:
            problems.append("exit status %d" % result.returncode)
        if len(written) > 1:
            problems.append("more than one recovery file: %s" % written)
        said = result.stdout.rsplit(b"\n", 2)[-2]
        word = b"Interrupted" if interrupted else b"End of input"
        named = re.fullmatch(rb"%s: scores saved to <([^>]*)>" % word, said)
        shown = named and named.group(1).decode()
        if shown and os.path.isabs(shown):
            shown = os.path.relpath(shown, directory)
        if written and (not named or shown not in written):
            problems.append("the message does not name %s: %r" % (written[0], said))
        elif written and not interrupted and recovery_book(directory, written[0]) != scenario.new:
            problems.append("the recovery file named does not hold the last book")
        if not written and said != \
                b"%s: scores not saved: no recovery file could be written" % word:
            problems.append("no recovery file, and no word of it: %r" % said)
        if not interrupted and result.stdout.rsplit(b"\n", 2)[0] != \
                scenario.clean_stdout.rsplit(b"\n", 2)[0]:
            problems.append("the console showed something else than in a run without faults")
        if result.stderr and not UPDATE_NOTE.fullmatch(result.stderr):
            problems.append("standard error holds more than one note of a failed update: %r" %
                            result.stderr)
    home = {os.path.relpath(os.path.join(folder, name), directory)
            for folder, _, names in os.walk(os.path.join(directory, "home")) for name in names}
    left = (set(os.listdir(directory)) - before - set(RECOVERY_PLACES)) | \
        (home - set(RECOVERY_PLACES))
    stray = {name for name in left if not (killed and TEMPORARY.match(os.path.basename(name))) and
             not CLASS_LOCK.match(name)}
    if stray:
        problems.append("left behind: %s" % ", ".join(sorted(stray)))
    return problems


class Attempt:
    """One run of a scenario: strace's injections, the shim's cut writes, and what it
    may end with: writes in place (a kill may damage the file), or only writes cut
    short and carried on (it must save)."""

    def __init__(self, scenario, injections, writes=None, in_place=False):
        self.scenario = scenario
        self.injections = list(injections)
        self.writes = writes
        self.in_place = in_place
        self.must_save = writes is not None and "f" not in writes and not injections

    def __str__(self):
        shown = " ".join(self.injections)
        if self.writes:
            shown += " SHORT_WRITES=" + self.writes
        return "%s, %s" % (self.scenario.name, shown.strip())


def injected_run(program, attempt):
    """Runs one attempt; returns a report, or None when all held."""
    scenario = attempt.scenario
    directory, before = prepare(scenario)
    try:
        result = run(program, scenario, directory, attempt.injections, writes=attempt.writes)
        # Ctrl-C ends a command that reads nothing typed as a kill does.
        killed = result.returncode == -9 or (scenario.kind == "change" and
                                             result.returncode == -2)
        problems = problems_after(scenario, directory, before, result, killed, attempt)
        if scenario.kind == "change" and killed:
            problems += changed_again(program, scenario, directory)
        elif scenario.companion and killed:
            problems += completed_again(program, scenario, directory)
    finally:
        shutil.rmtree(directory)
    if not problems:
        return None
    return "%s:\n    %s\n    output: %r %r" % (
        attempt, "\n    ".join(problems), result.stdout[-300:], result.stderr[-300:])


def sweeps(program, scenario, base=(), writes=None, in_place=False):
    """The attempts that make each call of the save, after base and with the shim's
    writes, fail or be killed."""
    runs = []
    for name, occurrence in save_calls(program, scenario, base, writes):
        injections = ["inject=%s:error=%s:when=%d" % (name, error, occurrence)
                      for error in ERRORS]
        injections.append("inject=%s:signal=KILL:when=%d" % (name, occurrence))
        if not scenario.is_import:
            injections.append("inject=%s:signal=INT:when=%d" % (name, occurrence))
        runs += [Attempt(scenario, list(base) + [injection], writes, in_place)
                 for injection in injections]
    return runs


def cut_writes(program, scenario, base=(), in_place=False):
    """The attempts that cut each write of the save short: carried on, then the next
    write failing; in place, also the writes that put the old book back, cut short or
    failing."""
    plans = []
    for first in range(1, file_writes(program, scenario, base) + 1):
        rest, put_back = first + 1, first + 2
        plans += ["%d:short" % first, "%d:short,%d:fail" % (first, rest)]
        if in_place:
            plans += ["%d:short,%d:fail,%d:short" % (first, rest, put_back),
                      "%d:short,%d:fail,%d:fail" % (first, rest, put_back),
                      "%d:short,%d:fail,%d:short,%d:fail" % (first, rest, put_back,
                                                           put_back + 1)]
    return [Attempt(scenario, base, plan, in_place) for plan in plans]


def first_call(program, scenario, pattern, arguments_pattern=""):
    """The first call of the save whose name matches pattern and whose
    arguments hold arguments_pattern, as an injection prefix."""
    for name, occurrence, arguments in save_calls(program, scenario, with_arguments=True):
        if re.fullmatch(pattern, name) and re.search(arguments_pattern, arguments):
            return name, occurrence
    raise SystemExit("%s: no call %s in the save" % (scenario.name, pattern))


def full_disk_checks(program):
    """A real full disk on a tmpfs: no inode left, then no room left."""
    mount_point = tempfile.mkdtemp(prefix="gbfull")
    reports = []
    try:
        for options, filler in (("size=256k,nr_inodes=3", 1), ("size=64k", 60 * 1024)):
            if subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", mount_point],
                              capture_output=True).returncode != 0:
                print("full disk: no tmpfs can be mounted here; skipped")
                return reports
            try:
                reports += full_disk_run(program, mount_point, filler, options)
            finally:
                subprocess.run(["umount", mount_point])
    finally:
        os.rmdir(mount_point)
    return reports


def full_disk_run(program, directory, filler_size, options):
    """Saves a larger book over a 26 KB one on the full tmpfs at directory."""
    students = 100
    old = ("%d 49\n" % students).encode() + b"".join(
        b"Student %03d\n" % row + b"1 " * 49 + b"\n" for row in range(students)) + \
        b"".join(b"T%02d\n" % column for column in range(49))
    write(directory, "book.txt", old)
    try:
        write(directory, "filler", b"f" * filler_size)
    except OSError:
        pass
    typed = b"book.txt\na\nZ\n" + b"-0.000123457\n" * students + b"q\ny\nbook.txt\nn\n"
    result = subprocess.run([program], input=typed, cwd=directory, capture_output=True,
                            timeout=20)
    reports = []
    if content(directory, "book.txt") != old:
        reports.append("full disk (%s): the old book was changed" % options)
    if b"Error" not in result.stdout.rsplit(SAVE_PROMPT, 1)[-1] or result.returncode != 0:
        reports.append("full disk (%s): the failure was not said: %r" %
                       (options, result.stdout[-200:]))
    left = {name for name in set(os.listdir(directory)) - {"book.txt", "filler"}
            if not CLASS_LOCK.match(name)}
    if left:
        reports.append("full disk (%s): left behind: %s" % (options, sorted(left)))
    for name in os.listdir(directory):
        os.remove(os.path.join(directory, name))
    return reports


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--shim", required=True, help="the preload shim, libshort_writes.so")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    global SHIM, PROGRAM
    SHIM = os.path.abspath(args.shim)
    PROGRAM = program

    plan = []
    for scenario in SCENARIOS:
        directory, _ = prepare(scenario)
        if scenario.kind == "change":
            scenario.old = content(directory, scenario.target)
            scenario.companion_old = content(directory, scenario.companion)
            scenario.history_old = content(directory, "book.history.csv")
        clean = run(program, scenario, directory)
        scenario.new = content(directory, scenario.target)
        scenario.clean_stdout = clean.stdout
        scenario.companion_new = scenario.companion and content(directory, scenario.companion)
        shutil.rmtree(directory)
        if scenario.first_command:
            directory, _ = prepare(scenario)
            run(program, Scenario(scenario.name, scenario.args, scenario.first_command,
                                  scenario.target), directory)
            scenario.first_book = content(directory, scenario.target)
            shutil.rmtree(directory)
        if clean.returncode != (1 if scenario.kind == "recovery" else 0) or \
                scenario.new in (None, scenario.old) or \
                (scenario.companion and scenario.companion_new is None):
            raise SystemExit("%s: the clean run did not save: %r" % (scenario.name, clean))
        plan += sweeps(program, scenario) + cut_writes(program, scenario)
    # The temporary file cannot be made: the save writes in place, with a new
    # book longer and one shorter than the old.
    for in_place in (SCENARIOS[0], SCENARIOS[5]):
        name, occurrence = first_call(program, in_place, r"openat|open", r"\.gradebook-")
        base = ["inject=%s:error=EACCES:when=%d" % (name, occurrence)]
        plan += sweeps(program, in_place, base, in_place=True)
        plan += cut_writes(program, in_place, base, in_place=True)
        # A write cut short and the next one failed: the old book is put back,
        # while each later call fails in turn.
        first = file_writes(program, in_place, base)
        plan += sweeps(program, in_place, base, "%d:short,%d:fail" % (first, first + 1),
                       in_place=True)
    # No rename that refuses to replace: --import links and unlinks.
    for imported in (SCENARIOS[3], SCENARIOS[6]):
        name, occurrence = first_call(program, imported, r"renameat2|link")
        base = ["inject=%s:error=EINVAL:when=%d" % (name, occurrence)]
        plan += sweeps(program, imported, base)

    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for report in pool.map(lambda attempt: injected_run(program, attempt), plan):
            if report:
                failures.append(report)
                print(report, flush=True)
    full_disk = full_disk_checks(program) if os.geteuid() == 0 else []
    for report in full_disk:
        print(report)
    failures += full_disk
    calls = {(attempt.scenario.name, attempt.writes, tuple(attempt.injections[:-1]),
              re.sub(r":(error|signal)=\w+", "", attempt.injections[-1]))
             for attempt in plan if attempt.injections}
    cut = sum(1 for attempt in plan if attempt.writes)
    print("save faults: %d calls made to fail, %d runs (%d with writes cut short), %d failed" %
          (len(calls), len(plan), cut, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    os.environ.pop("XDG_STATE_HOME", None)  # the fallback recovery file goes under HOME
    sys.exit(main())
