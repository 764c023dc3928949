"""Reading UUIDs: operands and stdin lines into chunks of raw 16-byte values.

Stdin is read in blocks of whole lines. A block in which every line is a canonical
UUID (the common case: the output of `corvane new`) is decoded by a few dozen slice
operations and one unhexlify call; any other block goes line by line. Either way each
value keeps its place (line or argument number) for error messages. No accepted form
is longer than a few dozen characters, so a line past `LONGEST_LINE` bytes is refused
as soon as that many bytes of it have been read: a run holds at most one block and
that much of an unfinished line, whatever the input.
"""

from __future__ import annotations

import binascii
from collections.abc import Callable, Iterable, Iterator
from dataclasses import dataclass

from .exit_status import DataError, shown
from .numbers import whole_number
from .streams import Input
from .text_forms import (
    CANONICAL_LENGTH,
    DECIMAL,
    DIGIT_POSITIONS,
    HEX_DIGITS,
    HEX_FORMS,
    HYPHENS,
    INPUT_FORMS,
    LARGEST_VALUE,
    trimmed,
)

# Bytes of stdin taken per block (at most; a pipe gives what it holds).
BLOCK = 1 << 20
# The longest stdin line read, its line end ("\n" or "\r\n") not counted.
LONGEST_LINE = 4096
# A UTF-8 byte-order mark, which Windows tools put at the start of text files.
BYTE_ORDER_MARK = b"\xef\xbb\xbf"

_LINE_WIDTH = CANONICAL_LENGTH + 1  # with its newline


@dataclass
class Chunk:
    """Values read, 16 bytes each, and where each came from."""

    data: bytes | bytearray
    places: range | list[int]
    kind: str  # "line" or "argument"

    def place(self, index: int) -> str:
        return f"{self.kind} {self.places[index]}"


def _decimal_value(digits: str) -> bytes:
    value = whole_number(digits, LARGEST_VALUE)
    if value is None:
        raise ValueError(f"not a UUID (a decimal integer past 128 bits): {shown(digits)}")
    return value.to_bytes(16, "big")


class AmbiguousUuid(ValueError):
    """32 decimal digits that are hex digits and an integer at once, of two values."""

    def __init__(self, text: str, as_hex: bytes, as_int: bytes) -> None:
        self.readings = (
            f"as hex digits it is {_canonical(as_hex.hex())}, as a decimal integer {_canonical(as_int.hex())}"
        )
        super().__init__(
            f"ambiguous UUID {shown(text)}: {self.readings}; write the one meant in that form, "
            "or name the form with --input-format hex or --input-format int"
        )


def parse_uuid(text: str, form: str | None = None) -> bytes:
    """The 16 bytes of a UUID in one of the command's text forms (see text_forms), or
    in `form` alone (a key of INPUT_FORMS) when given; surrounding ASCII whitespace
    ignored. Without a form, 32 decimal digits read both as hex digits and as an
    integer, leading zeros or not, and are refused unless the two are the same value
    (zeros and one digit: 0 to 9)."""
    stripped = trimmed(text)
    decimal = DECIMAL.fullmatch(stripped) is not None
    if form == "int" or (form is None and decimal and len(stripped) != HEX_DIGITS):
        if not decimal:
            raise ValueError(f"not a UUID in int form: {shown(stripped)}")
        return _decimal_value(stripped)
    found = HEX_FORMS.fullmatch(stripped)
    if found is None or (form is not None and found.lastgroup not in INPUT_FORMS[form]):
        raise ValueError(f"not a UUID{'' if form is None else f' in {form} form'}: {shown(stripped)}")
    value = bytes.fromhex(found[found.lastgroup or ""].replace("-", ""))
    if form is None and decimal:
        as_int = _decimal_value(stripped)
        if as_int != value:
            raise AmbiguousUuid(stripped, value, as_int)
    return value


def _canonical(digits: str) -> str:
    return "-".join((digits[:8], digits[8:12], digits[12:16], digits[16:20], digits[20:]))


def _fast_block(block: bytes) -> bytes | None:
    """The values of a block of canonical lines, or None if any line is not one."""
    count, rest = divmod(len(block), _LINE_WIDTH)
    if rest or block.count(b"\n") != count or block[CANONICAL_LENGTH::_LINE_WIDTH].count(b"\n") != count:
        return None
    if any(block[p::_LINE_WIDTH].count(b"-") != count for p in HYPHENS):
        return None
    digits = bytearray(HEX_DIGITS * count)
    for target, source in enumerate(DIGIT_POSITIONS):
        digits[target::HEX_DIGITS] = block[source::_LINE_WIDTH]
    try:
        return binascii.unhexlify(digits)
    except binascii.Error:
        return None


def _too_long(line: bytes) -> bool:
    """Whether a line, without its newline, is past the cap: a carriage return at its
    end is the rest of its line end."""
    return len(line) - line.endswith(b"\r") > LONGEST_LINE


def _too_long_error(number: int) -> DataError:
    return DataError(f"line {number}: not a UUID: longer than {LONGEST_LINE} bytes")


def _slow_block(lines: Iterable[bytes], first_line: int, kind: str, form: str | None) -> Iterator[Chunk]:
    """Value by value: yields the good values, then raises at the first bad one. Blank
    stdin lines are skipped; a blank argument was given, and is refused."""
    data = bytearray()
    places: list[int] = []
    for number, line in enumerate(lines, first_line):
        error = None
        if kind == "line" and _too_long(line):
            error = _too_long_error(number)
        else:
            text = line.decode("utf-8", "surrogateescape")
            if kind == "line" and not trimmed(text):
                continue
            try:
                data += parse_uuid(text, form)
            except ValueError as refused:
                error = DataError(f"{kind} {number}: {refused}")
        if error is not None:
            if data:
                yield Chunk(data, places, kind)
            raise error
        places.append(number)
    if data:
        yield Chunk(data, places, kind)


def operand_chunks(operands: list[str], form: str | None = None) -> Iterator[Chunk]:
    """The UUIDs given on the command line, numbered from 1 in the order given, in any
    form or in `form` only."""
    encoded = (operand.encode("utf-8", "surrogateescape") for operand in operands)
    return _slow_block(encoded, 1, "argument", form)


def _first_piece(read: Callable[[], bytes]) -> bytes:
    """The first bytes of stdin with a byte-order mark at the very start dropped."""
    piece = read()
    while piece and len(piece) < len(BYTE_ORDER_MARK) and BYTE_ORDER_MARK.startswith(piece):
        more = read()
        if not more:
            break
        piece += more
    if not piece.startswith(BYTE_ORDER_MARK):
        return piece
    return piece[len(BYTE_ORDER_MARK) :] or read()


def stdin_chunks(stream: Input, line_at_a_time: bool, form: str | None = None) -> Iterator[Chunk]:
    """Stdin's non-blank lines, in any form or in `form` only. `line_at_a_time` (a
    terminal) answers each line as it comes instead of waiting for a block."""
    bulk = form in (None, "canonical")
    if line_at_a_time:
        read: Callable[[], bytes] = lambda: stream.readline(LONGEST_LINE + 1)  # noqa: E731
    else:
        read = lambda: stream.read1(BLOCK)  # noqa: E731
    line_number = 1
    carry = b""  # the start of a line whose newline has not come yet
    piece = _first_piece(read)
    while piece:
        block = carry + piece
        end = block.rfind(b"\n") + 1
        block, carry = block[:end], block[end:]
        if block:
            values = _fast_block(block) if bulk else None
            lines = block.count(b"\n")
            if values is not None:
                yield Chunk(values, range(line_number, line_number + lines), "line")
            else:
                yield from _slow_block(block.split(b"\n")[:-1], line_number, "line", form)
            line_number += lines
        if _too_long(carry):
            raise _too_long_error(line_number)
        piece = read()
    if carry:
        yield from _slow_block([carry], line_number, "line", form)
