"""Reading UUIDs: operands and stdin lines into chunks of raw 16-byte values.

Stdin is read in blocks of whole lines. A block in which every line is a canonical
UUID (the common case: the output of `corvane new`) is decoded by a few dozen slice
operations and one unhexlify call; any other block goes line by line. Either way each
value keeps its place (line or argument number) for error messages.
"""

from __future__ import annotations

import binascii
import uuid
from collections.abc import Iterable, Iterator
from dataclasses import dataclass
from typing import BinaryIO

from .exit_status import DataError, shown

# Bytes of stdin taken per block (at most; a pipe gives what it holds).
BLOCK = 1 << 20

_CANONICAL_WIDTH = 37  # 36 characters and the newline
_HYPHENS = (8, 13, 18, 23)
_DIGIT_POSITIONS = [i for i in range(36) if i not in _HYPHENS]
_HEX_LENGTH = 32


@dataclass
class Chunk:
    """Values read, 16 bytes each, and where each came from."""

    data: bytes | bytearray
    places: range | list[int]
    kind: str  # "line" or "argument"

    def place(self, index: int) -> str:
        return f"{self.kind} {self.places[index]}"


def _is_decimal(text: str) -> bool:
    return text.isascii() and text.isdigit()


def parse_uuid(text: str) -> bytes:
    """The 16 bytes of any text form uuid.UUID reads, or of the decimal 128-bit
    integer `--format int` prints; surrounding whitespace ignored. 32 decimal digits
    that do not start with 0 read both ways and are refused."""
    stripped = text.strip()
    if _is_decimal(stripped) and len(stripped) != _HEX_LENGTH:
        number = int(stripped)
        if number >> 128:
            raise ValueError(f"not a UUID (a decimal integer past 128 bits): {shown(stripped)}")
        return number.to_bytes(16, "big")
    try:
        value = uuid.UUID(stripped)
    except ValueError:
        raise ValueError(f"not a UUID: {shown(stripped)}") from None
    if _is_decimal(stripped) and stripped[0] != "0":
        as_int = uuid.UUID(int=int(stripped))
        raise ValueError(
            f"ambiguous UUID {shown(stripped)}: as hex digits it is {value}, as a decimal integer "
            f"{as_int}; write the one meant in that form"
        )
    return value.bytes


def _fast_block(block: bytes) -> bytes | None:
    """The values of a block of canonical lines, or None if any line is not one."""
    count, rest = divmod(len(block), _CANONICAL_WIDTH)
    if rest or block.count(b"\n") != count or block[36::_CANONICAL_WIDTH].count(b"\n") != count:
        return None
    if any(block[p::_CANONICAL_WIDTH].count(b"-") != count for p in _HYPHENS):
        return None
    digits = bytearray(_HEX_LENGTH * count)
    for target, source in enumerate(_DIGIT_POSITIONS):
        digits[target::_HEX_LENGTH] = block[source::_CANONICAL_WIDTH]
    try:
        return binascii.unhexlify(digits)
    except binascii.Error:
        return None


def _slow_block(lines: Iterable[bytes], first_line: int, kind: str) -> Iterator[Chunk]:
    """Line by line: yields the good values, then raises at the first bad one."""
    data = bytearray()
    places: list[int] = []
    for number, line in enumerate(lines, first_line):
        text = line.decode("utf-8", "surrogateescape")
        if not text.strip():
            continue
        try:
            data += parse_uuid(text)
        except ValueError as error:
            if data:
                yield Chunk(data, places, kind)
            raise DataError(f"{kind} {number}: {error}") from None
        places.append(number)
    if data:
        yield Chunk(data, places, kind)


def operand_chunks(operands: list[str]) -> Iterator[Chunk]:
    """The UUIDs given on the command line, numbered from 1 in the order given."""
    encoded = (operand.encode("utf-8", "surrogateescape") for operand in operands)
    return _slow_block(encoded, 1, "argument")


def stdin_chunks(stream: BinaryIO, line_at_a_time: bool) -> Iterator[Chunk]:
    """Stdin's non-blank lines. `line_at_a_time` (a terminal) answers each line as it
    comes instead of waiting for a block."""
    line_number = 1
    carry = b""
    while True:
        piece = stream.readline() if line_at_a_time else stream.read1(BLOCK)  # type: ignore[attr-defined]
        if not piece:
            break
        block = carry + piece
        end = block.rfind(b"\n") + 1
        if end == 0:
            carry = block
            continue
        block, carry = block[:end], block[end:]
        values = _fast_block(block)
        lines = block.count(b"\n")
        if values is not None:
            yield Chunk(values, range(line_number, line_number + lines), "line")
        else:
            yield from _slow_block(block.split(b"\n")[:-1], line_number, "line")
        line_number += lines
    if carry:
        yield from _slow_block([carry], line_number, "line")
