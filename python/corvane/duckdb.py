"""corvane's SQL functions in DuckDB, on DuckDB's own ``UUID`` type.

Install with ``pip install corvane[duckdb]``. ``register(connection)`` creates, on that
connection, the functions the SQLite and PostgreSQL extensions have, under the same
names, each a vectorized Python function: DuckDB hands it a whole vector as an Arrow
array and corvane's C++ kernels (``corvane.arrow``) answer for every row at once::

    con = duckdb.connect()
    corvane.duckdb.register(con)
    con.sql("SELECT uuid7(now()) FROM range(1000)")

Where DuckDB's Python functions cannot take a form, the nearest one stands in for it:

- A Python function of no arguments is called without a row count, so ``uuid7()`` and
  ``uuid6()`` cannot be vectorized, and a name holds one argument list only: ``uuid7`` and
  ``uuid6`` take the time, ``uuid7(now())`` for the clock's time (one statement's values
  then share its millisecond and follow one another by the counter). ``uuid4()`` alone
  has no arguments, and runs once a row (DuckDB's own ``gen_random_uuid()`` is faster).
- ``uuid_version``, ``uuid_unix_ms``, ``uuid_timestamp`` and the order conversions read
  RFC 9562 order only (no ``layout`` argument); ``uuid_to_rfc_order`` reads SQL order.
- Times are ``TIMESTAMP WITH TIME ZONE``, DuckDB's instant (the SQLite functions take
  Unix milliseconds: ``epoch_ms(ms)`` makes one of them).

``register`` sets the connection's ``arrow_lossless_conversion``, so that DuckDB hands
``UUID`` values to Arrow as ``arrow.uuid`` rather than text: the connection's Arrow
results (``.arrow()``, ``.pl()``) then carry UUID columns as ``arrow.uuid`` too.
"""

from __future__ import annotations

import uuid
from collections.abc import Callable
from typing import Any

# Neither library ships type information for everything used here.
import duckdb  # type: ignore[import-untyped]
import pyarrow as pa  # type: ignore[import-untyped]
import pyarrow.compute as pc  # type: ignore[import-untyped]
from duckdb import func, sqltypes

from . import _bounds, arrow

__all__ = ["register", "FUNCTIONS"]


def _uuid5(namespaces: pa.ChunkedArray, names: pa.ChunkedArray) -> pa.Array:
    """v5 values of a column of names in a column of namespaces: one kernel call for each
    distinct namespace (a statement usually has one). A null namespace gives a null."""
    spaces = namespaces.combine_chunks().storage
    names = names.combine_chunks()
    result = pa.nulls(len(names), pa.binary(16))
    for space in pc.unique(spaces).to_pylist():
        if space is not None:
            minted = arrow.v5_array(space, names).storage
            result = pc.if_else(pc.equal(spaces, pa.scalar(space, pa.binary(16))), minted, result)
    return pa.ExtensionArray.from_storage(pa.uuid(), result)


def _v7_bound(highest: bool) -> Callable[[pa.ChunkedArray], pa.Array]:
    below = _bounds._HIGHEST_BELOW_MILLIS if highest else _bounds._LOWEST_BELOW_MILLIS

    def bound(times: pa.ChunkedArray) -> pa.Array:
        millis = arrow._times_in_millis(times).to_pylist()
        rows = []
        for row, ms in enumerate(millis):
            if ms is not None and not 0 <= ms < 1 << 48:
                raise ValueError(f"row {row}: a v7 time must be non-negative and fit within 48 bits")
            rows.append(None if ms is None else (ms << 80 | below).to_bytes(16, "big"))
        return pa.array(rows, pa.uuid())

    return bound


def _of_column(kernel: Callable[..., object]) -> Callable[[pa.ChunkedArray], object]:
    """The kernel with its one argument alone: DuckDB counts a function's parameters."""
    return lambda column: kernel(column)


def _uuid4() -> uuid.UUID:
    return arrow.v4_array(1)[0].as_py()


# name, function, parameter types, return type: the vectorized functions.
FUNCTIONS: tuple[tuple[str, Callable[..., Any], list[Any], Any], ...] = (
    ("uuid7", _of_column(arrow.v7_array_at), [sqltypes.TIMESTAMP_TZ], sqltypes.UUID),
    ("uuid6", _of_column(arrow.v6_array_at), [sqltypes.TIMESTAMP_TZ], sqltypes.UUID),
    ("uuid5", _uuid5, [sqltypes.UUID, sqltypes.VARCHAR], sqltypes.UUID),
    ("uuid_version", lambda u: arrow.version(u).cast(pa.int32()), [sqltypes.UUID], sqltypes.INTEGER),
    ("uuid_unix_ms", _of_column(arrow.unix_millis), [sqltypes.UUID], sqltypes.BIGINT),
    ("uuid_timestamp", _of_column(arrow.timestamp), [sqltypes.UUID], sqltypes.TIMESTAMP_TZ),
    ("uuid7_min", _v7_bound(False), [sqltypes.TIMESTAMP_TZ], sqltypes.UUID),
    ("uuid7_max", _v7_bound(True), [sqltypes.TIMESTAMP_TZ], sqltypes.UUID),
    ("uuid_to_sql_order", _of_column(arrow.to_sql_order), [sqltypes.UUID], sqltypes.UUID),
    ("uuid_to_rfc_order", _of_column(arrow.to_rfc_order), [sqltypes.UUID], sqltypes.UUID),
)
# Minting functions are never folded into one call for equal arguments.
_MINTING = {"uuid7", "uuid6", "uuid4"}


def register(connection: duckdb.DuckDBPyConnection) -> list[str]:
    """Creates corvane's SQL functions on `connection` and returns their names. A name
    the connection already has is replaced."""
    connection.execute("SET arrow_lossless_conversion = true")
    names = []
    for name, function, parameters, returns in FUNCTIONS:
        _replace(connection, name)
        connection.create_function(
            name,
            function,
            parameters,
            returns,
            type=func.PythonUDFType.ARROW,
            null_handling=func.FunctionNullHandling.SPECIAL,
            side_effects=name in _MINTING,
        )
        names.append(name)
    _replace(connection, "uuid4")
    connection.create_function("uuid4", _uuid4, [], sqltypes.UUID, side_effects=True)
    return [*names, "uuid4"]


def _replace(connection: duckdb.DuckDBPyConnection, name: str) -> None:
    # Removing a function the connection lacks raises: ask first.
    found = connection.execute("SELECT count(*) FROM duckdb_functions() WHERE function_name = ?", [name]).fetchall()
    if found[0][0]:
        connection.remove_function(name)
