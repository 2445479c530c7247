"""A model of the final grades, for the random grade books: what --grades-csv
must write for a book and its grading, and the notes on standard error,
worked out from the rules the teacher reads, not from the program's code.

It counts in exact fractions, and it finds the drops by trying every set of
columns to keep, which is slow but plainly right for the few columns of a
random book: first the lowest, then of those kept the highest, each time of
equal sets the first in order, which keeps the earlier titles and drops the
later. A grading is a plain dict (see random_grades.py), the book a list of
names, a list of titles and a list of rows of scores (floats).

The program counts in binary. Where the exact percentage lies within a hair
of a point where the rounding to 9 decimals tips (a ninth decimal followed by
5000...), binary arithmetic decides which way it goes, so both are allowed
there; everywhere else the CSV must be exactly the model's.

[points] gives each column its points by its exact title, else by the
longest pattern that takes it, else 100, with a note. The model also says
the figures --stats must show of each column, its excused and ungraded
cells left out and a missing one counted as what it earns, and of the finals.
"""
from decimal import Decimal, getcontext
from fractions import Fraction
from itertools import combinations

DEFAULT_LETTERS = [("A", "93"), ("A-", "90"), ("B+", "87"), ("B", "83"), ("B-", "80"),
                   ("C+", "77"), ("C", "73"), ("C-", "70"), ("D+", "67"), ("D", "63"),
                   ("D-", "60"), ("F", "0")]
# How close to a tipping point of the first rounding, in billionths, the
# exact value must come for binary arithmetic to decide it.
TIPPING = Fraction(1, 10 ** 5)
# How many characters of a name or title a message quotes.
QUOTED_TEXT_LIMIT = 40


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


def best_set(items, among, fixed_earned, fixed_points, keep, lowest):
    """Of the positions among (in order), the keep whose set leaves the
    highest ratio (fixed_earned + earned kept) / (fixed_points + points
    kept), or with lowest the lowest; of sets of the same ratio the first
    tried, which keeps the earlier positions."""
    best = None
    best_ratio = None
    for kept in combinations(among, keep):
        ratio = ((fixed_earned + sum(items[item][0] for item in kept))
                 / (fixed_points + sum(items[item][1] for item in kept)))
        if best is None or (ratio < best_ratio if lowest else ratio > best_ratio):
            best, best_ratio = kept, ratio
    return best


def category_part(category, cells):
    """What a category's cells (earned, points, role) of one student come to:
    (earned, possible). Roles: "extra", "never" (never dropped) or "drop"."""
    extra = sum((earned for earned, _, role in cells if role == "extra"), Fraction(0))
    never = [(earned, points) for earned, points, role in cells if role == "never"]
    items = [(earned, points) for earned, points, role in cells if role == "drop"]
    fixed_earned = extra + sum(earned for earned, _ in never)
    fixed_points = sum((points for _, points in never), Fraction(0))
    count = len(items)
    if count == 0:
        return fixed_earned, fixed_points
    lowest = min(category.get("drop_lowest", 0), count - 1)
    highest = category.get("drop_highest", 0)
    if lowest + highest >= count:
        highest = 0
    kept = best_set(items, range(count), fixed_earned, fixed_points, count - lowest, False)
    kept = best_set(items, kept, fixed_earned, fixed_points, count - lowest - highest, True)
    return (fixed_earned + sum(items[item][0] for item in kept),
            fixed_points + sum(items[item][1] for item in kept))


def names(entry, titles):
    """The positions of the titles that an entry of a list of columns takes:
    a pattern ending in * takes every title that begins with what stands
    before it."""
    return [column for column, title in enumerate(titles)
            if (title.startswith(entry[:-1]) if entry.endswith("*") else title == entry)]


def column_points(grading, titles):
    """The points possible of each column: of its exact title in [points],
    else of the longest pattern there that takes it, else 100; and whether
    [points] gave it any."""
    table = grading.get("points", {})
    points, given = [], []
    for column in range(len(titles)):
        keys = [key for key in table if column in names(key, titles)]
        best = max(keys, key=lambda key: (not key.endswith("*"), len(key)), default=None)
        points.append(exact(table[best]) if best is not None else Fraction(100))
        given.append(best is not None)
    return points, given


def column_roles(grading, titles):
    """For each title, (category index, role) or None; role "extra", "never"
    or "drop"."""
    roles = [None] * len(titles)
    for index, category in enumerate(grading.get("category", [])):
        for key, role in (("columns", "drop"), ("extra", "extra")):
            for entry in category.get(key, []):
                for column in names(entry, titles):
                    roles[column] = (index, role)
    for index, category in enumerate(grading.get("category", [])):
        for entry in category.get("never_drop", []):
            for column in names(entry, titles):
                if roles[column] == (index, "drop"):
                    roles[column] = (index, "never")
    return roles


def column_periods(grading, titles):
    """For each title, the index of its period, or None."""
    periods = [None] * len(titles)
    for index, period in enumerate(grading.get("period", [])):
        for entry in period.get("columns", []):
            for column in names(entry, titles):
                periods[column] = index
    return periods


def weighted_periods(grading):
    """Whether the periods are weighted (every one has a weight)."""
    periods = grading.get("period", [])
    return bool(periods) and all("weight" in period for period in periods)


def weighted_mean(pairs, grading):
    """The mean of the (weight, percent) pairs by their weights: over their
    sum, or, with weights above 100 as extra credit where it is above 100,
    over 100; None without a pair."""
    if not pairs:
        return None
    total = sum(weight for weight, _ in pairs)
    if grading.get("weights_above_100") == "extra credit" and total > 100:
        total = Fraction(100)
    return sum(weight * percent for weight, percent in pairs) / total


def left_out(grading, name):
    """The titles of the student's cells left out of the grade: excused, or
    not graded yet."""
    return set(grading.get("excused", {}).get(name, [])) | \
        set(grading.get("ungraded", {}).get(name, []))


def percent_of(earned, possible):
    return None if possible == 0 else 100 * earned / possible


def student_grades(grading, titles, row, name):
    """One student's category percentages and period percentages (None where
    there is none) and final percentage (or None), exact."""
    points, _ = column_points(grading, titles)
    missing_share = exact(grading.get("missing_percent", 0)) / 100
    excused = left_out(grading, name)
    missing = set(grading.get("missing", {}).get(name, []))
    categories = grading.get("category", [])
    periods = grading.get("period", [])
    roles = column_roles(grading, titles)
    in_period = column_periods(grading, titles)

    def earned(column):
        if titles[column] in missing:
            return missing_share * points[column]
        return exact(row[column])

    def grade_over(columns):
        """The grade over the columns, as the final is worked out, and each
        category's (earned, possible)."""
        counted = [column for column in columns if titles[column] not in excused]
        if not categories:
            return percent_of(sum((earned(c) for c in counted), Fraction(0)),
                              sum((points[c] for c in counted), Fraction(0))), []
        parts = []
        for index, category in enumerate(categories):
            cells = [(earned(c), points[c], roles[c][1]) for c in counted
                     if roles[c] is not None and roles[c][0] == index]
            parts.append(category_part(category, cells))
        if grading.get("weighting") == "points":
            final = percent_of(sum(e for e, _ in parts), sum(p for _, p in parts))
        else:
            final = weighted_mean([(exact(category.get("weight", 1)), percent_of(e, p))
                                   for category, (e, p) in zip(categories, parts) if p != 0],
                                  grading)
        return final, parts

    every = range(len(titles))
    period_grades = [grade_over([c for c in every if in_period[c] == index])
                     for index in range(len(periods))]
    if weighted_periods(grading):
        final = weighted_mean([(exact(period["weight"]), percent)
                               for period, (percent, _) in zip(periods, period_grades)
                               if percent is not None], grading)
        parts = [(sum(grade[1][index][0] for grade in period_grades),
                  sum(grade[1][index][1] for grade in period_grades))
                 for index in range(len(categories))]
    else:
        final, parts = grade_over(list(every))
    return ([percent_of(e, p) for e, p in parts], [percent for percent, _ in period_grades],
            final)


def guarded(text):
    """A name as the CSV writes it: a ' before what a spreadsheet would take
    for a formula, then quoted where it holds a separator, a quote or a line
    break."""
    if text[:1] in ("=", "+", "-", "@", "\t", "\r", "'"):
        text = "'" + text
    if any(mark in text for mark in ',;\t"\r\n'):
        text = '"' + text.replace('"', '""') + '"'
    return text


def list_name(table, stem, index):
    return table.get("name", "%s %d" % (stem, index + 1))


def expected_rows(grading, names_, titles, rows):
    """The CSV lines --grades-csv may write (text, without line ends): the
    header, then for each student the list of cells, each a list of the
    texts allowed there."""
    decimals = grading.get("decimals", 1)
    letters = list(grading["letters"].items()) if "letters" in grading else DEFAULT_LETTERS
    categories = grading.get("category", [])
    periods = grading.get("period", [])
    header = ",".join(["Student"]
                      + [guarded(list_name(category, "Category", index))
                         for index, category in enumerate(categories)]
                      + [guarded(list_name(period, "Period", index))
                         for index, period in enumerate(periods)]
                      + ["Final", "Letter"])
    lines = []
    for name, row in zip(names_, rows):
        percents, period_percents, final = student_grades(grading, titles, row, name)
        cells = [[guarded(name)]]
        for percent in percents + period_percents:
            cells.append([""] if percent is None else shown_texts(percent, decimals))
        if final is None:
            cells += [[""], [""]]
        else:
            finals = shown_texts(final, decimals)
            cells.append(finals)
            cells.append(sorted({guarded(letter_of(text, letters)) for text in finals}))
        lines.append(cells)
    return header, lines


def quoted(text):
    """A name or title as a message quotes it: its first 40 characters,
    bytes that are not UTF-8 written \\xNN, in double quotes."""
    shown = "".join("\\x%02X" % (ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF else c
                    for c in text[:QUOTED_TEXT_LIMIT])
    return '"' + shown + '"' + ("..." if len(text) > QUOTED_TEXT_LIMIT else "")


def number_text(value):
    """A double as a note writes it: the shortest text that reads back as it."""
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def expected_notes(grading, names_, titles, rows):
    """The lines standard error must hold, in their order: each column that
    a [points] table gives nothing, the weights that add up to more than 100
    where the file does not say what that counts for, each letter above 100,
    each column in no category, each in no weighted period, then each score
    that counts but is below 0 or above its points, row by row."""
    column_points_of, given = column_points(grading, titles)
    notes = ["Note: <class.grading.toml> gives the column %s no points: it counts out of 100"
             % quoted(title) for title, has in zip(titles, given)
             if "points" in grading and not has]
    categories = grading.get("category", [])
    periods = grading.get("period", [])
    weighted = weighted_periods(grading)
    if weighted:
        weights = [exact(period["weight"]) for period in periods]
    elif grading.get("weighting") != "points":
        weights = [exact(category.get("weight", 1)) for category in categories]
    else:
        weights = []
    if "weights_above_100" not in grading and sum(weights) > 100:
        total = number_text(sum(weights))
        notes.append('Note: the weights in <class.grading.toml> add up to %s: each counts its '
                     'share of %s; Canvas counts what is above 100 as extra credit '
                     '(weights_above_100 = "extra credit")' % (total, total))
    for letter, bound in sorted(grading.get("letters", {}).items(),
                                key=lambda letter: -Fraction(letter[1])):
        if Fraction(bound) > 100:
            notes.append('Note: the letter %s starts at %s, above 100%%: only extra credit can '
                         'reach it' % (quoted(letter), number_text(exact(bound))))
    roles = column_roles(grading, titles)
    in_period = column_periods(grading, titles)
    for column, title in enumerate(titles):
        if categories and roles[column] is None:
            notes.append("Note: <class.grading.toml> puts the column %s in no category: it does "
                         "not count" % quoted(title))
    for column, title in enumerate(titles):
        if weighted and in_period[column] is None:
            notes.append("Note: <class.grading.toml> puts the column %s in no period: it does "
                         "not count" % quoted(title))
    for name, row in zip(names_, rows):
        excused = left_out(grading, name)
        missing = set(grading.get("missing", {}).get(name, []))
        for column, title in enumerate(titles):
            points = float(column_points_of[column])
            counts = (title not in excused and title not in missing
                      and (not categories or roles[column] is not None)
                      and (not weighted or in_period[column] is not None))
            score = row[column]
            if not counts or 0 <= score <= points:
                continue
            where = ", below 0" if score < 0 else ", which is out of " + number_text(points)
            notes.append("Note: %s has %s in %s%s: it counts as it stands"
                         % (quoted(name), number_text(score), quoted(title), where))
    return notes


# ---- The figures of --stats ----

# How close to a tie of the shown digit, relative to the value, the exact
# figure must come for binary arithmetic to decide which way it goes.
FIGURE_TIE = Fraction(1, 10 ** 9)


def fixed_texts(value, decimals):
    """The texts a figure may be shown as with decimals decimals: the exact
    value rounded to the nearest, as printf rounds the binary one; both
    neighbours where it lies within a hair of a tie, where binary
    arithmetic decides."""
    scaled = value * 10 ** decimals
    floor = scaled.numerator // scaled.denominator
    fraction = scaled - floor
    if abs(fraction - Fraction(1, 2)) <= FIGURE_TIE * max(1, abs(scaled)):
        candidates = {floor, floor + 1}
    else:
        candidates = {floor + 1 if fraction > Fraction(1, 2) else floor}
    texts = []
    for units in sorted(candidates):
        digits = str(abs(units)).rjust(decimals + 1, "0")
        text = digits if decimals == 0 else digits[:-decimals] + "." + digits[-decimals:]
        if units != 0:
            texts.append(("-" if units < 0 else "") + text)
            continue
        # A figure below 0 that rounds to 0 keeps its sign, as printf's does;
        # one within a hair of 0 may have either.
        near = abs(value) <= FIGURE_TIE
        texts += (["-" + text] if value < 0 or near else []) + ([text] if value >= 0 or near else [])
    return texts


def square_root(value):
    """The square root of a fraction of 0 or more, as a fraction good to
    far more digits than any figure shows."""
    getcontext().prec = 60
    return Fraction((Decimal(value.numerator) / Decimal(value.denominator)).sqrt())


def figures_of(values):
    """count, mean, median, lowest, highest and standard deviation (of the
    class as a whole) of a list of fractions; None for each but the count
    when there are none."""
    if not values:
        return 0, None, None, None, None, None
    ordered = sorted(values)
    count = len(ordered)
    mean = sum(ordered) / count
    middle = count // 2
    median = ordered[middle] if count % 2 else (ordered[middle - 1] + ordered[middle]) / 2
    deviation = square_root(sum((value - mean) ** 2 for value in ordered) / count)
    return count, mean, median, ordered[0], ordered[-1], deviation


def expected_figures(grading, names_, titles, rows):
    """The rows --stats may write of the columns: (title, count, and for
    each figure the texts allowed, or ["-"]), each column counted by the
    grading: its excused and ungraded cells left out, a missing one as what it
    earns."""
    points, _ = column_points(grading, titles)
    missing_share = exact(grading.get("missing_percent", 0)) / 100
    lines = []
    for column, title in enumerate(titles):
        values = []
        for name, row in zip(names_, rows):
            if title in left_out(grading, name):
                continue
            missing = title in grading.get("missing", {}).get(name, [])
            values.append(missing_share * points[column] if missing else exact(row[column]))
        count, *figures = figures_of(values)
        lines.append((title, count, [["-"] if figure is None else fixed_texts(figure, 1)
                                     for figure in figures]))
    return lines


def expected_final_figures(grading, names_, titles, rows):
    """The count and, for each figure of the finals, the texts --stats may
    write in its Final grades row, rounded as a percentage is shown."""
    decimals = grading.get("decimals", 1)
    finals = [student_grades(grading, titles, row, name)[-1] for name, row in zip(names_, rows)]
    count, *figures = figures_of([final for final in finals if final is not None])
    return count, [["-"] if figure is None else shown_texts(figure, decimals)
                   for figure in figures]
