"""The SQL functions at their largest arguments: each largest time and count taken as an
INTEGER and as a REAL alike and one past it refused, a uuid7_series of the whole 26-bit
counter space, and the values of a time given, which keep that millisecond wherever the
counter stands, the last millisecond too: a series of up to the whole counter space fits."""

import time
import uuid

import pytest

import corvane
from support.facts import COUNTER_SPACE, V6_MAX_MILLIS, V7_MAX_MILLIS, sql_out_of_range, walk_counter_to_wrap
from support.sqlite_connections import query, scalar, take_from_extension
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
    # The count is checked before the first row.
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


# --- the values of a time given ------------------------------------------------------------

# (counter values left before the wrap of the counter of times given, the series' count).
# A series takes the counter values after the last one when they fit before the wrap, and
# starts again from 0 when they do not: so all keep their millisecond, and rise.
GIVEN = [
    pytest.param(room, count, id=f"n={count}-room={room}", marks=[pytest.mark.volume] if count > 1000 else [])
    for room, count in [
        (1, 1),
        (3, 3),
        (700, 700),
        (1, 2),
        (3, 4),
        (700, 701),
        (1, COUNTER_SPACE),
        (COUNTER_SPACE - 1, COUNTER_SPACE),
    ]
]
# The lowest and highest value hold the series' bounds: when both carry the millisecond, all do.
SUMMARY = "SELECT count(*), min(value), max(value) FROM ({})"


@pytest.mark.parametrize("room, count", GIVEN)
def test_a_series_of_the_last_millisecond_keeps_it_wherever_the_counter_stands(db, room, count):
    # At the last millisecond there is no next one to carry values to: the series fits in
    # it, every time, whatever other calls did to the counter.
    series = "SELECT value FROM uuid7_series(?, ?)"
    walk_counter_to_wrap(room, take_from_extension(db, V7_MAX_MILLIS))
    first = COUNTER_SPACE - room if count <= room else 0
    if count < 1000:
        values = [uuid.UUID(bytes=value) for (value,) in query(db, series, (count, V7_MAX_MILLIS))]
        assert {corvane.v7_unix_millis(value) for value in values} == {V7_MAX_MILLIS}
        assert [v7_counter(value) for value in values] == list(range(first, first + count))
        assert values == sorted(values)
    else:  # counted by SQL, not brought into Python
        rows, *bounds = query(db, SUMMARY.format(series), (count, V7_MAX_MILLIS))[0]
        bounds = [uuid.UUID(bytes=value) for value in bounds]
        assert rows == count
        assert [corvane.v7_unix_millis(value) for value in bounds] == [V7_MAX_MILLIS] * 2
        assert [v7_counter(value) for value in bounds] == [first, first + count - 1]
    # A single value of the time given, after the series, keeps it too.
    after = uuid.UUID(bytes=scalar(db, "SELECT uuid7(?)", (V7_MAX_MILLIS,)))
    assert corvane.v7_unix_millis(after) == V7_MAX_MILLIS


def test_separate_calls_of_a_time_given_rise_in_call_order_until_one_starts_again(db):
    # Six counter values left before the wrap: the calls that fit take the next ones, the
    # series of 3 that does not starts again from 0 and sorts below the calls before it.
    walk_counter_to_wrap(6, take_from_extension(db, T))
    calls = [
        "SELECT uuid7(?)",
        "SELECT value FROM uuid7_series(2, ?)",
        "SELECT uuid7(?)",
        "SELECT value FROM uuid7_series(3, ?)",
        "SELECT uuid7(?)",
    ]
    minted = [[uuid.UUID(bytes=value) for (value,) in query(db, call, (T,))] for call in calls]
    edge = COUNTER_SPACE - 6
    assert [[v7_counter(value) for value in values] for values in minted] == [
        [edge],
        [edge + 1, edge + 2],
        [edge + 3],
        [0, 1, 2],
        [3],
    ]
    assert {corvane.v7_unix_millis(value) for values in minted for value in values} == {T}
    in_order = [value for values in minted for value in values]
    assert sorted(in_order) == in_order[4:] + in_order[:4]
