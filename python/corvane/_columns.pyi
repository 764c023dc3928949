# Types of the extension module corvane._columns: fills of any writable, C-contiguous
# buffer of plain numbers or bytes (numpy arrays of numeric dtypes, memoryview,
# array.array, mmap, pyarrow's mutable buffers, bytearray) whose byte length is a
# multiple of 16. Every parameter may be passed by position or by keyword.
from typing import SupportsIndex

from typing_extensions import Buffer

def fill_v4(buffer: Buffer) -> None:
    """Fills `buffer` with random (version 4) UUIDs, 16 bytes each."""

def fill_v6(buffer: Buffer, unix_millis: SupportsIndex | None = None) -> None:
    """Fills `buffer` with version 6 values of `unix_millis` (default: now) in RFC order."""

def fill_v7(buffer: Buffer, unix_millis: SupportsIndex | None = None) -> None:
    """Fills `buffer` (at most MAX_V7_BATCH UUIDs) with strictly increasing version 7 values
    of `unix_millis` (default: now) in RFC order, from the process's one counter."""

def fill_v6_times(buffer: Buffer, unix_millis: Buffer) -> None:
    """Fills `buffer` with version 6 values, row i at the time `unix_millis[i]` (a buffer of
    64-bit integers, one per row)."""

def fill_v7_times(buffer: Buffer, unix_millis: Buffer) -> None:
    """Fills `buffer` with version 7 values, row i at the time `unix_millis[i]` (a buffer of
    64-bit integers, one per row); non-decreasing times give strictly increasing values."""

# Helpers of corvane.arrow.
def _fill_v6_at(buffer: Buffer, unix_millis: Buffer, valid: Buffer | None) -> None:
    """fill_v6_times over the rows whose byte in `valid` is not 0; the others stay zero."""

def _fill_v7_at(buffer: Buffer, unix_millis: Buffer, valid: Buffer | None) -> None:
    """fill_v7_times over the rows whose byte in `valid` is not 0; the others stay zero."""

def _read_unix_millis(uuids: Buffer, out: Buffer, version: SupportsIndex) -> None:
    """Writes the embedded Unix milliseconds of each RFC-order row of `uuids` into `out`."""

def _reorder(buffer: Buffer, version: SupportsIndex, layout: SupportsIndex) -> None:
    """Moves each row of `buffer` in place into `layout`'s byte order."""

__all__ = ["fill_v4", "fill_v6", "fill_v7", "fill_v6_times", "fill_v7_times"]
