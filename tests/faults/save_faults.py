#!/usr/bin/env python3
"""Every system call of every save made to fail, one at a time, with strace.

Each scenario is a run of the program that saves a file: the dialogue saving
over a plain file, over a file with a second name and through a symbolic
link, --import making a new file, --new-grading making a grading file, and
the recovery file written when the input ends with the book changed. A clean run under strace lists the system
calls that the save makes; then, for each of them, each occurrence is made
to fail with each error of ERRORS, the program is killed at it, and Ctrl-C
comes at it (strace's -e inject=CALL:error=ERRNO:when=N, :signal=KILL and
:signal=INT). Pairs follow: the temporary file cannot be made (so the save
writes in place), or the rename that refuses to replace is missing (so
--import links and unlinks), and then each later call fails in turn.

After every run the file holds exactly the old or exactly the new book, its
other names and links are as they were, no file is left behind but, after
a kill, a temporary one, and a save that did not happen was said to have
failed: the dialogue then asked its question again, --import ended with
status 2 and a message. A Ctrl-C never cuts a save short. The recovery file
is whole, where the message says, or the message says that none could be
written; the book it was loaded from is never touched.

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

ERRORS = ["EIO", "ENOSPC", "EDQUOT", "EACCES", "EINTR", "EPERM", "EROFS", "EXDEV"]
# The calls a save may make: files, their names and their contents.
FILE_CALLS = {"open", "openat", "close", "read", "pread64", "write", "pwrite64", "newfstatat",
              "fstat", "lstat", "stat", "statx", "readlink", "readlinkat", "access",
              "faccessat", "faccessat2", "fsync", "fdatasync", "fchmod", "fchown", "fchownat",
              "chmod", "rename", "renameat", "renameat2", "link", "linkat", "unlink",
              "unlinkat", "fallocate", "ftruncate", "umask"}
TEMPORARY = re.compile(r"^\.gradebook-")
SAVE_PROMPT = b"Enter the file name where you want the scores saved: "
SAVE_QUESTION = b"Would you like to save the scores to a file (y or n)?: "
OLD_BOOK = b"2 2\nAdams\n85 92.4 \nBaker\n72 81 \nExam\nQuiz\n"
CSV = b"Student,Exam,Quiz\r\nAdams,85,92.4\r\nBaker,72,81\r\nBrown,60,70\r\n"
TYPED = b"n\nBrown\n60 70\nq\ny\n%s\nn\n"


class Scenario:
    """A run that saves: its files, arguments and input, and what must hold."""

    def __init__(self, name, args, typed, target, setup=None, other_names=(), links=(),
                 marker=None, kind="save"):
        self.name = name
        self.kind = kind                # "save", "import" or "recovery"
        self.args = args
        self.typed = typed
        self.target = target            # the file that gets the new book
        self.setup = setup or (lambda directory: None)
        self.other_names = other_names  # names that must keep the old book
        self.links = links              # (link, where it leads) that must stay
        self.marker = marker            # the trace line after which the save begins
        self.new = None                 # the new book, from a clean run

    @property
    def is_import(self):
        return self.kind == "import"


def dialogue(name, save_name, setup=None, other_names=(), links=()):
    def with_book(directory):
        write(directory, "book.txt", OLD_BOOK)
        if setup:
            setup(directory)
    return Scenario(name, ["book.txt"], TYPED % save_name.encode(), "book.txt", with_book,
                    other_names, links, marker=re.compile(r'write\(1, "Enter the file name'))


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
             kind="import"),
    Scenario("recovery file", ["book.txt"], b"n\nBrown\n60 70\n", "book.txt.save",
             lambda d: write(d, "book.txt", OLD_BOOK),
             marker=re.compile(r'^\d+\s+read\(0, "", \d+\)\s+= 0'), kind="recovery"),
    # A new file, never over one, as --import makes.
    Scenario("--new-grading", ["--new-grading", "book.txt"], b"", "book.grading.toml",
             lambda d: write(d, "book.txt", OLD_BOOK),
             marker=re.compile(r'^\d+\s+open\w*\(.*"book\.txt"'), kind="import"),
]
# Where a recovery file may go, in the order they are tried.
RECOVERY_PLACES = ["book.txt.save", "gradebook.save", "home/gradebook.save"]


def prepare(scenario):
    """A fresh directory with the scenario's files; returns it and its entries."""
    directory = tempfile.mkdtemp(prefix="gbfault")
    os.mkdir(os.path.join(directory, "home"))
    scenario.setup(directory)
    return directory, set(os.listdir(directory))


def run(program, scenario, directory, injections=(), trace=None):
    """Runs the program in directory, under strace when injections or trace are given."""
    command = [program] + scenario.args
    if injections or trace:
        prefix = ["strace", "-f", "-qq", "-o", trace or os.devnull]
        calls = sorted({injection.split("=")[1].split(":")[0] for injection in injections})
        if calls and not trace:
            prefix += ["-e", "trace=" + ",".join(calls)]
        for injection in injections:
            prefix += ["-e", injection]
        command = prefix + command
    environment = dict(os.environ, HOME=os.path.join(directory, "home"))
    return subprocess.run(command, input=scenario.typed, cwd=directory, capture_output=True,
                          timeout=20, env=environment)


def save_calls(program, scenario, injections=()):
    """The calls of the save, as (name, occurrence), in the order they are made."""
    directory, _ = prepare(scenario)
    log = directory + ".trace"
    try:
        run(program, scenario, directory, injections, trace=log)
        with open(log) as trace:
            lines = trace.read().splitlines()
    finally:
        shutil.rmtree(directory)
        os.remove(log)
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
            calls.append((name, counts[name]))
    return calls


def content(directory, name):
    path = os.path.join(directory, name)
    if not os.path.lexists(path):
        return None
    with open(path, "rb") as saved:
        return saved.read()


def problems_after(scenario, directory, before, result, killed):
    """What does not hold after one run, as a list of texts."""
    if scenario.kind == "recovery":
        return recovery_problems(scenario, directory, before, result, killed)
    problems = []
    book = content(directory, scenario.target)
    new_book = book == scenario.new
    recovered = False
    if scenario.is_import:
        old_book = book is None
        said = result.returncode == 2 and result.stderr != b""
        if result.returncode == 0 and not new_book:
            problems.append("status 0, but the file is not the new book")
    else:
        old_book = book == OLD_BOOK
        after_prompt = result.stdout.rsplit(SAVE_PROMPT, 1)[-1]
        said = after_prompt.startswith(b"Error") and SAVE_QUESTION in after_prompt
        # Ctrl-C during a save that failed: the question came again, and the
        # run ended there with the book in a recovery file.
        recovered = result.returncode == 130 and said
        if recovered and content(directory, "book.txt.save") != scenario.new:
            problems.append("Ctrl-C after a failed save, but no whole recovery file")
        if not killed and result.returncode != 0 and not recovered:
            problems.append("exit status %d" % result.returncode)
    if not old_book and not new_book:
        problems.append("the file is neither the old nor the new book: %r" % (book,)[:200])
    if old_book and not said and not killed:
        problems.append("the save did not happen and no failure was said")
    if said and not new_book and not old_book:
        problems.append("a failure was said and the file changed")
    for name in scenario.other_names:
        # Written in place, the file is still one file under both names.
        in_place = book is not None and os.path.samefile(os.path.join(directory, name),
                                                         os.path.join(directory, scenario.target))
        if content(directory, name) != OLD_BOOK and not in_place:
            problems.append("the other name %s lost the old book" % name)
    for link, destination in scenario.links:
        if not os.path.islink(os.path.join(directory, link)) or \
                os.readlink(os.path.join(directory, link)) != destination:
            problems.append("the link %s is no longer the same link" % link)
    left = set(os.listdir(directory)) - before - {scenario.target}
    if recovered:
        left.discard("book.txt.save")
    stray = {name for name in left if not (killed and TEMPORARY.match(name))}
    if stray and not (said and b"could not be removed" in result.stderr + result.stdout):
        problems.append("left behind: %s" % ", ".join(sorted(stray)))
    return problems


def recovery_problems(scenario, directory, before, result, killed):
    """What does not hold after a run that ended with the book unsaved."""
    problems = []
    if content(directory, "book.txt") != OLD_BOOK:
        problems.append("the book it was loaded from changed")
    written = [place for place in RECOVERY_PLACES if content(directory, place) is not None]
    for place in written:
        if content(directory, place) != scenario.new:
            problems.append("the recovery file %s is not the whole book" % place)
    if not killed:
        if result.returncode != 1:
            problems.append("exit status %d" % result.returncode)
        if len(written) > 1:
            problems.append("more than one recovery file: %s" % written)
        said = result.stdout.rsplit(b"\n", 2)[-2]
        if written and said != b"End of input: scores saved to <%s>" % written[0].encode():
            problems.append("the message does not name %s: %r" % (written[0], said))
        if not written and said != \
                b"End of input: scores not saved: no recovery file could be written":
            problems.append("no recovery file, and no word of it: %r" % said)
    home = set(os.listdir(os.path.join(directory, "home")))
    left = (set(os.listdir(directory)) - before - set(RECOVERY_PLACES)) | \
        {"home/" + name for name in home - {"gradebook.save"}}
    stray = {name for name in left if not (killed and TEMPORARY.match(os.path.basename(name)))}
    if stray:
        problems.append("left behind: %s" % ", ".join(sorted(stray)))
    return problems


def injected_run(program, scenario, injections):
    """Runs the scenario with injections; returns a report, or None when all held."""
    directory, before = prepare(scenario)
    try:
        result = run(program, scenario, directory, injections)
        killed = result.returncode == -9
        problems = problems_after(scenario, directory, before, result, killed)
    finally:
        shutil.rmtree(directory)
    if not problems:
        return None
    return "%s, %s:\n    %s\n    output: %r %r" % (
        scenario.name, " ".join(injections), "\n    ".join(problems), result.stdout[-300:],
        result.stderr[-300:])


def sweeps(program, scenario, base=()):
    """The injections that make each call of the save, after base, fail or be killed."""
    runs = []
    for name, occurrence in save_calls(program, scenario, base):
        for error in ERRORS:
            runs.append(list(base) + ["inject=%s:error=%s:when=%d" % (name, error, occurrence)])
        runs.append(list(base) + ["inject=%s:signal=KILL:when=%d" % (name, occurrence)])
        if not scenario.is_import:
            runs.append(list(base) + ["inject=%s:signal=INT:when=%d" % (name, occurrence)])
    return runs


def first_call(program, scenario, pattern):
    """The first call of the save whose name matches pattern, as an injection prefix."""
    for name, occurrence in save_calls(program, scenario):
        if re.fullmatch(pattern, name):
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
    left = set(os.listdir(directory)) - {"book.txt", "filler"}
    if left:
        reports.append("full disk (%s): left behind: %s" % (options, sorted(left)))
    for name in os.listdir(directory):
        os.remove(os.path.join(directory, name))
    return reports


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    plan = []
    for scenario in SCENARIOS:
        directory, _ = prepare(scenario)
        clean = run(program, scenario, directory)
        scenario.new = content(directory, scenario.target)
        shutil.rmtree(directory)
        if clean.returncode != (1 if scenario.kind == "recovery" else 0) or \
                scenario.new in (None, OLD_BOOK):
            raise SystemExit("%s: the clean run did not save: %r" % (scenario.name, clean))
        plan += [(scenario, injections) for injections in sweeps(program, scenario)]
    # The temporary file cannot be made: the save writes in place.
    plain = SCENARIOS[0]
    name, occurrence = first_call(program, plain, r"openat|open")
    base = ["inject=%s:error=EACCES:when=%d" % (name, occurrence)]
    plan += [(plain, injections) for injections in sweeps(program, plain, base)]
    # No rename that refuses to replace: --import links and unlinks.
    imported = SCENARIOS[3]
    name, occurrence = first_call(program, imported, r"renameat2|link")
    base = ["inject=%s:error=EINVAL:when=%d" % (name, occurrence)]
    plan += [(imported, injections) for injections in sweeps(program, imported, base)]

    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for report in pool.map(lambda item: injected_run(program, *item), plan):
            if report:
                failures.append(report)
                print(report, flush=True)
    full_disk = full_disk_checks(program) if os.geteuid() == 0 else []
    for report in full_disk:
        print(report)
    failures += full_disk
    calls = {(scenario.name, tuple(injections[:-1]),
              re.sub(r":(error|signal)=\w+", "", injections[-1]))
             for scenario, injections in plan}
    print("save faults: %d calls made to fail, %d runs, %d failed" %
          (len(calls), len(plan), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
