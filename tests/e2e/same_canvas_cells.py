#!/usr/bin/env python3
"""Checks that a Canvas gradebook export and what gradebook --canvas wrote
after its import hold the same cells: each assignment by its title and id
with its points possible, each student by name with the SIS User ID, SIS
Login ID and Section, and each score cell blank where it was blank, EX where
it was EX, and the same number otherwise. Canvas's own ID and the columns it
works out itself (read only) are not given back, and not compared.

Usage: same_canvas_cells.py EXPORT WRITTEN
"""
import csv
import sys


def read(name):
    """The assignments (header: points) and the students (name: cells) of a
    Canvas CSV file."""
    with open(name, newline="", encoding="utf-8-sig") as file:
        rows = list(csv.reader(file))
    header = rows[0]
    section = header.index("Section")
    points_row = next(row for row in rows[1:] if row[0].strip() == "Points Possible")
    assignments = {}
    for cell in range(section + 1, len(header)):
        if points_row[cell].strip() != "(read only)":
            assignments[header[cell]] = (cell, float(points_row[cell]))
    students = {}
    for row in rows[rows.index(points_row) + 1:]:
        cells = {"SIS": (row[2], row[3], row[section])}
        for title, (cell, _) in assignments.items():
            text = row[cell].strip()
            cells[title] = text if text in ("", "EX") else float(text)
        students[row[0]] = cells
    return {title: points for title, (_, points) in assignments.items()}, students


def main():
    exported, written = read(sys.argv[1]), read(sys.argv[2])
    if exported != written:
        for what, one, other in zip(("assignments", "students"), exported, written):
            if one != other:
                print(f"the {what} differ:\n  exported {one}\n  written  {other}")
        sys.exit(1)


main()
