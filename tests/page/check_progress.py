#!/usr/bin/env python3
"""The progress reports of a class of 30 in headless Chromium.

The class has a grading file (categories, drops of the lowest and the
highest, two weighted periods, excused and missing work, the students'
identifiers) and 24 columns, so that a sheet
takes more than one printed page. Printed to PDF (--print-to-pdf) and read
back page by page with poppler's pdftotext, every page must hold at most
one student's name, and every student must be on one: no sheet shares a
printed page with another. Each student's own page (--progress FILE NAME)
must hold no other student's name, score or identifier, in its markup or in
the text the browser shows. axe-core, injected into a copy of each page and
read back with --dump-dom, must report no violation; the pages themselves
hold no script.

Usage: check_progress.py PROGRAM AXE_SCRIPT
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_pages import chromium, injected_result, reported  # noqa: E402

STUDENTS = 30
COLUMNS = 24
# Every name holds its own two-digit number, which no other name holds.
NAMES = ["Learner %02d, Kim" % row for row in range(STUDENTS)]
TITLES = ["Exam %d" % column for column in range(1, 5)] + \
    ["HW %02d" % column for column in range(1, COLUMNS - 5)] + ["Project"]
GRADING = """decimals = 1
[points]
"HW 01" = 80
Project = 75
[[category]]
name = "Homework"
weight = 40
columns = ["HW*"]
drop_lowest = 2
drop_highest = 1
[[category]]
name = "Exams"
weight = 60
columns = ["Exam*", "Project"]
[[period]]
name = "First half"
weight = 50
columns = ["Exam 1", "Exam 2", "HW 0*"]
[[period]]
name = "Second half"
weight = 50
columns = ["Exam 3", "Exam 4", "HW 1*", "Project"]
[excused]
"Learner 03, Kim" = ["HW 04"]
[missing]
"Learner 05, Kim" = ["HW 02", "Exam 3"]
"""


def score(row, column):
    """A score of three decimals that no other cell, mean or median of the class shows."""
    return 40 + row + column / 100 + 0.003


def score_text(row, column):
    return ("%.3f" % score(row, column)).rstrip("0")


def identifier(row):
    return "SIS-%04d" % (7000 + row)


def write_class(work):
    """Writes the score file and its grading file; returns the score file's path."""
    order = sorted(range(len(TITLES)), key=lambda column: TITLES[column])
    lines = ["%d %d" % (STUDENTS, len(TITLES))]
    for row, name in enumerate(NAMES):
        lines += [name, "".join("%s " % score_text(row, column) for column in order)]
    lines += [TITLES[column] for column in order]
    path = os.path.join(work, "class.txt")
    with open(path, "w") as book:
        book.write("\n".join(lines) + "\n")
    students = "".join('[students."%s"]\nid = "%s"\nlogin = "learner%02d"\n'
                       % (name, identifier(row), row) for row, name in enumerate(NAMES))
    with open(os.path.join(work, "class.grading.toml"), "w") as grading:
        grading.write(GRADING + students)
    return path


# What the injected script finds, written into the page for --dump-dom.
AXE_RUN = r"""
<script>
window.addEventListener('load', function () {
  axe.run(document, {resultTypes: ['violations']}).then(function (results) {
    var out = document.createElement('pre');
    out.id = 'page-check';
    out.textContent = JSON.stringify({text: document.body.innerText,
      violations: results.violations.map(function (v) {
        return {id: v.id, help: v.help, nodes: v.nodes.map(function (n) { return n.html; })};
      })});
    document.body.appendChild(out);
  });
});
</script>
"""


def progress_page(program, work, book, name=None):
    """Writes the page of book's progress reports (of name alone when given); returns
    its path and its text."""
    path = os.path.join(work, "progress-%s.html" % (name or "all").split(",")[0].replace(" ", ""))
    arguments = [program, "--progress", book] + ([name] if name else [])
    with open(path, "wb") as page:
        subprocess.run(arguments, stdout=page, stderr=subprocess.DEVNULL, check=True,
                       env=dict(os.environ, SOURCE_DATE_EPOCH="1766275200"))
    with open(path, encoding="utf-8") as page:
        return path, page.read()


def in_browser(work, page_path, text, axe_script):
    """The violations axe-core finds and the text the browser shows, of a copy of the page."""
    name = os.path.basename(page_path)[:-len(".html")]
    result = injected_result(work, name, text, axe_script, AXE_RUN)
    return (None, "") if result is None else (result["violations"], result["text"])


def printed_pages(work, page_path):
    """The text of each printed page of the page, as pdftotext reads it back."""
    pdf = page_path[:-len(".html")] + ".pdf"
    chromium(work, "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + page_path)
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                          check=True).stdout
    pages = text.split("\f")
    return pages[:-1] if pages and not pages[-1].strip() else pages


def students_on(page):
    """The students whose name or scores a printed page shows, by their numbers: a
    score's whole part is 40 and the student's number."""
    names = {int(number) for number in re.findall(r"Learner (\d\d), Kim", page)}
    scores = {int(whole) - 40 for whole in re.findall(r"(?<![\d.])(\d\d)\.\d\d3(?![\d.])", page)}
    return sorted(names | scores)


def others_on(row, text):
    """What of the students other than row's stands in text: names, scores, identifiers."""
    found = []
    for other in range(STUDENTS):
        if other == row:
            continue
        found += [NAMES[other]] if NAMES[other] in text or "Learner %02d" % other in text else []
        found += [identifier(other)] if identifier(other) in text else []
        found += [score_text(other, column) for column in range(len(TITLES))
                  if score_text(other, column) in text]
    return found


def main():
    program, axe_script = (os.path.abspath(argument) for argument in sys.argv[1:3])
    work = tempfile.mkdtemp(prefix="gbprogress")
    problems = []
    try:
        book = write_class(work)
        whole_path, whole = progress_page(program, work, book)
        pages = printed_pages(work, whole_path)
        on_pages = [students_on(page) for page in pages]
        for number, names in enumerate(on_pages):
            if len(names) > 1:
                problems.append("printed page %d holds %d students: %s"
                                % (number + 1, len(names), names))
        seen = {name for names in on_pages for name in names}
        missing = [row for row in range(STUDENTS) if row not in seen]
        if missing:
            problems.append("students on no printed page: %s" % missing)
        if len(pages) <= STUDENTS:
            problems.append("%d printed pages for %d sheets of %d columns: a sheet should take "
                            "more than one" % (len(pages), STUDENTS, len(TITLES)))
        checked = [("the class's page", whole_path, whole, None)]
        for row in (0, 5, STUDENTS - 1):
            path, text = progress_page(program, work, book, NAMES[row])
            checked.append(("%s's page" % NAMES[row], path, text, row))
        for label, path, text, row in checked:
            if "<script" in text:
                problems.append("%s holds a script" % label)
            violations, shown = in_browser(work, path, text, axe_script)
            if violations is None:
                problems.append("%s: the injected script reported nothing" % label)
                continue
            for violation in violations:
                problems.append("%s: axe-core: %s (%s): %s" % (label, violation["id"],
                                                               violation["help"],
                                                               violation["nodes"][:3]))
            if row is not None:
                for where, content in (("markup", text), ("text shown", shown)):
                    others = others_on(row, content)
                    if others:
                        problems.append("%s: its %s holds other students': %s"
                                        % (label, where, others[:5]))
                if NAMES[row] not in shown or score_text(row, 0) not in shown:
                    problems.append("%s does not show its own student's name and scores" % label)
    finally:
        shutil.rmtree(work)
    return reported("progress check", problems,
                    "%d sheets printed on %d pages, each page with at most one student and "
                    "every student on one; 3 students' own pages with nothing of any other; no "
                    "axe-core violation on 4 pages" % (STUDENTS, len(pages)))


if __name__ == "__main__":
    sys.exit(main())
