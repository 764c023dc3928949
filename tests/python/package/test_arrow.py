"""corvane.arrow: UUID columns typed as Arrow's arrow.uuid, and where they go: Parquet,
DuckDB, Polars and pandas, each the real library from PyPI."""

import datetime
import random
import re
import uuid

import pytest

import corvane
from support.facts import (
    COUNT_TOO_LARGE,
    COUNTER_SPACE,
    FIT_48_BITS,
    FIT_V6_FIELD,
    REPEATS_LAST_MILLI,
    V7_LIMIT,
    V7_MAX_MILLIS,
    V7_RANGE,
)
from support.integration import integration_import
from support.uuid_fields import v7_counter

pytestmark = pytest.mark.dataframes


AT = 1_700_000_000_000


def uuids(column):
    return [uuid.UUID(bytes=b) if b is not None else None for b in column.storage.to_pylist()]


@pytest.mark.parametrize(
    "make, version",
    [
        (lambda pa, arrow: arrow.v4_array(100), 4),
        (lambda pa, arrow: arrow.v6_array(100, AT), 6),
        (lambda pa, arrow: arrow.v7_array(100, AT), 7),
        (lambda pa, arrow: arrow.v6_array_at(pa.array(range(AT, AT + 100))), 6),
        (lambda pa, arrow: arrow.v7_array_at(pa.array(range(AT, AT + 100))), 7),
        (lambda pa, arrow: arrow.v6_array_at(pa.array(range(AT, AT + 100), pa.uint64())), 6),
        (lambda pa, arrow: arrow.v7_array_at(pa.array(range(AT, AT + 100), pa.uint64())), 7),
    ],
)
def test_columns_are_arrow_uuid_arrays_of_their_version(pa, arrow, make, version):
    column = make(pa, arrow)
    assert column.type == pa.uuid() and len(column) == 100 and column.null_count == 0
    values = uuids(column)
    assert len(set(values)) == 100 and {v.version for v in values} == {version}
    if version == 7:
        assert values == sorted(values)


def test_v7_array_shares_the_counter_with_new_v7(pa, arrow):
    before = corvane.new_v7(AT)
    column = arrow.v7_array(1000, AT)
    after = corvane.new_v7(AT)
    assert before < min(uuids(column)) and max(uuids(column)) < after


@pytest.mark.parametrize("unit, per_milli", [("s", None), ("ms", 1), ("us", 1000), ("ns", 1_000_000)])
def test_v7_array_at_takes_timestamps_of_any_unit(pa, arrow, unit, per_milli):
    millis = [AT, AT + 1, AT + 1, AT + 1500, AT + 3_600_000]
    if per_milli is None:
        raw = [m // 1000 for m in millis]
        expected = [r * 1000 for r in raw]
    else:
        raw = [m * per_milli + per_milli - 1 for m in millis]  # the fraction of a millisecond is dropped
        expected = millis
    column = arrow.v7_array_at(pa.array(raw, type=pa.timestamp(unit, tz="Europe/Paris")))
    assert arrow.v7_timestamps(column).cast(pa.int64()).to_pylist() == expected
    assert uuids(column) == sorted(uuids(column))


def test_null_times_give_null_uuids_and_the_rest_stay_ordered(pa, arrow):
    times = pa.chunked_array([[None, AT, None], [AT, AT + 2, None]], type=pa.int64())
    for make, read in ((arrow.v7_array_at, arrow.v7_timestamps), (arrow.v6_array_at, arrow.v6_timestamps)):
        column = make(times)
        assert column.is_null().to_pylist() == [True, False, True, False, False, True]
        assert read(column).cast(pa.int64()).to_pylist() == [None, AT, None, AT, AT + 2, None]
        # Nothing is minted for a null row.
        data = column.storage.buffers()[1].to_pybytes()
        assert [data[16 * i : 16 * i + 16] for i in (0, 2, 5)] == [bytes(16)] * 3
    before = corvane.new_v7(AT)
    valid = [v for v in uuids(arrow.v7_array_at(times)) if v is not None]
    assert valid == sorted(valid) and len(set(valid)) == 3
    assert (v7_counter(corvane.new_v7(AT)) - v7_counter(before)) % COUNTER_SPACE == 4
    # A null follows no time: after the last millisecond it is no repeat of it.
    last = arrow.v7_array_at(pa.array([None, V7_MAX_MILLIS, None]))
    assert arrow.v7_timestamps(last).cast(pa.int64()).to_pylist() == [None, V7_MAX_MILLIS, None]


def test_a_sliced_times_column_is_read_from_its_offset(pa, arrow):
    times = pa.array(range(AT, AT + 20)).slice(7, 5)
    assert arrow.v7_timestamps(arrow.v7_array_at(times)).cast(pa.int64()).to_pylist() == list(range(AT + 7, AT + 12))


def test_timestamps_are_utc_milliseconds_of_each_row(pa, arrow):
    column = arrow.v7_array_at(pa.array([0, AT, V7_MAX_MILLIS - 1]))
    stamps = arrow.v7_timestamps(column)
    assert stamps.type == pa.timestamp("ms", tz="UTC")
    assert stamps.cast(pa.int64()).to_pylist() == [0, AT, V7_MAX_MILLIS - 1]
    sliced = arrow.v6_array(10, AT).slice(3, 4)
    assert arrow.v6_timestamps(sliced).to_pylist() == [datetime.datetime.fromtimestamp(AT / 1000, datetime.UTC)] * 4


@pytest.mark.parametrize("version, one", [(7, corvane.v7_to_sql_order), (6, corvane.v6_to_sql_order)])
def test_sql_order_moves_every_row_and_back(pa, arrow, version, one):
    to_sql, from_sql = getattr(arrow, f"v{version}_to_sql_order"), getattr(arrow, f"v{version}_from_sql_order")
    with_nulls = pa.array([None if i % 4 == 1 else i for i in range(50)])
    column = arrow.v7_array(50).take(with_nulls).slice(10, 30) if version == 7 else arrow.v6_array(50).take(with_nulls)
    moved = to_sql(column)
    assert moved.type == pa.uuid()
    assert uuids(moved) == [one(v) if v is not None else None for v in uuids(column)]
    assert from_sql(moved).equals(column)
    # A plain fixed_size_binary(16) column keeps its type.
    assert to_sql(column.storage).type == pa.binary(16)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (
            lambda pa, arrow: arrow.v7_array_at(pa.array([1.5])),
            TypeError,
            "times must be an integer or timestamp column, not double",
        ),
        (
            lambda pa, arrow: arrow.v7_array_at([AT]),
            TypeError,
            "times must be a pyarrow Array or ChunkedArray, not list",
        ),
        (
            lambda pa, arrow: arrow.v7_array_at(pa.array([AT, -1])),
            ValueError,
            r"unix_millis\[1\] " + re.escape(FIT_48_BITS),
        ),
        # A time is taken to the millisecond that contains it: a fraction before 1970 is
        # before 1970.
        (
            lambda pa, arrow: arrow.v7_array_at(pa.array([0, -1], pa.timestamp("us"))),
            ValueError,
            r"\[1\] " + re.escape(FIT_48_BITS),
        ),
        (
            lambda pa, arrow: arrow.v6_array_at(pa.array([-1], pa.timestamp("ns"))),
            ValueError,
            r"\[0\] " + re.escape(FIT_V6_FIELD),
        ),
        # Seconds whose milliseconds overflow 64 bits, either way.
        (
            lambda pa, arrow: arrow.v7_array_at(pa.array([AT // 1000, 18446744073709552], pa.timestamp("s"))),
            ValueError,
            r"\[1\] " + re.escape(FIT_48_BITS),
        ),
        (
            lambda pa, arrow: arrow.v7_array_at(pa.array([-(2**63)], pa.timestamp("s"))),
            ValueError,
            r"\[0\] " + re.escape(FIT_48_BITS),
        ),
        # Null rows take part in no rule: a null neither breaks a repeat nor takes a bad time.
        (
            lambda pa, arrow: arrow.v7_array_at(pa.array([V7_MAX_MILLIS, None, V7_MAX_MILLIS])),
            ValueError,
            r"unix_millis\[2\] " + re.escape(REPEATS_LAST_MILLI),
        ),
        (
            lambda pa, arrow: arrow.v7_array_at(pa.array([None, -5])),
            ValueError,
            r"unix_millis\[1\] " + re.escape(FIT_48_BITS),
        ),
        # An unsigned 64-bit column: a time past int64 is refused in its row, as every time
        # out of range is, by the fills' own error.
        pytest.param(
            lambda pa, arrow: arrow.v7_array_at(pa.array([AT, 2**64 - 1], pa.uint64())),
            ValueError,
            r"^unix_millis\[1\] " + re.escape(FIT_48_BITS) + "$",
            id="v7_array_at-uint64 2**64-1",
        ),
        pytest.param(
            lambda pa, arrow: arrow.v6_array_at(pa.array([2**64 - 1, AT], pa.uint64())),
            ValueError,
            r"^unix_millis\[0\] " + re.escape(FIT_V6_FIELD) + "$",
            id="v6_array_at-uint64 2**64-1",
        ),
        pytest.param(
            lambda pa, arrow: arrow.v7_array_at(pa.chunked_array([[None, AT], [2**63]], pa.uint64())),
            ValueError,
            r"^unix_millis\[2\] " + re.escape(FIT_48_BITS) + "$",
            id="v7_array_at-uint64 2**63 after a null",
        ),
        (lambda pa, arrow: arrow.v7_array(1 << 32), ValueError, re.escape(COUNT_TOO_LARGE)),
        (lambda pa, arrow: arrow.v7_array(-1), ValueError, "count must be non-negative, not -1"),
        (
            lambda pa, arrow: arrow.v7_array(1, V7_LIMIT),
            ValueError,
            re.escape(V7_RANGE),
        ),
        (
            lambda pa, arrow: arrow.v7_timestamps(pa.array([b"12345678"], pa.binary(8))),
            TypeError,
            r"expected an arrow.uuid or fixed_size_binary\[16\] column, not fixed_size_binary\[8\]",
        ),
    ],
)
def test_bad_columns_are_refused(pa, arrow, call, error, message):
    with pytest.raises(error, match=message):
        call(pa, arrow)


def test_parquet_round_trip_keeps_the_uuid_logical_type(pa, arrow, tmp_path):
    pq = integration_import("pyarrow.parquet")
    table = pa.table({"id": arrow.v7_array(1000), "n": pa.array(range(1000))})
    path = tmp_path / "ids.parquet"
    pq.write_table(table, path)
    assert str(pq.ParquetFile(path).schema.column(0).logical_type) == "UUID"
    back = pq.read_table(path)
    assert back.schema.field("id").type == pa.uuid()
    assert back.equals(table)


# ---------------------------------------------------------------------------
# DuckDB


@pytest.fixture
def duck():
    duckdb = integration_import("duckdb")
    with duckdb.connect() as connection:
        yield connection


def test_duckdb_reads_an_arrow_uuid_column_as_uuid_in_minting_order(pa, arrow, duck):
    minted = arrow.v7_array(2000, AT)  # one millisecond: only the counter orders them
    shuffled = list(range(len(minted)))
    random.Random(7).shuffle(shuffled)
    table = pa.table({"id": minted.take(pa.array(shuffled)), "row": pa.array(shuffled)})
    duck.register("ids", table)
    assert duck.execute("SELECT DISTINCT typeof(id) FROM ids").fetchall() == [("UUID",)]
    rows = [r for (r,) in duck.execute("SELECT row FROM ids ORDER BY id").fetchall()]
    assert rows == list(range(len(minted)))
    as_text = [uuid.UUID(s) for (s,) in duck.execute("SELECT id::VARCHAR FROM ids ORDER BY id").fetchall()]
    assert as_text == uuids(minted)


def test_v7_bounds_between_selects_exactly_duckdbs_time_range(pa, arrow, duck):
    rng = random.Random(11)
    millis = sorted(AT + rng.randrange(0, 50) for _ in range(3000))
    duck.register("ids", pa.table({"id": arrow.v7_array_at(pa.array(millis))}))
    for start, end in ((AT + 10, AT + 20), (AT + 7, AT + 7), (AT - 5, AT + 2), (AT + 49, AT + 90)):
        lo, hi = corvane.v7_bounds(start, end)
        by_bounds = duck.execute("SELECT id FROM ids WHERE id BETWEEN ? AND ? ORDER BY id", [lo, hi]).fetchall()
        by_time = duck.execute(
            "SELECT id FROM ids WHERE epoch_ms(uuid_extract_timestamp(id)) BETWEEN ? AND ? ORDER BY id",
            [start, end],
        ).fetchall()
        assert by_bounds == by_time
        assert len(by_time) == sum(start <= m <= end for m in millis)


# ---------------------------------------------------------------------------
# Polars and pandas


def test_polars_takes_the_column_and_gives_back_its_bytes(pa, arrow):
    pl = integration_import("polars")
    column = arrow.v7_array(500)
    frame = pl.from_arrow(pa.table({"id": column}))
    assert frame.height == 500 and frame["id"].n_unique() == 500
    back = frame.to_arrow().column("id").cast(pa.binary(16)).combine_chunks()
    assert pa.ExtensionArray.from_storage(pa.uuid(), back).equals(column)


def test_pandas_holds_the_column_as_an_arrow_uuid_dtype(pa, arrow):
    pd = integration_import("pandas")
    column = arrow.v7_array_at(pa.array([AT, None, AT + 1]))
    frame = pa.table({"id": column}).to_pandas(types_mapper=pd.ArrowDtype)
    assert frame["id"].dtype == pd.ArrowDtype(pa.uuid())
    assert frame["id"].isna().tolist() == [False, True, False]
    assert pa.array(frame["id"]).equals(column)
