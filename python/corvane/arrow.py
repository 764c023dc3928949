"""Arrow columns of UUIDs, typed as Arrow's canonical ``arrow.uuid`` extension.

Install with ``pip install corvane[arrow]`` (pyarrow 18 or newer, for ``pa.uuid()``).
Each column is minted straight into one Arrow buffer, which the array then wraps
without a copy; no Python object is made per row. Version 7 columns take their counter
values from the process's one counter, shared with ``corvane.new_v7`` and the rest.

The readers and conversions (``to_text``, ``from_text``, ``version``, ``unix_millis``,
``to_sql_order``...) take a UUID column as ``arrow.uuid``, ``fixed_size_binary(16)`` or
a binary column whose rows are 16 bytes (Polars' form), an Array, a ChunkedArray or a
list of chunks, and run C++ kernels over its buffers, chunk by chunk. ``register()``
offers them to ``pyarrow.compute`` as well.
"""

from __future__ import annotations

from collections.abc import Callable, Sequence
from typing import TypeAlias

# pyarrow ships no type information: its names are Any to a type checker.
import pyarrow as pa  # type: ignore[import-untyped]
import pyarrow.compute as pc  # type: ignore[import-untyped]

from . import _bounds, _columns
from ._layout import Layout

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
    "v5_array",
    "to_text",
    "from_text",
    "version",
    "variant",
    "is_rfc",
    "unix_millis",
    "timestamp",
    "to_sql_order",
    "to_rfc_order",
    "sql_server_key",
    "v7_in_range",
    "v7_bounds",
    "register",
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


def _fill_times(times: pa.Array | pa.ChunkedArray) -> tuple[pa.Array, int]:
    """The int64 times a fill reads and the parts of a millisecond each counts: a timestamp
    column finer than milliseconds as it is, which the fill floors to its millisecond in
    the same pass; any other through _times_in_millis."""
    if isinstance(times, pa.ChunkedArray) and times.num_chunks == 1:
        times = times.chunk(0)
    if isinstance(times, pa.Array) and pa.types.is_timestamp(times.type) and times.type.unit in _PER_MILLI:
        return times.view(pa.int64()), _PER_MILLI[times.type.unit]
    return _times_in_millis(times), 1


def _at(
    fill: Callable[[pa.Buffer, memoryview, memoryview | None, int], None], times: pa.Array | pa.ChunkedArray
) -> pa.ExtensionArray:
    millis, per_milli = _fill_times(times)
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
    fill(data, memoryview(millis.buffers()[1])[start : start + 8 * count].cast("q"), flags, per_milli)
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


# --- the kernels over existing columns --------------------------------------------------

Column: TypeAlias = pa.Array | pa.ChunkedArray | Sequence[pa.Array]

# Views are read as they are, but for a column of more data buffers than the kernels take,
# which is read through the offsets form of the same rows (one copy, made by pyarrow).
_VIEWS = {"binary_view": pa.large_binary(), "string_view": pa.large_string()}
_MAX_VIEW_BUFFERS = 32
_VIEW_WIDTH = 16


def _chunks(column: object, name: str) -> tuple[list[pa.Array], bool]:
    """The chunks of a column, and whether it came chunked (a result is then chunked too)."""
    if isinstance(column, pa.ChunkedArray):
        return column.chunks, True
    if isinstance(column, pa.Array):
        return [column], False
    if isinstance(column, (list, tuple)):
        if not all(isinstance(chunk, pa.Array) for chunk in column):
            raise TypeError(f"argument '{name}': a list of chunks must hold pyarrow Arrays alone")
        kinds = sorted({str(chunk.type) for chunk in column})
        if len(kinds) > 1:
            raise TypeError(f"argument '{name}': its chunks differ in type ({', '.join(kinds)})")
        return list(column), True
    if hasattr(column, "__arrow_c_stream__") or hasattr(column, "__arrow_c_array__"):
        # A Polars Series or any other holder of Arrow data, taken without a copy.
        return _chunks(pa.chunked_array(column), name)
    raise TypeError(f"argument '{name}': expected a pyarrow Array or ChunkedArray, not {type(column).__name__}")


def _uuid_buffers(chunk: pa.Array, first_row: int, name: str) -> tuple | None:
    """The kernel's view of a chunk of UUIDs, or None for a column of the null type."""
    kind = chunk.type
    if isinstance(chunk, pa.ExtensionArray) and kind == pa.uuid():
        chunk = chunk.storage
        kind = chunk.type
    # The fixed-width form first: it is the one nearly every chunk is in.
    if pa.types.is_fixed_size_binary(kind):
        if kind.byte_width != 16:
            raise TypeError(f"argument '{name}': a UUID column's rows are 16 bytes, not {kind}")
        buffers = chunk.buffers()
        return (buffers[0], None, 0, 16, buffers[1], chunk.offset, len(chunk), first_row)
    if pa.types.is_null(kind):
        return None
    if str(kind) == "binary_view":
        return _views_form(chunk, first_row)
    if pa.types.is_binary(kind) or pa.types.is_large_binary(kind):
        return _offsets_form(chunk, chunk.buffers(), first_row)
    raise TypeError(
        f"argument '{name}': expected an arrow.uuid, fixed_size_binary[16] or binary column of 16-byte rows, not {kind}"
    )


def _views_form(chunk: pa.Array, first_row: int) -> tuple:
    buffers = chunk.buffers()
    if len(buffers) - 2 > _MAX_VIEW_BUFFERS:
        chunk = chunk.cast(_VIEWS[str(chunk.type)])
        return _offsets_form(chunk, chunk.buffers(), first_row)
    return (buffers[0], buffers[1], _VIEW_WIDTH, 0, tuple(buffers[2:]), chunk.offset, len(chunk), first_row)


def _offsets_form(chunk: pa.Array, buffers: list, first_row: int) -> tuple:
    width = 8 if pa.types.is_large_binary(chunk.type) or pa.types.is_large_string(chunk.type) else 4
    data = buffers[2] if buffers[2] is not None else b""
    return (buffers[0], buffers[1], width, 0, data, chunk.offset, len(chunk), first_row)


def _bytes_buffers(chunk: pa.Array, first_row: int, name: str, what: str, binary: bool) -> tuple | None:
    """The kernel's view of a chunk of texts (or, with `binary`, of names: texts or bytes)."""
    kind = chunk.type
    if pa.types.is_null(kind):
        return None
    if str(kind) == "string_view" or (binary and str(kind) == "binary_view"):
        return _views_form(chunk, first_row)
    texts = pa.types.is_string(kind) or pa.types.is_large_string(kind)
    if texts or (binary and (pa.types.is_binary(kind) or pa.types.is_large_binary(kind))):
        return _offsets_form(chunk, chunk.buffers(), first_row)
    raise TypeError(f"argument '{name}': expected {what}, not {kind}")


def _null_array(kind: pa.DataType, count: int) -> pa.Array:
    return pa.nulls(count, kind)


def _validity(view: tuple) -> tuple[pa.Buffer | None, int]:
    """A fresh bitmap of the chunk's nulls from bit 0, and their number."""
    if view[0] is None:
        return None, 0
    out = pa.allocate_buffer((view[6] + 7) // 8)
    nulls = _columns._arrow_validity(view, out)
    return (out if nulls else None), nulls


def _each_chunk(
    column: object, name: str, out_type: pa.DataType, convert: Callable[[pa.Array, int], pa.Array]
) -> pa.Array | pa.ChunkedArray:
    chunks, chunked = _chunks(column, name)
    done, first_row = [], 0
    for chunk in chunks:
        done.append(convert(chunk, first_row))
        first_row += len(chunk)
    return pa.chunked_array(done, type=out_type) if chunked else done[0]


def _uuid_kernel(column: object, out_type: pa.DataType, run: Callable[[tuple, int], pa.Array]) -> pa.Array:
    def convert(chunk: pa.Array, first_row: int) -> pa.Array:
        view = _uuid_buffers(chunk, first_row, "column")
        return _null_array(out_type, len(chunk)) if view is None else run(view, len(chunk))

    return _each_chunk(column, "column", out_type, convert)


def _layout(layout: int) -> int:
    return _bounds._layout_code(layout)


# The text types to_text writes, and the width of each one's offsets (or views).
_TEXT_WIDTHS = {"string": 4, "large_string": 8, "string_view": _VIEW_WIDTH}


def to_text(column: Column, *, type: pa.DataType | None = None) -> pa.Array | pa.ChunkedArray:  # noqa: A002
    """Each UUID as its canonical lower-case text, as ``string`` or the `type` given:
    ``large_string`` (needed past 59,652,323 rows a chunk) or ``string_view``, which
    Polars holds without a copy. Nulls stay null."""
    kind = pa.string() if type is None else type
    width = _TEXT_WIDTHS.get(str(kind))
    if width is None:
        raise TypeError(f"type must be string, large_string or string_view, not {kind}")

    def run(view: tuple, count: int) -> pa.Array:
        index = pa.allocate_buffer(_VIEW_WIDTH * count if width == _VIEW_WIDTH else width * (count + 1))
        data = pa.allocate_buffer(36 * count)
        _columns._arrow_to_text(view, index, data, width)
        return pa.Array.from_buffers(kind, count, [_validity(view)[0], index, data])

    return _uuid_kernel(column, kind, run)


def from_text(column: Column, *, nulls: bool = False) -> pa.Array | pa.ChunkedArray:
    """The ``arrow.uuid`` column of a column of texts (``string``, ``large_string`` or
    ``string_view``) in any form the ``corvane`` command reads: canonical, in braces, after
    ``urn:uuid:``, 32 hex digits or a decimal integer, with ASCII whitespace around. A text
    that is none of them raises ValueError naming its row, or is null with `nulls`."""

    def convert(chunk: pa.Array, first_row: int) -> pa.Array:
        view = _bytes_buffers(chunk, first_row, "column", "a string column", binary=False)
        if view is None:
            return _null_array(pa.uuid(), len(chunk))
        count = len(chunk)
        data = pa.allocate_buffer(16 * count)
        validity = pa.allocate_buffer((count + 7) // 8)
        found = _columns._arrow_from_text(view, data, validity, nulls)
        return _uuid_array(data, count, validity if found else None)

    return _each_chunk(column, "column", pa.uuid(), convert)


def version(column: Column, layout: int = Layout.RFC) -> pa.Array | pa.ChunkedArray:
    """The version of each UUID as ``uint8``, read as ``corvane.version`` reads it: the
    nibble in RFC order; in SQL order 6, 7 or 0 (not recognised). Nulls stay null."""
    code = _layout(layout)

    def run(view: tuple, count: int) -> pa.Array:
        out = pa.allocate_buffer(count)
        _columns._arrow_versions(view, out, code)
        return pa.Array.from_buffers(pa.uint8(), count, [_validity(view)[0], out])

    return _uuid_kernel(column, pa.uint8(), run)


def variant(column: Column) -> pa.Array | pa.ChunkedArray:
    """The variant of each UUID as ``uint8``, as ``corvane.variant`` reads byte 8: 1 NCS,
    2 RFC 9562, 3 Microsoft, 4 future. Nulls stay null."""

    def run(view: tuple, count: int) -> pa.Array:
        out = pa.allocate_buffer(count)
        _columns._arrow_variants(view, out)
        return pa.Array.from_buffers(pa.uint8(), count, [_validity(view)[0], out])

    return _uuid_kernel(column, pa.uint8(), run)


def is_rfc(column: Column, version: int, layout: int = Layout.RFC) -> pa.Array | pa.ChunkedArray:
    """Whether each UUID is an RFC 9562 value of `version` held in `layout`, as
    ``corvane.is_rfc`` says; nulls stay null."""
    code = _layout(layout)

    def run(view: tuple, count: int) -> pa.Array:
        out = pa.allocate_buffer((count + 7) // 8)
        _columns._arrow_rfc_flags(view, out, version, code)
        return pa.Array.from_buffers(pa.bool_(), count, [_validity(view)[0], out])

    return _uuid_kernel(column, pa.bool_(), run)


def unix_millis(column: Column, layout: int = Layout.RFC) -> pa.Array | pa.ChunkedArray:
    """The Unix milliseconds of each v6 or v7 value held in `layout` as ``int64`` (a v6 time
    before 1970 negative, rounded toward the past); null for a null and for every value
    that is no RFC 9562 v6 or v7 value."""
    code = _layout(layout)

    def run(view: tuple, count: int) -> pa.Array:
        out = pa.allocate_buffer(8 * count)
        validity = pa.allocate_buffer((count + 7) // 8)
        nulls = _columns._arrow_unix_millis(view, out, validity, code)
        return pa.Array.from_buffers(pa.int64(), count, [validity if nulls else None, out])

    return _uuid_kernel(column, pa.int64(), run)


def timestamp(column: Column, layout: int = Layout.RFC) -> pa.Array | pa.ChunkedArray:
    """unix_millis as ``timestamp[ms, tz=UTC]``."""
    millis = unix_millis(column, layout)
    if isinstance(millis, pa.ChunkedArray):
        return pa.chunked_array([chunk.view(_UTC_MILLIS) for chunk in millis.chunks], type=_UTC_MILLIS)
    return millis.view(_UTC_MILLIS)


def _reorder_rows(column: Column, to_layout: int, nulls: bool) -> pa.Array | pa.ChunkedArray:
    def run(view: tuple, count: int) -> pa.Array:
        data = pa.allocate_buffer(16 * count)
        validity = pa.allocate_buffer((count + 7) // 8)
        found = _columns._arrow_reorder(view, data, validity, to_layout, nulls)
        return _uuid_array(data, count, validity if found else None)

    return _uuid_kernel(column, pa.uuid(), run)


def to_sql_order(column: Column, *, nulls: bool = False) -> pa.Array | pa.ChunkedArray:
    """Each v6 or v7 value (the version read from the value) moved into SQL Server order,
    as ``arrow.uuid``. Any other value raises ValueError naming its row, or is null with `nulls`."""
    return _reorder_rows(column, Layout.SQL, nulls)


def to_rfc_order(column: Column, *, nulls: bool = False) -> pa.Array | pa.ChunkedArray:
    """Each SQL-order v6 or v7 value moved back into RFC 9562 order: the inverse of
    to_sql_order, with the same rule for the other values."""
    return _reorder_rows(column, Layout.RFC, nulls)


def sql_server_key(column: Column) -> pa.Array | pa.ChunkedArray:
    """A ``fixed_size_binary(16)`` key per UUID whose byte-wise order is SQL Server's
    ``uniqueidentifier`` order of the values: sorting by it sorts a column as SQL Server
    would. Nulls stay null."""

    def run(view: tuple, count: int) -> pa.Array:
        out = pa.allocate_buffer(16 * count)
        _columns._arrow_sql_server_keys(view, out)
        return pa.FixedSizeBinaryArray.from_buffers(pa.binary(16), count, [_validity(view)[0], out])

    return _uuid_kernel(column, pa.binary(16), run)


def v7_in_range(
    column: Column, start: _bounds.Moment, end: _bounds.Moment | None = None, layout: int = Layout.RFC
) -> pa.Array | pa.ChunkedArray:
    """Whether each UUID is a v7 value held in `layout` whose millisecond lies in
    [`start`, `end`] (Unix milliseconds or aware datetimes; `end` defaults to `start`), as
    a ``bool`` mask; nulls stay null. v7_bounds gives the same range for a filter."""
    low = _bounds._unix_millis("start", start)
    high = low if end is None else _bounds._unix_millis("end", end)
    code = _layout(layout)

    def run(view: tuple, count: int) -> pa.Array:
        out = pa.allocate_buffer((count + 7) // 8)
        _columns._arrow_v7_in_range(view, out, code, low, high)
        return pa.Array.from_buffers(pa.bool_(), count, [_validity(view)[0], out])

    return _uuid_kernel(column, pa.bool_(), run)


def v7_bounds(
    start: _bounds.Moment, end: _bounds.Moment | None = None, *, layout: int = Layout.RFC
) -> tuple[pa.Scalar, pa.Scalar]:
    """``corvane.v7_bounds`` as two ``arrow.uuid`` scalars, for a filter a scan can push
    down: ``(lo <= id) & (id <= hi)``, in `layout`'s order."""
    low, high = _bounds.v7_bounds(start, end, layout=layout)
    return pa.scalar(low.bytes, pa.uuid()), pa.scalar(high.bytes, pa.uuid())


def v5_array(namespace: object, names: Column) -> pa.Array | pa.ChunkedArray:
    """The version 5 UUID of each name (a ``string`` column hashed as UTF-8, or a
    ``binary`` one as it is) in `namespace` (a ``uuid.UUID`` or 16 bytes), as
    ``arrow.uuid``: the same name gives the same UUID, on every retry. Null names give null UUIDs."""
    space = getattr(namespace, "bytes", namespace)
    if not isinstance(space, (bytes, bytearray, memoryview)) or len(space) != 16:
        raise TypeError(f"namespace must be a uuid.UUID or 16 bytes, not {type(namespace).__name__}")

    def convert(chunk: pa.Array, first_row: int) -> pa.Array:
        view = _bytes_buffers(chunk, first_row, "names", "a string or binary column", binary=True)
        if view is None:
            return _null_array(pa.uuid(), len(chunk))
        data = pa.allocate_buffer(16 * len(chunk))
        _columns._arrow_v5(view, space, data)
        return _uuid_array(data, len(chunk), _validity(view)[0])

    return _each_chunk(names, "names", pa.uuid(), convert)


# --- pyarrow.compute ---------------------------------------------------------------------

# The compute functions register() adds: name, what it does, its kernel, its input type
# and its output type. They read RFC 9562 order, as the SQL functions of the same names do.
_COMPUTE = (
    ("uuid_to_text", "Canonical lower-case text of each UUID.", to_text, pa.uuid(), pa.string()),
    (
        "uuid_from_text",
        "The UUID of each text (an error naming the row if one is none).",
        from_text,
        pa.string(),
        pa.uuid(),
    ),
    ("uuid_version", "The version of each UUID.", version, pa.uuid(), pa.uint8()),
    ("uuid_unix_ms", "Unix milliseconds of each v6 or v7 UUID, null for others.", unix_millis, pa.uuid(), pa.int64()),
    ("uuid_timestamp", "The time of each v6 or v7 UUID, null for others.", timestamp, pa.uuid(), _UTC_MILLIS),
    ("uuid_to_sql_order", "Each v6 or v7 UUID in SQL Server order.", to_sql_order, pa.uuid(), pa.uuid()),
    ("uuid_to_rfc_order", "Each SQL-order v6 or v7 UUID in RFC 9562 order.", to_rfc_order, pa.uuid(), pa.uuid()),
    (
        "uuid_sql_server_key",
        "A key that sorts as SQL Server sorts the UUIDs.",
        sql_server_key,
        pa.uuid(),
        pa.binary(16),
    ),
)


def _compute_kernel(kernel: Callable[[Column], object]) -> Callable[[object, pa.Array], object]:
    def call(context: object, column: pa.Array) -> object:
        return kernel(column)

    return call


def register() -> list[str]:
    """Registers the readers and conversions as ``pyarrow.compute`` functions over
    ``arrow.uuid`` (``string`` for ``uuid_from_text``), so that ``pc.call_function`` and
    compute expressions (datasets, Acero) reach them; returns their names. A second call
    changes nothing."""
    names = []
    for name, summary, kernel, in_type, out_type in _COMPUTE:
        try:
            pc.get_function(name)
        except KeyError:
            doc = {"summary": summary, "description": summary + " A kernel of corvane.arrow."}
            pc.register_scalar_function(_compute_kernel(kernel), name, doc, {"column": in_type}, out_type)
        names.append(name)
    return names
