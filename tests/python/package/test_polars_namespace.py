"""corvane.polars: the uuid namespace and the minting functions in a real Polars, in
eager, lazy and streaming queries, each agreeing with the scalar functions."""

import datetime
import uuid

import pytest

import corvane
from support.integration import integration_import

pytestmark = pytest.mark.dataframes

UTC = datetime.timezone.utc
ENGINES = ["eager", "in-memory", "streaming"]


@pytest.fixture(scope="module")
def pl():
    integration_import("corvane.polars")
    return integration_import("polars")


@pytest.fixture(scope="module")
def cp(pl):
    return integration_import("corvane.polars")


def run(pl, frame, engine, *exprs, **named):
    if engine == "eager":
        return frame.select(*exprs, **named)
    return frame.lazy().select(*exprs, **named).collect(engine=engine)


def values_of(series):
    return [None if b is None else uuid.UUID(bytes=b) for b in series.to_list()]


VALUES = [corvane.new_v7(), corvane.new_v6(), corvane.new_v4(), corvane.new_v5(uuid.NAMESPACE_DNS, "x"), None]
VALUES += [corvane.v7_to_sql_order(corvane.new_v7(1_000)), corvane.new_v7(0)]


@pytest.mark.parametrize("engine", ENGINES)
def test_the_namespace_agrees_with_the_scalar_functions(pl, engine):
    frame = pl.DataFrame({"id": [None if v is None else v.bytes for v in VALUES]}, schema={"id": pl.Binary})
    got = run(
        pl,
        frame,
        engine,
        text=pl.col("id").uuid.to_text(),
        version=pl.col("id").uuid.version(),
        sql_version=pl.col("id").uuid.version(corvane.Layout.SQL),
        rfc7=pl.col("id").uuid.is_rfc(7),
        variant=pl.col("id").uuid.variant(),
        ms=pl.col("id").uuid.unix_millis(),
        at=pl.col("id").uuid.timestamp(),
        back=pl.col("id").uuid.to_text().uuid.from_text(),
        moved=pl.col("id").uuid.to_sql_order(nulls=True),
        key=pl.col("id").uuid.sql_server_key(),
    )
    assert got["text"].to_list() == [None if v is None else str(v) for v in VALUES]
    assert got["version"].to_list() == [None if v is None else corvane.version(v) for v in VALUES]
    assert got["sql_version"].to_list() == [None if v is None else corvane.version(v, 2) for v in VALUES]
    assert got["variant"].to_list() == [None if v is None else corvane.variant(v) for v in VALUES]
    assert got["rfc7"].to_list() == [None if v is None else corvane.is_rfc(v, 7) for v in VALUES]
    times = [None if v is None else corvane.get_timestamp(v) for v in VALUES]
    assert got["at"].to_list() == [
        None if t is None else t.replace(microsecond=t.microsecond // 1000 * 1000) for t in times
    ]
    epoch = datetime.datetime(1970, 1, 1, tzinfo=UTC)
    assert got["ms"].to_list() == [
        None if t is None else (t - epoch) // datetime.timedelta(milliseconds=1) for t in times
    ]
    assert values_of(got["back"]) == VALUES
    versions = [None if v is None else v.version for v in VALUES]
    expected = [
        getattr(corvane, f"v{n}_to_sql_order")(v) if n in (6, 7) and corvane.is_rfc(v, n) else None
        for v, n in zip(VALUES, versions)
    ]
    assert values_of(got["moved"]) == expected
    assert got["key"].to_list() == [
        None if v is None else bytes(v.bytes[i] for i in (10, 11, 12, 13, 14, 15, 8, 9, 6, 7, 4, 5, 0, 1, 2, 3))
        for v in VALUES
    ]


def test_the_series_namespace_is_the_expressions(pl):
    series = pl.Series("id", [v.bytes for v in VALUES if v is not None], dtype=pl.Binary)
    assert series.uuid.to_text().to_list() == [str(v) for v in VALUES if v is not None]
    assert series.uuid.version().to_list() == [v.version for v in VALUES if v is not None]
    with pytest.raises(AttributeError, match="has no function 'nothing'"):
        series.uuid.nothing()


@pytest.mark.parametrize("engine", ENGINES)
def test_minting_functions_in_every_engine(pl, cp, engine):
    rows = 250_000
    frame = pl.DataFrame({"i": range(rows)}).with_columns(
        name=pl.format("name-{}", pl.col("i")),
        at=pl.datetime(2024, 1, 1, time_zone="UTC") + pl.duration(milliseconds=pl.col("i") // 100),
    )
    got = run(
        pl,
        frame,
        engine,
        v7=cp.v7(),
        v4=cp.v4(),
        v6=cp.v6(),
        at7=cp.v7_at("at"),
        at6=cp.v6_at("at"),
        v5=cp.v5(uuid.NAMESPACE_URL, "name"),
    )
    for column in ("v7", "at7"):
        # Strictly increasing from the first row to the last, whatever batches ran.
        assert got[column].is_sorted() and got[column].n_unique() == rows
    assert {v.version for v in values_of(got["v4"].head(100))} == {4}
    assert {v.version for v in values_of(got["v6"].head(100))} == {6}
    first = int(datetime.datetime(2024, 1, 1, tzinfo=UTC).timestamp() * 1000)
    assert got.select(pl.col("at6").uuid.unix_millis()).to_series().to_list()[::25_000] == [
        first + i // 100 for i in range(0, rows, 25_000)
    ]
    assert values_of(got["v5"].slice(7, 2)) == [corvane.new_v5(uuid.NAMESPACE_URL, f"name-{i}") for i in (7, 8)]


def test_a_bad_row_is_an_error_naming_it_or_a_null(pl):
    frame = pl.DataFrame({"t": [str(uuid.uuid4()), "not one"]})
    with pytest.raises(ValueError, match="row 1: not a UUID: 'not one'"):
        frame.select(pl.col("t").uuid.from_text())
    assert frame.select(pl.col("t").uuid.from_text(nulls=True)).to_series().null_count() == 1
    with pytest.raises(ValueError, match="row 0: a UUID is 16 bytes, not 3"):
        pl.DataFrame({"id": [b"abc"]}).select(pl.col("id").uuid.to_text())
