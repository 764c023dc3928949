"""Exit statuses, the two kinds of error a run can end with, and how input is quoted.

The rule: status 2 means the command line itself cannot be run as written (its
options, including an option's value); status 1 means the data or the run failed (a
UUID operand or stdin line, a time the clock gives, the output, the random source).
"""

from __future__ import annotations

import unicodedata

EXIT_OK = 0
EXIT_BAD_DATA = 1
EXIT_USAGE = 2
EXIT_INTERRUPTED = 130
EXIT_BROKEN_PIPE = 141  # 128 + SIGPIPE, what a shell reports for a writer cut off by `head`

PREFIX = "corvane: error: "


class DataError(Exception):
    """Data that cannot be used, or a run that cannot go on: one line, status 1."""


class UsageError(Exception):
    """An option or option value that cannot be used: usage line and message, status 2.
    `usage` is the usage text of the command it is about, when the parser that found
    it knows it; otherwise the run names the subcommand's."""

    def __init__(self, message: str, usage: str | None = None) -> None:
        super().__init__(message)
        self.usage = usage


class ShowText(Exception):
    """--help or --version: the text to print on stdout, then status 0."""

    def __init__(self, text: str) -> None:
        super().__init__(text)
        self.text = text


def is_internal_failure(error: BaseException) -> bool:
    """Whether `error` is the module's internal failure, which it does not export."""
    kind = type(error)
    return kind.__module__ == "corvane._native" and kind.__qualname__ == "InternalFailure"


# The most characters shown of a value, escapes included.
LONGEST_SHOWN = 80


def _escaped(char: str) -> str:
    """One character as an error line shows it. A byte that was not UTF-8 is \\xNN
    (NN 80 to ff); a character past ASCII that is not printable is \\uNNNN (or
    \\UNNNNNNNN), never \\xNN, so that U+00A0 and the byte 0xA0 read differently."""
    code = ord(char)
    if 0xDC80 <= code <= 0xDCFF:  # a byte that was not UTF-8, kept by surrogateescape
        return f"\\x{code - 0xDC00:02x}"
    if char == "'" or char == "\\":
        return "\\" + char
    if char.isprintable() and unicodedata.category(char) != "Cs":
        return char
    if code < 0x80:  # \t, \n, \r or \xNN: an ASCII character and its byte are the same
        return char.encode("unicode_escape").decode("ascii")
    return f"\\u{code:04x}" if code <= 0xFFFF else f"\\U{code:08x}"


def shown(text: str) -> str:
    """The input as quoted in an error message: in single quotes, anything that is not
    printable escaped (bytes that were not UTF-8 as \\xNN, characters past ASCII as
    \\uNNNN), and cut to its start and "..." when that is longer than LONGEST_SHOWN
    characters. Every value an error line names is quoted here."""
    pieces = [_escaped(char) for char in text[: LONGEST_SHOWN + 1]]  # each 1 character or more
    if sum(map(len, pieces)) <= LONGEST_SHOWN:
        return "'" + "".join(pieces) + "'"
    kept, room = [], LONGEST_SHOWN - len("...")
    for piece in pieces:
        if len(piece) > room:
            break
        kept.append(piece)
        room -= len(piece)
    return "'" + "".join(kept) + "...'"
