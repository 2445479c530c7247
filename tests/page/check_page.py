#!/usr/bin/env python3
"""Checks what headless Chromium made of a printable page.

Usage: check_page.py SCREENSHOT.png DOM.html SCOREFILE

The screenshot must not be blank: enough pixels that are not the page's
white, in enough colours for text, lines and bars. The DOM, as the browser
parsed it, must hold the table with a row for every student of SCOREFILE and
an SVG chart, with its title and bars, for every column and for the
students' averages.
"""
import re
import struct
import sys
import zlib


def png_pixels(path):
    """The pixels of an 8-bit, non-interlaced RGB or RGBA PNG, as (r, g, b) tuples."""
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s is not a PNG" % path)
    position, chunks, header = 8, b"", None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise SystemExit("unexpected PNG format %r" % (header,))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(chunks)
    stride = width * channels
    previous = bytearray(stride)
    pixels = []
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                           (abs(guess - corner), 2, corner))
                line[i] = (line[i] + near[2]) & 255
        pixels.extend(tuple(line[i:i + 3]) for i in range(0, stride, channels))
        previous = line
    return pixels


def counts_of(score_file):
    with open(score_file) as book:
        students, columns = (int(word) for word in book.readline().split())
    return students, columns


def main():
    screenshot, dom_file, score_file = sys.argv[1:4]
    problems = []
    pixels = png_pixels(screenshot)
    inked = sum(1 for pixel in pixels if pixel != (255, 255, 255))
    colours = len(set(pixels))
    if inked < len(pixels) // 50 or colours < 16:
        problems.append("the screenshot looks blank: %d of %d pixels inked, %d colours"
                        % (inked, len(pixels), colours))

    with open(dom_file, encoding="utf-8") as dom:
        page = dom.read()
    students, columns = counts_of(score_file)
    body_rows = re.search(r"<tbody>(.*?)</tbody>", page, re.S)
    if body_rows is None or body_rows.group(1).count("<tr>") != students:
        problems.append("the table does not hold a row for each of the %d students" % students)
    if page.count("<th scope=\"col\">") != columns + 2:
        problems.append("the table's header does not hold Student, %d titles and Average"
                        % columns)
    charts = re.findall(r"<svg.*?</svg>", page, re.S)
    if len(charts) != columns + 1:
        problems.append("%d charts, expected %d" % (len(charts), columns + 1))
    for chart in charts:
        if "<title" not in chart or "<rect" not in chart:
            problems.append("a chart without its title or bars")
    for problem in problems:
        print("page check: " + problem)
    if not problems:
        print("page check: %d pixels inked in %d colours; table of %d students; %d charts"
              % (inked, colours, students, len(charts)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
