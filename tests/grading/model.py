"""A model of the final grades, for the random grade books: what --grades-csv
must write for a book and its grading, worked out from the rules the teacher
reads, not from the program's code.

It counts in exact fractions, and it finds the drops by trying every set of
columns to keep, which is slow but plainly right for the few columns of a
random book. A grading is a plain dict (see random_grades.py), the book a
list of names, a list of titles and a list of rows of scores (floats).

The program counts in binary. Where the exact percentage lies within a hair
of a point where the rounding to 9 decimals tips (a ninth decimal followed by
5000...), binary arithmetic decides which way it goes, so both are allowed
there; everywhere else the CSV must be exactly the model's.
"""
from fractions import Fraction
from itertools import combinations

DEFAULT_LETTERS = [("A", "93"), ("A-", "90"), ("B+", "87"), ("B", "83"), ("B-", "80"),
                   ("C+", "77"), ("C", "73"), ("C-", "70"), ("D+", "67"), ("D", "63"),
                   ("D-", "60"), ("F", "0")]
# How close to a tipping point of the first rounding, in billionths, the
# exact value must come for binary arithmetic to decide it.
TIPPING = Fraction(1, 10 ** 5)


def exact(number):
    """A float, or a number's text, as the exact value of the double it is."""
    return Fraction(float(number))


def round_half_away(value):
    """value rounded to a whole number, half away from zero."""
    sign = -1 if value < 0 else 1
    magnitude = abs(value)
    whole = magnitude.numerator // magnitude.denominator
    if magnitude - whole >= Fraction(1, 2):
        whole += 1
    return sign * whole


def shown_texts(percent, decimals):
    """The texts a percentage may be shown as: rounded to 9 decimals, then to
    decimals, half away from zero, never -0. Two where the first rounding
    tips within a hair."""
    billionths = percent * 10 ** 9
    candidates = {round_half_away(billionths)}
    magnitude = abs(billionths)
    fraction = magnitude - magnitude.numerator // magnitude.denominator
    if abs(fraction - Fraction(1, 2)) < TIPPING:
        whole = magnitude.numerator // magnitude.denominator
        sign = -1 if billionths < 0 else 1
        candidates = {sign * whole, sign * (whole + 1)}
    texts = []
    for candidate in sorted(candidates):
        units = round_half_away(Fraction(candidate, 10 ** (9 - decimals)))
        negative = units < 0
        digits = str(abs(units)).rjust(decimals + 1, "0")
        text = digits if decimals == 0 else digits[:-decimals] + "." + digits[-decimals:]
        texts.append(("-" if negative and units != 0 else "") + text)
    return texts


def letter_of(text, letters):
    """The letter of a shown percentage: that of the highest bound not above
    it, or the lowest letter below every bound."""
    value = Fraction(text)
    ordered = sorted(letters, key=lambda letter: Fraction(letter[1]), reverse=True)
    for name, bound in ordered:
        if Fraction(bound) <= value:
            return name
    return ordered[-1][0]


def best_ratio(items, extra, drops):
    """The highest (extra + earned kept) / (points kept) over every way of
    keeping all but drops of items (earned, points), at least one kept."""
    keep = len(items) - max(0, min(drops, len(items) - 1))
    best = None
    for kept in combinations(items, keep):
        ratio = (extra + sum(earned for earned, _ in kept)) / sum(points for _, points in kept)
        if best is None or ratio > best:
            best = ratio
    return best


def column_roles(grading, titles):
    """For each title, (category index, extra) or None."""
    roles = [None] * len(titles)
    for index, category in enumerate(grading.get("category", [])):
        for key, extra in (("columns", False), ("extra", True)):
            for entry in category.get(key, []):
                for column, title in enumerate(titles):
                    named = (title.startswith(entry[:-1]) if entry.endswith("*")
                             else title == entry)
                    if named:
                        roles[column] = (index, extra)
    return roles


def student_grades(grading, titles, row, name):
    """One student's category percentages (None where there is none) and
    final percentage (or None), exact."""
    points = [exact(grading.get("points", {}).get(title, 100)) for title in titles]
    missing_share = exact(grading.get("missing_percent", 0)) / 100
    excused = set(grading.get("excused", {}).get(name, []))
    missing = set(grading.get("missing", {}).get(name, []))

    def earned(column):
        if titles[column] in missing:
            return missing_share * points[column]
        return exact(row[column])

    counted = [column for column in range(len(titles)) if titles[column] not in excused]
    categories = grading.get("category", [])
    if not categories:
        if not counted:
            return [], None
        total = sum(earned(column) for column in counted)
        return [], 100 * total / sum(points[column] for column in counted)
    roles = column_roles(grading, titles)
    percents = []
    for index, category in enumerate(categories):
        items = [(earned(column), points[column]) for column in counted
                 if roles[column] == (index, False)]
        extra = sum((earned(column) for column in counted if roles[column] == (index, True)),
                    Fraction(0))
        if not items:
            percents.append(None)
            continue
        percents.append(100 * best_ratio(items, extra, category.get("drop_lowest", 0)))
    weighted = [(exact(category.get("weight", 1)), percent)
                for category, percent in zip(categories, percents) if percent is not None]
    if not weighted:
        return percents, None
    final = sum(weight * percent for weight, percent in weighted) / sum(w for w, _ in weighted)
    return percents, final


def guarded(text):
    """A name as the CSV writes it: a ' before what a spreadsheet would take
    for a formula, then quoted where it holds a separator, a quote or a line
    break."""
    if text[:1] in ("=", "+", "-", "@", "\t", "\r", "'"):
        text = "'" + text
    if any(mark in text for mark in ',;\t"\r\n'):
        text = '"' + text.replace('"', '""') + '"'
    return text


def expected_rows(grading, names, titles, rows):
    """The CSV lines --grades-csv may write (text, without line ends): the
    header, then for each student the list of cells, each a list of the
    texts allowed there."""
    decimals = grading.get("decimals", 1)
    letters = list(grading["letters"].items()) if "letters" in grading else DEFAULT_LETTERS
    categories = grading.get("category", [])
    header = ",".join(["Student"] + [guarded(category.get("name", "Category %d" % (index + 1)))
                                     for index, category in enumerate(categories)]
                      + ["Final", "Letter"])
    lines = []
    for name, row in zip(names, rows):
        percents, final = student_grades(grading, titles, row, name)
        cells = [[guarded(name)]]
        for percent in percents:
            cells.append([""] if percent is None else shown_texts(percent, decimals))
        if final is None:
            cells += [[""], [""]]
        else:
            finals = shown_texts(final, decimals)
            cells.append(finals)
            cells.append(sorted({guarded(letter_of(text, letters)) for text in finals}))
        lines.append(cells)
    return header, lines
