"""v7_bounds: the lowest and highest v7 value of a time range, so that lo <= id <= hi
selects exactly the v7 values of that range, compared as UUIDs in RFC order and under
SQL Server's emulated comparison in SQL order."""

import datetime
import uuid

import pytest
from hypothesis import given, strategies as st

import corvane
from corvane import Layout, sqlserver
from support.facts import COUNTER_SPACE, FIT_48_BITS, MAX_DATETIME_MILLIS, V7_LIMIT, V7_MAX_MILLIS, bad_layout
from support.sqlserver_order import driver_stores, server_key
from support.stand_ins import Index
from support.uuid_fields import v7_at

UTC = datetime.timezone.utc
COUNTER_MAX = COUNTER_SPACE - 1
RANDOM_MAX = (1 << 48) - 1  # the random last 48 bits, after the counter


def selects(layout, lo, hi, value):
    """Whether `lo <= value <= hi` holds where a value of `layout` is compared: as a UUID
    in RFC order, and on the bytes SQL Server stores (bound through the driver helper)
    in its own sequence in SQL order."""
    if layout == Layout.RFC:
        return lo <= value <= hi
    sql = corvane.v7_to_sql_order(value)
    key = server_key(driver_stores(sqlserver.to_driver(sql)))
    stored_lo, stored_hi = (server_key(driver_stores(sqlserver.to_driver(b))) for b in (lo, hi))
    return stored_lo <= key <= stored_hi


LAYOUTS = pytest.mark.parametrize("layout", [Layout.RFC, Layout.SQL])


@LAYOUTS
@given(
    first=st.integers(0, V7_MAX_MILLIS),
    span=st.integers(0, 3),
    anywhere=st.integers(0, V7_MAX_MILLIS),
    near=st.none() | st.integers(-2, 5),
    counter=st.integers(0, COUNTER_MAX),
    random48=st.integers(0, RANDOM_MAX),
)
def test_a_v7_value_lies_between_the_bounds_exactly_when_its_millisecond_is_in_range(
    layout, first, span, anywhere, near, counter, random48
):
    last = min(first + span, V7_MAX_MILLIS)
    ms = anywhere if near is None else min(max(first + near, 0), V7_MAX_MILLIS)
    lo, hi = corvane.v7_bounds(first, last, layout=layout)
    assert selects(layout, lo, hi, v7_at(ms, counter, random48)) == (first <= ms <= last)


@LAYOUTS
@pytest.mark.parametrize(
    "ms", [0, 1, 255, 256, 1_700_000_000_000, MAX_DATETIME_MILLIS, V7_MAX_MILLIS - 1, V7_MAX_MILLIS]
)
def test_the_bounds_are_the_extreme_v7_values_of_their_millisecond(layout, ms):
    lo, hi = corvane.v7_bounds(ms, layout=layout)
    to_layout = corvane.v7_to_sql_order if layout == Layout.SQL else (lambda v: v)
    assert (lo, hi) == (to_layout(v7_at(ms, 0, 0)), to_layout(v7_at(ms, COUNTER_MAX, RANDOM_MAX)))
    for bound in (lo, hi):
        assert type(bound) is uuid.UUID
        assert corvane.version(bound, layout) == 7
        assert corvane.v7_unix_millis_in(bound, layout) == ms
    neighbours = [
        v7_at(m, c, r)
        for m in (ms - 1, ms + 1)
        if 0 <= m <= V7_MAX_MILLIS
        for c, r in ((0, 0), (COUNTER_MAX, RANDOM_MAX))
    ]
    assert not any(selects(layout, lo, hi, v) for v in neighbours)


@LAYOUTS
def test_minted_values_of_the_range_and_only_those_are_selected(layout):
    first, last = 1_700_000_000_001, 1_700_000_000_003
    minted = {ms: corvane.new_v7_batch(200, ms) + [corvane.new_v7(ms)] for ms in range(first - 1, last + 2)}
    buffer = bytearray(16 * 200)
    corvane.fill_v7_bytes(buffer, last)
    minted[last] += [uuid.UUID(bytes=bytes(buffer[i : i + 16])) for i in range(0, len(buffer), 16)]
    minted[V7_MAX_MILLIS] = corvane.new_v7_batch(100, V7_MAX_MILLIS)
    minted[0] = corvane.new_v7_batch(100, 0)

    lo, hi = corvane.v7_bounds(first, last, layout=layout)
    for ms, values in minted.items():
        assert all(selects(layout, lo, hi, v) == (first <= ms <= last) for v in values), ms
    for ms in (0, V7_MAX_MILLIS):
        lo, hi = corvane.v7_bounds(ms, layout=layout)
        assert all(selects(layout, lo, hi, v) for v in minted[ms])
        assert not any(selects(layout, lo, hi, v) for v in minted[first])


def test_datetimes_name_the_millisecond_they_fall_in():
    moment = datetime.datetime(2023, 11, 14, 22, 13, 20, 999, tzinfo=UTC)  # 1_700_000_000_000 ms + 999 us
    elsewhere = datetime.timezone(datetime.timedelta(hours=-5, minutes=-30))
    cases = [
        ((moment,), (1_700_000_000_000,)),
        ((moment.astimezone(elsewhere),), (1_700_000_000_000,)),
        ((moment, moment + datetime.timedelta(milliseconds=2)), (1_700_000_000_000, 1_700_000_000_002)),
        ((1_700_000_000_000, moment), (1_700_000_000_000, 1_700_000_000_000)),
        ((datetime.datetime(1970, 1, 1, tzinfo=UTC),), (0,)),
        ((datetime.datetime.max.replace(tzinfo=UTC),), (MAX_DATETIME_MILLIS,)),
    ]
    for given_args, millis in cases:
        assert corvane.v7_bounds(*given_args) == corvane.v7_bounds(*millis)
        assert corvane.v7_bounds(*given_args, layout=Layout.SQL) == corvane.v7_bounds(*millis, layout=2)
    value = corvane.new_v7()
    lo, hi = corvane.v7_bounds(corvane.v7_timestamp(value))
    assert lo <= value <= hi


def test_end_defaults_to_start_and_ints_by_index_are_accepted():
    assert corvane.v7_bounds(1_700_000_000_000) == corvane.v7_bounds(1_700_000_000_000, None)
    assert corvane.v7_bounds(Index(1_700_000_000_000), Index(1_700_000_000_000)) == corvane.v7_bounds(
        1_700_000_000_000, 1_700_000_000_000
    )
    assert corvane.v7_bounds(0, layout=1) == corvane.v7_bounds(0)


class NoOffset(datetime.tzinfo):
    """A tzinfo that knows no offset: such a datetime is naive."""

    def utcoffset(self, dt):
        return None


NAIVE = datetime.datetime(2024, 1, 1)


@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [
        ((-1,), {}, ValueError, f"start {FIT_48_BITS}, not -1 ms"),
        ((V7_LIMIT,), {}, ValueError, f"start {FIT_48_BITS}, not {V7_LIMIT} ms"),
        ((0, V7_LIMIT), {}, ValueError, f"end {FIT_48_BITS}, not {V7_LIMIT} ms"),
        (
            (datetime.datetime(1969, 12, 31, 23, 59, 59, 999_999, tzinfo=UTC),),
            {},
            ValueError,
            f"start {FIT_48_BITS}, not -1 ms",
        ),
        ((NAIVE,), {}, ValueError, "start is a naive datetime: give it a tzinfo, such as datetime.timezone.utc"),
        ((0, NAIVE), {}, ValueError, "end is a naive datetime: give it a tzinfo, such as datetime.timezone.utc"),
        ((NAIVE.replace(tzinfo=NoOffset()),), {}, ValueError, "start is a naive datetime"),
        ((5, 4), {}, ValueError, "end (4 ms) is before start (5 ms)"),
        ((V7_MAX_MILLIS, 0), {}, ValueError, f"end (0 ms) is before start ({V7_MAX_MILLIS} ms)"),
        (("0",), {}, TypeError, "argument 'start': must be Unix milliseconds (int) or an aware datetime, not str"),
        ((0, 1.5), {}, TypeError, "argument 'end': must be Unix milliseconds (int) or an aware datetime, not float"),
        (
            (datetime.date(2024, 1, 1),),
            {},
            TypeError,
            "argument 'start': must be Unix milliseconds (int) or an aware datetime, not date",
        ),
        ((0,), {"layout": 3}, ValueError, bad_layout(3)),
        ((0,), {"layout": 0}, ValueError, bad_layout(0)),
        ((0,), {"layout": None}, TypeError, "argument 'layout': 'NoneType' object cannot be interpreted as an integer"),
        ((0, 0, Layout.SQL), {}, TypeError, "takes from 1 to 2 positional arguments but 3 were given"),
        ((), {}, TypeError, "missing 1 required positional argument: 'start'"),
    ],
)
def test_refused_arguments_raise_with_a_message_naming_them(args, kwargs, error, message):
    with pytest.raises(error) as raised:
        corvane.v7_bounds(*args, **kwargs)
    assert message in str(raised.value)


def test_an_index_that_raises_its_own_error_propagates_it():
    class Broken:
        def __index__(self):
            raise ArithmeticError("from __index__")

    with pytest.raises(ArithmeticError, match="from __index__"):
        corvane.v7_bounds(Broken())
