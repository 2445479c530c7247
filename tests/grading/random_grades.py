#!/usr/bin/env python3
"""Random grade books and grading files against the program's --grades-csv,
checked against the model of the final grades (tests/grading/model.py).

Each book is a score file of up to 12 students and 12 columns, with scores
as teachers type them (whole, one or two decimals, now and then below 0 or
above the points, 0), names with commas, quotes, accents, names that look
like formulas and, now and then, a name that is not UTF-8 (Latin-1 from an
old file) which the grading file then never names. Its grading file, written
here as TOML, has random decimals, missing_percent, points possible (whole
and not), categories weighted or adding up their points, what weights above
100 count for, up to five categories with weights, drops of the lowest and
of the highest (up to more than there are columns), columns never dropped
(of the category, of another one, patterns that match nothing), extra
credit, up to four grading periods with weights or without, columns in no
period, exact titles and patterns ending in * (some that match nothing
yet), excused, missing and ungraded cells and a letter scale of its own, each key left
out now and then; a few books have no grading file at all. Scores of few
values and points make equal percentages, and so the rule for sets that
leave the same one, come often.

Points are given by title and by pattern (a longer one beside a shorter,
and an exact title beside both). The program's CSV must be the model's,
cell by cell; its standard error must be the model's notes, line by line;
its status must be 0; --grades must give the same notes; --stats must give
each column's figures as the model counts them, excused and ungraded cells
left out and a missing one as what it earns, and the figures of the finals
in place of the students' averages. Then a column is renamed: done,
--grades must show what it showed; refused, for the new title's place or
for a grade it would change, both files must be as they were. A failure
prints its seed, the score file and the grading file; --seed S --books 1
runs that book again. The last line says how many
books and grading files ran, and how many of them failed.
"""
import argparse
import concurrent.futures
import json
import os
import random
import subprocess
import sys
import tempfile
import tomllib

from model import (column_points, expected_figures, expected_final_figures, expected_notes,
                   expected_rows)

TITLES = ["HW 1", "HW 2", "HW 3", "HW 4", "HW 5", "HW 10", "Quiz 1", "Quiz 2", "Quiz 3",
          "Exam 1", "Exam 2", "Final exam", "Bonus", "Bonus 2", "Lab A", "Lab B", "Essay",
          "Ünit 3", "Prüfung", "Star*", "Project, part 1"]
NAMES = ["Adams, Ann", "Baker, Ben", "Chen, Li", "Diaz, María", "Évans, Tom", "O'Brien",
         "=Sum(A1)", "-Minus", "+Plus", "@At", "Quote \"Q\" Smith", "Zoë", "李雷", "Nguyen",
         "Smith; Jo", "Ünal"]
LATIN1_NAME = "Caf\udce9, Ren\udce9"  # b"Caf\xe9, Ren\xe9": not UTF-8
LETTER_NAMES = ["A", "A-", "B+", "B", "C", "D", "F", "Pass", "Fail", "=X", "Très bien", "-"]
PATTERNS = ["HW*", "Quiz*", "Exam*", "Lab*", "Bonus*", "*", "Star*", "Nothing yet*"]
PERIOD_NAMES = ["Q1", "Q2", "Term 1", "Fall", "=Q", "Période, 2"]
# New titles of a rename: some that patterns take, some that none does.
NEW_TITLES = ["Homework 1: Fractions", "HW 99", "Quiz 10", "Lab Ω", "Nothing yet 1", "Star 2",
              "Extra ✓", "Exam 3", "Bonus 3", "Prüfung 2"]
# The refusals of a rename that would take a column out of its place.
RENAME_REFUSALS = (b" would be taken by ", b" would change the ")


def number_text(rng, low, high, places):
    """A number from low to high as a teacher writes it, with up to places decimals."""
    value = rng.uniform(low, high)
    decimals = rng.choice(range(places + 1))
    text = "%.*f" % (decimals, value)
    return text if decimals else str(int(round(value)))


def random_score(rng, points):
    kind = rng.random()
    if kind < 0.08:
        return "0"
    if kind < 0.2:
        return rng.choice(["5", "10", "20", str(int(points / 2)) if points >= 2 else "1"])
    if kind < 0.12:
        return number_text(rng, -10, -0.5, 1)
    if kind < 0.16:
        return number_text(rng, points * 1.05, points * 3, 1)
    return number_text(rng, 0, points, 2)


def random_book(rng):
    titles = sorted(rng.sample(TITLES, rng.randint(0, 12)), key=lambda t: t.encode())
    names = rng.sample(NAMES, rng.randint(0, 12))
    if rng.random() < 0.05:
        names.append(LATIN1_NAME)
    names.sort(key=lambda n: n.encode("utf-8", "surrogateescape"))
    return names, titles


def toml_string(text):
    return json.dumps(text, ensure_ascii=False)


def random_entries(rng, titles, mine):
    """The entries of a list of columns that takes the titles mine(title)
    says: now and then a pattern that takes only those, else each title, and
    now and then a pattern that matches nothing yet, in a random order."""
    left = [title for title in titles if mine(title)]
    entries = []
    for pattern in PATTERNS:
        taken = [title for title in titles if title.startswith(pattern[:-1])]
        if taken and all(mine(title) for title in taken) and rng.random() < 0.5:
            entries.append(pattern)
            left = [title for title in left if title not in taken]
    if rng.random() < 0.1:
        entries.append("Nothing yet*")
    entries += left
    rng.shuffle(entries)
    return entries


def random_grading(rng, names, titles):
    """A grading as a dict with the keys of a grading file, some left out."""
    grading = {}
    if rng.random() < 0.8:
        grading["decimals"] = rng.randint(0, 4)
    if rng.random() < 0.5:
        grading["missing_percent"] = number_text(rng, 0, 100, 1)
    if rng.random() < 0.2:
        grading["weighting"] = "points" if rng.random() < 0.75 else "categories"
    if rng.random() < 0.3:
        grading["weights_above_100"] = rng.choice(["extra credit", "extra credit", "share"])
    points_of = (lambda: rng.choice(["10", "20", "40"])) if rng.random() < 0.3 else \
        (lambda: number_text(rng, 0.5, 120, 1))
    if rng.random() < 0.8:
        grading["points"] = {title: points_of() for title in titles if rng.random() < 0.7}
        grading["points"] = {title: points for title, points in grading["points"].items()
                             if float(points) > 0}
        # Patterns beside the titles: the exact title, then the longer one, wins.
        for pattern in rng.sample(PATTERNS + ["HW 1*", "Exam 1*", "Bonus 2*"], rng.randint(0, 3)):
            grading["points"][pattern] = points_of()
    categories = rng.randint(0, 5) if rng.random() < 0.85 else 0
    # Each column in at most one category, as a column or as extra credit.
    roles = {title: (rng.randrange(categories), rng.random() < 0.15)
             for title in titles if categories and rng.random() < 0.85}
    grading["category"] = []
    for index in range(categories):
        category = {}
        if rng.random() < 0.9:
            category["name"] = rng.choice(["Homework", "Exams", "Quizzes", "Labs", "=Labs",
                                           "Essays, long", "Prüfungen", "Project"]) + \
                " %d" % index
        if rng.random() < 0.9 and grading.get("weighting") != "points":
            category["weight"] = number_text(rng, 1, 60, 1)
        if rng.random() < 0.8:
            category["drop_lowest"] = rng.choice([0, 0, 1, 1, 2, 3, 5, 20])
        if rng.random() < 0.4:
            category["drop_highest"] = rng.choice([0, 1, 1, 2, 3, 20])
        if rng.random() < 0.25:
            category["never_drop"] = rng.sample(titles + ["Nothing yet*", "HW*", "Exam*"],
                                                rng.randint(0, 3))
        for key, extra in (("columns", False), ("extra", True)):
            entries = random_entries(rng, titles, lambda title: roles.get(title) == (index, extra))
            if entries or rng.random() < 0.3:
                category[key] = entries
        grading["category"].append(category)
    grading["period"] = random_periods(rng, titles) if rng.random() < 0.35 else []
    if rng.random() < 0.4:
        bounds = rng.sample(range(0, 100), rng.randint(1, 8))
        letters = rng.sample(LETTER_NAMES, len(bounds))
        grading["letters"] = {letter: "%s%s" % (bound, rng.choice(["", ".5", ".25"]))
                              for letter, bound in zip(letters, bounds)}
    named = [name for name in names if name != LATIN1_NAME]
    cells = [(name, title) for name in named for title in titles]
    marked = rng.sample(cells, min(len(cells), rng.randint(0, 6)))
    for number, (name, title) in enumerate(marked):
        key = ("excused", "missing", "ungraded")[number % 3]
        grading.setdefault(key, {}).setdefault(name, []).append(title)
    return grading


def random_periods(rng, titles):
    """Up to four periods, each with a weight or none with one, the columns
    of each by exact titles and patterns, now and then a column in none."""
    count = rng.randint(1, 4)
    weighted = rng.random() < 0.65
    owner = {title: rng.randrange(count) for title in titles if rng.random() < 0.85}
    periods = []
    for index in range(count):
        period = {}
        if rng.random() < 0.8:
            period["name"] = "%s %d" % (rng.choice(PERIOD_NAMES), index)
        if weighted:
            period["weight"] = number_text(rng, 1, 60, 1)
        entries = random_entries(rng, titles, lambda title: owner.get(title) == index)
        if entries or rng.random() < 0.3:
            period["columns"] = entries
        periods.append(period)
    return periods


def toml_value(key, value):
    """A value of a category or a period as TOML."""
    if key in ("columns", "extra", "never_drop"):
        return "[" + ", ".join(toml_string(entry) for entry in value) + "]"
    if key == "name":
        return toml_string(value)
    return value


def grading_text(grading):
    """The grading as a TOML file."""
    lines = []
    for key in ("decimals", "missing_percent"):
        if key in grading:
            lines.append("%s = %s" % (key, grading[key]))
    for key in ("weighting", "weights_above_100"):
        if key in grading:
            lines.append("%s = %s" % (key, toml_string(grading[key])))
    if "points" in grading:
        lines.append("[points]")
        lines += ["%s = %s" % (toml_string(t), p) for t, p in grading["points"].items()]
    for key in ("category", "period"):
        for table in grading[key]:
            lines.append("[[%s]]" % key)
            lines += ["%s = %s" % (name, toml_value(name, value)) for name, value in table.items()]
    if "letters" in grading:
        lines.append("[letters]")
        lines += ["%s = %s" % (toml_string(n), b) for n, b in grading["letters"].items()]
    for key in ("excused", "missing", "ungraded"):
        if key in grading:
            lines.append("[%s]" % key)
            for name, cells in grading[key].items():
                lines.append("%s = [%s]" % (toml_string(name),
                                            ", ".join(toml_string(t) for t in cells)))
    return "\n".join(lines) + "\n"


def score_text(names, titles, rows):
    out = ["%d %d" % (len(names), len(titles))]
    for name, row in zip(names, rows):
        out.append(name)
        out.append("".join(score + " " for score in row))
    out += titles
    return ("\n".join(out) + "\n").encode("utf-8", "surrogateescape")


def compare(header, lines, csv):
    """Why the CSV is not what the model allows, or None."""
    got = csv.split("\r\n")
    if got[-1] != "":
        return "the CSV does not end with CRLF"
    got = got[:-1]
    if len(got) != len(lines) + 1:
        return "%d rows, wanted %d" % (len(got), len(lines) + 1)
    if got[0] != header:
        return "header %r, wanted %r" % (got[0], header)
    for number, (line, cells) in enumerate(zip(got[1:], lines), 2):
        # Names hold commas only inside quotes; split after the first cell.
        first = cells[0][0]
        if not line.startswith(first + ","):
            return "row %d begins %r, wanted %r" % (number, line, first)
        parts = line[len(first) + 1:].split(",")
        if len(parts) != len(cells) - 1:
            return "row %d has %d cells, wanted %d" % (number, len(parts) + 1, len(cells))
        for part, allowed in zip(parts, cells[1:]):
            if part not in allowed:
                return "row %d: %r where the model allows %r" % (number, part, allowed)
    return None


def compare_figures(grading, names, titles, numbers, stats):
    """Why --stats (its completed run, stats) is not what the model allows,
    or None."""
    if stats.returncode != 0:
        return "--stats ended with status %d" % stats.returncode
    wanted = expected_figures(grading or {}, names, titles, numbers)
    got = stats.stdout.decode("utf-8", "surrogateescape").splitlines()[3:]
    last = "Final grades" if grading is not None else "Students' averages"
    if len(got) != len(titles) + 1 or not got[-1].startswith(last):
        return "--stats has other rows than the columns and %s:\n%s" % (last, "\n".join(got))
    if grading is not None:
        count, figures = expected_final_figures(grading, names, titles, numbers)
        wanted.append(("Final grades", count, figures))
    for line, (title, count, figures) in zip(got, wanted):
        fields = line.split()
        label, shown = " ".join(fields[:-6]), fields[-6:]
        if label != title or int(shown[0]) != count or any(
                figure not in allowed for figure, allowed in zip(shown[1:], figures)):
            return "--stats row %r where the model allows %r, %d, %r" % (
                line, title, count, figures)
    return None


def folder_files(folder):
    """The score file and the grading file of the class in folder, as bytes."""
    files = []
    for name in ("class.txt", "class.grading.toml"):
        path = os.path.join(folder, name)
        files.append(open(path, "rb").read() if os.path.exists(path) else None)
    return files


def check_rename(program, folder, rng, titles, grades):
    """Renames a column of the class in folder, whose --grades showed
    grades: done, --grades must show the same; refused, it must be for the
    new title's place or a grade it would change, with both files as they
    were. Returns None, or what went wrong."""
    old = rng.choice(titles)
    # A new title ending in * is refused where the file names the old one exactly.
    new = rng.choice([title for title in NEW_TITLES + TITLES
                      if title not in titles and not title.endswith("*")])
    before = folder_files(folder)
    done = subprocess.run([program, "--rename-column", "class.txt", old, new], cwd=folder,
                          capture_output=True, timeout=20)
    said = "renaming %r to %r ended %d: %r" % (old, new, done.returncode, done.stderr)
    if done.returncode == 2:
        if folder_files(folder) != before:
            return said + ", and changed the files"
        if not any(refusal in done.stderr for refusal in RENAME_REFUSALS):
            return said
        return None
    if done.returncode != 0:
        return said
    after = subprocess.run([program, "--grades", "class.txt"], cwd=folder, capture_output=True,
                           timeout=20)
    if after.stdout != grades:
        return "%s, and --grades changed:\n%s\n%s\n--- grading file after\n%s" % (
            said, grades.decode("utf-8", "replace"), after.stdout.decode("utf-8", "replace"),
            (folder_files(folder)[1] or b"").decode("utf-8", "replace"))
    return None


def run_book(program, seed):
    """Runs one random book; returns None, or what went wrong."""
    rng = random.Random(seed)
    names, titles = random_book(rng)
    grading = random_grading(rng, names, titles) if rng.random() < 0.95 else None
    points = dict(zip(titles, (float(value) for value in column_points(grading or {}, titles)[0])))
    rows = [[random_score(rng, points[title]) for title in titles] for _ in names]
    with tempfile.TemporaryDirectory(prefix="gbgr") as folder:
        with open(os.path.join(folder, "class.txt"), "wb") as book:
            book.write(score_text(names, titles, rows))
        text = grading_text(grading) if grading is not None else ""
        if grading is not None:
            if tomllib.loads(text) is None:
                return "the test wrote TOML that does not read back"
            with open(os.path.join(folder, "class.grading.toml"), "w", encoding="utf-8") as out:
                out.write(text)
        numbers = [[float(score) for score in row] for row in rows]
        header, lines = expected_rows(grading or {}, names, titles, numbers)
        notes = expected_notes(grading or {}, names, titles, numbers)
        result = subprocess.run([program, "--grades-csv", "class.txt"], cwd=folder,
                                capture_output=True, timeout=20)
        table = subprocess.run([program, "--grades", "class.txt"], cwd=folder,
                               capture_output=True, timeout=20)
        stats = subprocess.run([program, "--stats", "class.txt"], cwd=folder,
                               capture_output=True, timeout=20)
        problem = None
        stderr = result.stderr.decode("utf-8", "surrogateescape")
        if result.returncode != 0 or table.returncode != 0:
            problem = "exit status %d and %d" % (result.returncode, table.returncode)
        elif stderr.splitlines() != notes:
            problem = "standard error:\n%swhere the model has:\n%s" % (
                stderr, "".join(note + "\n" for note in notes))
        elif table.stderr != result.stderr:
            problem = "--grades and --grades-csv give other notes"
        else:
            problem = compare(header, lines, result.stdout.decode("utf-8", "surrogateescape"))
        if problem is None:
            problem = compare_figures(grading, names, titles, numbers, stats)
        if problem is None and titles:
            problem = check_rename(program, folder, random.Random(seed * 7919 + 3), titles,
                                   table.stdout)
        if problem is None:
            return None
        return "%s\n--- class.txt\n%s--- class.grading.toml\n%s--- CSV\n%s" % (
            problem, score_text(names, titles, rows).decode("utf-8", "replace"), text,
            result.stdout.decode("utf-8", "replace"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--books", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    arguments = parser.parse_args()
    program = os.path.abspath(arguments.program)
    seeds = range(arguments.seed, arguments.seed + arguments.books)
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
        for seed, problem in zip(seeds, pool.map(lambda s: run_book(program, s), seeds)):
            if problem is not None:
                failures += 1
                if failures <= 3:
                    print("book with seed %d: %s" % (seed, problem))
    print("%d random books and grading files, %d failed" % (arguments.books, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
