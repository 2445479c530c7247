#!/usr/bin/env python3
"""Gives a recovery file the record of a class file that an earlier run
left, as a case's setup makes one: what the run loaded as the class file
(its full path, size, time and hash), in the extended attribute
user.gradebook.recovery or, with --in-blanks, in blanks and tabs after
the book. The class's bytes are those of the file CLASS_BYTES (the class
file itself for a record that is not older, another file for one that
is), or there was no class file (--absent).

Usage: write_record.py RECOVERY CLASS [CLASS_BYTES | --absent] [--in-blanks]
"""
import os
import sys

ATTRIBUTE = "user.gradebook.recovery"


def fnv1a64(data):
    """The 64-bit FNV-1a hash of data."""
    value = 14695981039346656037
    for byte in data:
        value = ((value ^ byte) * 1099511628211) % (1 << 64)
    return value


def record(place, content):
    """The record of the class file at place that held content (None: there was none)."""
    if content is None:
        return b"gradebook recovery 1\nclass absent\nplace " + place
    return (b"gradebook recovery 1\nclass read\nsize %d\ntime 1797861780.000000000\n"
            b"hash fnv1a64 %016x\nplace " % (len(content), fnv1a64(content))) + place


def in_blanks(text):
    """text as a line of blanks (0) and tabs (1), eight to a byte."""
    return b"".join(b"\t" if byte >> bit & 1 else b" " for byte in text
                    for bit in range(7, -1, -1)) + b"\n"


def main():
    arguments = [argument for argument in sys.argv[1:] if argument != "--in-blanks"]
    recovery, class_file = arguments[0], arguments[1]
    source = arguments[2] if len(arguments) > 2 else class_file
    content = None
    if source != "--absent":
        with open(source, "rb") as read:
            content = read.read()
    place = os.path.join(os.path.realpath(os.path.dirname(class_file) or "."),
                         os.path.basename(class_file)).encode()
    text = record(place, content)
    if "--in-blanks" in sys.argv:
        with open(recovery, "ab") as out:
            out.write(in_blanks(text))
    else:
        os.setxattr(recovery, ATTRIBUTE, text)


if __name__ == "__main__":
    main()
