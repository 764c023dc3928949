"""UUID columns in Polars: ``import corvane.polars`` gives expressions and series a
``uuid`` namespace, and adds expression functions that mint.

Install with ``pip install corvane[polars]``. Polars has no UUID type: a UUID column is
``Binary`` of 16-byte rows (what an ``arrow.uuid`` column becomes in Polars), and every
function here takes one and gives one back::

    import corvane.polars
    frame.with_columns(id=corvane.polars.v7())
    frame.select(pl.col("id").uuid.to_text(), pl.col("id").uuid.timestamp())

Each batch Polars hands over goes to corvane's C++ kernels (``corvane.arrow``) as Arrow
without a copy (Polars' binary and string views are read in place), in eager, lazy and
streaming queries alike: every function works row by row, so Polars may split a column
into batches as it likes. The readers take ``layout`` (``corvane.Layout``) as the package's
scalar functions do.
"""

from __future__ import annotations

import uuid
from collections.abc import Callable

# Neither library ships complete type information.
import polars as pl
import pyarrow as pa  # type: ignore[import-untyped]

from . import _columns, arrow
from ._bounds import Moment
from ._layout import Layout

__all__ = ["v4", "v5", "v6", "v7", "v6_at", "v7_at", "UuidExpr", "UuidSeries"]

_UTC_MILLIS = pl.Datetime("ms", "UTC")


def _as_views(column: pa.Array) -> pa.Array:
    """A UUID column as binary_view over the same data, the form Polars holds without a copy."""
    storage = column.storage
    data = storage.buffers()[1]
    if storage.offset or len(data) != 16 * len(storage) or len(data) > 0x7FFF_FFFF:
        return storage
    views = pa.allocate_buffer(16 * len(storage))
    _columns._arrow_uuid_views(data, views)
    return pa.Array.from_buffers(pa.binary_view(), len(storage), [storage.buffers()[0], views, data])


def _series(result: pa.Array | pa.ChunkedArray, name: str) -> pl.Series:
    """A kernel's result as a Series; a UUID column as the Binary Polars holds."""
    if isinstance(result, pa.ChunkedArray):
        if result.type == pa.uuid():
            result = pa.chunked_array([_as_views(chunk) for chunk in result.chunks], type=pa.binary_view())
    elif result.type == pa.uuid():
        result = _as_views(result)
    return pl.Series(name, result)


def _batch(kernel: Callable[[pa.ChunkedArray], object]) -> Callable[[pl.Series], pl.Series]:
    """A kernel over one batch: its chunks go to the kernel as Arrow, in place."""

    def run(batch: pl.Series) -> pl.Series:
        return _series(kernel(pa.chunked_array(batch)), batch.name)

    return run


def _elementwise(
    expr: pl.Expr, kernel: Callable[[pa.ChunkedArray], object], dtype: pl.DataType | type[pl.DataType]
) -> pl.Expr:
    return expr.map_batches(_batch(kernel), return_dtype=dtype, is_elementwise=True)


@pl.api.register_expr_namespace("uuid")
class UuidExpr:
    """``expr.uuid``: the readers and conversions of a Binary column of UUIDs (a String
    column for ``from_text``)."""

    def __init__(self, expr: pl.Expr) -> None:
        self._expr = expr

    def to_text(self) -> pl.Expr:
        """Canonical lower-case text (String); nulls stay null."""
        return _elementwise(self._expr, lambda c: arrow.to_text(c, type=pa.string_view()), pl.String)

    def from_text(self, *, nulls: bool = False) -> pl.Expr:
        """The UUID of each text in any form the ``corvane`` command reads; a text that is
        none raises an error naming its row in the batch, or is null with `nulls`."""
        return _elementwise(self._expr, lambda c: arrow.from_text(c, nulls=nulls), pl.Binary)

    def version(self, layout: int = Layout.RFC) -> pl.Expr:
        """The version (UInt8), as ``corvane.version`` reads it."""
        return _elementwise(self._expr, lambda c: arrow.version(c, layout), pl.UInt8)

    def variant(self) -> pl.Expr:
        """The variant (UInt8), as ``corvane.variant`` reads it."""
        return _elementwise(self._expr, arrow.variant, pl.UInt8)

    def is_rfc(self, version: int, layout: int = Layout.RFC) -> pl.Expr:
        """Whether each value is an RFC 9562 value of `version`, as ``corvane.is_rfc`` says."""
        return _elementwise(self._expr, lambda c: arrow.is_rfc(c, version, layout), pl.Boolean)

    def unix_millis(self, layout: int = Layout.RFC) -> pl.Expr:
        """The Unix milliseconds of each v6 or v7 value (Int64), null for other values."""
        return _elementwise(self._expr, lambda c: arrow.unix_millis(c, layout), pl.Int64)

    def timestamp(self, layout: int = Layout.RFC) -> pl.Expr:
        """The time of each v6 or v7 value as ``Datetime("ms", "UTC")``, null for other values."""
        return _elementwise(self._expr, lambda c: arrow.timestamp(c, layout), _UTC_MILLIS)

    def to_sql_order(self, *, nulls: bool = False) -> pl.Expr:
        """Each v6 or v7 value in SQL Server order; any other value is an error, or null with `nulls`."""
        return _elementwise(self._expr, lambda c: arrow.to_sql_order(c, nulls=nulls), pl.Binary)

    def to_rfc_order(self, *, nulls: bool = False) -> pl.Expr:
        """Each SQL-order v6 or v7 value back in RFC 9562 order."""
        return _elementwise(self._expr, lambda c: arrow.to_rfc_order(c, nulls=nulls), pl.Binary)

    def sql_server_key(self) -> pl.Expr:
        """A Binary key whose order is SQL Server's order of the values: ``sort_by`` it to
        sort as SQL Server would."""
        return _elementwise(self._expr, arrow.sql_server_key, pl.Binary)

    def v7_in_range(self, start: Moment, end: Moment | None = None, layout: int = Layout.RFC) -> pl.Expr:
        """Whether each value is a v7 value whose millisecond lies in [`start`, `end`]
        (Unix milliseconds or aware datetimes)."""
        return _elementwise(self._expr, lambda c: arrow.v7_in_range(c, start, end, layout), pl.Boolean)


@pl.api.register_series_namespace("uuid")
class UuidSeries:
    """``series.uuid``: the functions of ``expr.uuid`` on a Series."""

    def __init__(self, series: pl.Series) -> None:
        self._series = series

    def __getattr__(self, name: str) -> Callable[..., pl.Series]:
        method = getattr(UuidExpr, name, None)
        if method is None or name.startswith("_"):
            raise AttributeError(f"'uuid' namespace has no function {name!r}")

        def call(*args: object, **kwargs: object) -> pl.Series:
            expr = method(UuidExpr(pl.col(self._series.name)), *args, **kwargs)
            return self._series.to_frame().select(expr).to_series()

        return call

    def __dir__(self) -> list[str]:
        return [name for name in dir(UuidExpr) if not name.startswith("_")]


# --- minting ------------------------------------------------------------------------------


def _rows() -> pl.Expr:
    # One row per row of the frame, to give minting functions of no input their length.
    return pl.int_range(pl.len(), dtype=pl.UInt32)


def v4() -> pl.Expr:
    """A random (version 4) UUID for every row."""
    return _rows().map_batches(lambda s: _series(arrow.v4_array(len(s)), "v4"), pl.Binary, is_elementwise=True)


# v6() and v7() mint the whole column in one call, so that it is in minting order from the
# first row to the last: a streaming query hands batches over in no set order, and would
# leave each batch in order but not the column.


def v6() -> pl.Expr:
    """A version 6 UUID of the clock's time for every row."""
    return _rows().map_batches(lambda s: _series(arrow.v6_array(len(s)), "v6"), pl.Binary)


def v7() -> pl.Expr:
    """A version 7 UUID of the clock's time for every row: strictly increasing from the
    first row to the last, and after every value the process minted before."""
    return _rows().map_batches(lambda s: _series(arrow.v7_array(len(s)), "v7"), pl.Binary)


def v6_at(times: pl.Expr | str) -> pl.Expr:
    """A version 6 UUID at each row's time (a Datetime column, or Unix milliseconds)."""
    return _elementwise(_column(times), arrow.v6_array_at, pl.Binary)


def v7_at(times: pl.Expr | str) -> pl.Expr:
    """A version 7 UUID at each row's time (a Datetime column, or Unix milliseconds);
    non-decreasing times give strictly increasing UUIDs."""
    return _elementwise(_column(times), arrow.v7_array_at, pl.Binary)


def v5(namespace: uuid.UUID | bytes, names: pl.Expr | str) -> pl.Expr:
    """The version 5 UUID of each name (String, hashed as UTF-8, or Binary) in
    `namespace`: the same name gives the same UUID on every retry."""
    return _elementwise(_column(names), lambda c: arrow.v5_array(namespace, c), pl.Binary)


def _column(expr: pl.Expr | str) -> pl.Expr:
    return pl.col(expr) if isinstance(expr, str) else expr
