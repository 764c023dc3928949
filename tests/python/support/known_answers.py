"""The known answers of tests/known_answers.inc, which the C++ tests include too: each
KNOWN_NUMBER an int and each KNOWN_TEXT a str, by name. Only the standard library is
imported."""

import os
import re

PATH = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "known_answers.inc")
_ENTRY = re.compile(r'KNOWN_(NUMBER|TEXT)\((\w+), (0x[0-9A-Fa-f]+|\d+|"[^"\\]*")\)')


def read(path=PATH):
    """{name: value} of every entry; a line that is neither an entry nor a comment or blank
    is an error, so that an entry mistyped is never silently missed."""
    answers = {}
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            code = line.split("//", 1)[0].strip()
            if not code:
                continue
            entry = _ENTRY.fullmatch(code)
            if entry is None or entry[2] in answers:
                raise ValueError(f"{path}:{number}: not a new KNOWN_NUMBER or KNOWN_TEXT entry: {line.strip()}")
            kind, name, value = entry.groups()
            if (kind == "TEXT") != value.startswith('"'):
                raise ValueError(f"{path}:{number}: KNOWN_{kind} of the other kind of value: {line.strip()}")
            answers[name] = value.strip('"') if kind == "TEXT" else int(value, 0)
    return answers


KNOWN = read()
