"""A model of the dialogue, for the random sessions: what the program must do
with a session's typed input, written from the rules the teacher reads, not
from the program's code.

run_model() takes the score files a session starts with and what is typed,
and gives the files there must be afterwards, the exit status, the last
line the console must show and what standard error must hold. It knows the
console's rules (a line of 50 or more characters or with a control
character is refused, scores are numbers that stand alone and may share a
line, the rest of the line after the last score is thrown away, at most 50
characters of it), the commands and the save prompt; the recovery file,
brought up to date after every command that changed the book (FILE.save, or
the next free FILE.save.N), said once on standard error when it cannot be,
named when the run ends with changes unsaved, and removed after a save or
an n; the recovery files that earlier runs left, beside the file and in the
current folder (gradebook.save), each only with a record that names the
class (any other file beside it named once on standard error as not made
by the teacher's runs, in the order of the names), listed at the start
newest first, those whose record tells that the class was
changed since marked older, each that loads offered in turn (an older one
with the question that says what it loses), and after each n the question
whether to remove it for good; the file opened, never replaced once another program changed it (or
made it); another file that is there, replaced only after a y.
At a terminal (cancels=True) a line that is only Ctrl-C (b"\\x03") cancels
the command it is typed in, and ends the run as SIGINT does anywhere else.
A run killed with SIGKILL leaves the files as they stood. A score file
that names a student or a column twice does not load. After A adds a
column, the grading file beside the file opened, read then, notes on
standard error that it gives the new column no points or puts it in no
category; one that is not TOML, or names a title the book does not hold,
notes nothing. A save that lands appends its rows to the history beside
the name saved to (HISTORY_ENVIRONMENT fixes their time), a row a line
after a byte order mark and the header, numbered one past the highest Save
there, with the hashes of the file's bytes before and after: the changes
against the book the file held (the book loaded, for the file opened), or
one new class row where it held none; cut short at the file-size limit,
and then said on standard error.

After some sessions, predict_change() says what a command that renames or
removes a student or a column does to a score file and its grading file:
refused (an old name not there, a new one too long, with a control
character or there already, a grading file that is not TOML or names a
title the book lacks, unless it already reads as the book after the change
and names nothing of the old name; a new title that another category's or
period's pattern would take), or the book with the row or column renamed
in its sorted place or gone, and the grading file's [points] keys and
categories' columns that name it renamed or gone, a renamed title named
beside each pattern that took the old one and would not take it.
"""
import collections
import copy
import math
import re
import time
import tomllib
import unicodedata

MAX_STUDENTS = 100
MAX_SCORES = 50
WHITE_SPACE = b" \t\n\r\v\f"
NUMBER = re.compile(rb"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")
# What the session's save names do: where a save to each writes, or None
# where it cannot.
SAVE_TARGETS = {"out1.txt": "out1.txt", "out2.txt": "out2.txt", "class.txt": "class.txt",
                "link.txt": "small.txt", "broken.txt": "broken.txt",
                "no/such/dir.txt": None, "/dev/full": None, "": None}
# The signal that ended a run, by number, as the console names it.
STOP_WORDS = {2: "Interrupted", 3: "Quit", 1: "Hung up", 15: "Terminated"}
SIGKILL = 9
CTRL_C = b"\x03"
# The most numbered recovery files tried beside one name.
MAX_RECOVERY_NUMBER = 100
RECOVERY_NAME = re.compile(r"\.save(\.[1-9][0-9]{0,8})?")
# The recovery files of a fallback place, in the current folder.
FALLBACK_NAME = re.compile(r"gradebook\.save(\.[1-9][0-9]{0,8})?")
# What a recovery file's record says of the class file, as the sessions
# make them: nothing (no record), the class as it is ("same"), the class as
# it was before another save ("older"), no class file yet ("absent"), or
# another class ("other").
RECORD_KINDS = (None, "same", "older", "absent", "other")
SAVE_PROMPT = b"Enter the file name where you want the scores saved: "
# When another program writes over the file opened (or makes it): the time
# the session gives the file then, which a recovery file listed after it is
# compared with.
CHANGE_TIME = 1797861780 + 7800
# What a session ends with: the files in its folder, its exit status, the last
# line shown (None: it ended right after a save, or it was killed), the prompt
# answered last before a save (the file name's, or the question before
# replacing a file), its standard error, and what happened on the way, for
# the closing count.
Outcome = collections.namedtuple("Outcome", "files status last_line prompt errors events")


class Ended(Exception):
    """The input ended (or a stop signal came) before a read was done."""

    def __init__(self, signal_number=0):
        super().__init__()
        self.signal_number = signal_number


class Cancelled(Exception):
    """Ctrl-C came inside a command at a terminal."""


class Console:
    """The typed input, read the way the program reads it."""

    def __init__(self, typed, cancels=False, pause=None, killed=False):
        self.typed = typed
        self.position = 0
        self.cancels = cancels
        self.in_command = False
        # Killed once the input runs out: a command that still waits for the
        # rest of its line then never completes.
        self.killed = killed
        # (offset, action): action runs once the program has read to offset
        # and waits for more, as another program would do it then.
        self.pause = pause
        # For each line read at a prompt where Tab completes a table's
        # entries (by the line's start in typed), those entries.
        self.completions = {}
        # Says a text on standard error.
        self.say = None

    def check_ctrl_c(self):
        """Raises Cancelled or Ended when the next line is Ctrl-C at a terminal."""
        if self.pause and self.position >= self.pause[0]:
            action = self.pause[1]
            self.pause = None
            action()
        if not self.cancels or (self.position > 0 and self.typed[self.position - 1] != ord("\n")):
            return
        end = self.typed.find(b"\n", self.position)
        if self.typed[self.position:end if end >= 0 else len(self.typed)] == CTRL_C:
            self.position = end + 1 if end >= 0 else len(self.typed)
            if self.in_command:
                raise Cancelled()
            raise Ended(2)

    def line(self):
        """One line: ("read", text), ("refused", None), or Ended."""
        self.check_ctrl_c()
        if self.position >= len(self.typed):
            raise Ended()
        end = self.typed.find(b"\n", self.position)
        if end < 0:
            end = len(self.typed)
        text = self.typed[self.position:end].rstrip(b"\r")
        self.position = end + 1
        if len(text) > 49 or any(byte < 0x20 and byte != 9 or byte == 0x7F for byte in text):
            return "refused", None
        return "read", text

    def text(self, completes=None):
        """The text of a prompt that asks again until it gets one; Tab there
        completes the entries of completes, when given."""
        while True:
            if completes is not None:
                self.completions[self.position] = list(completes)
            kind, text = self.line()
            if kind == "read":
                return text

    def yes(self):
        """The answer to a question of y or n, asked again until it is one."""
        while True:
            kind, text = self.line()
            if kind == "read" and text in (b"y", b"n"):
                return text == b"y"

    def score(self):
        """A score, asked for again until a number that stands alone comes."""
        while True:
            self.check_ctrl_c()
            while self.position < len(self.typed) and self.typed[self.position] in WHITE_SPACE:
                self.position += 1
                self.check_ctrl_c()
            if self.position >= len(self.typed):
                raise Ended()
            end = self.position
            while end < len(self.typed) and self.typed[end] not in WHITE_SPACE:
                end += 1
            token = self.typed[self.position:end]
            if NUMBER.fullmatch(token) and float(token) not in (float("inf"), float("-inf")):
                self.position = end
                return float(token)
            newline = self.typed.find(b"\n", self.position)
            self.position = len(self.typed) if newline < 0 else newline + 1

    def points(self, title):
        """The points of the new column title, asked on standard error (said
        through self.say) until an empty line (100) or a number above 0
        standing alone on its line comes."""
        while True:
            self.say("Points possible for %s (Enter for 100): " % quoted(title))
            kind, text = self.line()
            if kind == "read" and text == b"":
                return 100.0
            token = text.strip(WHITE_SPACE) if kind == "read" else b""
            if NUMBER.fullmatch(token) and 0 < float(token) < float("inf"):
                return float(token)
            self.say("Invalid score!  Please enter a number.\n")

    def discard_rest_of_line(self):
        """Throws away at most 50 characters, through the line end."""
        self.check_ctrl_c()
        for _ in range(50):
            if self.position >= len(self.typed) and self.killed:
                raise Ended(SIGKILL)
            if self.position >= len(self.typed):
                return
            self.position += 1
            if self.typed[self.position - 1] == ord("\n"):
                return


class Book:
    """A grade book: names, titles and a row of scores for each name."""

    def __init__(self, names=(), titles=(), scores=()):
        self.names = list(names)
        self.titles = list(titles)
        self.scores = [list(row) for row in scores]
        self.note = ""
        self.cells = []  # the cells the last command put scores in, (row, column)
        self.asks_points = None  # whether A asks the points of a title, at a terminal
        self.typed_points = []  # the (title, points) typed at A

    @staticmethod
    def load(content):
        """The book a well-formed score file holds, sorted as the loader sorts it;
        an empty file holds an empty book, a new class."""
        if content == b"":
            return Book()
        lines = content.replace(b"\r\n", b"\n").split(b"\n")
        students, columns = (int(count) for count in lines[0].split())
        names = lines[1:1 + 2 * students:2]
        rows = [[float(score) for score in line.split()]
                for line in lines[2:2 + 2 * students:2]]
        titles = lines[1 + 2 * students:1 + 2 * students + columns]
        if len(set(names)) < len(names) or len(set(titles)) < len(titles):
            raise ValueError("a name or a title given twice")
        order = sorted(range(students), key=lambda row: names[row])
        by_title = sorted(range(columns), key=lambda column: titles[column])
        return Book([names[row] for row in order], [titles[column] for column in by_title],
                    [[rows[row][column] for column in by_title] for row in order])

    def text(self):
        """The book as the score file writes it."""
        out = b"%d %d\n" % (len(self.names), len(self.titles))
        for name, row in zip(self.names, self.scores):
            out += name + b"\n" + b"".join(b"%s " % (b"%g" % score) for score in row) + b"\n"
        return out + b"".join(title + b"\n" for title in self.titles)


def position_of(key, table):
    """Where key stands or would go in a sorted table: the first entry not below it."""
    index = 0
    while index < len(table) and table[index] < key:
        index += 1
    return index, index < len(table) and table[index] == key


def ask_new_entry(console, table, capacity, cells, before_scores=None):
    """Asks for a new name or title and its cells' scores, as the add commands
    do (before_scores, when given, called with the text before the scores);
    returns (where it goes, its text, the scores), or None when the table is
    full or the entry is there already."""
    if len(table) >= capacity:
        return None
    text = console.text(completes=table)
    position, found = position_of(text, table)
    if found:
        return None
    if before_scores is not None:
        before_scores(text)
    scores = [console.score() for _ in range(cells)]
    console.discard_rest_of_line()
    return position, text, scores


def quoted(text):
    """A text as a message quotes it, escaped as the program escapes it: a
    control character (a tab and C1 too, each of its bytes) or a byte that is
    not part of well-formed UTF-8 as \\xHH; its first 40 of those, with ...
    after the closing quote when there is more."""
    shown = []
    for character in text.decode(errors="surrogateescape"):
        code = ord(character)
        if 0xDC80 <= code <= 0xDCFF:
            shown.append("\\x%02X" % (code - 0xDC00))
        elif code < 0x20 or code == 0x7F or 0x80 <= code < 0xA0:
            shown += ["\\x%02X" % byte for byte in character.encode()]
        else:
            shown.append(character)
    return '"%s"%s' % ("".join(shown[:40]), "..." if len(shown) > 40 else "")


def blanks_at_ends(text):
    """How many blanks (blanks and tabs) text begins and ends with."""
    rest = text.lstrip(b" \t")
    return len(text) - len(rest), len(rest) - len(rest.rstrip(b" \t"))


def case_folded(text):
    """text case-folded as utf8proc folds it (and composed), or None where it
    is not UTF-8."""
    try:
        return unicodedata.normalize("NFC", unicodedata.normalize("NFD", text.decode())
                                     .casefold())
    except UnicodeDecodeError:
        return None


def near_duplicate_note(text, table, column):
    """The note on text just put in (a title, when column) that differs from an
    entry of table only by blanks at its ends (the first such), or else only
    in letter case (the first such); "" when none does."""
    found = None
    for entry in table:
        if entry == text:
            continue
        start, end = blanks_at_ends(text)
        entry_start, entry_end = blanks_at_ends(entry)
        if text[start:len(text) - end] == entry[entry_start:len(entry) - entry_end]:
            apart = (abs(start - entry_start), abs(end - entry_end))
            where = ("its start and its end" if all(apart) else
                     "its start" if apart[0] else "its end")
            found = "by %s at %s" % ("a blank" if sum(apart) == 1 else "blanks", where)
            found = (entry, found)
            break
        folded = case_folded(text)
        if found is None and folded is not None and folded == case_folded(entry):
            found = (entry, "in letter case")
    if found is None:
        return ""
    return "Note: %s differs from the %s %s only %s\n" % (
        quoted(text), "column" if column else "student", quoted(found[0]),
        found[1])


def add_student(console, book):
    """The N command; returns True when it changed the book, with book.note
    the note it gave on standard error."""
    entry = ask_new_entry(console, book.names, MAX_STUDENTS, len(book.titles))
    if entry is None:
        return False
    row, name, scores = entry
    book.note = near_duplicate_note(name, book.names, False)
    book.names.insert(row, name)
    book.scores.insert(row, scores)
    book.cells = [(row, column) for column in range(len(book.titles))]
    return True


def add_column(console, book):
    """The A command; returns True when it changed the book, with book.note
    the note it gave on standard error."""
    asked = []

    def ask_points(title):
        if console.cancels and book.asks_points is not None and book.asks_points(title):
            asked.append((title, console.points(title)))

    entry = ask_new_entry(console, book.titles, MAX_SCORES, len(book.names), ask_points)
    if entry is None:
        return False
    column, title, scores = entry
    book.typed_points += asked
    book.note = near_duplicate_note(title, book.titles, True)
    book.titles.insert(column, title)
    for row, score in zip(book.scores, scores):
        row.insert(column, score)
    book.cells = [(row, column) for row in range(len(book.names))]
    return True


def name_beside(name, ending):
    """The name of a file that goes with the score file name."""
    folder = name.rfind("/") + 1
    dot = name.rfind(".")
    return (name[:dot] if dot > folder else name) + ending


def grading_file_name(name):
    """The grading file beside the score file name."""
    return name_beside(name, ".grading.toml")


# ---- The history beside a class ----

# What the sessions set, so that the history's Time is known, and that Time.
HISTORY_ENVIRONMENT = {"TZ": "UTC0", "SOURCE_DATE_EPOCH": "1766322192"}
HISTORY_TIME = b"2025-12-21T13:03:12+00:00"
HISTORY_START = b"\xef\xbb\xbfTime,Change,Student,Column,Old,New,File,Save,Of,Before,Book\r\n"


def exact_number(value):
    """A score as --csv writes it: the shortest digits that read back as it,
    plain from 0.0001 up to 10^15 in magnitude; beyond, in plain or
    scientific notation, whichever is shorter (plain on a tie)."""
    if value == 0:
        return "-0" if math.copysign(1, value) < 0 else "0"
    sign = "-" if value < 0 else ""
    mantissa, _, exponent = ("%r" % abs(value)).partition("e")
    whole, _, fraction = mantissa.partition(".")
    digits = (whole + fraction).lstrip("0")
    point = len(whole) + int(exponent or 0) - (len(whole + fraction) - len(digits))
    fraction_digits = digits.rstrip("0")
    if fraction_digits != digits:
        digits = fraction_digits
    if point >= len(digits):
        plain = digits + "0" * (point - len(digits))
    elif point > 0:
        plain = digits[:point] + "." + digits[point:]
    else:
        plain = "0." + "0" * -point + digits
    power = point - 1
    scientific = digits[0] + ("." + digits[1:] if len(digits) > 1 else "") + \
        "e%s%02d" % ("-" if power < 0 else "+", abs(power))
    if 1e-4 <= abs(value) < 1e15:
        return sign + plain
    return sign + (plain if len(plain) <= len(scientific) else scientific)


def csv_cell(text, guarded):
    """A cell as the program's CSV writes it: the formula guard, then quotes
    where a separator, a quote or a line end stands in it."""
    if guarded and text[:1] and text[:1] in b"=+-@\t'":
        text = b"'" + text
    if any(character in text for character in b',;\t"\r\n'):
        return b'"' + text.replace(b'"', b'""') + b'"'
    return text


def book_changes(before, after):
    """The rows (change, student, column, old, new) that turn the book before
    into the book after, in the order the history writes them."""
    rows = []
    names_after, titles_after = set(after.names), set(after.titles)
    names_before, titles_before = set(before.names), set(before.titles)

    def lacking(book, other_names, change, removed):
        for name, scores in zip(book.names, book.scores):
            if name in other_names:
                continue
            if not book.titles:
                rows.append((change, name, b"", b"", b""))
            for title, score in zip(book.titles, scores):
                cell = exact_number(score).encode()
                rows.append((change, name, title, cell if removed else b"",
                             b"" if removed else cell))

    def columns_lacking(book, other_titles, other_names, change, removed):
        for column, title in enumerate(book.titles):
            if title in other_titles:
                continue
            kept = [(name, scores[column]) for name, scores in zip(book.names, book.scores)
                    if name in other_names]
            for name, score in kept:
                cell = exact_number(score).encode()
                rows.append((change, name, title, cell if removed else b"",
                             b"" if removed else cell))
            if not kept:
                rows.append((change, b"", title, b"", b""))

    lacking(before, names_after, b"remove student", True)
    columns_lacking(before, titles_after, names_after, b"remove column", True)
    columns_lacking(after, titles_before, names_before, b"add column", False)
    lacking(after, names_before, b"add student", False)
    for name, scores in zip(after.names, after.scores):
        if name not in names_before:
            continue
        old_row = before.scores[before.names.index(name)]
        for title, score in zip(after.titles, scores):
            if title not in titles_before:
                continue
            old = exact_number(old_row[before.titles.index(title)]).encode()
            new = exact_number(score).encode()
            if old != new:
                rows.append((b"change score", name, title, old, new))
    return rows


def highest_save(history):
    """The highest Save among the whole rows of the history's text: the
    eighth cell of a line of eleven, with a Book of 16 digits (none of the
    rows this model writes holds a quoted comma in the cells before it)."""
    highest = 0
    for line in history.split(b"\n")[:-1]:
        cells = line.rstrip(b"\r").split(b",")
        if len(cells) >= 11 and cells[-4].isdigit() and len(cells[-1]) == 16:
            highest = max(highest, int(cells[-4]))
    return highest


def history_joint(existing):
    """What goes before the rows appended to a history holding existing: the
    byte order mark and the header for none; a comma and a line end after a
    row cut short, first a closing quote where it stopped inside a quoted
    cell."""
    if not existing:
        return HISTORY_START
    if existing.endswith(b"\n"):
        return b""
    last = existing[existing.rfind(b"\n") + 1:]
    return (b'"' if last.count(b'"') % 2 else b"") + b",\r\n"


# What a copy row of the model writes for the session's folder where its
# whole path is not given.
FOLDER_MARK = b"@FOLDER@"


def grading_rows(old, new):
    """The history's rows of a grading file's text old changed to new by lines
    put in at one place: one row a line put in, by its line in new."""
    old_lines, new_lines = old.split(b"\n"), new.split(b"\n")
    prefix = 0
    while prefix < len(old_lines) and old_lines[prefix] == new_lines[prefix]:
        prefix += 1
    suffix = 0
    while suffix < len(old_lines) - prefix and old_lines[-1 - suffix] == new_lines[-1 - suffix]:
        suffix += 1
    hashes = (fnv1a64(old).encode(), fnv1a64(new).encode())
    return [(b"grading file", b"", b"line %d" % (line + 1), b"", csv_cell(new_lines[line], False))
            + hashes for line in range(prefix, len(new_lines) - suffix)]


def history_append(run, save_name, before, text, copy_of=None, grading=None):
    """Appends to the history beside save_name the rows of a save of text over
    a file that held before (None: none), as the program appends them, a
    row a line, numbered one past the highest Save: cut at the file-size
    limit, and said so. Before hashes the book before as a save writes it.
    A save to a name that held no book, of the book loaded from the file
    copy_of (its name and its bytes as loaded), is a copy row of that file's
    whole path (run.folder for the session's folder). grading, when given,
    is the grading file's text before and after, whose rows follow."""
    history = name_beside(save_name, ".history.csv")
    if before is not None and loads(before):
        rows = book_changes(Book.load(before), Book.load(text))
        hash_before = fnv1a64(Book.load(before).text()).encode()
    elif copy_of is not None:
        place = run.folder + b"/" + SAVE_TARGETS.get(copy_of[0], copy_of[0]).encode()
        rows = [(b"copy", b"", b"", csv_cell(place, False), b"")]
        hash_before = fnv1a64(copy_of[1]).encode()
    else:
        rows = [(b"new class", b"", b"", b"", b"")]
        hash_before = b""
    if not rows:
        return
    book = fnv1a64(text).encode()
    rows = [row + (hash_before, book) for row in rows]
    if grading is not None:
        rows += grading_rows(*grading)
    existing = run.files.get(history) or b""
    file = csv_cell(save_name[save_name.rfind("/") + 1:].encode(), True)
    save = str(highest_save(existing) + 1).encode()
    added = b"".join(b",".join([HISTORY_TIME, change, csv_cell(student, True),
                                csv_cell(column, True), old, new, file, save, b"", row_before,
                                row_book]) + b"\r\n"
                     for change, student, column, old, new, row_before, row_book in rows)
    run.events.add("recorded")
    whole = existing + history_joint(existing) + added
    if run.limit and len(whole) > run.limit:
        whole = whole[:run.limit]
        run.errors += "Note: the history <%s> could not be written: File too large\n" % history
        run.events.add("history cut")
    run.files[history] = whole


def fnv1a64(data):
    """The 64-bit FNV-1a hash of data, in hexadecimal."""
    value = 14695981039346656037
    for byte in data:
        value = ((value ^ byte) * 1099511628211) % (1 << 64)
    return "%016x" % value


def added_column_notes(files, name, book, title):
    """What the grading file beside the score file name notes of the column
    title, just added to book: none when it is not there, not TOML, or names
    a title the book does not hold."""
    grading_name = grading_file_name(name)
    if grading_name not in files:
        return ""
    try:
        grading = tomllib.loads(files[grading_name].decode())
    except (tomllib.TOMLDecodeError, UnicodeDecodeError):
        return ""
    titles = [each.decode(errors="surrogateescape") for each in book.titles]
    new = title.decode(errors="surrogateescape")
    categories = grading.get("category", [])
    entries = list(grading.get("points", {})) + [entry for category in categories
                                                 for entry in category.get("columns", [])]
    if any(not entry.endswith("*") and entry not in titles for entry in entries):
        return ""

    def named(entry):
        return new.startswith(entry[:-1]) if entry.endswith("*") else new == entry

    notes = ""
    if "points" in grading and not any(named(entry) for entry in grading["points"]):
        notes += "Note: <%s> gives the column %s no points: it counts out of 100\n" % (
            grading_name, quoted(title))
    if categories and not any(named(entry) for category in categories
                              for entry in category.get("columns", [])):
        notes += "Note: <%s> puts the column %s in no category: it does not count\n" % (
            grading_name, quoted(title))
    return notes


def points_of(grading, title):
    """The points that a parsed grading file's [points] gives title, or None:
    an exact entry first, else the longest pattern that takes it (the first
    of those as long)."""
    points = grading.get("points", {})
    if title in points:
        return points[title]
    best = None
    for entry, value in points.items():
        if entry.endswith("*") and title.startswith(entry[:-1]) and \
                (best is None or len(entry) > len(best[0])):
            best = (entry, value)
    return None if best is None else best[1]


def takes_no_points(files, name, book, title):
    """True when the grading file beside the score file name reads against
    book with title added, and gives title no points."""
    grading = parsed_grading(files.get(grading_file_name(name), b"\xff"))
    with_title = Book(book.names, book.titles + [title], [])
    return grading_reads(grading, with_title) and \
        points_of(grading, title.decode(errors="surrogateescape")) is None


def toml_string(text):
    """A title as the grading file writes it, in double quotes."""
    quoted_text = b'"'
    for byte in text:
        if byte in b'"\\':
            quoted_text += b"\\"
        if byte == 9:
            quoted_text += b"\\t"
        elif byte < 0x20 or byte == 0x7F:
            quoted_text += b"\\u%04X" % byte
        else:
            quoted_text += bytes([byte])
    return quoted_text + b'"'


def points_kept(files, save_name, book, typed_points):
    """What a save of book to save_name does with the points typed at A:
    (the grading file's name, its new text or None, the notes said)."""
    name = grading_file_name(save_name)
    old = files.get(name)
    if not typed_points:
        return name, None, ""
    if old is None:
        return name, None, "".join(
            "Note: <%s> is not there, so the points of %s are not kept\n" % (name, quoted(title))
            for title, _ in typed_points)
    grading = parsed_grading(old)
    usable = grading_reads(grading, book)
    kept = [(title, points) for title, points in typed_points
            if not (usable and points_of(grading, title.decode(errors="surrogateescape"))
                    is not None)]
    if not kept:
        return name, None, ""
    entries = b"".join(toml_string(title) + b" = " + exact_number(points).encode() + b"\n"
                       for title, points in kept)
    header = re.search(rb"^[ \t]*\[[ \t]*points[ \t]*\][^\n]*(\n|$)", old, re.M) \
        if usable else None
    if usable and "points" not in grading:
        new = old + (b"\n" if old and not old.endswith(b"\n") else b"") + \
            (b"\n" if old else b"") + b"[points]\n" + entries
    elif header is not None:
        at = header.end()
        new = old[:at] + (b"\n" if at == len(old) and not old.endswith(b"\n") else b"") + \
            entries + old[at:]
    else:
        return name, None, "".join(
            "Note: the points of %s could not be written into <%s> as it stands, so they are "
            "not kept\n" % (quoted(title), name) for title, _ in kept)
    return name, new, ""


def odd_score_notes(files, name, book, cells, typed_points):
    """The notes of the scores just put in, at cells (row, column) of book:
    each below 0, or above the points that the grading file beside the score
    file name gives its column (a grading file that reads), or that were
    typed for it at A (typed_points, by title); none of a column in no
    category."""
    grading = parsed_grading(files.get(grading_file_name(name), b"\xff"))
    if not grading_reads(grading, book):
        grading = None
    notes = ""
    for row, column in cells:
        score = book.scores[row][column]
        title = book.titles[column].decode(errors="surrogateescape")
        points = None
        if grading is not None:
            categories = grading.get("category", [])
            if categories and not any(
                    title == entry or (entry.endswith("*") and title.startswith(entry[:-1]))
                    for category in categories for entry in category.get("columns", [])):
                continue
            points = points_of(grading, title)
        points = typed_points.get(book.titles[column], points)
        said = "Note: %s has %s in %s, " % (quoted(book.names[row]), exact_number(score),
                                             quoted(book.titles[column]))
        if score < 0:
            notes += said + "which is below 0: it counts as it stands\n"
        elif points is not None and score > points:
            notes += said + "which is out of %s: it counts as it stands\n" % exact_number(
                float(points))
    return notes


def edits_apart(one, other):
    """How many edits of characters (a byte outside UTF-8 alone) turn one into
    other: one put in, taken out or replaced, or two neighbours swapped."""
    one = one.decode(errors="surrogateescape")
    other = other.decode(errors="surrogateescape")
    table = [[i + j if i * j == 0 else 0 for j in range(len(other) + 1)]
             for i in range(len(one) + 1)]
    for i in range(1, len(one) + 1):
        for j in range(1, len(other) + 1):
            table[i][j] = min(table[i - 1][j] + 1, table[i][j - 1] + 1,
                              table[i - 1][j - 1] + (one[i - 1] != other[j - 1]))
            if i > 1 and j > 1 and one[i - 1] == other[j - 2] and one[i - 2] == other[j - 1]:
                table[i][j] = min(table[i][j], table[i - 2][j - 2] + 1)
    return table[-1][-1]


def nearest_entry(text, table):
    """The one entry of table within two edits of text, or None when there is
    none or more than one."""
    near = [entry for entry in table if entry != text and edits_apart(text, entry) <= 2]
    return near[0] if len(near) == 1 else None


def no_entry_refusal(name, column, text, table):
    """The refusal of a command given a student (a column, when column) that
    the score file name lacks, with the one entry near it asked about."""
    nearest = nearest_entry(text, table)
    return "gradebook: <%s> has no %s %s%s\n" % (
        name, "column" if column else "student", quoted(text),
        "" if nearest is None else ": did you mean %s?" % quoted(nearest))


def did_you_mean(console, text, table):
    """At a terminal, the question after a name or title not found: of the one
    entry within two edits of it, when there is exactly one; "" otherwise."""
    nearest = nearest_entry(text, table)
    if not console.cancels or nearest is None:
        return ""
    return "Did you mean %s?\n" % quoted(nearest)


def change_score(console, book):
    """The C command; returns True when it changed the book, with book.note
    what it asked at a terminal of a name or title not found."""
    name = console.text(completes=book.names)
    row, found = position_of(name, book.names)
    if not found:
        book.note = did_you_mean(console, name, book.names)
        return False
    title = console.text(completes=book.titles)
    column, found = position_of(title, book.titles)
    if not found:
        book.note = did_you_mean(console, title, book.titles)
        return False
    score = console.score()
    console.discard_rest_of_line()
    book.scores[row][column] = score
    book.cells = [(row, column)]
    return True


COMMANDS = {b"A": add_column, b"a": add_column, b"N": add_student, b"n": add_student,
            b"C": change_score, b"c": change_score}


def recovery_files(files, name, mtimes, records):
    """The recovery files that earlier runs left for name, newest first (of
    equal times the higher number first, and of those the one beside the
    file): (name, its number, when, older). Those beside it and those in
    the current folder count whose record names it; records gives each one's
    record kind (none for a file without one)."""
    found = []
    for other in files:
        if other.startswith(name) and RECOVERY_NAME.fullmatch(other[len(name):]) and \
                records.get(other) in ("same", "older", "absent"):
            found.append((other, int(other[len(name) + 6:] or 0)))
    for other in files:
        if FALLBACK_NAME.fullmatch(other) and records.get(other) in ("same", "older", "absent") and \
                other not in dict(found):
            found.append((other, int(other[len("gradebook.save") + 1:] or 0)))
    there = name in files
    entries = [(other, number, mtimes.get(other, 0),
                there and records.get(other) in ("older", "absent"))
               for other, number in found]
    return sorted(entries, key=lambda entry: (entry[2], entry[1]), reverse=True)


def not_offered(files, name, records):
    """The notes on standard error of the files beside name at a recovery
    file's name without a record that names it."""
    return "".join(
        "Note: <%s> was not made by your gradebook runs, so it is not offered: look at it, and "
        "remove it yourself if it is not needed\n" % other for other in sorted(files)
        if other.startswith(name) and RECOVERY_NAME.fullmatch(other[len(name):]) and
        records.get(other) not in ("same", "older", "absent"))


def listed(files, found, name, class_time):
    """The lines that list the recovery files found on standard error: older
    ones with the time of the class file name, class_time."""
    lines = ""
    for other, _, when, older in found:
        shown = time.strftime("%Y-%m-%d %H:%M", time.localtime(when))
        if loads(files[other]):
            book = Book.load(files[other])
            counts = "%s, %s" % (counted(len(book.names), "student"),
                                 counted(len(book.titles), "column"))
        else:
            counts = "does not load"
        if older:
            counts += ", older than <%s> (%s)" % (
                name, time.strftime("%Y-%m-%d %H:%M", time.localtime(class_time)))
        lines += "<%s>: %s, %s\n" % (other, shown, counts)
    return lines


def counted(count, word):
    """ "1 student", "2 students"."""
    return "%d %s%s" % (count, word, "" if count == 1 else "s")


class Run:
    """The state of one run: its files, its book, its recovery file."""

    def __init__(self, files, limit):
        self.files = dict(files)
        self.limit = limit
        self.book = Book()
        self.changed = False
        self.name = None
        self.folder = FOLDER_MARK  # the session folder's whole path
        self.recovery = None   # the run's recovery file, once there is one
        self.taken = False     # taken up at the start
        self.up_to_date = True
        self.errors = ""
        self.events = set()

    def outcome(self, status, last_line, prompt=None):
        return Outcome(self.files, status, last_line, prompt, self.errors, self.events)

    def fits(self, text):
        """True when text may be written under the session's file-size limit."""
        return not self.limit or len(text) <= self.limit

    def free_recovery_name(self):
        """The first free name of the recovery files beside the file opened."""
        for number in range(MAX_RECOVERY_NUMBER):
            candidate = self.name + ".save" + ("" if number == 0 else ".%d" % number)
            if candidate not in self.files:
                return candidate
        raise AssertionError("no recovery name free")

    def keep_book(self):
        """Writes the book to the recovery file (a new one the first time);
        returns None when it was, else the name that could not be written."""
        text = self.book.text()
        target = self.recovery or self.free_recovery_name()
        if not self.fits(text):
            self.up_to_date = False
            return target
        self.files[target] = text
        self.recovery = target
        self.up_to_date = True
        return None

    def update(self):
        """After a command that changed the book: the recovery file brought up
        to date, or said once on standard error that it could not be."""
        failed = self.keep_book()
        if failed and "noted" not in self.events:
            self.events.add("noted")
            self.errors += ("Note: the recovery file <%s> could not be brought up to date: "
                            "File too large\n" % failed)

    def end(self, signal_number):
        """How a run ends when the input ends or a signal stops it."""
        if signal_number == SIGKILL:
            self.events.add("killed")
            return self.outcome(128 + SIGKILL, None)
        word = STOP_WORDS.get(signal_number, "End of input")
        status = 128 + signal_number if signal_number else 1
        if not self.changed:
            return self.outcome(status, "%s: scores not saved" % word)
        if not self.up_to_date or self.recovery is None:
            self.keep_book()
        if not self.up_to_date:
            return self.outcome(status, "%s: scores not saved: no recovery file could be written"
                                % word)
        return self.outcome(status, "%s: scores saved to <%s>" % (word, self.recovery))

    def remove_recovery(self):
        if self.recovery is not None:
            del self.files[self.recovery]
            self.recovery = None


def run_model(files, opened, arguments, typed, limit, stop_signal=0, cancels=False,
              mtimes=None, change=None, completions=None, records=None, folder=FOLDER_MARK):
    """What the session must end with: an Outcome.

    files maps each name in the session's folder to its content, opened is
    the name of the file to open when it is given as an argument (else it
    is typed), limit is the most bytes a file may take (0: no limit), and
    stop_signal is the signal sent when the program waits for more input
    after the typed text (0: the input ends there instead; SIGKILL kills
    it); cancels says that the input is typed at a terminal, where Ctrl-C
    cancels a command and C asks about a name near one not found. mtimes gives the times of the recovery files that
    earlier runs left; change, (offset, content), has another program
    replace (or make) the file opened with content once the program has
    read the typed text to offset and waits for more. completions, when
    given, is filled with the entries that Tab completes at each line read
    (by where the line starts in typed). records gives the record kind of
    each recovery file that has one (RECORD_KINDS), of the class opened or,
    for "other", of another; the class file's time, when it is there, is in
    mtimes too. folder is the whole path of the session's folder, which a
    copy row in a history names."""
    run = Run(files, limit)
    run.folder = folder
    run.name = opened if arguments else None
    mtimes = dict(mtimes or {})

    def change_file():
        run.files[opened] = change[1]
        mtimes[opened] = CHANGE_TIME
        run.events.add("changed")

    console = Console(typed, cancels, (change[0], change_file) if change else None,
                      stop_signal == SIGKILL)
    if completions is not None:
        console.completions = completions

    def say(text):
        run.errors += text
        if text.startswith("Points possible"):
            run.events.add("points asked")
    console.say = say
    try:
        if run.name is None:
            run.name = console.text().decode(errors="surrogateescape")
        records = records if run.name == opened else {}
        # Another program's change made before the name was typed leaves a
        # record of the class as it was: older than the class now.
        if change and console.pause is None and records:
            records = {other: "older" if kind == "same" else kind
                       for other, kind in records.items()}
        found = recovery_files(run.files, run.name, mtimes, records or {})
        run.errors += not_offered(run.files, run.name, records or {})
        run.errors += listed(run.files, found, run.name, mtimes.get(run.name, 0))
        newest = None
        for other, _, _, older in found:
            if not loads(run.files[other]):
                continue
            run.events.add("offered")
            run.events.update(["older"] if older else [])
            run.events.update(["fallback"] if FALLBACK_NAME.fullmatch(other) else [])
            if console.yes():
                newest = other
                break
            run.events.add("declined")
            if console.yes():
                run.events.add("removed")
                del run.files[other]
        take = newest is not None
        if take:
            run.events.add("taken")
        # What the file opened holds when it is loaded: a save there is
        # refused once it holds anything else.
        known = run.files.get(run.name)
        if take:
            run.book = Book.load(run.files[newest])
            run.changed = True
            run.recovery = newest
            run.taken = True
            kept = False
        else:
            # A file that is there but does not load is never replaced.
            kept = run.name in run.files and not loads(run.files[run.name])
            if run.name in run.files and not kept:
                run.book = Book.load(run.files[run.name])
        while True:
            kind, answer = console.line()
            if kind == "read" and answer in COMMANDS:
                console.in_command = True
                try:
                    titles = list(run.book.titles)
                    book = run.book
                    book.asks_points = lambda title: takes_no_points(run.files, run.name, book,
                                                                      title)
                    changed = COMMANDS[answer](console, run.book)
                    run.errors += run.book.note
                    if run.book.note:
                        run.events.add("near name")
                    run.book.note = ""
                    if changed:
                        run.changed = True
                        for title in run.book.titles:
                            if title not in titles:
                                notes = added_column_notes(run.files, run.name, run.book, title)
                                if any(title == typed for typed, _ in run.book.typed_points):
                                    notes = "".join(line + "\n" for line in notes.splitlines()
                                                    if "no points" not in line)
                                run.errors += notes
                                if notes:
                                    run.events.add("notes")
                        notes = odd_score_notes(run.files, run.name, run.book, run.book.cells,
                                                dict(run.book.typed_points))
                        run.errors += notes
                        if notes:
                            run.events.add("odd score")
                        run.update()
                except Cancelled:
                    pass
                console.in_command = False
            elif kind == "read" and answer in (b"Q", b"q"):
                break
        while True:
            if not console.yes():
                if not run.taken:
                    run.remove_recovery()
                return run.outcome(0, "Scores not saved")
            while True:
                typed_name = console.text()
                save_name = typed_name.decode(errors="replace")
                prompt = SAVE_PROMPT
                # A name cut short by the end of the input is a new file here.
                target = SAVE_TARGETS.get(save_name, None if "/" in save_name else save_name)
                if target == run.name or target not in run.files:
                    break
                run.events.add("asked")
                prompt = b"<%s> already exists: replace it (y or n)? " % typed_name
                if console.yes():
                    break
            if target == run.name and (kept or run.files.get(target, known) != known):
                if not kept:
                    run.events.add("kept")
                continue
            text = run.book.text()
            grading_name, grading_new, points_notes = points_kept(
                run.files, save_name, run.book, run.book.typed_points)
            if target is not None and run.fits(text) and \
                    (grading_new is None or run.fits(grading_new)):
                before = known if target == run.name else run.files.get(target)
                run.files[target] = text
                grading = None
                if grading_new is not None:
                    grading = (run.files[grading_name], grading_new)
                    run.files[grading_name] = grading_new
                run.errors += points_notes
                if grading is not None:
                    run.events.add("points kept")
                copied = target != run.name and known is not None and loads(known)
                history_append(run, save_name, before, text,
                               (run.name, known) if copied else None, grading)
                if target != run.recovery:
                    run.remove_recovery()
                return run.outcome(0, None, prompt)
    except Ended as ended:
        return run.end(ended.signal_number or stop_signal)


def loads(content):
    """True when content is a score file that loads."""
    try:
        Book.load(content)
    except (ValueError, IndexError):
        return False
    return True


# ---- After a session: the commands that rename and remove ----

def parsed_grading(text):
    """A grading file's text as TOML reads it; None when it is not TOML."""
    try:
        return tomllib.loads(text.decode())
    except (tomllib.TOMLDecodeError, UnicodeDecodeError):
        return None


def exact_entries(grading):
    """The titles that a parsed grading file names exactly: its [points]
    keys and its categories' columns that are not patterns."""
    entries = list(grading.get("points", {})) + [
        entry for category in grading.get("category", []) for entry in category.get("columns", [])]
    return [entry for entry in entries if not entry.endswith("*")]


def grading_reads(grading, book):
    """True when the parsed grading file (None: not TOML) reads against book."""
    if grading is None:
        return False
    titles = {title.decode(errors="surrogateescape") for title in book.titles}
    return all(entry in titles for entry in exact_entries(grading))


def pattern_takes(entry, title):
    """True when the grading file's entry, exact or a pattern ending in *,
    takes the column title."""
    return title.startswith(entry[:-1]) if entry.endswith("*") else entry == title


def points_entry(points, title):
    """The key of [points] that gives title its points: its exact title, else
    the longest pattern, the first of equal ones; None for none."""
    if title in points and not title.endswith("*"):
        return title
    patterns = [key for key in points if key.endswith("*") and pattern_takes(key, title)]
    return max(patterns, key=len, default=None)


def kept_lists(grading, old, new):
    """Renames the column old new in the lists of the parsed grading's
    categories and periods, naming new beside the first pattern of a list
    that took old where the list would not take new; True when a category's
    columns or extra, or a period's columns, would take new and did not
    take old (the rename is refused)."""
    refused = False
    for key, lists in (("category", ("columns", "extra", "never_drop")),
                       ("period", ("columns",))):
        for table in grading.get(key, []):
            for name in lists:
                if name not in table:
                    continue
                entries = table[name]
                took_old = any(pattern_takes(entry, old) for entry in entries)
                takes_new = any(entry == old if not entry.endswith("*") else
                                pattern_takes(entry, new) for entry in entries)
                if not took_old and takes_new and name != "never_drop":
                    refused = True
                renamed = [new if entry == old else entry for entry in entries]
                if took_old and not takes_new:
                    at = next(index for index, entry in enumerate(entries)
                              if entry.endswith("*") and pattern_takes(entry, old))
                    renamed.insert(at + 1, new)
                table[name] = renamed
    return refused


def edited_grading(grading, column, old, new):
    """The parsed grading file after the column old is renamed new (None:
    removed), named beside each pattern that took old and no longer would;
    None when the rename is refused, as another category or period would
    take new. No entry of these grading files names a student."""
    edited = copy.deepcopy(grading)
    if not column:
        return edited
    old = old.decode(errors="surrogateescape")
    new = None if new is None else new.decode(errors="surrogateescape")
    points = edited.get("points", {})
    if new is not None:
        given = points_entry(points, old)
        if old in points:
            points[new] = points.pop(old)
        elif given is not None and points_entry(points, new) != given:
            points[new] = points[given]
        return None if kept_lists(edited, old, new) else edited
    points.pop(old, None)
    for category in edited.get("category", []):
        if "columns" in category:
            category["columns"] = [entry for entry in category["columns"] if entry != old]
    return edited


def changed_book(book, column, old, new):
    """book with the student (or column) old renamed new in its sorted place,
    or removed (new None)."""
    names, titles = list(book.names), list(book.titles)
    scores = [list(row) for row in book.scores]
    if column:
        at = titles.index(old)
        cells = [row.pop(at) for row in scores]
        titles.pop(at)
        if new is not None:
            place = position_of(new, titles)[0]
            titles.insert(place, new)
            for row, cell in zip(scores, cells):
                row.insert(place, cell)
    else:
        at = names.index(old)
        row = scores.pop(at)
        names.pop(at)
        if new is not None:
            place = position_of(new, names)[0]
            names.insert(place, new)
            scores.insert(place, row)
    return Book(names, titles, scores)


def predict_change(book, grading_text, column, old, new):
    """What renaming (new not None) or removing the student (or column) old
    of book does, beside the grading file grading_text (None: there is
    none): (0, the book after, the parsed grading file after or None), or
    (2, None, None) when it is refused."""
    table = book.titles if column else book.names
    refused = (2, None, None)
    if old not in table:
        return refused
    if new is not None and (len(new) > 49 or any(byte < 0x20 or byte == 0x7F for byte in new)
                            or new in table):
        return refused
    after = changed_book(book, column, old, new)
    if grading_text is None:
        return 0, after, None
    grading = parsed_grading(grading_text)
    if grading_reads(grading, book):
        edited = edited_grading(grading, column, old, new)
        return refused if edited is None else (0, after, edited)
    names_old = column and old.decode(errors="surrogateescape") in exact_entries(grading or {})
    if grading is not None and not names_old and grading_reads(grading, after):
        return 0, after, grading
    return refused
