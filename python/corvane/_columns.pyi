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
def _fill_v6_at(buffer: Buffer, unix_millis: Buffer, valid: Buffer | None, per_milli: int = 1) -> None:
    """fill_v6_times over the rows whose byte in `valid` is not 0; the others stay zero.
    Each time counts `per_milli` parts of a millisecond and is taken to its millisecond (floor)."""

def _fill_v7_at(buffer: Buffer, unix_millis: Buffer, valid: Buffer | None, per_milli: int = 1) -> None:
    """fill_v7_times over the rows whose byte in `valid` is not 0; the others stay zero.
    Each time counts `per_milli` parts of a millisecond and is taken to its millisecond (floor)."""

def _read_unix_millis(uuids: Buffer, out: Buffer, version: SupportsIndex) -> None:
    """Writes the embedded Unix milliseconds of each RFC-order row of `uuids` into `out`."""

def _reorder(buffer: Buffer, version: SupportsIndex, layout: SupportsIndex) -> None:
    """Moves each row of `buffer` in place into `layout`'s byte order."""

__all__ = ["fill_v4", "fill_v6", "fill_v7", "fill_v6_times", "fill_v7_times"]

# The kernels of corvane.arrow over one Arrow array, positional only: `column` is (validity,
# offsets, offset_width, fixed_width, data, offset, length, first_row); a view column has
# offset_width 16 and a tuple of data buffers.
_ArrowColumn = tuple[Buffer | None, Buffer | None, int, int, Buffer | tuple[Buffer, ...], int, int, int]

def _arrow_to_text(column: _ArrowColumn, offsets: Buffer, data: Buffer, width: int, /) -> None:
    """Canonical text of each row, with offsets of `width` bytes (4 or 8) or views (16)."""

def _arrow_from_text(column: _ArrowColumn, out: Buffer, validity: Buffer | None, nulls: bool, /) -> int:
    """16 bytes a row from texts; the number of nulls written."""

def _arrow_versions(column: _ArrowColumn, out: Buffer, layout: SupportsIndex, /) -> None:
    """One version byte a row."""

def _arrow_variants(column: _ArrowColumn, out: Buffer, /) -> None:
    """One variant byte a row."""

def _arrow_rfc_flags(column: _ArrowColumn, out: Buffer, version: SupportsIndex, layout: SupportsIndex, /) -> None:
    """One bit a row: an RFC 9562 value of `version`."""

def _arrow_unix_millis(column: _ArrowColumn, out: Buffer, validity: Buffer, layout: SupportsIndex, /) -> int:
    """The int64 Unix milliseconds of each v6 or v7 row; the number of nulls written."""

def _arrow_reorder(
    column: _ArrowColumn, out: Buffer, validity: Buffer | None, layout: SupportsIndex, nulls: bool, /
) -> int:
    """Each v6 or v7 row moved into `layout`'s order; the number of nulls written."""

def _arrow_sql_server_keys(column: _ArrowColumn, out: Buffer, /) -> None:
    """16 bytes a row that sort as SQL Server sorts the rows."""

def _arrow_v7_in_range(
    column: _ArrowColumn, out: Buffer, layout: SupportsIndex, start: SupportsIndex, end: SupportsIndex, /
) -> None:
    """One bit a row: a v7 value whose millisecond lies in [start, end]."""

def _arrow_v5(column: _ArrowColumn, namespace: Buffer, out: Buffer, /) -> None:
    """The v5 value of each name in `namespace`."""

def _arrow_uuid_views(data: Buffer, views: Buffer, /) -> None:
    """Views of the 16-byte values in `data`, as a binary_view column's."""

def _arrow_validity(column: _ArrowColumn, out: Buffer, /) -> int:
    """The rows' validity from bit 0; the number of nulls."""
