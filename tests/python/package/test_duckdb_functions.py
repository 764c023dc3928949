"""corvane.duckdb: the SQL functions of the SQLite and PostgreSQL extensions in a real
DuckDB, on its UUID type, each agreeing with the package's scalar functions."""

import datetime
import uuid

import pytest

import corvane
from support.integration import integration_import

pytestmark = pytest.mark.dataframes

UTC = datetime.timezone.utc


@pytest.fixture
def con():
    duckdb = integration_import("duckdb")
    integration_import("corvane.duckdb").register(connection := duckdb.connect())
    yield connection
    connection.close()


def test_uuid7_mints_in_minting_order_at_each_rows_time(con):
    rows = con.sql("SELECT uuid7(now()) FROM range(10000)").fetchall()
    values = [v for (v,) in rows]
    assert values == sorted(values) and len(set(values)) == len(values)
    assert {v.version for v in values} == {7}
    at = con.sql("SELECT uuid7(epoch_ms(t)), uuid6(epoch_ms(t)) FROM (VALUES (0), (1700000000000), (NULL)) v(t)")
    (v7_0, v6_0), (v7_1, v6_1), nulls = at.fetchall()
    assert [corvane.v7_unix_millis(v7_0), corvane.v7_unix_millis(v7_1)] == [0, 1_700_000_000_000]
    assert [corvane.v6_unix_millis(v6_0), corvane.v6_unix_millis(v6_1)] == [0, 1_700_000_000_000]
    assert nulls == (None, None)


def test_readers_and_conversions_agree_with_the_scalar_functions(con):
    values = [corvane.new_v7(), corvane.new_v6(), corvane.new_v4(), corvane.new_v5(uuid.NAMESPACE_DNS, "x"), None]
    con.execute("CREATE TABLE t (i INTEGER, u UUID)")
    con.executemany("INSERT INTO t VALUES (?, ?)", list(enumerate(values)))
    # A row is named by its place in the vector DuckDB hands over.
    with pytest.raises(integration_import("duckdb").InvalidInputException, match="row 2: not a v6 or v7 value"):
        con.sql("SELECT uuid_to_sql_order(u) FROM t ORDER BY i").fetchall()
    rows = con.sql("SELECT uuid_version(u), uuid_unix_ms(u), uuid_timestamp(u) FROM t ORDER BY i").fetchall()
    expected = []
    for v in values:
        when = None if v is None else corvane.get_timestamp(v)
        ms = (
            None
            if when is None
            else (when - datetime.datetime(1970, 1, 1, tzinfo=UTC)) // datetime.timedelta(milliseconds=1)
        )
        expected.append((None if v is None else v.version, ms, when))
    assert rows == expected
    moved = con.sql("SELECT u, uuid_to_sql_order(u), uuid_to_rfc_order(uuid_to_sql_order(u)) FROM t WHERE i < 2")
    for u, sql, back in moved.fetchall():
        assert sql == getattr(corvane, f"v{u.version}_to_sql_order")(u) and back == u


def test_uuid5_of_names_in_namespaces_and_the_v7_bounds(con):
    got = con.sql(
        "SELECT uuid5(ns, name) FROM (VALUES (?::UUID, 'a'), (?::UUID, 'b'), (NULL, 'c'), (?::UUID, NULL)) v(ns, name)",
        params=[str(uuid.NAMESPACE_DNS), str(uuid.NAMESPACE_URL), str(uuid.NAMESPACE_DNS)],
    ).fetchall()
    assert got == [(uuid.uuid5(uuid.NAMESPACE_DNS, "a"),), (uuid.uuid5(uuid.NAMESPACE_URL, "b"),), (None,), (None,)]
    [(low, high)] = con.sql("SELECT uuid7_min(epoch_ms(1000)), uuid7_max(epoch_ms(2000))").fetchall()
    assert (low, high) == corvane.v7_bounds(1000, 2000)
    with pytest.raises(integration_import("duckdb").InvalidInputException, match="row 0: a v7 time must be"):
        con.sql("SELECT uuid7_min(epoch_ms(-1))").fetchall()


def test_uuid4_is_a_random_value_a_row(con):
    values = [v for (v,) in con.sql("SELECT uuid4() FROM range(100)").fetchall()]
    assert len(set(values)) == 100 and {v.version for v in values} == {4}
