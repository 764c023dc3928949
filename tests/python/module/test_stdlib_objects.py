"""The standard-library objects the module makes and reads: UUIDs made without their
constructor, UUIDs read through `int`, and UTC datetimes made from their pickled state."""

import copy
import datetime
import pickle
import uuid
import weakref

import pytest
from hypothesis import given, strategies as st

from corvane import _native as n
from support.facts import MAX_DATETIME_MILLIS, V6_MAX_MILLIS, V7_MAX_MILLIS, not_a_uuid
from support.stand_ins import HasInt, RaisingInt
from support.uuid_fields import v6_at, v7_at

EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
any_int128 = st.integers(0, (1 << 128) - 1)


def made(value):
    """A UUID built by the module from arbitrary bytes (two conversions cancel out)."""
    return n.v7_from_sql_order(n.v7_to_sql_order(uuid.UUID(int=value)))


@given(any_int128)
def test_made_uuid_is_indistinguishable_from_the_constructed_one(value):
    ours, theirs = made(value), uuid.UUID(int=value)
    assert type(ours) is uuid.UUID
    assert ours == theirs and hash(ours) == hash(theirs)
    assert (str(ours), repr(ours), ours.bytes, ours.bytes_le, ours.hex, ours.urn) == (
        str(theirs),
        repr(theirs),
        theirs.bytes,
        theirs.bytes_le,
        theirs.hex,
        theirs.urn,
    )
    assert ours.fields == theirs.fields
    assert (ours.version, ours.variant, ours.is_safe) == (theirs.version, theirs.variant, uuid.SafeUUID.unknown)
    assert not ours < theirs and not ours > theirs


@pytest.mark.parametrize("value", [0, (1 << 128) - 1, 0x0123456789ABCDEF0123456789ABCDEF])
def test_made_uuid_pickles_copies_and_is_immutable(value):
    ours = made(value)
    assert ours.int == value
    for restored in (pickle.loads(pickle.dumps(ours, protocol)) for protocol in range(pickle.HIGHEST_PROTOCOL + 1)):
        assert type(restored) is uuid.UUID and restored == ours and restored.is_safe == ours.is_safe
    assert copy.copy(ours) == ours and copy.deepcopy(ours) == ours
    assert weakref.ref(ours)() is ours
    theirs = uuid.UUID(int=value)
    for attr in ("int", "is_safe", "other"):
        with pytest.raises(TypeError) as expected:
            setattr(theirs, attr, 1)
        with pytest.raises(TypeError) as info:
            setattr(ours, attr, 1)
        assert info.value.args == expected.value.args
    assert ours.int == value
    with pytest.raises(AttributeError):
        ours.__dict__


def test_every_generator_returns_a_plain_uuid():
    for value in (
        n.new_v4(),
        n.new_v5(uuid.NAMESPACE_DNS, "x"),
        n.new_v6(),
        n.new_v7(),
        *n.new_v7_batch(2),
        *n.new_v6_batch(2),
    ):
        assert type(value) is uuid.UUID
        assert value == uuid.UUID(int=value.int)
        assert value.is_safe is uuid.SafeUUID.unknown


class MyAttributeError(AttributeError):
    pass


READS = [
    (HasInt((1 << 128) - 1), None, None),
    (HasInt(0), None, None),
    (HasInt(True), None, None),
    (HasInt(-1), OverflowError, None),
    (HasInt(1 << 128), OverflowError, None),
    (HasInt("x"), TypeError, None),
    (HasInt(1.0), TypeError, None),
    ("text", TypeError, not_a_uuid("str")),
    (None, TypeError, not_a_uuid("NoneType")),
    (b"0123456789abcdef", TypeError, not_a_uuid("bytes")),
    (RaisingInt(MyAttributeError, "gone"), TypeError, not_a_uuid("RaisingInt")),
    (RaisingInt(ValueError, "bad"), ValueError, "bad"),
]


@pytest.mark.parametrize("obj, exc, message", READS)
def test_read_uuid(obj, exc, message):
    if exc is None:
        assert n.v7_from_sql_order(n.v7_to_sql_order(obj)).int == int(obj.int)
        return
    with pytest.raises(exc) as info:
        n.variant(obj)
    assert type(info.value) is exc
    if message is not None:
        assert info.value.args == (message,)
    if exc is TypeError and message is not None:
        # The AttributeError is dropped, not chained.
        assert info.value.__cause__ is None and info.value.__context__ is None


def test_uuid_subclass_is_read_through_its_int():
    class Sub(uuid.UUID):
        pass

    value = Sub(int=0x1234)
    assert n.v7_to_sql_order(value) == n.v7_to_sql_order(uuid.UUID(int=0x1234))


def check_utc(result, ms):
    assert result == EPOCH + datetime.timedelta(milliseconds=ms)
    assert type(result) is datetime.datetime
    assert result.tzinfo is datetime.timezone.utc and result.fold == 0


@given(st.integers(0, MAX_DATETIME_MILLIS))
def test_v7_datetimes_match_the_standard_library(ms):
    value = v7_at(ms)
    check_utc(n.v7_timestamp(value), ms)
    check_utc(n.get_timestamp(value), ms)


@given(st.integers(0, V6_MAX_MILLIS))
def test_v6_datetimes_match_the_standard_library(ms):
    value = v6_at(ms)
    check_utc(n.v6_timestamp(value), ms)
    check_utc(n.get_timestamp(value), ms)


@pytest.mark.parametrize(
    "ms, expected",
    [
        (0, datetime.datetime(1970, 1, 1)),
        (951_782_400_000, datetime.datetime(2000, 2, 29)),
        (1, datetime.datetime(1970, 1, 1, microsecond=1000)),
        (MAX_DATETIME_MILLIS, datetime.datetime(9999, 12, 31, 23, 59, 59, 999000)),
    ],
)
def test_datetime_landmarks(ms, expected):
    assert n.v7_timestamp(v7_at(ms)) == expected.replace(tzinfo=datetime.timezone.utc)


def test_latest_v6_time_and_times_before_1970():
    assert n.v6_timestamp(v6_at(V6_MAX_MILLIS)) == datetime.datetime(
        5236, 3, 31, 21, 21, 0, 684000, tzinfo=datetime.timezone.utc
    )
    # A Gregorian timestamp before the Unix epoch reads as 0.
    before_epoch = uuid.UUID(int=0x1B21DD21_3814_6000_8000_000000000000 - (1 << 80))
    assert n.v6_unix_millis(before_epoch) == 0
    assert n.v6_timestamp(before_epoch) == EPOCH


@pytest.mark.parametrize("ms", [MAX_DATETIME_MILLIS + 1, V7_MAX_MILLIS])
def test_datetime_past_year_9999(ms):
    for call in (n.v7_timestamp, n.get_timestamp):
        with pytest.raises(OverflowError) as info:
            call(v7_at(ms))
        assert info.value.args == ("embedded timestamp is past datetime's year-9999 ceiling",)
    assert n.v7_unix_millis(v7_at(ms)) == ms
