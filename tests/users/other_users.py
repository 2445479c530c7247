#!/usr/bin/env python3
"""Other users on the machine against a teacher's class, in real runs: the
teacher is gradebook-teacher, the other user gradebook-other, both listed in
gradebook-staff (tests/support/second_user.sh, as root). Each case is a row
of the table at the end: what the folder, the class and the other user's
files are, what the other user does, and what the teacher's runs must say
and leave.

- A planted history: another user's file at class.history.csv (open to all,
  or only to its owner), one in a group that may only read the class, a
  second name of the teacher's other class. The teacher's save lands, notes
  that it is not recorded, and leaves the file's bytes as they were;
  --history, --undo and --redo refuse.
- A colleague's history: two teachers in the class's group share it.
- Forged rows: a colleague who may write the history appends a save whose
  hashes do not add up; --undo refuses and changes nothing.
- A lock held by a reader: one who may only read the class and its folder
  holds flock -x on the folder and flock -s on the class, and cannot open
  the class's lock file; the teacher's open, save and command go on at once.
  A lock file planted by another user is refused.
- A planted old copy of the grading file: a removal killed between its two
  files, run again, takes its grading file rows from the teacher's own copy
  only, never from another user's file or a link, which it leaves alone.

Without root every case is skipped, and the test says how many. Usage:
other_users.py PROGRAM
"""
import grp
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "recovery"))
from stories import read, second_user  # noqa: E402

BOOK = b"2 2\nAdams, Ann\n40 70 \nBaker, Ben\n68 80 \nEssay\nFinal\n"
RENAMED = BOOK.replace(b"Adams, Ann", b"Abel, Ann")
RENAME = ("--rename-student", "class.txt", "Adams, Ann", "Abel, Ann")
DIALOGUE_SAVE = b"c\nBaker, Ben\nFinal\n99\nq\ny\nclass.txt\n"
PARENTHESIS = (b"(another user's file, a file with another name too, or open to more people "
               b"than <class.txt>)")
NOT_OWN = b"<class.history.csv> is not this class's own history " + PARENTHESIS
NOT_RECORDED = b"Note: " + NOT_OWN + b", so this save is not recorded in it\n"
LOCK_NOT_OWN = (b"<class.txt> cannot be locked, since <.class.txt.lock> is not this class's own "
                + PARENTHESIS)
FORGED_TIME = "2026-12-21T14:03:12+01:00"
HOLD_SECONDS = 8


def user(name, staff):
    entry = pwd.getpwnam(name)
    return {"uid": entry.pw_uid, "gid": entry.pw_gid, "staff": staff}


class Case:
    """One case's folder, runs and problems."""

    def __init__(self, program, top, users):
        self.program = program
        self.folder = os.path.join(top, "class")
        self.home = os.path.join(top, "home")
        self.users = users
        self.problems = []
        os.mkdir(self.folder)
        os.mkdir(self.home, 0o700)
        os.chown(self.home, users["teacher"]["uid"], users["teacher"]["gid"])

    def path(self, name):
        return os.path.join(self.folder, name)

    def expect(self, condition, text):
        if not condition:
            self.problems.append(text)

    def command(self, who, arguments):
        """The command line that runs arguments as who, in the class's group or not."""
        person = self.users[who]
        staff = grp.getgrnam("gradebook-staff").gr_gid
        return ["setpriv", "--reuid=%d" % person["uid"], "--regid=%d" % person["gid"],
                "--groups=%d" % staff if person["staff"] else "--clear-groups"] + list(arguments)

    def shell(self, who, script):
        subprocess.run(self.command(who, ["sh", "-c", script]), cwd=self.folder, check=True)

    def run(self, arguments=("class.txt",), typed=b"", who="teacher"):
        """Runs the program as who; returns (status, output, errors)."""
        environment = dict(os.environ, TZ="UTC0", HOME=self.home)
        environment.pop("XDG_STATE_HOME", None)
        try:
            done = subprocess.run(self.command(who, [self.program] + list(arguments)),
                                  cwd=self.folder, input=typed, capture_output=True,
                                  env=environment, timeout=HOLD_SECONDS - 2)
        except subprocess.TimeoutExpired:
            self.problems.append("%s held back until the timeout" % " ".join(arguments))
            return None, b"", b""
        return done.returncode, done.stdout, done.stderr

    def hold(self, who, arguments, name, program="flock"):
        """Starts flock (or a copy of it, program) with arguments on name as
        who; returns it once it holds."""
        process = subprocess.Popen(
            self.command(who, [program] + list(arguments) + [name, "sh", "-c",
                               "echo held; sleep %d" % HOLD_SECONDS]),
            cwd=self.folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            start_new_session=True)
        self.expect(process.stdout.readline() == b"held\n", "flock %s %s did not hold" %
                    (" ".join(arguments), name))
        return process


def place(case, name, content, owner, mode, group=None):
    path = case.path(name)
    with open(path, "wb") as out:
        out.write(content)
    person = case.users[owner]
    os.chown(path, person["uid"], group if group is not None else person["gid"])
    os.chmod(path, mode)


def folder(case, mode, group=None):
    teacher = case.users["teacher"]
    os.chown(case.folder, teacher["uid"], group if group is not None else teacher["gid"])
    os.chmod(case.folder, mode)


# ---- A planted history ----

def refused_to_read(case):
    """--history, --undo and --redo refuse a history that is not the class's own."""
    for option, nothing in (("--history", b"shown"), ("--undo", b"undone"),
                            ("--redo", b"done again")):
        status, output, errors = case.run((option, "class.txt"))
        case.expect(status == 2 and output == b"" and
                    errors == b"gradebook: " + NOT_OWN + b", so nothing is " + nothing + b"\n",
                    "%s was not refused: %r %r" % (option, status, errors))


def saved_unrecorded(case, planted):
    """The teacher's command and dialogue save land, each with the note, planted as it was."""
    status, output, errors = case.run(RENAME)
    case.expect(status == 0 and errors == NOT_RECORDED and read(case.path("class.txt")) == RENAMED,
                "the command's save: %r %r" % (status, errors))
    status, output, errors = case.run(typed=DIALOGUE_SAVE)
    case.expect(status == 0 and errors == NOT_RECORDED and
                b"Baker, Ben\n68 99 \n" in read(case.path("class.txt")),
                "the dialogue's save: %r %r" % (status, errors))
    for name, content in planted.items():
        case.expect(read(case.path(name)) == content, "%s was written into" % name)
    refused_to_read(case)


def open_to_all(case):
    folder(case, 0o1777)
    place(case, "class.txt", BOOK, "teacher", 0o600)
    case.shell("other", "touch class.history.csv && chmod 666 class.history.csv")
    saved_unrecorded(case, {"class.history.csv": b""})


def only_its_owners(case):
    folder(case, 0o1777)
    place(case, "class.txt", BOOK, "teacher", 0o600)
    place(case, "class.history.csv", b"", "other", 0o600)
    saved_unrecorded(case, {"class.history.csv": b""})


def group_that_only_reads(case):
    """A member of the class's group, which may only read it: the history's
    access list lets the teacher write it and gives nobody more than the class."""
    staff = grp.getgrnam("gradebook-staff").gr_gid
    folder(case, 0o1777)
    place(case, "class.txt", BOOK, "teacher", 0o640, staff)
    place(case, "class.history.csv", b"", "other", 0o640, staff)
    subprocess.run(["setfacl", "-m", "u:gradebook-teacher:rw", case.path("class.history.csv")],
                   check=True)
    saved_unrecorded(case, {"class.history.csv": b""})


def second_name_of_another_class(case):
    folder(case, 0o755)
    place(case, "class.txt", BOOK, "teacher", 0o600)
    place(case, "period2.txt", BOOK, "teacher", 0o600)
    case.shell("teacher", "ln period2.txt class.history.csv")
    saved_unrecorded(case, {"period2.txt": BOOK})


# ---- A colleague's history, and rows forged in it ----

def shared_by_colleagues(case):
    """The colleague's save makes the history; the teacher's is recorded in it."""
    staff = grp.getgrnam("gradebook-staff").gr_gid
    folder(case, 0o2775, staff)
    place(case, "class.txt", BOOK, "teacher", 0o660, staff)
    status, _, errors = case.run(RENAME, who="other")
    case.expect(status == 0 and errors == b"", "the colleague's save: %r" % errors)
    info = os.stat(case.path("class.history.csv"))
    case.expect(info.st_uid == case.users["other"]["uid"], "the colleague does not own it")
    status, output, errors = case.run(("--rename-column", "class.txt", "Essay", "Paper"))
    case.expect(status == 0 and errors == b"", "the teacher's save was not recorded: %r" % errors)
    rows = read(case.path("class.history.csv")).split(b"\r\n")
    case.expect(b",rename column,,Paper,Essay,Paper,class.txt,2,," in rows[-2],
                "no row of the teacher's save: %r" % rows[-2:])
    return rows


def colleagues_history(case):
    shared_by_colleagues(case)
    status, output, errors = case.run(("--history", "class.txt"))
    case.expect(status == 0 and b"Abel, Ann" in output and b"Paper" in output,
                "--history: %r %r" % (status, errors))
    status, output, errors = case.run(("--undo", "class.txt"))
    case.expect(status == 0 and read(case.path("class.txt")) == RENAMED,
                "--undo: %r %r" % (status, errors))


def forged(row):
    """A forging of rows whose hashes do not add up (row: the history's last, split)."""
    def forge(case):
        rows = shared_by_colleagues(case)
        last = rows[-2].split(b",")
        cells = row(last)
        case.shell("other", "printf '%%s\\r\\n' '%s' >> class.history.csv" % cells.decode())
        files = {name: read(case.path(name)) for name in ("class.txt", "class.history.csv")}
        status, output, errors = case.run(("--undo", "class.txt"))
        case.expect(status == 2 and errors ==
                    b"gradebook: the rows of the save of %s in <class.history.csv> do not give "
                    b"back <class.txt> as it was before it (the history was cut short or "
                    b"changed), so nothing is undone\n" % FORGED_TIME.encode(),
                    "--undo was not refused: %r %r" % (status, errors))
        case.expect(all(read(case.path(name)) == content for name, content in files.items()),
                    "a file was changed")
    return forge


def next_save(last):
    return b"%s,%d,," % (last[-5], int(last[-4]) + 1)


# A score the book now holds said to be another, before and after the book as it is.
forged_score = forged(lambda last: b"%s,change score,\"Abel, Ann\",Paper,100,40,%s%s,%s" % (
    FORGED_TIME.encode(), next_save(last), last[-1], last[-1]))
# A rename from the book before the last save, with the hash of that book.
forged_rename = forged(lambda last: b"%s,rename student,Zed,,\"Abel, Ann\",Zed,%s%s,%s" % (
    FORGED_TIME.encode(), next_save(last), last[-2], last[-1]))


# ---- Locks ----

def reader_holds_locks(case):
    folder(case, 0o755)
    place(case, "class.txt", BOOK, "teacher", 0o644)
    # A reader's flock named as the program is: the mark of a run counts
    # only for a user who may write the class.
    named = os.path.join(tempfile.mkdtemp(prefix="gbnamed"), "gradebook")
    os.chmod(os.path.dirname(named), 0o755)
    shutil.copy(shutil.which("flock"), named)
    holders = [case.hold("other", ["-x"], case.folder), case.hold("other", ["-s"], "class.txt"),
               case.hold("other", ["-s"], "class.txt", program=named)]
    try:
        status, output, errors = case.run(RENAME)
        case.expect(status == 0 and errors == b"" and read(case.path("class.txt")) == RENAMED,
                    "the command: %r %r" % (status, errors))
        status, output, errors = case.run(typed=DIALOGUE_SAVE)
        case.expect(status == 0 and errors == b"" and b"another" not in output and
                    b"Baker, Ben\n68 99 \n" in read(case.path("class.txt")),
                    "the dialogue: %r %r" % (status, errors + output[-200:]))
    finally:
        for holder in holders:
            os.killpg(holder.pid, 9)
            holder.wait()
        shutil.rmtree(os.path.dirname(named))
    lock = case.path(".class.txt.lock")
    case.expect(os.path.exists(lock) and os.stat(lock).st_mode & 0o777 == 0o600,
                "the lock file is not there, 0600")
    taken = subprocess.run(case.command("other", ["flock", "-n", "-s", lock, "true"]),
                           capture_output=True).returncode == 0
    case.expect(not taken, "the reader could lock the class's lock file")


def planted_lock_file(case):
    folder(case, 0o1777)
    place(case, "class.txt", BOOK, "teacher", 0o600)
    case.shell("other", "touch .class.txt.lock && chmod 666 .class.txt.lock")
    status, output, errors = case.run(RENAME)
    case.expect(status == 2 and errors == b"gradebook: " + LOCK_NOT_OWN + b": nothing is changed\n"
                and read(case.path("class.txt")) == BOOK,
                "the command was not refused: %r %r" % (status, errors))
    status, output, errors = case.run(typed=DIALOGUE_SAVE + b"n\n")
    case.expect(LOCK_NOT_OWN + b", so it is kept: save under another name" in output + errors and
                read(case.path("class.txt")) == BOOK,
                "the dialogue's save was not refused: %r" % (errors + output[-300:]))
    case.expect(read(case.path(".class.txt.lock")) == b"", "the planted lock file was written")


# ---- A planted old copy of the grading file ----

GRADING = b'[excused]\n"Baker, Ben" = ["Final"]\n\n[students."Baker, Ben"]\nid = "S-1002"\n'
REMOVAL = ("--remove-student", "class.txt", "Baker, Ben")


def planted_old_copy(case):
    """A removal killed between its two files, completed: the grading file's
    old copy gives its rows only when it is the teacher's own file."""
    folder(case, 0o1777)
    place(case, "class.txt", BOOK, "teacher", 0o600)
    place(case, "class.grading.toml", GRADING, "teacher", 0o600)
    status, output, errors = case.run(REMOVAL)
    removed = read(case.path("class.grading.toml"))
    case.expect(status == 0 and removed != GRADING, "the removal: %r %r" % (status, errors))
    copy = case.path(".class.grading.toml.old")
    for owner, link, recorded in (("teacher", False, True), ("other", False, False),
                                  ("teacher", True, False)):
        # The files as a kill between the two renames leaves them.
        place(case, "class.txt", BOOK, "teacher", 0o600)
        os.remove(case.path("class.history.csv"))
        # Another user's is readable by the teacher, so that only its owner keeps it out.
        place(case, "grading.old", GRADING, owner, 0o600 if owner == "teacher" else 0o644)
        if link:
            os.symlink("grading.old", copy)
            os.lchown(copy, case.users[owner]["uid"], case.users[owner]["gid"])
        else:
            os.rename(case.path("grading.old"), copy)
        status, output, errors = case.run(REMOVAL)
        rows = read(case.path("class.history.csv")) or b""
        what = "%s's %s" % (owner, "link" if link else "file")
        case.expect(status == 0 and read(case.path("class.grading.toml")) == removed and
                    (b",grading file," in rows) == recorded,
                    "the removal completed beside the %s: %r %r" % (what, status, errors))
        case.expect(os.path.lexists(copy) != recorded, "the %s was %sremoved" %
                    (what, "not " if recorded else ""))
        if os.path.lexists(copy):
            os.remove(copy)
        if os.path.lexists(case.path("grading.old")):
            os.remove(case.path("grading.old"))
        place(case, "class.grading.toml", removed, "teacher", 0o600)


# label, case, whether both users run in the class's group
CASES = [
    ("another user's history open to all", open_to_all, False),
    ("another user's history open to its owner only", only_its_owners, False),
    ("another user's history in a group that only reads the class", group_that_only_reads,
     False),
    ("a second name of another class at the history's", second_name_of_another_class, False),
    ("a colleague's history in the class's group", colleagues_history, True),
    ("a forged score in a colleague's history", forged_score, True),
    ("a forged rename in a colleague's history", forged_rename, True),
    ("a reader's locks on the folder and the class", reader_holds_locks, False),
    ("a lock file planted by another user", planted_lock_file, False),
    ("another user's old copy of the grading file", planted_old_copy, False),
]


def main():
    program = os.path.abspath(sys.argv[1])
    other = second_user()
    if other is None:
        print("%d cases skipped: not root, so there is no second user" % len(CASES))
        return 0
    failures = 0
    for label, run, in_staff in CASES:
        users = {"teacher": user("gradebook-teacher", in_staff), "other": user(other[0], in_staff)}
        top = tempfile.mkdtemp(prefix="gbusers")
        os.chmod(top, 0o755)
        try:
            case = Case(program, top, users)
            run(case)
        finally:
            shutil.rmtree(top)
        failures += bool(case.problems)
        print("%s: %s" % (label, "; ".join(case.problems) or "as it should be"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
