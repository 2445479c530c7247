#!/usr/bin/env python3
"""Saves against real short writes and real access rules, with the program as built.

Each save is the dialogue's: a 100-student book gets one column more and is
saved over its own file, through a temporary file and renamed, or written
in place (in a folder that takes no new file: made immutable by root,
without write permission for anyone else). The old book is either shorter
than the new one or, written with many more digits, longer.

- Under a file-size limit that the longer of the two books does not fit.
- On loop-mounted file systems that cannot reserve disk space (ext2, and
  ext4 made without extents), full or not, and on an ext4 that can, full:
  a temporary file on a full disk meets a real short write (a write that
  takes part of its bytes, then one that fails), which strace confirms.
  Mounting needs root; elsewhere this part is skipped, and says so.
- A file shared by an access control list (a named user) and tagged with a
  user attribute keeps both, where the file system of the test's folder
  holds them (and it says so where it does not); and, as root, a colleague
  (nobody) saving the teacher's group-writable file leaves it the teacher's,
  with the same list.

After every save the file holds exactly the old or exactly the new book, a
save that did not happen says so and asks the question again, and nothing
is left behind but the class's lock file and the history of a save that
happened: whole, or said on standard error not to have been written (a
full disk); a history made
beside the shared file gets its list.
"""
import argparse
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from history_check import history_problems  # noqa: E402

HISTORY = "book.history.csv"
HISTORY_NOTE = b"Note: the history <book.history.csv> could not be written: "

STUDENTS = 100
COLUMNS = 40
SAVE_PROMPT = b"Enter the file name where you want the scores saved: "
SAVE_QUESTION = b"Would you like to save the scores to a file (y or n)?: "
NEW_SCORE = b"-0.000123457"
TYPED = b"book.txt\na\nZ\n" + (NEW_SCORE + b"\n") * STUDENTS + b"q\ny\nbook.txt\nn\n"


def book(score_text):
    """A book of STUDENTS students and COLUMNS columns, every score written as score_text."""
    return ("%d %d\n" % (STUDENTS, COLUMNS)).encode() + b"".join(
        b"Student %03d\n" % row + (score_text + b" ") * COLUMNS + b"\n"
        for row in range(STUDENTS)) + b"".join(b"T%02d\n" % column for column in range(COLUMNS))


# The new book has the column Z more: longer than SHORT_OLD by more than a
# block of the disk, shorter than LONG_OLD.
SHORT_OLD = book(b"1")
LONG_OLD = book(b"1.00000000000")
NEW = ("%d %d\n" % (STUDENTS, COLUMNS + 1)).encode() + b"".join(
    b"Student %03d\n" % row + b"1 " * COLUMNS + NEW_SCORE + b" \n" for row in range(STUDENTS)) + \
    b"".join(b"T%02d\n" % column for column in range(COLUMNS)) + b"Z\n"
OLD_BOOKS = {"a new book longer than the old": SHORT_OLD,
             "a new book shorter than the old": LONG_OLD}


class Checks:
    """The checks' outcome: counts, and what failed."""

    def __init__(self, program):
        self.program = program
        self.saves = 0
        self.failures = []
        self.short_writes_seen = 0

    def fail(self, text):
        self.failures.append(text)
        print("FAILED: " + text, flush=True)


def write(path, content):
    with open(path, "wb") as out:
        out.write(content)


def read(path):
    with open(path, "rb") as saved:
        return saved.read()


def set_immutable(directory, immutable):
    """Makes directory take no new file (immutable) or takes that back; root only."""
    return subprocess.run(["chattr", "+i" if immutable else "-i", directory],
                          capture_output=True).returncode == 0


def run_save(checks, directory, limit=None, user=None, trace=None):
    """Runs the dialogue's save in directory; returns the result."""
    def limited():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    command = [checks.program, "book.txt"]
    if trace:
        command = ["strace", "-f", "-qq", "-e", "trace=write", "-e", "signal=none",
                   "-o", trace] + command
    if user:
        command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
    home = tempfile.mkdtemp(prefix="gbhome")
    os.chmod(home, 0o777)
    try:
        return subprocess.run(command, input=TYPED, cwd=directory, capture_output=True,
                              timeout=60, preexec_fn=limited,
                              env=dict(os.environ, HOME=home))
    finally:
        shutil.rmtree(home)


def check_save(checks, label, directory, old, must_save=None, then=None, **options):
    """Saves over book.txt (old) in directory and checks what it leaves; returns
    whether it saved. must_save, when given, is whether it has to; then, when given,
    runs between the writing of the old book and the save."""
    write(os.path.join(directory, "book.txt"), old)
    if then:
        then()
    before = set(os.listdir(directory))
    history_before = read(os.path.join(directory, HISTORY)) \
        if os.path.exists(os.path.join(directory, HISTORY)) else None
    result = run_save(checks, directory, **options)
    checks.saves += 1
    saved = read(os.path.join(directory, "book.txt"))
    after_prompt = result.stdout.rsplit(SAVE_PROMPT, 1)[-1]
    said = after_prompt.startswith(b"Error") and SAVE_QUESTION in after_prompt
    shown = "%s: %r" % (label, after_prompt[:160])
    if result.returncode != 0:
        checks.fail("%s: exit status %d %r" % (shown, result.returncode, result.stderr[-200:]))
    if saved not in (old, NEW):
        checks.fail("%s: the file is neither the old nor the new book" % shown)
    if saved == old and not said:
        checks.fail("%s: the save did not happen and no failure was said" % shown)
    if saved == NEW and said:
        checks.fail("%s: a failure was said, but the file is the new book" % shown)
    if must_save is not None and (saved == NEW) != must_save:
        checks.fail("%s: %s" % (shown, "it should have saved" if must_save else
                                "it should have been refused"))
    noted = HISTORY_NOTE in result.stderr
    if saved == NEW and not noted:
        for problem in history_problems(directory, "book.txt"):
            checks.fail("%s: %s" % (shown, problem))
    history_after = read(os.path.join(directory, HISTORY)) \
        if os.path.exists(os.path.join(directory, HISTORY)) else None
    if saved != NEW and (noted or history_after != history_before):
        checks.fail("%s: a save that did not happen, and its history" % shown)
    # The class's lock file, made by the save, stays.
    left = set(os.listdir(directory)) - before - {HISTORY, ".book.txt.lock"}
    if left:
        checks.fail("%s: left behind: %s" % (shown, sorted(left)))
    print("  %s: %s" % (label, "saved" if saved == NEW else "refused, the old book kept"))
    return saved == NEW


def in_place(checks, directory, run):
    """Runs run() with directory taking no new file, so that a save writes in place."""
    if os.geteuid() == 0:
        if not set_immutable(directory, True):
            print("  (the file system cannot make a folder immutable: no write in place here)")
            return
        try:
            run()
        finally:
            set_immutable(directory, False)
    else:
        os.chmod(directory, 0o555)
        try:
            run()
        finally:
            os.chmod(directory, 0o755)


# ---- A file-size limit ----

def file_size_limit(checks, scratch):
    """Under a limit between the new book's length and the old one's."""
    print("file-size limit (old books of %d and %d bytes, the new book of %d):" %
          (len(SHORT_OLD), len(LONG_OLD), len(NEW)))
    for label, old in OLD_BOOKS.items():
        limit = (len(old) + len(NEW)) // 2
        print(" a limit of %d bytes:" % limit)
        directory = tempfile.mkdtemp(dir=scratch)
        # The temporary file only has to hold the new book.
        check_save(checks, "renamed, " + label, directory, old, must_save=len(NEW) <= limit,
                   limit=limit)
        in_place(checks, directory,
                 lambda: check_save(checks, "in place, " + label, directory, old,
                                    must_save=False, limit=limit))
        shutil.rmtree(directory)


# ---- File systems ----

def mounted(checks, scratch, kind, options):
    """Makes and loop-mounts a 2 MB file system of kind with the options of mkfs;
    returns its mount point, or None."""
    image = os.path.join(scratch, kind + ".img")
    mount_point = os.path.join(scratch, kind)
    os.mkdir(mount_point)
    with open(image, "wb") as out:
        out.truncate(2 * 1024 * 1024)
    # No blocks kept back for root, so that full is full for root too.
    made = subprocess.run(["mkfs." + kind.split("-")[0], "-q", "-F", "-m", "0"] + options +
                          [image], capture_output=True)
    if made.returncode != 0:
        print("%s: cannot make the image (%s); skipped" %
              (kind, (made.stderr + made.stdout).decode().strip()))
        return None
    mount = subprocess.run(["mount", "-o", "loop", image, mount_point], capture_output=True)
    if mount.returncode != 0:
        print("%s: no loop image can be mounted here (%s); skipped" %
              (kind, mount.stderr.decode().strip()))
        return None
    return mount_point


def fill(directory, room):
    """Fills the file system of directory to within room bytes of full, with the file
    filler there (made, or made longer)."""
    filler = os.path.join(directory, "filler")
    fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    try:
        for chunk in (65536, 1024):
            try:
                while os.write(fd, b"f" * chunk) > 0:
                    pass
            except OSError:
                pass
        os.ftruncate(fd, max(0, os.fstat(fd).st_size - room))
    finally:
        os.close(fd)


def short_writes_in(trace):
    """How many writes to a file in strace's trace took fewer bytes than asked."""
    count = 0
    with open(trace) as lines:
        for line in lines:
            match = re.match(r'\d+\s+write\((\d+), .*, (\d+)\)\s+= (\d+)', line)
            if match and match.group(1) not in ("0", "1", "2") and \
                    int(match.group(3)) < int(match.group(2)):
                count += 1
    return count


def file_system(checks, scratch, kind, options, reserves):
    """Saves on one loop-mounted file system, with room and full."""
    mount_point = mounted(checks, scratch, kind, options)
    if mount_point is None:
        return
    print("%s (%s):" % (kind, "reserves disk space" if reserves else "cannot reserve disk "
                                                                       "space"))
    try:
        for label, old in OLD_BOOKS.items():
            directory = os.path.join(mount_point, "class")
            os.mkdir(directory)
            check_save(checks, "renamed, with room, " + label, directory, old, must_save=True)
            # Without a reservation a write in place could stop halfway: refused.
            in_place(checks, directory,
                     lambda: check_save(checks, "in place, with room, " + label, directory, old,
                                        must_save=reserves))
            write(os.path.join(directory, "book.txt"), old)
            fill(mount_point, 8 * 1024)
            trace = os.path.join(scratch, "trace")
            # The temporary file meets the full disk partway: a real short write.
            check_save(checks, "renamed, 8 KB left, " + label, directory, old, must_save=False,
                       trace=trace)
            checks.short_writes_seen += short_writes_in(trace)
            # In place, where the space can be reserved, the 8 KB left serve.
            in_place(checks, directory,
                     lambda: check_save(checks, "in place, 8 KB left, " + label, directory, old,
                                        must_save=reserves))
            # The rows the saves before appended take room that the old book,
            # written again, needs back.
            history = os.path.join(directory, HISTORY)
            if os.path.exists(history):
                os.remove(history)
            # With no room at all, only a book that fits where the old one stands.
            in_place(checks, directory,
                     lambda: check_save(checks, "in place, full, " + label, directory, old,
                                        must_save=reserves and len(NEW) <= len(old),
                                        then=lambda: fill(mount_point, 0)))
            shutil.rmtree(directory)
            os.remove(os.path.join(mount_point, "filler"))
    finally:
        subprocess.run(["umount", mount_point])


# ---- Who may read and write the file ----

def acl_of(path):
    return subprocess.run(["getfacl", "--omit-header", "--numeric", path],
                          capture_output=True).stdout


def attribute_of(path):
    return subprocess.run(["getfattr", "--only-values", "-n", "user.class", path],
                          capture_output=True).stdout


def access_kept(checks, scratch):
    """A file shared by an ACL and tagged with a user attribute, saved by its owner and,
    as root, by a colleague."""
    directory = tempfile.mkdtemp(dir=scratch)
    path = os.path.join(directory, "book.txt")
    write(path, SHORT_OLD)
    os.chmod(path, 0o640)
    acl = subprocess.run(["setfacl", "-m", "u:nobody:rw,g::r,m::rw", path], capture_output=True)
    attribute = subprocess.run(["setfattr", "-n", "user.class", "-v", "7b", path],
                               capture_output=True)
    if acl.returncode != 0 or attribute.returncode != 0:
        print("access control lists: the file system of %s holds no %s; skipped" %
              (scratch, "access control lists" if acl.returncode else "user attributes"))
        shutil.rmtree(directory)
        return
    print("access control list (user:nobody:rw-, group::r--, mask::rw-) and user.class:")
    savers = [("its owner", None)]
    if os.geteuid() == 0:
        # The teacher's file in a folder where the colleague may make files.
        os.chown(path, 0, 65534)
        os.chown(directory, 65534, -1)
        savers.append(("a colleague, nobody", "nobody"))
    wanted = acl_of(path), os.stat(path).st_mode, os.stat(path).st_uid, os.stat(path).st_gid
    for label, user in savers:
        inode = os.stat(path).st_ino
        # The colleague may make the temporary file, but not give it away: in place.
        check_save(checks, "saved by " + label, directory, SHORT_OLD, must_save=True, user=user)
        info = os.stat(path)
        if (acl_of(path), info.st_mode, info.st_uid, info.st_gid) != wanted:
            checks.fail("saved by %s: the list, the mode or the owner changed: %r, %o, %d:%d" %
                        (label, acl_of(path), info.st_mode, info.st_uid, info.st_gid))
        if attribute_of(path) != b"7b":
            checks.fail("saved by %s: user.class is gone" % label)
        history = os.path.join(directory, HISTORY)
        if not user and (acl_of(history), os.stat(history).st_mode) != wanted[:2]:
            checks.fail("saved by %s: the history did not get the list and mode: %r, %o" %
                        (label, acl_of(history), os.stat(history).st_mode))
        if user and info.st_ino != inode:
            checks.fail("saved by %s: not written in place" % label)
    shutil.rmtree(directory)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="gbreal")
    os.chmod(scratch, 0o755)
    # A copy that another user may run, wherever the build is.
    program = os.path.join(scratch, "gradebook")
    shutil.copy(args.program, program)
    os.chmod(program, 0o755)
    checks = Checks(program)
    try:
        file_size_limit(checks, scratch)
        if os.geteuid() == 0:
            file_system(checks, scratch, "ext2", [], reserves=False)
            file_system(checks, scratch, "ext4-without-extents",
                        ["-O", "^extent,^64bit,^has_journal"], reserves=False)
            file_system(checks, scratch, "ext4", ["-O", "^has_journal"], reserves=True)
            if checks.short_writes_seen == 0:
                checks.fail("no save on a full disk met a short write")
        else:
            print("file systems: mounting an image needs root; skipped")
        access_kept(checks, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("real writes: %d saves, %d real short writes seen, %d failed" %
          (checks.saves, checks.short_writes_seen, len(checks.failures)))
    return 1 if checks.failures else 0


if __name__ == "__main__":
    os.environ.pop("XDG_STATE_HOME", None)  # the fallback recovery file goes under HOME
    sys.exit(main())
