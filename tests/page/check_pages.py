#!/usr/bin/env python3
"""The printable page of real classes in headless Chromium.

Five books: the example, a full one of 100 students and 50 columns, one
with an outlier (1234570) and a column marked out of 10, one graded by a
grading file (categories, drops, extra credit, excused and missing scores,
letters), whose page adds the grades, the letters' chart and how the grade
is worked out, and the same graded over two weighted periods, its
categories adding up their points, dropping the highest too and never
dropping a column. For each page,
a copy with a script injected, read back with --dump-dom once the script has
run, must show that no two edge labels of a chart overlap (their bounding
boxes) and that every chart has the same labels, that no student's name
wraps, and, for the full book, that the name column stays in view when the
table scrolls sideways; axe-core, injected the same way, must report no
violation. The page itself holds no script. The
full book, printed to PDF (--print-to-pdf) and read back with poppler's
pdftotext -bbox, must have every student's name on its pages, its table
text at least 8 pt high, and its charts three to a row. Books of 22 to 34
students in 4 columns, whose table ends near the foot of the first page,
printed the same way, must end no page with a heading or with the line
under the charts' heading: each stays with what follows it.

Usage: check_pages.py PROGRAM EXAMPLE AXE_SCRIPT
"""
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# What the injected script finds, written into the page for --dump-dom.
MEASURE = r"""
<script>
function labelsOverlap(a, b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
function measure() {
  var charts = [];
  document.querySelectorAll('svg').forEach(function (svg) {
    var boxes = [], texts = [];
    svg.querySelectorAll('text.edge').forEach(function (label) {
      boxes.push(label.getBoundingClientRect());
      texts.push(label.textContent);
    });
    var overlaps = 0;
    for (var i = 0; i < boxes.length; i++)
      for (var j = i + 1; j < boxes.length; j++)
        if (labelsOverlap(boxes[i], boxes[j])) overlaps++;
    charts.push({labels: texts, overlaps: overlaps});
  });
  return charts;
}
function nameColumn() {
  var scroll = document.querySelector('.scroll');
  var names = Array.prototype.slice.call(scroll.querySelectorAll('tbody th[scope="row"]'));
  var wrapped = names.filter(function (name) {
    var text = document.createRange();
    text.selectNodeContents(name);
    return text.getClientRects().length > 1;
  }).length;
  var before = names.length ? names[0].getBoundingClientRect().left : 0;
  scroll.scrollLeft = scroll.scrollWidth;
  var scrolled = scroll.scrollLeft;
  var after = names.length ? names[0].getBoundingClientRect().left : 0;
  scroll.scrollLeft = 0;
  return {wrapped: wrapped, scrolled: scrolled, moved: Math.abs(after - before)};
}
function report(result) {
  var out = document.createElement('pre');
  out.id = 'page-check';
  out.textContent = JSON.stringify(result);
  document.body.appendChild(out);
}
window.addEventListener('load', function () {
  var charts = measure();
  var names = nameColumn();
  axe.run(document, {resultTypes: ['violations']}).then(function (results) {
    report({charts: charts, names: names, violations: results.violations.map(function (v) {
      return {id: v.id, help: v.help, nodes: v.nodes.map(function (n) { return n.html; })};
    })});
  }, function (error) { report({error: String(error)}); });
});
</script>
"""

CHROMIUM_FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--hide-scrollbars"]


def chromium(work, *arguments):
    """Runs headless Chromium with a new empty profile; returns its standard output."""
    browser = os.environ.get("CHROMIUM") or shutil.which("chromium") or \
        shutil.which("chromium-browser")
    if not browser:
        raise SystemExit("chromium not found: install Debian's chromium, or set CHROMIUM")
    profile = tempfile.mkdtemp(dir=work)
    flags = CHROMIUM_FLAGS + ["--user-data-dir=" + profile]
    # Chromium refuses to start as root with its sandbox on; users are not root.
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    result = subprocess.run([browser] + flags + list(arguments), capture_output=True,
                            timeout=120)
    if result.returncode != 0:
        raise SystemExit("chromium failed: %s" % result.stderr.decode(errors="replace")[-2000:])
    return result.stdout.decode("utf-8", errors="replace")


# The grading file of the graded book: the worked example of docs/grading.md,
# with a scale of its own.
GRADING = """decimals = 2
[points]
HW1 = 50
HW2 = 100
HW3 = 24
HW4 = 30
HW5 = 20
Bonus = 5
[[category]]
name = "Homework"
weight = 30
columns = ["HW*"]
drop_lowest = 2
[[category]]
name = "Exams"
weight = 70
columns = ["Exam*"]
extra = ["Bonus*"]
[letters]
"Very good" = 85
Good = 70
Pass = 50
"Not yet" = 0
[excused]
"Pupil 03, Sam" = ["HW4"]
[missing]
"Pupil 03, Sam" = ["HW5"]
"Pupil 07, Sam" = ["Exam 2"]
"""

# The same over two weighted periods, the categories adding up their points.
PERIODS_GRADING = GRADING.replace("weight = 30\n", "drop_highest = 1\nnever_drop = [\"HW1\"]\n") \
    .replace("weight = 70\n", "").replace("decimals = 2\n", "decimals = 2\nweighting = \"points\"\n") \
    + """[[period]]
name = "Autumn term"
weight = 40
columns = ["HW1", "HW2", "Exam 1"]
[[period]]
name = "Spring term"
weight = 60
columns = ["HW3", "HW4", "HW5", "Exam 2", "Bonus"]
"""


def books(work, example):
    """The score files to check, by name."""
    full = ["100 50"]
    for row in range(100):
        full += ["Student %03d" % row, "".join("%d " % ((row * 7 + column * 3) % 101)
                                               for column in range(50))]
    full += ["Test %02d" % column for column in range(50)]
    outlier = ["4 3", "Adams", "88 9 1234570 ", "Baker", "72 7 81 ", "Clark", "95 10 90 ",
               "Diaz", "60 5 70 ", "Exam", "Out of 10", "Quiz"]
    titles = ["Bonus", "Exam 1", "Exam 2", "HW1", "HW2", "HW3", "HW4", "HW5"]
    graded = ["12 8"]
    points = [5, 100, 100, 50, 100, 24, 30, 20]
    for row in range(12):
        graded += ["Pupil %02d, Sam" % row,
                   "".join("%d " % ((row * 7 + column * 3) % (top + 1)) for column, top in
                           enumerate(points))]
    graded += titles
    paths = {"example": example}
    for name, lines in (("full", full), ("outlier", outlier), ("graded", graded),
                        ("periods", graded)):
        paths[name] = os.path.join(work, name + ".txt")
        with open(paths[name], "w") as book:
            book.write("\n".join(lines) + "\n")
    for name, text in (("graded", GRADING), ("periods", PERIODS_GRADING)):
        with open(os.path.join(work, name + ".grading.toml"), "w") as grading:
            grading.write(text)
    return paths


def page_of(program, work, name, book):
    """Writes the page of book; returns its path."""
    path = os.path.join(work, name + ".html")
    with open(path, "wb") as page:
        subprocess.run([program, "--html", book], stdout=page, check=True)
    return path


def injected_result(work, name, text, axe_script, script):
    """What script, injected with axe-core into a copy of the page text named name,
    wrote into the page's element page-check once the page had loaded, read back with
    --dump-dom as JSON; None when it wrote nothing."""
    with open(axe_script, encoding="utf-8") as axe:
        injected = "<script>" + axe.read() + "</script>" + script
    copy = os.path.join(work, name + "-checked.html")
    with open(copy, "w", encoding="utf-8") as out:
        out.write(text.replace("</body>", injected + "</body>"))
    dom = chromium(work, "--virtual-time-budget=30000", "--window-size=1200,1000",
                   "--dump-dom", "file://" + copy)
    found = re.search(r'<pre id="page-check">(.*?)</pre>', dom, re.S)
    return json.loads(html.unescape(found.group(1))) if found else None


def check_in_browser(work, name, page_path, axe_script):
    """What the injected script finds wrong with the page, as texts."""
    with open(page_path, encoding="utf-8") as page:
        text = page.read()
    problems = []
    if "<script" in text:
        problems.append("%s: the page holds a script" % name)
    result = injected_result(work, name, text, axe_script, MEASURE)
    if result is None:
        return problems + ["%s: the injected script reported nothing" % name]
    if "error" in result:
        return problems + ["%s: axe-core failed: %s" % (name, result["error"])]
    for violation in result["violations"]:
        problems.append("%s: axe-core: %s (%s): %s" % (name, violation["id"], violation["help"],
                                                       violation["nodes"][:3]))
    charts = [chart for chart in result["charts"] if chart["labels"]]
    for number, chart in enumerate(charts):
        if chart["overlaps"]:
            problems.append("%s: chart %d has %d overlapping labels: %s"
                            % (name, number + 1, chart["overlaps"], chart["labels"]))
    if len({tuple(chart["labels"]) for chart in charts}) > 1:
        problems.append("%s: the charts have different labels: %s"
                        % (name, [chart["labels"] for chart in charts]))
    if not charts:
        problems.append("%s: no chart has labels" % name)
    names = result["names"]
    if names["wrapped"]:
        problems.append("%s: %d names wrap onto more than one line" % (name, names["wrapped"]))
    if name == "full" and (names["scrolled"] == 0 or names["moved"] >= 1):
        problems.append("full: the name column does not stay in view when the table scrolls "
                        "sideways (scrolled %d, the names moved %.1f)"
                        % (names["scrolled"], names["moved"]))
    return problems


def check_print(work, page_path):
    """What is wrong with the full book on paper, as texts."""
    pdf = os.path.join(work, "full.pdf")
    chromium(work, "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + page_path)
    boxes = os.path.join(work, "full-boxes.html")
    subprocess.run(["pdftotext", "-bbox", pdf, boxes], check=True)
    with open(boxes, encoding="utf-8") as words:
        pages = words.read().split("<page ")[1:]
    word_pattern = (r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                    r'yMax="([\d.]+)">(.*?)</word>')
    found = [word for page in pages for word in re.findall(word_pattern, page)]
    problems = []
    # Each chart's figures begin with the word Count: three on one line of a
    # page are three charts side by side.
    rows = {}
    for number, page in enumerate(pages):
        for word in re.findall(word_pattern, page):
            if word[4] == "Count":
                key = (number, round(float(word[1])))
                rows[key] = rows.get(key, 0) + 1
    if max(rows.values(), default=0) < 3:
        problems.append("full book on paper: the charts do not stand three to a row: %s"
                        % sorted(rows.values()))
    texts = {html.unescape(word[4]) for word in found}
    missing = ["Student %03d" % row for row in range(100) if "%03d" % row not in texts]
    if "Student" not in texts or missing:
        problems.append("full book on paper: names missing: %s" % missing[:10])
    # A word's box is its font's ascent and descent, more than 1.1 times its size.
    table_words = [word for word in found
                   if re.fullmatch(r"0\d\d|-?\d+\.\d|Student", html.unescape(word[4]))]
    small = [word for word in table_words if float(word[3]) - float(word[1]) < 8 * 1.1]
    if not table_words or small:
        problems.append("full book on paper: %d of %d table words under 8 pt, such as %s"
                        % (len(small), len(table_words), small[:3]))
    pages = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    page_count = re.search(r"Pages:\s+(\d+)", pages)
    return problems, int(page_count.group(1)) if page_count else 0, len(table_words)


# What a page must not end with: the headings, and the line under the
# charts' heading, which belong with what follows them.
HEADING_LINES = re.compile(r"^\s*(Grade book: |How the scores fall|Every chart has the same bins)")


def tall_book(work, students):
    """A book of students in 4 columns, whose table fills most of a page."""
    lines = ["%d 4" % students]
    for row in range(students):
        lines += ["Student %03d" % row, "%d %d %d %d " % (row % 100, row * 3 % 100,
                                                          row * 7 % 100, row * 11 % 100)]
    path = os.path.join(work, "tall-%d.txt" % students)
    with open(path, "w") as book:
        book.write("\n".join(lines + ["Essay", "Final", "Midterm", "Quiz"]) + "\n")
    return path


def check_headings_kept(program, work):
    """The pages that end with a heading, as texts, for books of several lengths."""
    problems = []
    for students in (22, 28, 34):
        page_path = page_of(program, work, "tall-%d" % students, tall_book(work, students))
        pdf = page_path[:-len(".html")] + ".pdf"
        chromium(work, "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + page_path)
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                              text=True, check=True).stdout
        for number, page in enumerate(text.split("\f")):
            lines = [line for line in page.splitlines() if line.strip()]
            if lines and HEADING_LINES.match(lines[-1]):
                problems.append("a book of %d students on paper: page %d ends with %r"
                                % (students, number + 1, lines[-1].strip()[:60]))
    return problems


def reported(check, problems, summary):
    """Prints each problem, or the summary when there is none; returns the exit status."""
    for problem in problems:
        print("%s: %s" % (check, problem))
    if not problems:
        print("%ss: %s" % (check, summary))
    return 1 if problems else 0


def main():
    program, example, axe_script = (os.path.abspath(argument) for argument in sys.argv[1:4])
    work = tempfile.mkdtemp(prefix="gbpages")
    try:
        problems = []
        pages = {name: page_of(program, work, name, book)
                 for name, book in books(work, example).items()}
        for name, page in pages.items():
            problems += check_in_browser(work, name, page, axe_script)
        for name in ("graded", "periods"):
            with open(pages[name], encoding="utf-8") as graded:
                if "<h2>How the grade is worked out</h2>" not in graded.read():
                    problems.append("%s: the page does not follow its grading file" % name)
        with open(pages["periods"], encoding="utf-8") as graded:
            if "<caption>Periods</caption>" not in graded.read():
                problems.append("periods: the page does not show the periods")
        printed, page_count, table_words = check_print(work, pages["full"])
        problems += printed
        problems += check_headings_kept(program, work)
    finally:
        shutil.rmtree(work)
    return reported("page check", problems,
                    "%d pages (two graded) with no label overlapping, the same labels on every "
                    "chart, no axe-core violation; the full book printed on %d pages with all "
                    "100 names and %d table words of at least 8 pt; no printed page ends with a "
                    "heading" % (len(pages), page_count, table_words))


if __name__ == "__main__":
    sys.exit(main())
