#!/usr/bin/env python3
"""The recovery file against time and other people, as teachers meet it:
each story is a few real runs of the program, one after the other.

- An older recovery file: a run changes Adams's Essay and is killed; the
  next is offered its recovery file, declines it and keeps it, changes
  Baker's Final and saves; the run after that is told that the recovery
  file is older than the class and what taking it loses, removes it, and
  no run after that is offered it.
- Work in a fallback place: the class's folder takes no file (full, as
  root on a small tmpfs; elsewhere without write permission), so the end
  of the input keeps the work in the user's own folder,
  ~/.local/state/gradebook (made 0700), as gradebook.save, made 0600
  though the umask is 022 and the home folder's default access list would
  let another user read it; once there is room again, the next run on the
  class is offered it, takes it and saves it, and it is gone.
- A shared folder (mode 2775, group staff; root only, for a second user):
  the teacher's class is 0660; the recovery file gets the class's group and
  mode; a colleague puts a link to the teacher's ~/.profile at its name,
  and later updates write nothing there, say so once and go on at the next
  free name; a link that leads nowhere makes nothing where it leads.
- A file its owner made read-only is not replaced, by its owner or root.
- Planted recovery files (root only, for the second user of
  tests/support/second_user.sh): another user's file with a true record of
  the class at class.txt.save, and another's gradebook.save in the current
  folder with one; and a copy of another class at class.txt.save.1. None is
  offered, each is named once, and none is changed or removed.

Each part says when it cannot run here. Usage: stories.py PROGRAM
"""
import os
import shutil
import subprocess
import sys
import tempfile

BOOK = b"3 2\nAdams, Ann\n40 70 \nBaker, Ben\n68 80 \nChen, Li\n75 90 \nEssay\nFinal\n"
SAVE_PROMPT = b"Enter the file name where you want the scores saved: "


class Story:
    """One story's runs and what went wrong in them."""

    def __init__(self, program, label):
        self.program = program
        self.label = label
        self.problems = []

    def expect(self, condition, text):
        if not condition:
            self.problems.append(text)

    def run(self, directory, typed, arguments=("class.txt",), user=None, home=None,
            umask=None, kill_after=None):
        """Runs the program; returns (status, output, errors)."""
        command = [self.program] + list(arguments)
        if user:
            command = ["setpriv", "--reuid=%s" % user[0], "--regid=%s" % user[1],
                       "--groups=%s" % user[2] if user[2] else "--clear-groups"] + command
        environment = dict(os.environ, TZ="UTC0", HOME=home or os.path.join(directory, "home"))
        environment.pop("XDG_STATE_HOME", None)

        def prepare():
            if umask is not None:
                os.umask(umask)
        process = subprocess.Popen(command, cwd=directory, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=environment, preexec_fn=prepare)
        if kill_after is not None:
            process.stdin.write(typed)
            process.stdin.flush()
            sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                            "e2e"))
            from send_signal import unread_bytes, waits_at_prompt  # noqa: E402
            import time
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and not (
                    unread_bytes(process.stdin.fileno()) == 0 and waits_at_prompt(process.pid)):
                time.sleep(0.005)
            process.kill()
            output, errors = process.communicate()
            return process.returncode, output, errors
        output, errors = process.communicate(typed, timeout=30)
        return process.returncode, output, errors

    def report(self):
        print("%s: %s" % (self.label, "; ".join(self.problems) or "as it should be"))
        return len(self.problems)


def read(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError:
        return None


def write(path, content):
    with open(path, "wb") as out:
        out.write(content)


def older_recovery_file(program):
    story = Story(program, "an older recovery file")
    with tempfile.TemporaryDirectory(prefix="gbstory") as directory:
        os.mkdir(os.path.join(directory, "home"))
        write(os.path.join(directory, "class.txt"), BOOK)
        story.run(directory, b"c\nAdams, Ann\nEssay\n50\n", kill_after=True)
        saved = os.path.join(directory, "class.txt.save")
        story.expect(b"Adams, Ann\n50 70 \n" in (read(saved) or b""),
                     "the killed run left no recovery file with its work")
        status, output, errors = story.run(
            directory, b"n\nn\nc\nBaker, Ben\nFinal\n99\nq\ny\nclass.txt\n")
        story.expect(status == 0 and b"older than" not in errors and
                     b"Open <class.txt.save> instead (y or n)? Remove <class.txt.save> and the "
                     b"work in it for good (y or n)? " in output,
                     "the next run was not offered it as it is, then asked to remove it: %r %r"
                     % (errors, output[:300]))
        story.expect(b"Baker, Ben\n68 99 \n" in read(os.path.join(directory, "class.txt")),
                     "Baker's 99 was not saved")
        status, output, errors = story.run(directory, b"n\ny\nq\nn\n")
        story.expect(errors.endswith(b", 3 students, 2 columns, older than <class.txt> (%s)\n" %
                                     subprocess.run(["date", "-u", "-r",
                                                     os.path.join(directory, "class.txt"),
                                                     "+%Y-%m-%d %H:%M"], capture_output=True)
                                     .stdout.strip()),
                     "the list does not mark it older: %r" % errors)
        story.expect(output.startswith(
            b"<class.txt> was changed after the run that left <class.txt.save> opened it: open "
            b"<class.txt.save> instead, and lose those changes (y or n)? Remove <class.txt.save> "
            b"and the work in it for good (y or n)? "), "the offer does not say what it loses: %r"
            % output[:300])
        story.expect(not os.path.exists(saved), "removed, it is still there")
        story.expect(b"Baker, Ben\n68 99 \n" in read(os.path.join(directory, "class.txt")),
                     "Baker's 99 is gone")
        status, output, errors = story.run(directory, b"q\nn\n")
        story.expect(errors == b"" and b"Open <" not in output, "it was offered again")
    return story.report()


def folder_that_takes_no_file(directory):
    """Makes directory take no new file; returns how it was done, or None."""
    if os.geteuid() == 0:
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,nr_inodes=4", "tmpfs",
                           directory], capture_output=True).returncode != 0:
            return None
        return "full"
    os.chmod(directory, 0o555)
    return "read-only"


def work_in_a_fallback_place(program):
    story = Story(program, "work in a fallback place")
    with tempfile.TemporaryDirectory(prefix="gbstory") as top:
        folder = os.path.join(top, "class")
        home = os.path.join(top, "home")
        os.mkdir(folder)
        os.mkdir(home)
        how = folder_that_takes_no_file(folder)
        if how is None:
            print("%s: no tmpfs can be mounted here; skipped" % story.label)
            return 0
        try:
            write(os.path.join(folder, "class.txt"), BOOK)
            os.chmod(os.path.join(folder, "class.txt"), 0o600)
            if how == "full":
                with open(os.path.join(folder, "filler"), "wb") as filler:
                    try:
                        filler.write(b"f" * 128 * 1024)
                    except OSError:
                        pass
            else:
                os.chmod(folder, 0o555)
            acl = subprocess.run(["setfacl", "-d", "-m", "u:daemon:r", home],
                                 capture_output=True).returncode == 0
            status, output, errors = story.run(folder, b"c\nChen, Li\nFinal\n91\n", home=home,
                                               umask=0o022)
            kept = os.path.join(home, ".local", "state", "gradebook", "gradebook.save")
            story.expect(status == 1 and output.endswith(
                b"End of input: scores saved to <%s>\n" % kept.encode()),
                "the work did not go to the user's own folder (%s folder): %r %r" %
                (how, output[-200:], errors))
            story.expect(os.path.exists(kept) and os.stat(kept).st_mode & 0o777 == 0o600,
                         "the user's own recovery file is not 0600")
            story.expect(os.stat(os.path.dirname(kept)).st_mode & 0o777 == 0o700,
                         "the user's own folder is not 0700")
            story.expect(not os.path.exists(os.path.join(home, "gradebook.save")) and
                         not os.path.exists(os.path.join(folder, "gradebook.save")),
                         "a recovery file went to the home or the current folder")
            if acl:
                listed = subprocess.run(["getfacl", "-cp", kept], capture_output=True).stdout
                story.expect(b"daemon" not in listed, "the default list gave it a reader")
            # Room again, the next run on the class.
            if how == "full":
                os.remove(os.path.join(folder, "filler"))
            else:
                os.chmod(folder, 0o755)
            status, output, errors = story.run(folder, b"y\nq\ny\nclass.txt\n", home=home)
            story.expect(errors.startswith(b"<%s>: " % kept.encode()) and
                         output.startswith(b"Open <%s> instead (y or n)? " % kept.encode()),
                         "the next run was not offered it: %r %r" % (errors, output[:200]))
            story.expect(b"Chen, Li\n75 91 \n" in (read(os.path.join(folder, "class.txt")) or b""),
                         "taken back, the work was not saved")
            story.expect(not os.path.exists(kept), "saved, it was not removed")
        finally:
            if how == "full":
                subprocess.run(["umount", folder])
            else:
                os.chmod(folder, 0o755)
    return story.report()


def shared_folder(program):
    story = Story(program, "a shared folder")
    if os.geteuid() != 0:
        print("%s: needs root, for a teacher and a colleague; skipped" % story.label)
        return 0
    with tempfile.TemporaryDirectory(prefix="gbstory") as top:
        os.chmod(top, 0o755)
        folder = os.path.join(top, "shared")
        home = os.path.join(top, "teacher")
        os.mkdir(folder)
        os.mkdir(home)
        staff = 50  # Debian's group staff
        os.chown(folder, 0, staff)
        os.chmod(folder, 0o2775)
        teacher = (65534, 65534)  # nobody, nogroup, in staff as well
        os.chown(home, *teacher)
        profile = os.path.join(home, ".profile")
        write(profile, b"export PATH\n")
        os.chown(profile, *teacher)
        write(os.path.join(folder, "class.txt"), BOOK)
        os.chown(os.path.join(folder, "class.txt"), teacher[0], staff)
        os.chmod(os.path.join(folder, "class.txt"), 0o660)
        # The colleague (this process) acts once the teacher's first change is in.
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
        from send_signal import unread_bytes, waits_at_prompt  # noqa: E402
        import time
        process = subprocess.Popen(
            ["setpriv", "--reuid=%d" % teacher[0], "--regid=%d" % teacher[1],
             "--groups=%d" % staff, program, "class.txt"], cwd=folder, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=dict(os.environ, HOME=home))

        def typed(text):
            process.stdin.write(text)
            process.stdin.flush()
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and not (
                    unread_bytes(process.stdin.fileno()) == 0 and waits_at_prompt(process.pid)):
                time.sleep(0.005)

        typed(b"c\nAdams, Ann\nEssay\n50\n")
        saved = os.path.join(folder, "class.txt.save")
        info = os.stat(saved)
        story.expect((info.st_mode & 0o777, info.st_gid) == (0o660, staff),
                     "the recovery file is %o, group %d, not the class's 660 and staff" %
                     (info.st_mode & 0o777, info.st_gid))
        os.remove(saved)
        os.symlink(profile, saved)
        os.symlink(os.path.join(top, "nowhere", "marks.txt"), saved + ".1")
        typed(b"c\nBaker, Ben\nFinal\n99\n")
        typed(b"c\nChen, Li\nFinal\n91\n")
        output, errors = process.communicate(b"", timeout=10)
        story.expect(read(profile) == b"export PATH\n", "the teacher's ~/.profile was written")
        story.expect(not os.path.exists(os.path.join(top, "nowhere")),
                     "a file was made where the dangling link leads")
        story.expect(errors == b"Note: <class.txt.save> is no longer the recovery file this run "
                     b"made, so it is left alone: the recovery file is now <class.txt.save.2>\n",
                     "not said once: %r" % errors)
        story.expect(b"Chen, Li\n75 91 \n" in (read(saved + ".2") or b""),
                     "the next free name does not hold the work")
    return story.report()


def read_only_file(program):
    story = Story(program, "a read-only file")
    with tempfile.TemporaryDirectory(prefix="gbstory") as directory:
        os.mkdir(os.path.join(directory, "home"))
        os.chmod(directory, 0o777)
        os.chmod(os.path.join(directory, "home"), 0o777)
        write(os.path.join(directory, "class.txt"), BOOK)
        os.chmod(os.path.join(directory, "class.txt"), 0o444)
        users = [None] + ([("nobody", "nogroup", "")] if os.geteuid() == 0 else [])
        for user in users:
            if user:
                os.chown(os.path.join(directory, "class.txt"), 65534, 65534)
            status, output, _ = story.run(directory, b"c\nAdams, Ann\nEssay\n1\nq\ny\nclass.txt\n"
                                          b"n\n", user=user)
            story.expect(output.rsplit(SAVE_PROMPT, 1)[-1] ==
                         b"Error opening file <class.txt> for writing!\nWould you like to save "
                         b"the scores to a file (y or n)?: Scores not saved\n" and
                         read(os.path.join(directory, "class.txt")) == BOOK,
                         "replaced by %s" % (user[0] if user else "its runner"))
    return story.report()


def second_user():
    """The name, uid and gid of the tests' second user, or None when not root."""
    made = subprocess.run(["bash", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                "support", "second_user.sh")],
                          capture_output=True, text=True, check=True).stdout.strip()
    if not made:
        return None
    import pwd
    entry = pwd.getpwnam(made)
    return made, entry.pw_uid, entry.pw_gid


def planted_recovery_files(program):
    story = Story(program, "planted recovery files")
    other = second_user()
    if other is None:
        print("%s: needs root, for a second user; skipped" % story.label)
        return 0
    record = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e",
                          "write_record.py")
    with tempfile.TemporaryDirectory(prefix="gbstory") as directory:
        os.mkdir(os.path.join(directory, "home"))
        os.chmod(directory, 0o1777)
        write(os.path.join(directory, "class.txt"), BOOK)
        write(os.path.join(directory, "other.txt"), b"1 1\nZhou, Mei\n1 \nEssay\n")
        planted = {"class.txt.save": BOOK.replace(b"40 70", b"100 100"),
                   "gradebook.save": BOOK.replace(b"68 80", b"100 100"),
                   "class.txt.save.1": read(os.path.join(directory, "other.txt"))}
        for name, content in planted.items():
            path = os.path.join(directory, name)
            write(path, content)
            if name != "class.txt.save.1":
                subprocess.run([sys.executable, record, path,
                                os.path.join(directory, "class.txt")], check=True)
                os.chown(path, other[1], other[2])
        status, output, errors = story.run(directory, b"q\nn\n")
        notes = sorted(b"Note: <%s> was not made by your gradebook runs, so it is not offered: "
                       b"look at it, and remove it yourself if it is not needed" % name.encode()
                       for name in planted)
        story.expect(status == 0 and sorted(errors.splitlines()) == notes,
                     "not each named once: %r" % errors)
        story.expect(b"Open <" not in output and b"instead" not in output,
                     "one was offered: %r" % output[:300])
        story.expect(all(read(os.path.join(directory, name)) == content
                         for name, content in planted.items()), "a planted file was changed")
        story.expect(read(os.path.join(directory, "class.txt")) == BOOK, "the class was changed")
    return story.report()


def main():
    program = os.path.abspath(sys.argv[1])
    failures = 0
    for story in (older_recovery_file, work_in_a_fallback_place, shared_folder, read_only_file,
                  planted_recovery_files):
        failures += story(program)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
