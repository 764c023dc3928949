"""v7 keys as SQLite tables use them: a WITHOUT ROWID table keyed by DEFAULT (uuid7()),
time ranges searched through the key by bounds (BLOB and TEXT keys), the functions' flags as
SQLite enforces them, several connections minting on several threads, uuid7_series and how
far it moves the clock's position, the clock's values never pushed ahead of the clock by
values nobody minted nor by a time given, and in order across the counter's wrap, a series
that carried its values ahead, a clock that steps back, and the last millisecond."""

import re
import threading
import uuid
from time import time_ns

import pytest

import corvane
from corvane import sqlite as corvane_sqlite
from support.facts import COUNTER_SPACE, V7_MAX_MILLIS, walk_counter_to_wrap
from support.sqlite_connections import query, scalar, take_from_extension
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


# (the key column, how a key is minted, the bounds of a range, whether they find the rows).
# A TEXT value never equals a BLOB one, so BLOB bounds find nothing in a TEXT key: its
# bounds are uuid_str of the BLOB ones (docs/sqlite.md shows both).
KEY_FORMS = [
    ("BLOB", "uuid7(?)", "uuid7_min(?) AND uuid7_max(?)", True),
    ("TEXT", "uuid_str(uuid7(?))", "uuid_str(uuid7_min(?)) AND uuid_str(uuid7_max(?))", True),
    ("TEXT", "uuid_str(uuid7(?))", "uuid7_min(?) AND uuid7_max(?)", False),
]


@pytest.mark.parametrize("column, key, bounds, found", KEY_FORMS, ids=[f"{c[0]} key, {c[2]}" for c in KEY_FORMS])
def test_bounds_of_the_keys_own_type_search_the_key(db, column, key, bounds, found):
    db.execute(f"CREATE TABLE keyed (id {column} PRIMARY KEY, seq INTEGER) WITHOUT ROWID")
    for seq in range(30):
        db.execute(f"INSERT INTO keyed VALUES ({key}, ?)", (T + seq % 3, seq))
    in_range = f"SELECT seq FROM keyed WHERE id BETWEEN {bounds} ORDER BY seq"
    expected = [seq for seq in range(30) if seq % 3 < 2] if found else []
    assert [seq for (seq,) in query(db, in_range, (T, T + 1))] == expected
    plan = " ".join(str(row[-1]) for row in query(db, "EXPLAIN QUERY PLAN " + in_range, (T, T + 1)))
    assert re.search(r"SEARCH (TABLE )?keyed USING PRIMARY KEY \(id>\? AND id<\?\)", plan), plan


def test_the_bounds_of_the_last_millisecond_hold_its_values(db):
    low, high, value = query(db, "SELECT uuid7_min(?), uuid7_max(?), uuid7(?)", (V7_MAX_MILLIS,) * 3)[0]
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


def counters_of(blobs):
    return [v7_counter(uuid.UUID(bytes=blob)) for blob in blobs]


def test_a_series_of_a_time_given_is_placed_at_once_beside_another_minter(connect):
    # Another connection mints values of the same time on another thread all along: a
    # series placed in pieces would take some counter values after some of theirs.
    series_db, other_db = connect(), connect()
    stop = threading.Event()

    def keep_minting():
        while not stop.is_set():
            query(other_db, "SELECT uuid7(?) FROM uuid7_series(50)", (T,))

    minter = threading.Thread(target=keep_minting)
    minter.start()
    try:
        values = [value for (value,) in query(series_db, "SELECT value FROM uuid7_series(?, ?)", (20_000, T))]
    finally:
        stop.set()
        minter.join()
    fields = counters_of(values)
    assert all(b - a == 1 for a, b in zip(fields, fields[1:]))
    assert values == sorted(values) and len(set(values)) == len(values)
    assert {corvane.v7_unix_millis(uuid.UUID(bytes=value)) for value in values} == {T}


def of_the_clock_before(db):
    """The counter field of a fresh uuid7(): one value of the clock."""
    return v7_counter(uuid.UUID(bytes=scalar(db, "SELECT uuid7()")))


def series_held_open_while_another_mints(db):
    """A series of the clock read one row, another value of the clock minted while it is
    open, then the rest of the series read."""
    cursor = db.execute("SELECT value FROM uuid7_series(2000)")
    first = next(cursor)[0]
    other = scalar(db, "SELECT uuid7()")
    return [first, other, *(value for (value,) in cursor)]


# How far a series of the clock moves the clock's position: (the case, what it mints, the
# counters of the values it handed out and then of the next value, relative to the value
# minted just before it). A series places its values a chunk of 512 at a time as it reads
# them, so a series cut short moves the position by what it read, rounded up to the chunk.
SERIES_PLACINGS = [
    ("read to its end", "SELECT value FROM uuid7_series(1000)", [*range(1, 1001), 1001]),
    ("cut short by LIMIT", "SELECT value FROM uuid7_series(1000) LIMIT 3", [1, 2, 3, 513]),
    ("cut short after one chunk", "SELECT value FROM uuid7_series(2000) LIMIT 513", [*range(1, 514), 1025]),
    ("counted, no value read", "SELECT count(*) FROM uuid7_series(1000)", [1001]),
    (
        "a join, cut short in its second series",
        "WITH ks(k) AS (VALUES (3), (5)) SELECT value FROM ks, uuid7_series(ks.k) LIMIT 4",
        [1, 2, 3, 4, 9],
    ),
    # A value minted while the series is open takes the counter value after the chunk the
    # series had read; the series' next chunk comes after it.
    (
        "another value minted while it is open",
        series_held_open_while_another_mints,
        [1, 513, *range(2, 513), *range(514, 2002), 2002],
    ),
]


@pytest.mark.parametrize("case, mint, counters", SERIES_PLACINGS, ids=[c[0] for c in SERIES_PLACINGS])
def test_a_series_of_the_clock_places_its_values_as_it_reads_them(db, case, mint, counters):
    before = of_the_clock_before(db)
    if callable(mint):
        values = mint(db)
    else:
        values = [row[0] for row in query(db, mint) if isinstance(row[0], bytes)]
    found = [*counters_of(values), of_the_clock_before(db)]
    assert [(counter - before) % COUNTER_SPACE for counter in found] == counters


def test_values_minted_while_a_series_is_open_sort_between_its_chunks(db):
    series, other = [], None
    cursor = db.execute("SELECT value FROM uuid7_series(2000)")
    series.append(next(cursor)[0])
    other = scalar(db, "SELECT uuid7()")
    series.extend(value for (value,) in cursor)
    assert series == sorted(series) and len(set(series)) == 2000
    assert series[511] < other < series[512]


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


# --- the clock's values: never ahead of the clock but by real minting ------------------------

# Each row reads one row of a series of the whole counter space and mints a uuid7() beside
# it: a view or a trigger may do the same, as the table is innocuous. Both columns are
# counted, so that SQLite computes them.
ATTACK = (
    "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 100000) "
    "SELECT count(first), count(beside) FROM ("
    f"SELECT (SELECT value FROM uuid7_series({COUNTER_SPACE} + 0 * i) LIMIT 1) AS first, uuid7() AS beside FROM r)"
)


def test_series_read_one_row_each_cannot_push_the_clocks_values_ahead(db):
    assert query(db, ATTACK) == [(100_000, 100_000)]
    minted = corvane.v7_unix_millis(uuid.UUID(bytes=scalar(db, "SELECT uuid7()")))
    now = time_ns() // 1_000_000
    # The statement placed 100,000 chunks of 512 and 100,000 values besides, fewer than
    # the counter's 67,108,864: one wrap at most, so one millisecond of lead at most.
    assert minted <= now + 1, f"{minted - now} ms ahead of the clock"


def test_values_of_a_time_given_never_move_the_clocks_values(db):
    before = time_ns() // 1_000_000
    query(db, "SELECT uuid7(?), uuid7(?)", (V7_MAX_MILLIS, T))
    query(db, f"SELECT count(*) FROM uuid7_series({COUNTER_SPACE}, ?)", (V7_MAX_MILLIS - 1,))
    minted = corvane.v7_unix_millis(uuid.UUID(bytes=scalar(db, "SELECT uuid7()")))
    assert before <= minted <= time_ns() // 1_000_000


# --- the clock's values in order ------------------------------------------------------------


def leave_room(db, room):
    """Moves the clock's position until the next value of the clock takes the counter
    field `room` short of its wrap."""
    walk_counter_to_wrap(room, take_from_extension(db))


def of_clock(db, n):
    return [scalar(db, "SELECT uuid7()") for _ in range(n)]


def series_of_clock(db, n, limit=-1):
    return [value for (value,) in query(db, "SELECT value FROM uuid7_series(?) LIMIT ?", (n, limit))]


class HeldClock:
    """The injector's clock, held at `now` until moved."""

    def __init__(self, now):
        self.now = now
        self.move(0)

    def move(self, milliseconds):
        from ctypes import c_longlong

        from support import faults

        held = self.now + milliseconds
        faults.injector().corvane_interpose_clock(1, c_longlong(held // 1000), c_longlong(held % 1000 * 1_000_000))


def clock_across_the_wrap(db, clock):
    leave_room(db, 1)
    return of_clock(db, 3)


def clock_after_a_series_carried_ahead(db, clock):
    leave_room(db, 5)
    return series_of_clock(db, 10) + of_clock(db, 1)


def series_after_the_clock_took_the_wrap(db, clock):
    leave_room(db, 1)
    return of_clock(db, 2) + series_of_clock(db, 3)


def clock_stepping_back(db, clock):
    leave_room(db, 100)
    minted = of_clock(db, 1)
    clock.move(-5000)
    minted += of_clock(db, 1)
    clock.move(10)
    return minted + of_clock(db, 1)


def series_ending_at_the_wrap(db, clock):
    leave_room(db, 5)
    return series_of_clock(db, 5) + of_clock(db, 1)


def series_cut_short_before_the_wrap(db, clock):
    leave_room(db, 5)
    return series_of_clock(db, 10, limit=3) + of_clock(db, 1)


def given_time_across_the_wrap(db, clock):
    walk_counter_to_wrap(1, take_from_extension(db, clock.now))
    return [scalar(db, "SELECT uuid7(?)", (clock.now,)) for _ in range(2)]


# (what is minted with the clock held, the values' milliseconds after the held clock's and
# their counter fields, a field before the wrap's 0 written as negative, and whether they
# must rise in minting order)
CLOCK_ORDER = [
    (clock_stepping_back, [(0, -100), (0, -99), (10, -98)], True),
    (clock_across_the_wrap, [(0, -1), (1, 0), (1, 1)], True),
    (clock_after_a_series_carried_ahead, [*((0, f) for f in range(-5, 0)), *((1, f) for f in range(0, 6))], True),
    (series_after_the_clock_took_the_wrap, [(0, -1), (1, 0), (1, 1), (1, 2), (1, 3)], True),
    # The series' last value takes the wrap's edge: the millisecond moves on at the next.
    (series_ending_at_the_wrap, [*((0, f) for f in range(-5, 0)), (1, 0)], True),
    # The series placed its whole chunk of 10 before it was cut short: the next value
    # comes after the chunk, past the wrap.
    (series_cut_short_before_the_wrap, [(0, -5), (0, -4), (0, -3), (1, 5)], True),
    # A time given is the value's time: its values do not move at the wrap.
    (given_time_across_the_wrap, [(0, -1), (0, 0)], False),
]


def clock_order_cases():
    """In a fresh interpreter under the fault injector: each case's values as [milliseconds
    after the held clock, counter field], and whether they rise in minting order. Each case
    holds the clock 10 s after the last case's. The first case leaves the position short of
    the wrap, so that the second's walk to it is short."""
    import importlib

    from support import faults
    from support.sqlite_connections import open_apsw

    db = open_apsw(importlib.import_module("apsw"))
    faults.injector().corvane_interpose_entropy_pattern(1)  # the walks' values need no real random bytes
    results = {}
    for number, (mint, _, _) in enumerate(CLOCK_ORDER):
        clock = HeldClock(1_800_000_000_000 + 10_000 * number)
        values = [uuid.UUID(bytes=value) for value in mint(db, clock)]
        places = []
        for value in values:
            field = v7_counter(value)
            places.append(
                [corvane.v7_unix_millis(value) - clock.now, field - COUNTER_SPACE * (field > COUNTER_SPACE // 2)]
            )
        results[mint.__name__] = [places, values == sorted(values)]
    return results


@pytest.mark.fault_injector
def test_values_of_the_clock_never_sort_before_earlier_ones(run_interposed, apsw):
    results = run_interposed(clock_order_cases)
    expected = {mint.__name__: [[list(place) for place in places], rises] for mint, places, rises in CLOCK_ORDER}
    assert results == expected


def clock_at_the_last_millisecond():
    """In a fresh interpreter under the fault injector, the clock held at the last v7
    millisecond and its position walked to the counter field before the wrap: what each
    call gives then, the millisecond of its value or its error."""
    import importlib

    from support import faults
    from support.sqlite_connections import open_apsw

    apsw = importlib.import_module("apsw")
    db = open_apsw(apsw)
    faults.injector().corvane_interpose_entropy_pattern(1)
    HeldClock(V7_MAX_MILLIS)
    leave_room(db, 1)
    outcomes = []
    for call in LAST_MILLISECOND_CALLS:
        try:
            outcomes.append(scalar(db, call, (V7_MAX_MILLIS,) if "?" in call else ()))
        except apsw.Error as error:
            outcomes.append(str(error))
    return outcomes


LAST_MILLISECOND_CALLS = [
    "SELECT uuid_unix_ms(uuid7())",
    "SELECT uuid_unix_ms(uuid7())",
    "SELECT uuid_unix_ms(value) FROM uuid7_series(1)",
    "SELECT uuid_unix_ms(uuid7(?))",
    "SELECT count(*) FROM uuid7_series(3, ?)",
]


@pytest.mark.fault_injector
def test_the_clocks_values_end_at_the_last_millisecond_with_an_error_naming_the_clock(run_interposed, apsw):
    # The last field before the wrap takes one more value of the clock; the next would
    # need the millisecond after the last. Values of a time given still fit.
    clock_error = "the time of the clock's values is the last v7 millisecond"
    assert run_interposed(clock_at_the_last_millisecond) == [
        V7_MAX_MILLIS,
        f"uuid7: {clock_error}, which leaves no room to carry the counter wrap this batch crosses",
        f"uuid7_series: {clock_error}, which leaves no room to carry the counter wrap this batch crosses",
        V7_MAX_MILLIS,
        3,
    ]
