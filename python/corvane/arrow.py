"""Arrow columns of UUIDs, typed as Arrow's canonical ``arrow.uuid`` extension.

Install with ``pip install corvane[arrow]`` (pyarrow 18 or newer, for ``pa.uuid()``).
Each column is minted straight into one Arrow buffer, which the array then wraps
without a copy; no Python object is made per row. Version 7 columns take their counter
values from the process's one counter, shared with ``corvane.new_v7`` and the rest.
"""

from __future__ import annotations

from collections.abc import Callable

# pyarrow ships no type information: its names are Any to a type checker.
import pyarrow as pa  # type: ignore[import-untyped]
import pyarrow.compute as pc  # type: ignore[import-untyped]

from . import _columns

__all__ = [
    "v4_array",
    "v6_array",
    "v7_array",
    "v6_array_at",
    "v7_array_at",
    "v6_timestamps",
    "v7_timestamps",
    "v6_to_sql_order",
    "v6_from_sql_order",
    "v7_to_sql_order",
    "v7_from_sql_order",
]

_UTC_MILLIS = pa.timestamp("ms", tz="UTC")
_RFC, _SQL = 1, 2


def _uuid_array(data: pa.Buffer, count: int, validity: pa.Buffer | None = None) -> pa.ExtensionArray:
    storage = pa.FixedSizeBinaryArray.from_buffers(pa.binary(16), count, [validity, data])
    return pa.ExtensionArray.from_storage(pa.uuid(), storage)


def _rows(count: int) -> pa.Buffer:
    if count < 0:
        raise ValueError(f"count must be non-negative, not {count}")
    return pa.allocate_buffer(16 * count)


def v4_array(count: int) -> pa.ExtensionArray:
    """`count` random (version 4) UUIDs as an ``arrow.uuid`` array."""
    data = _rows(count)
    _columns.fill_v4(data)
    return _uuid_array(data, count)


def v6_array(count: int, unix_millis: int | None = None) -> pa.ExtensionArray:
    """`count` version 6 UUIDs of `unix_millis` (default: now) as an ``arrow.uuid`` array."""
    data = _rows(count)
    _columns.fill_v6(data, unix_millis)
    return _uuid_array(data, count)


def v7_array(count: int, unix_millis: int | None = None) -> pa.ExtensionArray:
    """`count` (at most MAX_V7_BATCH) strictly increasing version 7 UUIDs of `unix_millis`
    (default: now) as an ``arrow.uuid`` array."""
    data = _rows(count)
    _columns.fill_v7(data, unix_millis)
    return _uuid_array(data, count)


# The most whole seconds whose milliseconds an int64 holds; later ones, and seconds before
# 1970, are clamped to times that stay out of every version's range.
_INT64_MAX = 2**63 - 1
_SECONDS = (-1, _INT64_MAX // 1000)
_PER_MILLI = {"us": 1000, "ns": 1_000_000}


def _times_in_millis(times: pa.Array | pa.ChunkedArray) -> pa.Array:
    """Int64 Unix milliseconds from an integer or timestamp column. A time is taken to the
    millisecond that contains it (floor): -1 µs is 1969-12-31T23:59:59.999999, before 1970.
    A time out of int64 milliseconds becomes one the fills refuse in its row, as they
    refuse every time out of range."""
    if isinstance(times, pa.ChunkedArray):
        times = times.combine_chunks()
    if not isinstance(times, pa.Array):
        raise TypeError(f"times must be a pyarrow Array or ChunkedArray, not {type(times).__name__}")
    if pa.types.is_timestamp(times.type):
        raw = times.view(pa.int64())
        unit = times.type.unit
        if unit == "ms":
            return raw
        if unit == "s":
            low, high = (pa.scalar(bound, pa.int64()) for bound in _SECONDS)
            clamped = pc.min_element_wise(pc.max_element_wise(raw, low, skip_nulls=False), high, skip_nulls=False)
            return pc.multiply(clamped, 1000)
        per = _PER_MILLI[unit]
        toward_zero = pc.divide(raw, per)
        return pc.subtract(toward_zero, pc.cast(pc.less(raw, pc.multiply(toward_zero, per)), pa.int64()))
    if pa.types.is_unsigned_integer(times.type):
        return pc.cast(pc.min_element_wise(times, pa.scalar(_INT64_MAX, times.type), skip_nulls=False), pa.int64())
    if pa.types.is_integer(times.type):
        return pc.cast(times, pa.int64())
    raise TypeError(f"times must be an integer or timestamp column, not {times.type}")


def _at(
    fill: Callable[[pa.Buffer, memoryview, memoryview | None], None], times: pa.Array | pa.ChunkedArray
) -> pa.ExtensionArray:
    millis = _times_in_millis(times)
    count = len(millis)
    validity = flags = None
    if millis.null_count:
        # Null rows take part in no rule about times and take no counter value; the fill
        # leaves their 16 bytes zero.
        valid = pc.is_valid(millis)
        validity = valid.buffers()[1]
        flags = memoryview(pc.cast(valid, pa.uint8()).buffers()[1])[:count]
    start = millis.offset * 8
    data = _rows(count)
    fill(data, memoryview(millis.buffers()[1])[start : start + 8 * count].cast("q"), flags)
    return _uuid_array(data, count, validity)


def v6_array_at(times: pa.Array | pa.ChunkedArray) -> pa.ExtensionArray:
    """One version 6 UUID per row of `times` (integer Unix milliseconds, or a timestamp of
    any unit), each at its own row's time; null times give null UUIDs."""
    return _at(_columns._fill_v6_at, times)


def v7_array_at(times: pa.Array | pa.ChunkedArray) -> pa.ExtensionArray:
    """One version 7 UUID per row of `times` (integer Unix milliseconds, or a timestamp of
    any unit), each at its own row's time; null times give null UUIDs. Non-decreasing
    times give strictly increasing UUIDs."""
    return _at(_columns._fill_v7_at, times)


def _storage(column: pa.Array | pa.ChunkedArray) -> pa.FixedSizeBinaryArray:
    if isinstance(column, pa.ChunkedArray):
        column = column.combine_chunks()
    if isinstance(column, pa.ExtensionArray):
        column = column.storage
    if not isinstance(column, pa.FixedSizeBinaryArray) or column.type.byte_width != 16:
        raise TypeError(f"expected an arrow.uuid or fixed_size_binary[16] column, not {column.type}")
    return column


def _data(storage: pa.FixedSizeBinaryArray) -> memoryview:
    start = storage.offset * 16
    return memoryview(storage.buffers()[1])[start : start + 16 * len(storage)]


def _timestamps(column: pa.Array | pa.ChunkedArray, version: int) -> pa.TimestampArray:
    storage = _storage(column)
    out = pa.allocate_buffer(8 * len(storage))
    _columns._read_unix_millis(_data(storage), memoryview(out).cast("q"), version)
    valid = pc.is_valid(storage).buffers()[1] if storage.null_count else None
    return pa.Array.from_buffers(_UTC_MILLIS, len(storage), [valid, out])


def v6_timestamps(column: pa.Array | pa.ChunkedArray) -> pa.TimestampArray:
    """The time embedded in each RFC-order version 6 UUID of `column`, as
    ``timestamp[ms, tz=UTC]`` (no checks of version or variant); nulls stay null."""
    return _timestamps(column, 6)


def v7_timestamps(column: pa.Array | pa.ChunkedArray) -> pa.TimestampArray:
    """The time embedded in each RFC-order version 7 UUID of `column`, as
    ``timestamp[ms, tz=UTC]`` (no checks of version or variant); nulls stay null."""
    return _timestamps(column, 7)


def _reordered(column: pa.Array | pa.ChunkedArray, version: int, layout: int) -> pa.Array:
    if isinstance(column, pa.ChunkedArray):
        column = column.combine_chunks()
    storage = _storage(column)
    data = pa.allocate_buffer(16 * len(storage))
    memoryview(data)[:] = _data(storage)
    _columns._reorder(data, version, layout)
    valid = pc.is_valid(storage).buffers()[1] if storage.null_count else None
    moved = pa.FixedSizeBinaryArray.from_buffers(pa.binary(16), len(storage), [valid, data])
    return pa.ExtensionArray.from_storage(column.type, moved) if isinstance(column, pa.ExtensionArray) else moved


def v6_to_sql_order(column: pa.Array | pa.ChunkedArray) -> pa.Array:
    """A copy of a version 6 column with every value moved into SQL Server order, for bulk
    loads into a ``uniqueidentifier`` column; the column's type is kept."""
    return _reordered(column, 6, _SQL)


def v6_from_sql_order(column: pa.Array | pa.ChunkedArray) -> pa.Array:
    """A copy of a SQL-order version 6 column back in RFC order: the inverse of
    v6_to_sql_order."""
    return _reordered(column, 6, _RFC)


def v7_to_sql_order(column: pa.Array | pa.ChunkedArray) -> pa.Array:
    """A copy of a version 7 column with every value moved into SQL Server order, for bulk
    loads into a ``uniqueidentifier`` column; the column's type is kept."""
    return _reordered(column, 7, _SQL)


def v7_from_sql_order(column: pa.Array | pa.ChunkedArray) -> pa.Array:
    """A copy of a SQL-order version 7 column back in RFC order: the inverse of
    v7_to_sql_order."""
    return _reordered(column, 7, _RFC)
