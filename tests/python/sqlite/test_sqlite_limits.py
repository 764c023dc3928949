"""The SQL functions at their largest arguments: each largest time and count taken as an
INTEGER and as a REAL alike and one past it refused, a uuid7_series of the whole 26-bit
counter space in one reservation, and a series at the last millisecond refused, with no
row, when its reservation would cross the counter's wrap."""

import time
import uuid

import pytest

import corvane
from support.facts import COUNTER_SPACE, V6_MAX_MILLIS, V7_MAX_MILLIS, sql_out_of_range, walk_counter_to_wrap
from support.sqlite_connections import query, scalar, series_then_uuid7, take_from_extension
from support.uuid_fields import v7_counter

T = 1_700_000_000_000

# (the case, a query with one parameter, the largest value it takes, what the query gives
# for it, the function and argument an error names)
LARGEST = [
    ("uuid7", "SELECT uuid_unix_ms(uuid7(?))", V7_MAX_MILLIS, [(V7_MAX_MILLIS,)], "uuid7: unix_ms"),
    ("uuid6", "SELECT uuid_unix_ms(uuid6(?))", V6_MAX_MILLIS, [(V6_MAX_MILLIS,)], "uuid6: unix_ms"),
    (
        "uuid7_min",
        "SELECT uuid7_min(?)",
        V7_MAX_MILLIS,
        [(corvane.v7_bounds(V7_MAX_MILLIS)[0].bytes,)],
        "uuid7_min: unix_ms",
    ),
    (
        "uuid7_max",
        "SELECT uuid7_max(?)",
        V7_MAX_MILLIS,
        [(corvane.v7_bounds(V7_MAX_MILLIS)[1].bytes,)],
        "uuid7_max: unix_ms",
    ),
    # One value never crosses the counter's wrap, even at the last millisecond.
    (
        "uuid7_series-unix_ms",
        "SELECT unix_ms, uuid_unix_ms(value) FROM uuid7_series(1, ?)",
        V7_MAX_MILLIS,
        [(V7_MAX_MILLIS, V7_MAX_MILLIS)],
        "uuid7_series: unix_ms",
    ),
    # The count is checked, and the whole series reserved, before the first row.
    (
        "uuid7_series-n",
        f"SELECT n, uuid_unix_ms(value) FROM uuid7_series(?, {T}) LIMIT 1",
        COUNTER_SPACE,
        [(COUNTER_SPACE, T)],
        "uuid7_series: n",
    ),
]
LARGEST_IDS = [case[0] for case in LARGEST]


@pytest.mark.parametrize("as_type", [int, float], ids=["INTEGER", "REAL"])
@pytest.mark.parametrize("case, sql, largest, expected, names", LARGEST, ids=LARGEST_IDS)
def test_the_largest_value_is_taken_as_integer_and_real(db, as_type, case, sql, largest, expected, names):
    given = as_type(largest)
    assert float(given) == largest  # every largest value is exact as a double
    assert query(db, sql, (given,)) == expected


@pytest.mark.parametrize("as_type", [int, float], ids=["INTEGER", "REAL"])
@pytest.mark.parametrize("case, sql, largest, expected, names", LARGEST, ids=LARGEST_IDS)
def test_one_past_the_largest_value_is_refused_as_integer_and_real(
    db, sql_errors, as_type, case, sql, largest, expected, names
):
    given = as_type(largest + 1)
    assert float(given) == largest + 1
    with pytest.raises(sql_errors) as caught:
        query(db, sql, (given,))
    assert sql_out_of_range(names, largest) in str(caught.value)


# --- a series of the whole counter space --------------------------------------------------


@pytest.mark.volume
def test_a_series_of_the_whole_counter_space_gives_every_row(db):
    # Counted by SQL, not brought into Python: about 3 seconds a library on x86-64.
    started = time.monotonic()
    rows = scalar(db, "SELECT count(*) FROM uuid7_series(?, ?)", (COUNTER_SPACE, T))
    elapsed = time.monotonic() - started
    assert rows == COUNTER_SPACE, f"after {elapsed:.1f} s"


def test_a_series_of_the_whole_counter_space_is_one_reservation(db):
    # The series reserves its values when its statement begins, all at once: the next
    # value takes the counter value after the last of them, the series' first value's own
    # counter field again.
    first, following = series_then_uuid7(db, COUNTER_SPACE, T)
    assert v7_counter(following) == v7_counter(first)


# --- a series at the last millisecond that would cross the counter's wrap -------------------


def rows_until_error(db, sql_errors, sql, params, at_most):
    """The rows a statement gave, at most `at_most` of them, and the error that ended it
    (None if none)."""
    rows = []
    cursor = None
    try:
        cursor = db.execute(sql, params)
        for row in cursor:
            rows.append(tuple(row))
            if len(rows) == at_most:
                break
    except sql_errors as error:
        return rows, str(error)
    finally:
        if cursor is not None:
            cursor.close()
    return rows, None


# (counter values left before the wrap, the series' count)
FITTING = [(1, 1), (3, 3), (700, 700)]
CROSSING = [(1, 2), (3, 4), (700, 701), (1, COUNTER_SPACE), (COUNTER_SPACE - 1, COUNTER_SPACE)]


@pytest.mark.parametrize("room, count", FITTING, ids=[f"n={count}-room={room}" for room, count in FITTING])
def test_a_series_that_fills_the_last_milliseconds_counter_is_taken(db, sql_errors, room, count):
    walk_counter_to_wrap(room, take_from_extension(db, T))
    rows, error = rows_until_error(
        db, sql_errors, "SELECT value FROM uuid7_series(?, ?)", (count, V7_MAX_MILLIS), count + 1
    )
    assert error is None, error
    values = [uuid.UUID(bytes=value) for (value,) in rows]
    assert len(values) == count
    assert {corvane.v7_unix_millis(value) for value in values} == {V7_MAX_MILLIS}
    assert [v7_counter(value) for value in values] == list(range(COUNTER_SPACE - room, COUNTER_SPACE - room + count))
    assert values == sorted(values)


@pytest.mark.parametrize("room, count", CROSSING, ids=[f"n={count}-room={room}" for room, count in CROSSING])
def test_a_series_that_crosses_the_wrap_at_the_last_millisecond_is_refused(db, sql_errors, room, count):
    # The values after the wrap would need the millisecond after the last one. Reading
    # stops at the first row, already one too many. The error names the function; its
    # wording is not held here.
    walk_counter_to_wrap(room, take_from_extension(db, T))
    rows, error = rows_until_error(db, sql_errors, "SELECT value FROM uuid7_series(?, ?)", (count, V7_MAX_MILLIS), 1)
    assert rows == [] and error is not None, f"rows {[uuid.UUID(bytes=value) for (value,) in rows]}, error {error!r}"
    assert "uuid7_series: " in error, error
