"""A model of the dialogue, for the random sessions: what the program must do
with a session's typed input, written from the rules the teacher reads, not
from the program's code.

run_model() takes the score files a session starts with and what is typed,
and gives the files there must be afterwards, the exit status and the last
line the console must show. It knows the console's rules (a line of 50 or
more characters or with a control character is refused, scores are numbers
that stand alone and may share a line, the rest of the line after the last
score is thrown away, at most 50 characters of it), the commands, the save
prompt and the recovery file written when the run ends with changes unsaved.
At a terminal (cancels=True) a line that is only Ctrl-C (b"\\x03") cancels
the command it is typed in, and ends the run as SIGINT does anywhere else.
"""
import re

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
CTRL_C = b"\x03"
FILE_SIZE_LIMIT = 512


class Ended(Exception):
    """The input ended (or a stop signal came) before a read was done."""

    def __init__(self, signal_number=0):
        super().__init__()
        self.signal_number = signal_number


class Cancelled(Exception):
    """Ctrl-C came inside a command at a terminal."""


class Console:
    """The typed input, read the way the program reads it."""

    def __init__(self, typed, cancels=False):
        self.typed = typed
        self.position = 0
        self.cancels = cancels
        self.in_command = False
        # For each line read at a prompt where Tab completes a table's
        # entries (by the line's start in typed), those entries.
        self.completions = {}

    def check_ctrl_c(self):
        """Raises Cancelled or Ended when the next line is Ctrl-C at a terminal."""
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

    def discard_rest_of_line(self):
        """Throws away at most 50 characters, through the line end."""
        self.check_ctrl_c()
        for _ in range(50):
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

    @staticmethod
    def load(content):
        """The book a well-formed score file holds, sorted as the loader sorts it."""
        lines = content.replace(b"\r\n", b"\n").split(b"\n")
        students, columns = (int(count) for count in lines[0].split())
        names = lines[1:1 + 2 * students:2]
        rows = [[float(score) for score in line.split()]
                for line in lines[2:2 + 2 * students:2]]
        titles = lines[1 + 2 * students:1 + 2 * students + columns]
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


def ask_new_entry(console, table, capacity, cells):
    """Asks for a new name or title and its cells' scores, as the add commands
    do; returns (where it goes, its text, the scores), or None when the table
    is full or the entry is there already."""
    if len(table) >= capacity:
        return None
    text = console.text(completes=table)
    position, found = position_of(text, table)
    if found:
        return None
    scores = [console.score() for _ in range(cells)]
    console.discard_rest_of_line()
    return position, text, scores


def add_student(console, book):
    """The N command; returns True when it changed the book."""
    entry = ask_new_entry(console, book.names, MAX_STUDENTS, len(book.titles))
    if entry is None:
        return False
    row, name, scores = entry
    book.names.insert(row, name)
    book.scores.insert(row, scores)
    return True


def add_column(console, book):
    """The A command; returns True when it changed the book."""
    entry = ask_new_entry(console, book.titles, MAX_SCORES, len(book.names))
    if entry is None:
        return False
    column, title, scores = entry
    book.titles.insert(column, title)
    for row, score in zip(book.scores, scores):
        row.insert(column, score)
    return True


def change_score(console, book):
    """The C command; returns True when it changed the book."""
    row, found = position_of(console.text(completes=book.names), book.names)
    if not found:
        return False
    column, found = position_of(console.text(completes=book.titles), book.titles)
    if not found:
        return False
    score = console.score()
    console.discard_rest_of_line()
    book.scores[row][column] = score
    return True


COMMANDS = {b"A": add_column, b"a": add_column, b"N": add_student, b"n": add_student,
            b"C": change_score, b"c": change_score}


def run_model(files, opened, arguments, typed, limited, stop_signal=0, cancels=False,
              completions=None):
    """What the session must end with: (files, status, last console line).

    files maps each name in the session's folder to its content, opened is
    the name of the file to open when it is given as an argument (else it
    is typed), limited says whether saves may hold at most 512 bytes, and
    stop_signal is the signal sent when the program waits for more input
    after the typed text (0: the input ends there instead); cancels says
    that the input is typed at a terminal, where Ctrl-C cancels a command;
    completions, when given, is filled with the entries that Tab completes at
    each line read (by where the line starts in typed)."""
    files = dict(files)
    console = Console(typed, cancels)
    if completions is not None:
        console.completions = completions
    book = Book()
    changed = False
    name = opened if arguments else None

    def end_of_run(signal_number):
        word = STOP_WORDS.get(signal_number, "End of input")
        status = 128 + signal_number if signal_number else 1
        if not changed:
            return files, status, "%s: scores not saved" % word
        text = book.text()
        if limited and len(text) > FILE_SIZE_LIMIT:
            return files, status, "%s: scores not saved: no recovery file could be written" % word
        recovery = (name or "") + ".save"
        files[recovery] = text
        return files, status, "%s: scores saved to <%s>" % (word, recovery)

    try:
        if name is None:
            name = console.text().decode(errors="surrogateescape")
        # A file that is there but does not load is never replaced.
        kept = name in files and not loads(files[name])
        if name in files and not kept:
            book = Book.load(files[name])
        while True:
            kind, answer = console.line()
            if kind == "read" and answer in COMMANDS:
                console.in_command = True
                try:
                    changed = COMMANDS[answer](console, book) or changed
                except Cancelled:
                    pass
                console.in_command = False
            elif kind == "read" and answer in (b"Q", b"q"):
                break
        while True:
            kind, answer = console.line()
            if kind == "read" and answer == b"n":
                return files, 0, "Scores not saved"
            if kind != "read" or answer != b"y":
                continue
            save_name = console.text().decode(errors="replace")
            if kept and save_name == name:
                continue
            # A name cut short by the end of the input is a new file here.
            target = SAVE_TARGETS.get(save_name, None if "/" in save_name else save_name)
            text = book.text()
            if target is not None and not (limited and len(text) > FILE_SIZE_LIMIT):
                files[target] = text
                return files, 0, None
    except Ended as ended:
        return end_of_run(ended.signal_number or stop_signal)


def loads(content):
    """True when content is a score file that loads."""
    try:
        Book.load(content)
    except (ValueError, IndexError):
        return False
    return True
