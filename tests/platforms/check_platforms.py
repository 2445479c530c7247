#!/usr/bin/env python3
"""The learning platforms' CSV, read back with Python's csv module.

A Canvas gradebook export as Canvas writes it (a byte order mark, a Manual
Posting row, the Points Possible row with blanks before it, assignments
with their ids, Canvas's totals and grades read only, blank and EX cells,
names with commas and quotes) goes through --import, then --canvas: the
header must be Student, ID, SIS User ID, SIS Login ID, Section and the same
assignments with their ids; the Points Possible row the same points; each
student's row the same SIS User ID, SIS Login ID and Section, Canvas's own
ID empty, and the same cells (a blank cell blank, as the grading file
leaves it out, not graded yet; EX as EX; every score the same number). No
read-only column comes back. --moodle
of the same book, with emails added to its grading file, must have the
header ID number, Email address and the titles, and a row per student with
the id, the email and the scores, an excused or blank cell empty. A student Canvas or Moodle could not
match is refused by name, with status 2 and nothing on standard output.

Usage: check_platforms.py PROGRAM
"""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

IDENTITY = ["Student", "ID", "SIS User ID", "SIS Login ID", "Section"]
READ_ONLY = ["Current Points", "Final Points", "Current Score", "Unposted Current Score",
             "Final Score", "Unposted Final Score", "Current Grade", "Final Grade"]
ASSIGNMENTS = [("Quiz 1", "4711", 10), ("Essay, draft", "4712", 50),
               ("Midterm \"A\"", "4713", 100), ("Lab 3", "4714", 2.5)]
# Each student: name, Canvas's ID, SIS User ID, SIS Login ID, Section, and a
# cell per assignment as Canvas writes it.
STUDENTS = [
    ("Adams, Ann", "101", "S-1001", "ann.adams", "Period 2", ["9.50", "44.00", "88.00", "2.50"]),
    ("Baker, Ben", "102", "S-1002", "ben.baker", "Period 2, north", ["", "39.00", "EX", "1.25"]),
    ("O'Neil \"Jo\"", "103", "S-1003", "jo.oneil", "Period 3", ["10.00", "", "95.50", ""]),
    ("Chen, Li", "104", "S-1004", "li.chen", "", ["7", "50", "61.125", "0"]),
]


def canvas_export():
    """A Canvas gradebook export of STUDENTS, as bytes."""
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerow(IDENTITY + ["%s (%s)" % (title, lms_id) for title, lms_id, _ in ASSIGNMENTS]
                    + READ_ONLY)
    writer.writerow([""] * 5 + ["Manual Posting", "", "", ""] + [""] * len(READ_ONLY))
    writer.writerow(["    Points Possible", "", "", "", ""] +
                    ["%.2f" % points for _, _, points in ASSIGNMENTS] +
                    ["(read only)"] * len(READ_ONLY))
    for name, canvas_id, sis_id, login, section, cells in STUDENTS:
        writer.writerow([name, canvas_id, sis_id, login, section] + cells +
                        ["1", "1", "90", "90", "90", "90", "A-", "A-"])
    return b"\xef\xbb\xbf" + out.getvalue().encode("utf-8")


def run(program, directory, *arguments):
    return subprocess.run([program] + list(arguments), cwd=directory, capture_output=True)


def rows_of(result):
    """The rows of a command's CSV, read with the csv module; every row must end with CRLF."""
    text = result.stdout.decode("utf-8")
    lines = text.split("\r\n")
    problems = [] if lines[-1] == "" and "\n" not in text.replace("\r\n", "") else \
        ["rows that do not end with CRLF: %r" % text[:200]]
    return list(csv.reader(io.StringIO(text, newline=""))), problems


def number(text):
    return float(text) if text != "" else None


def cell_value(cell, excused):
    """What a cell stands for: blank (None), EX as excused, or its number."""
    return None if cell == "" else excused if cell == "EX" else float(cell)


def check_canvas(program, directory):
    problems = []
    result = run(program, directory, "--canvas", "book.txt")
    if result.returncode != 0:
        return ["--canvas: status %d: %r" % (result.returncode, result.stderr)]
    rows, problems = rows_of(result)
    header, points, students = rows[0], rows[1], rows[2:]
    if header[:5] != IDENTITY:
        problems.append("--canvas: the header begins %r" % header[:5])
    wanted = {"%s (%s)" % (title, lms_id): float(given) for title, lms_id, given in ASSIGNMENTS}
    got = dict(zip(header[5:], (number(cell) for cell in points[5:])))
    if got != wanted:
        problems.append("--canvas: the columns and their points %r, wanted %r" % (got, wanted))
    if points[:5] != ["Points Possible", "", "", "", ""]:
        problems.append("--canvas: the Points Possible row begins %r" % points[:5])
    if any(column in header for column in READ_ONLY):
        problems.append("--canvas: a column Canvas works out itself came back: %r" % header)
    by_name = {row[0]: row for row in students}
    if sorted(by_name) != sorted(student[0] for student in STUDENTS) or \
            any(len(row) != len(header) for row in students):
        problems.append("--canvas: the students' rows %r" % students)
        return problems
    for name, _, sis_id, login, section, cells in STUDENTS:
        row = by_name[name]
        if row[1:5] != ["", sis_id, login, section]:
            problems.append("--canvas: %s is known as %r" % (name, row[1:5]))
        for (title, lms_id, _), cell in zip(ASSIGNMENTS, cells):
            shown = row[header.index("%s (%s)" % (title, lms_id))]
            expected = cell_value(cell, "EX")
            if cell_value(shown, "EX") != expected:
                problems.append("--canvas: %s has %r in %s, wanted %r" % (name, shown, title,
                                                                           expected))
    return problems


def check_moodle(program, directory):
    # Emails, written as a teacher would, into the grading file --import made.
    with open(os.path.join(directory, "book.grading.toml")) as grading:
        text = grading.read()
    for name, _, sis_id, *_ in STUDENTS:
        text = text.replace('id = "%s"\n' % sis_id,
                            'id = "%s"\nemail = "%s@school.example"\n' % (sis_id, sis_id.lower()))
    with open(os.path.join(directory, "book.grading.toml"), "w") as grading:
        grading.write(text)
    result = run(program, directory, "--moodle", "book.txt")
    if result.returncode != 0:
        return ["--moodle: status %d: %r" % (result.returncode, result.stderr)]
    rows, problems = rows_of(result)
    header = rows[0]
    titles = sorted(title for title, _, _ in ASSIGNMENTS)
    if header != ["ID number", "Email address"] + titles:
        problems.append("--moodle: the header %r" % header)
    by_id = {row[0]: row for row in rows[1:]}
    for name, _, sis_id, _, _, cells in STUDENTS:
        row = by_id.get(sis_id)
        if row is None or row[1] != "%s@school.example" % sis_id.lower():
            problems.append("--moodle: no row of %s by its id and email: %r" % (name, rows))
            continue
        for (title, _, _), cell in zip(ASSIGNMENTS, cells):
            if number(row[header.index(title)]) != cell_value(cell, None):
                problems.append("--moodle: %s has %r in %s" % (name, row[header.index(title)],
                                                               title))
    return problems


def check_refusals(program, directory):
    """A student neither platform could match: refused by name, nothing written."""
    problems = []
    with open(os.path.join(directory, "book.grading.toml")) as grading:
        text = grading.read()
    sis_id = STUDENTS[1][2]
    text = text.replace('id = "%s"\n' % sis_id, "").replace('login = "%s"\n' % STUDENTS[1][3], "")
    text = text.replace('email = "%s@school.example"\n' % sis_id.lower(), "")
    with open(os.path.join(directory, "book.grading.toml"), "w") as grading:
        grading.write(text)
    for option, platform, neither in (("--canvas", "Canvas", "an id nor a login"),
                                      ("--moodle", "Moodle", "an id nor an email")):
        result = run(program, directory, option, "book.txt")
        said = ('gradebook: "Baker, Ben" has neither %s in <book.grading.toml>: %s could not '
                'match the row\n' % (neither, platform)).encode()
        if result.returncode != 2 or result.stdout or result.stderr != said:
            problems.append("%s of a student %s could not match: status %d, %r, %r"
                            % (option, platform, result.returncode, result.stdout[:100],
                               result.stderr))
    return problems


def main():
    program = os.path.abspath(sys.argv[1])
    directory = tempfile.mkdtemp(prefix="gbplatforms")
    try:
        with open(os.path.join(directory, "export.csv"), "wb") as export:
            export.write(canvas_export())
        imported = run(program, directory, "--import", "export.csv", "book.txt")
        if imported.returncode != 0:
            problems = ["--import of a Canvas export: status %d: %r" % (imported.returncode,
                                                                       imported.stderr)]
        else:
            problems = check_canvas(program, directory)
            problems += check_moodle(program, directory)
            problems += check_refusals(program, directory)
    finally:
        shutil.rmtree(directory)
    for problem in problems:
        print("platform check: " + problem)
    if not problems:
        print("platform checks: a Canvas export through --import and --canvas gave back its "
              "%d students' scores, %d columns' points and ids and every identifier; --moodle "
              "read back by its ids and emails; unmatched students refused by name"
              % (len(STUDENTS), len(ASSIGNMENTS)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
