"""v7 keys as SQLite tables use them: a WITHOUT ROWID table keyed by DEFAULT (uuid7()),
time ranges searched through the key by bounds, the functions' flags as SQLite enforces
them, several connections minting on several threads, and uuid7_series."""

import re
import threading
import uuid

import pytest

import corvane
from corvane import sqlite as corvane_sqlite
from support.facts import V7_LIMIT
from support.sqlite_connections import query, scalar
from support.uuid_fields import v7_counter

T = 1_700_000_000_000
EVENTS = "CREATE TABLE events (id BLOB PRIMARY KEY DEFAULT (uuid7()), seq INTEGER NOT NULL) WITHOUT ROWID"


def test_default_uuid7_keys_sort_in_insertion_order(db):
    db.execute(EVENTS)
    rows = 20_000
    before = corvane.v7_unix_millis(corvane.new_v7())
    for seq in range(rows):
        db.execute("INSERT INTO events (seq) VALUES (?)", (seq,))
    after = corvane.v7_unix_millis(corvane.new_v7())
    assert [seq for (seq,) in query(db, "SELECT seq FROM events ORDER BY id")] == list(range(rows))
    low, high, versions = query(db, "SELECT min(uuid_unix_ms(id)), max(uuid_unix_ms(id)), count(*) FROM events")[0]
    assert before <= low <= high <= after and versions == rows
    assert scalar(db, "SELECT count(*) FROM events WHERE uuid_version(id) = 7") == rows


def test_a_time_range_is_a_search_on_the_key_by_bounds(db):
    db.execute(EVENTS)
    # Three values in each of 20 milliseconds, minted out of time order.
    times = [T + (i * 7) % 20 for i in range(60)]
    for seq, time in enumerate(times):
        db.execute("INSERT INTO events VALUES (uuid7(?), ?)", (time, seq))
    bounded = "SELECT seq FROM events WHERE id BETWEEN uuid7_min(?) AND uuid7_max(?) ORDER BY seq"
    plan = " ".join(str(row[-1]) for row in query(db, "EXPLAIN QUERY PLAN " + bounded, (T, T)))
    # SQLite before 3.36 wrote "SEARCH TABLE events".
    assert re.search(r"SEARCH (TABLE )?events USING PRIMARY KEY \(id>\? AND id<\?\)", plan), plan
    for first, last in ((T, T), (T + 3, T + 11), (T - 5, T), (T + 19, T + 40), (T + 20, T + 30)):
        expected = [seq for seq, time in enumerate(times) if first <= time <= last]
        assert [seq for (seq,) in query(db, bounded, (first, last))] == expected, (first, last)


def test_the_bounds_of_the_last_millisecond_hold_its_values(db):
    last = V7_LIMIT - 1
    low, high, value = query(db, "SELECT uuid7_min(?), uuid7_max(?), uuid7(?)", (last,) * 3)[0]
    assert low < value < high
    assert uuid.UUID(bytes=high) == uuid.UUID("ffffffff-ffff-7fff-bfff-ffffffffffff")


# Expressions in an index must be deterministic: the readers and conversions are, the
# generators are not.
INDEX_EXPRESSIONS = [
    ("uuid_unix_ms(id)", True),
    ("uuid_version(id, 'rfc')", True),
    ("uuid_to_sql_order(id)", True),
    ("uuid_to_rfc_order(uuid_to_sql_order(id))", True),
    ("uuid7_min(seq)", True),
    ("uuid7_max(seq)", True),
    ("uuid5(id, 'name')", True),
    ("uuid_str(id)", True),
    ("uuid_blob(uuid_str(id))", True),
    ("uuid7(seq)", False),
    ("uuid6(seq)", False),
    ("uuid4() || id", False),
    ("uuid() || seq", False),
]


@pytest.mark.parametrize("expression, allowed", INDEX_EXPRESSIONS, ids=[e for e, _ in INDEX_EXPRESSIONS])
def test_only_readers_and_conversions_serve_in_an_index(db, sql_errors, expression, allowed):
    db.execute(EVENTS)
    db.execute("INSERT INTO events (seq) VALUES (?)", (T,))
    create = f"CREATE INDEX by_expression ON events ({expression})"
    if allowed:
        db.execute(create)
    else:
        with pytest.raises(sql_errors, match="non-deterministic functions prohibited in index expressions"):
            db.execute(create)


SCHEMA = [
    EVENTS,
    "CREATE TABLE log (id BLOB PRIMARY KEY, text_id TEXT, seq INTEGER) WITHOUT ROWID",
    """CREATE TRIGGER logged AFTER INSERT ON events BEGIN
           INSERT INTO log VALUES (uuid4(), uuid(), NEW.seq);
       END""",
    "CREATE VIEW batch AS SELECT value FROM uuid7_series(3)",
]


def test_generators_serve_the_schema_with_trusted_schema_off(apsw, tmp_path, sql_errors):
    path = str(tmp_path / "schema.db")
    setup = apsw.Connection(path)
    for statement in SCHEMA:
        setup.execute(statement)
    setup.close()

    connection = apsw.Connection(path)
    try:
        connection.execute("PRAGMA trusted_schema = OFF")
        corvane_sqlite.load(connection)
        connection.execute("INSERT INTO events (seq) VALUES (1)")
        assert query(connection, "SELECT seq FROM log") == [(1,)]
        assert scalar(connection, "SELECT count(*) FROM batch") == 3
        # The same check refuses a function registered without the innocuous flag.
        connection.execute("CREATE TABLE other (id BLOB PRIMARY KEY DEFAULT (untrusted()))")
        connection.create_scalar_function("untrusted", lambda: b"x" * 16, 0)
        with pytest.raises(sql_errors, match="unsafe use of untrusted"):
            connection.execute("INSERT INTO other DEFAULT VALUES")
    finally:
        connection.close()


def test_connections_on_threads_mint_no_duplicate_and_each_stays_ordered(connect):
    threads, rows = 4, 5_000
    connections = [connect() for _ in range(threads)]
    minted = [[] for _ in range(threads)]
    start = threading.Barrier(threads)

    def mint(number):
        db = connections[number]
        db.execute(EVENTS)
        start.wait()
        for seq in range(rows):
            db.execute("INSERT INTO events (seq) VALUES (?)", (seq,))
            if seq % 1000 == 0:
                db.execute("INSERT INTO events SELECT value, -1 FROM uuid7_series(700)")
        minted[number] = query(db, "SELECT id, seq FROM events WHERE seq >= 0 ORDER BY id")
        minted[number].extend(query(db, "SELECT id, seq FROM events WHERE seq < 0"))

    workers = [threading.Thread(target=mint, args=(number,)) for number in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    keys = [key for rows_of_one in minted for key, _ in rows_of_one]
    assert len(keys) == threads * (rows + 5 * 700)
    assert len(set(keys)) == len(keys)
    for rows_of_one in minted:
        assert [seq for _, seq in rows_of_one[:rows]] == list(range(rows))


# --- uuid7_series ------------------------------------------------------------------------


def counters(blobs):
    return [v7_counter(uuid.UUID(bytes=blob)) for blob in blobs]


def test_series_is_one_reservation_even_beside_another_minter(connect):
    # Another connection mints single values on another thread all along: a series that
    # reserved its values in pieces would take some counter values after some of them.
    series_db, other_db = connect(), connect()
    stop = threading.Event()

    def keep_minting():
        while not stop.is_set():
            query(other_db, "SELECT uuid7() FROM uuid7_series(50)")

    minter = threading.Thread(target=keep_minting)
    minter.start()
    try:
        values = [value for (value,) in query(series_db, "SELECT value FROM uuid7_series(?, ?)", (20_000, T))]
    finally:
        stop.set()
        minter.join()
    fields = counters(values)
    assert all((b - a) % (1 << 26) == 1 for a, b in zip(fields, fields[1:]))
    assert values == sorted(values) and len(set(values)) == len(values)
    times = {corvane.v7_unix_millis(uuid.UUID(bytes=value)) for value in values}
    assert times <= {T, T + 1}  # the values after a wrap of the counter field move on by 1 ms


def test_series_reserves_all_its_values_when_the_statement_begins(db):
    (first,) = counters([scalar(db, "SELECT value FROM uuid7_series(1000, ?) LIMIT 1", (T,))])
    (after,) = counters([scalar(db, "SELECT uuid7(?)", (T,))])
    assert after == (first + 1000) % (1 << 26)


def test_series_columns_and_shapes(db):
    assert query(db, "SELECT n, unix_ms, rowid FROM uuid7_series(3, ?)", (T,)) == [(3, T, 1), (3, T, 2), (3, T, 3)]
    assert scalar(db, "SELECT count(*) FROM uuid7_series(0)") == 0
    # An argument from another table, one series per row.
    per_row = "WITH ks(k) AS (VALUES (1), (2), (600)) SELECT k, count(value) FROM ks, uuid7_series(ks.k) GROUP BY k"
    assert query(db, per_row) == [(1, 1), (2, 2), (600, 600)]
    descending = [value for (value,) in query(db, "SELECT value FROM uuid7_series(1500) ORDER BY value DESC")]
    assert descending == sorted(descending, reverse=True) and len(set(descending)) == 1500


def test_series_fills_a_keyed_table(db):
    db.execute("CREATE TABLE backfill (id BLOB PRIMARY KEY, n INTEGER) WITHOUT ROWID")
    db.execute("INSERT INTO backfill SELECT value, rowid FROM uuid7_series(100000)")
    ordered = [n for (n,) in query(db, "SELECT n FROM backfill ORDER BY id")]
    assert ordered == list(range(1, 100_001))
