"""Output forms: a chunk of raw 16-byte values in, its text lines out.

The canonical form of a whole chunk comes from one hexlify call and 32 stepped slice
assignments, not from a Python step per UUID.
"""

from __future__ import annotations

import binascii
from collections.abc import Callable

from .text_forms import CANONICAL_LENGTH, DIGIT_POSITIONS

_CANONICAL_LINE = b"00000000-0000-0000-0000-000000000000\n"
_WIDTH = CANONICAL_LENGTH + 1  # with its newline

Formatter = Callable[[bytes | bytearray], bytes | bytearray]


class CanonicalFormatter:
    """Formats chunks as canonical text, one UUID per line.

    Digit j of every UUID is moved into place with one stepped slice assignment. The
    output buffer keeps its hyphens and newlines between chunks of the same size, so
    only the digits are rewritten.
    """

    def __init__(self) -> None:
        self._lines: dict[int, bytearray] = {}

    def __call__(self, chunk: bytes | bytearray) -> bytearray:
        count = len(chunk) // 16
        lines = self._lines.get(count)
        if lines is None:
            if len(self._lines) > 1:  # a run uses one full size and one remainder
                self._lines.clear()
            lines = self._lines[count] = bytearray(_CANONICAL_LINE * count)
        digits = binascii.hexlify(chunk)
        for source, target in enumerate(DIGIT_POSITIONS):
            lines[target::_WIDTH] = digits[source::32]
        return lines


def canonical_texts(chunk: bytes | bytearray) -> list[bytes]:
    """The canonical text of each value of a chunk, without newlines."""
    lines = CanonicalFormatter()(chunk)
    return [bytes(lines[i : i + CANONICAL_LENGTH]) for i in range(0, len(lines), _WIDTH)]


def format_hex(chunk: bytes | bytearray) -> bytes:
    if not chunk:
        return b""
    return binascii.hexlify(chunk, b"\n", 16) + b"\n"


def format_int(chunk: bytes | bytearray) -> bytes:
    view = memoryview(chunk)
    return b"".join(b"%d\n" % int.from_bytes(view[i : i + 16], "big") for i in range(0, len(view), 16))


FORMATS: dict[str, Callable[[], Formatter]] = {
    "canonical": CanonicalFormatter,
    "hex": lambda: format_hex,
    "int": lambda: format_int,
}
