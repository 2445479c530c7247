#!/usr/bin/env python3
"""Random console sessions against the program.

Each session starts the program in a scratch directory holding a few score
files, with the file to open named on the command line or typed, types a seeded random mix of menu answers (valid, invalid, overlong),
names and titles (empty, blank, 49 and 50 characters, duplicates), scores
(numbers, text, blanks, several on a line) and save answers, and sometimes
stops typing at a random point; now and then it runs under a small file-size
limit, so that saves fail. A session passes when the program ends within a
few seconds with status 1 after the end of its input and 0 otherwise, writes
nothing to standard error (where a sanitizer reports), ends its output the
way a run ends, leaves no temporary file behind, and every file it saved
loads again and saves to the same bytes.

A failure prints its seed and its whole input; --seed S --sessions 1 runs
that session again.
"""
import argparse
import concurrent.futures
import os
import random
import resource
import subprocess
import sys
import tempfile

SAVE_NAMES = ["out1.txt", "out2.txt", "class.txt", "link.txt", "no/such/dir.txt", "/dev/full",
              "", "broken.txt"]
# A file that does not load: no save may ever replace it.
BROKEN = b"2 2\nAdams\n85 92.4 \nBaker\n72 eighty \nExam\nQuiz\n"
NEW_NAMES = ["Aaron", "Brown, Sam", "Zed", "adams", "Adams ", " Adams", "", " ", "Chen, Li",
             "x" * 49, "y" * 50, "Exam", "Quiz 1", "New column"]
SCORES = ["85", "92.5", "-3", "0", "1e3", "0.0001", "2e6", "100", "7.50", "88.888888",
          "abc", "", "   ", "1e999", "85 90 75", "7.5x", "-", "1 2 3 4 5 6 7 8", "9O", "8,5",
          "90 points"]
INVALID_ANSWERS = ["", " d", "dd", "x", "Quit", "yes", "Y", "N", "z" * 60]
END_OF_INPUT = b"End of input: scores not saved\n"
RUN_ENDINGS = [END_OF_INPUT,
               b"Scores not saved\n",
               b"Enter the file name where you want the scores saved: "]


def fixtures(examples_dir):
    """The score files every session starts with, by name."""
    with open(os.path.join(examples_dir, "class.txt"), "rb") as example:
        files = {"class.txt": example.read()}
    files["small.txt"] = b"2 2\nAdams\n85 92.4 \nBaker\n72 81 \nExam\nQuiz\n"
    files["empty.txt"] = b"0 0\n"
    files["long.txt"] = (b"1 1\n" + b"n" * 49 + b"\n5 \n" + b"t" * 49 + b"\n")
    files["students.txt"] = (b"100 1\n" + b"".join(b"S%02d\n%d \n" % (i, i) for i in range(100))
                             + b"Exam\n")
    files["columns.txt"] = (b"1 50\nAdams\n" + b"".join(b"%d " % i for i in range(50)) + b"\n"
                            + b"".join(b"T%02d\n" % i for i in range(50)))
    files["nocols.txt"] = b"2 0\nAdams\n\nBaker\n\n"
    files["nostud.txt"] = b"0 2\nExam\nQuiz\n"
    files["crlf.txt"] = files["small.txt"].replace(b"\n", b"\r\n")
    files["unordered.txt"] = b"3 2\nClark\n3 30 \nAdams\n1 10 \nBaker\n2 20 \nQuiz\nExam\n"
    files["broken.txt"] = BROKEN
    return files


def names_and_titles(content):
    """The names and titles that a well-formed score file holds."""
    if content == BROKEN:
        return []
    lines = content.decode().replace("\r\n", "\n").split("\n")
    students, columns = (int(count) for count in lines[0].split())
    names = lines[1:1 + 2 * students:2]
    titles = lines[1 + 2 * students:1 + 2 * students + columns]
    return names + titles


def session_input(rng, files):
    """One session's arguments, typed input (as bytes) and the file it opens."""
    lines = []
    arguments = []
    loaded = rng.choice(list(files))
    opened = "missing.txt" if rng.random() < 0.05 else loaded
    if rng.random() < 0.2:
        arguments.append(opened)
    else:
        if rng.random() < 0.1:
            lines.append("f" * rng.choice([50, 60, 300]))
        lines.append(opened)
    present = names_and_titles(files[loaded])
    pool = NEW_NAMES + present * (len(NEW_NAMES) // max(len(present), 1) + 1)
    for _ in range(rng.randint(0, 14)):
        command = rng.choice("DdAaNnCc?")
        if command == "?":
            lines.append(rng.choice(INVALID_ANSWERS))
            continue
        lines.append(command)
        if command in "AaNn":
            lines.append(rng.choice(pool))
            lines.extend(rng.choice(SCORES) for _ in range(rng.randint(0, 6)))
        elif command in "Cc":
            lines += [rng.choice(pool), rng.choice(pool), rng.choice(SCORES)]
    lines.append(rng.choice("Qq"))
    for _ in range(rng.randint(0, 3)):
        lines += [rng.choice(INVALID_ANSWERS)]
        if rng.random() < 0.5:
            lines += ["y", rng.choice(SAVE_NAMES)]
    lines += ["y", rng.choice(SAVE_NAMES)] if rng.random() < 0.7 else ["n"]
    # Input that got out of step with the prompts still comes to an end.
    lines += ["n", "q", "n"]
    text = ("\n".join(lines) + "\n").encode()
    if rng.random() < 0.2:
        text = text[:rng.randint(0, len(text))]
    return arguments, text, opened


def check_saved_file(resave, directory, name):
    """Why a saved file does not load and save to the same bytes, or None."""
    again = name + ".again"
    result = subprocess.run([resave, name, again], cwd=directory, capture_output=True,
                            timeout=10)
    if result.returncode != 0 or result.stderr:
        return "saved file %r does not load again: %r %r" % (name, result.stdout, result.stderr)
    with open(os.path.join(directory, name), "rb") as first, \
            open(os.path.join(directory, again), "rb") as second:
        if first.read() != second.read():
            return "saved file %r saves to other bytes" % name
    os.remove(os.path.join(directory, again))
    return None


def limit_file_size():
    """Lets the program write files of at most 512 bytes."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (512, resource.RLIM_INFINITY))


def run_session(program, resave, files, seed):
    """Runs one session; returns None when it passed, else a report."""
    rng = random.Random(seed)
    arguments, typed, opened = session_input(rng, files)
    limited = rng.random() < 0.1
    with tempfile.TemporaryDirectory(prefix="gbrs") as directory:
        for name, content in files.items():
            with open(os.path.join(directory, name), "wb") as out:
                out.write(content)
        os.symlink("small.txt", os.path.join(directory, "link.txt"))
        problems = []
        try:
            result = subprocess.run([program] + arguments, input=typed, cwd=directory, capture_output=True,
                                    timeout=5, preexec_fn=limit_file_size if limited else None)
        except subprocess.TimeoutExpired:
            problems.append("did not end within 5 seconds")
            result = None
        if result is not None:
            wanted_status = 1 if result.stdout.endswith(END_OF_INPUT) else 0
            if result.returncode != wanted_status:
                problems.append("exit status %d, expected %d" % (result.returncode, wanted_status))
            if result.stderr:
                problems.append("standard error: %s" % result.stderr.decode(errors="replace"))
            if not any(result.stdout.endswith(ending) for ending in RUN_ENDINGS):
                problems.append("output ends oddly: %r" % result.stdout[-200:])
            for name in sorted(os.listdir(directory)):
                path = os.path.join(directory, name)
                if name.startswith(".gradebook-"):
                    problems.append("temporary file left behind: %s" % name)
                if not os.path.isfile(path):
                    continue
                with open(path, "rb") as saved:
                    if files.get(name) == saved.read():
                        continue
                if name == opened == "broken.txt":
                    problems.append("the file that could not be read was replaced")
                    continue
                problem = check_saved_file(resave, directory, name)
                if problem:
                    problems.append(problem)
    if not problems:
        return None
    return "session with seed %d failed:\n  %s\n  arguments: %r\n  input: %r" % (
        seed, "\n  ".join(problems), arguments, typed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--resave", required=True)
    parser.add_argument("--examples", required=True, help="folder holding class.txt")
    parser.add_argument("--sessions", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()

    program = os.path.abspath(args.program)
    resave = os.path.abspath(args.resave)
    files = fixtures(args.examples)
    seeds = range(args.seed, args.seed + args.sessions)
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for report in pool.map(lambda seed: run_session(program, resave, files, seed), seeds):
            if report:
                failures += 1
                print(report, flush=True)
    print("sessions: %d passed, %d failed" % (args.sessions - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
