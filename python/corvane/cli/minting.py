"""Minting for `new`: chunks of raw 16-byte values, v7 kept increasing across chunks.

Versions 6 and 7 go through `fill_v6_bytes`/`fill_v7_bytes` into one reused buffer of
`CHUNK` UUIDs, so memory stays flat whatever the count.
"""

from __future__ import annotations

import os
import uuid
from collections.abc import Iterator

import corvane

from .exit_status import DataError, shown
from .text_forms import trimmed
from .times import MAX_MILLIS, iso_from_millis

# UUIDs minted, converted and formatted per step of `new`: 1 MiB of raw bytes.
CHUNK = 65536


def _sizes(count: int) -> Iterator[int]:
    while count > 0:
        size = min(count, CHUNK)
        yield size
        count -= size


class _Buffers:
    """One bytearray per chunk size, reused from chunk to chunk."""

    def __init__(self) -> None:
        self._by_size: dict[int, bytearray] = {}

    def get(self, count: int) -> bytearray:
        buffer = self._by_size.get(count)
        if buffer is None:
            buffer = self._by_size[count] = bytearray(16 * count)
        return buffer


def _out_of_range(version: int, at: int | None, at_text: str | None) -> DataError:
    """Why a fill refused its time. The time was checked against the version's range
    before minting, so with `--at` only the counter wrap at the last millisecond is
    left; without it the clock is outside the range."""
    limit = iso_from_millis(MAX_MILLIS[version])
    if at is None:
        return DataError(
            f"time out of range for version {version}: the current time is past its last millisecond ({limit})"
        )
    return DataError(
        f"time out of range for version {version}: {shown(trimmed(str(at_text)))}: the sequence counter "
        f"wrapped during the run, which moves the values after it past the last millisecond ({limit})"
    )


def v4_chunks(count: int) -> Iterator[bytes]:
    new_v4 = corvane.new_v4
    for size in _sizes(count):
        yield b"".join([new_v4().bytes for _ in range(size)])


def v6_chunks(count: int, at: int | None, at_text: str | None) -> Iterator[bytearray]:
    buffers = _Buffers()
    for size in _sizes(count):
        buffer = buffers.get(size)
        try:
            corvane.fill_v6_bytes(buffer, at)
        except ValueError:
            raise _out_of_range(6, at, at_text) from None
        yield buffer


def v7_chunks(count: int, at: int | None, at_text: str | None) -> Iterator[bytearray]:
    """Version 7 values in strictly increasing order across the whole run.

    One fill is strictly increasing by itself. Between fills the next one can start
    lower: after a fill that crossed the 26-bit counter's wrap and moved its tail to
    the next millisecond, when the wrap falls exactly between two fills, or when the
    clock steps back. Such a fill is redone at the previous value's millisecond,
    which its later counter values then follow, or failing that (the wrap between
    fills) one millisecond on; later fills keep to that floor.
    """
    buffers = _Buffers()
    previous: bytes | None = None
    floor = 0
    for size in _sizes(count):
        buffer = buffers.get(size)
        try:
            corvane.fill_v7_bytes(buffer, at if at is None else max(at, floor))
            if previous is not None and buffer[:16] <= previous:
                previous_millis = int.from_bytes(previous[:6], "big")
                for floor in (previous_millis, previous_millis + 1):
                    corvane.fill_v7_bytes(buffer, floor if at is None else max(at, floor))
                    if buffer[:16] > previous:
                        break
        except ValueError:
            raise _out_of_range(7, at, at_text) from None
        previous = bytes(buffer[-16:])
        yield buffer


def v5_chunks(namespace: uuid.UUID, names: list[str]) -> Iterator[bytes]:
    """Each name hashed as the bytes the user gave: what the shell passed in argv
    (os.fsencode undoes Python's decoding of it, bytes that are not UTF-8 included)."""
    yield b"".join(corvane.new_v5(namespace, os.fsencode(name)).bytes for name in names)
