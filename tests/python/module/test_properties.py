"""Every function of the module called with random positional and keyword arguments of
random types: whatever comes in, only TypeError, ValueError, OverflowError or the
caller's own exception (raised by its __index__, its `int` attribute and the like) comes
out, the interpreter survives, and no argument's reference count moves."""

import gc
import sys
import uuid

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from corvane import _native as n
from support.examples import scaled
from support.facts import V6_MAX_MILLIS, V7_LIMIT, V7_MAX_MILLIS
from support.stand_ins import HasInt, Index, RaisingInt

# Each function with its parameter names; the no-argument ones take none.
PARAMETERS = {
    "new_v4": (),
    "native_version": (),
    "_bind": (),
    "new_v5": ("namespace", "name"),
    "new_v6": ("unix_millis",),
    "new_v7": ("unix_millis",),
    "new_v6_batch": ("count", "unix_millis"),
    "new_v7_batch": ("count", "unix_millis"),
    "fill_v6_bytes": ("buffer", "unix_millis"),
    "fill_v7_bytes": ("buffer", "unix_millis"),
    "is_rfc": ("uuid_value", "version", "layout"),
    "version": ("uuid_value", "layout"),
    "v6_timestamp": ("uuid_value", "layout"),
    "v7_timestamp": ("uuid_value", "layout"),
    "get_timestamp": ("uuid_value", "layout"),
    "v6_unix_millis_in": ("uuid_value", "layout"),
    "v7_unix_millis_in": ("uuid_value", "layout"),
    "variant": ("uuid_value",),
    "v6_unix_millis": ("uuid_value",),
    "v7_unix_millis": ("uuid_value",),
    "v6_to_sql_order": ("uuid_value",),
    "v7_to_sql_order": ("uuid_value",),
    "v6_from_sql_order": ("uuid_value",),
    "v7_from_sql_order": ("uuid_value",),
}


class CallerError(Exception):
    """Raised by the caller's own objects; the module must let it through unchanged."""


class Unprintable:
    def __str__(self):
        raise CallerError("no text")


class UnprintableKey(str):
    def __str__(self):
        raise CallerError("no text")


class IndexRaising:
    """__index__ raising: the caller's error, a TypeError that cannot be printed, or
    a TypeError with a cause."""

    def __init__(self, kind):
        self.kind = kind

    def __index__(self):
        if self.kind == 0:
            raise CallerError("from __index__")
        if self.kind == 1:
            raise TypeError(Unprintable())
        raise TypeError("inner") from KeyError("cause")


class ByteArraySub(bytearray):
    pass


class StrSub(str):
    pass


class IntSub(int):
    pass


# Integers of every size, without counts that would make a batch of millions: the
# batch limits themselves are pinned down by the generator tests.
def _not_a_huge_count(v):
    return not 4096 <= v < 1 << 32


INTS = st.one_of(
    st.integers(-3, 300),
    st.sampled_from(
        [
            1 << 32,
            V7_LIMIT,
            V7_MAX_MILLIS,
            (1 << 64) - 1,
            1 << 64,
            -(1 << 63) - 1,
            V6_MAX_MILLIS,
            V6_MAX_MILLIS + 1,
            255,
            256,
            1_700_000_000_000,
        ]
    ),
    st.integers(-(1 << 200), 1 << 200).filter(_not_a_huge_count),
)
UUIDS = st.one_of(
    st.integers(0, (1 << 128) - 1).map(lambda i: uuid.UUID(int=i)),
    st.sampled_from([n.new_v6(1_700_000_000_000), n.new_v7(1_700_000_000_000), uuid.UUID(int=0)]),
)
VALUES = st.deferred(
    lambda: st.one_of(
        INTS,
        st.booleans(),
        INTS.map(IntSub),
        st.floats(allow_nan=True, allow_infinity=True),
        st.text(max_size=12),
        st.text(max_size=12).map(StrSub),
        st.binary(max_size=40),
        st.binary(max_size=64).map(bytearray),
        st.integers(0, 4).map(lambda k: ByteArraySub(16 * k)),
        st.integers(0, 4).map(lambda k: bytearray(16 * k)),
        st.binary(max_size=32).map(memoryview),
        st.none(),
        UUIDS,
        INTS.map(Index),
        st.one_of(st.floats(), st.text(max_size=3), st.none()).map(Index),
        st.integers(0, 2).map(IndexRaising),
        st.one_of(INTS, st.floats(), st.text(max_size=3), st.none(), INTS.map(Index)).map(HasInt),
        st.sampled_from([CallerError, AttributeError, TypeError]).map(
            lambda error: RaisingInt(error, "from the int attribute")
        ),
        st.just(Unprintable()),
    )
)

# The exceptions a call may end in.
DOCUMENTED = (TypeError, ValueError, OverflowError, CallerError)


def keyword_names(params):
    names = list(params) + ["ms", "uuid", "Layout"]
    return st.one_of(
        st.sampled_from(names), st.sampled_from(names).map(UnprintableKey), st.text(min_size=1, max_size=8)
    )


def _shared(obj):
    """Objects the whole interpreter shares, whose counts move for reasons of their own."""
    if obj is None or obj is True or obj is False:
        return True
    if type(obj) is int and -5 <= obj <= 256:
        return True
    return type(obj) in (str, bytes) and len(obj) <= 1


@pytest.mark.filterwarnings("ignore::pytest.PytestUnraisableExceptionWarning")
@pytest.mark.parametrize("name", sorted(PARAMETERS))
@settings(max_examples=scaled(80), deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(data=st.data())
def test_random_arguments_give_only_documented_errors_and_keep_counts(name, data):
    fn = getattr(n, name)
    params = PARAMETERS[name]
    args = data.draw(st.lists(VALUES, max_size=len(params) + 1), label="args")
    kwargs = data.draw(st.dictionaries(keyword_names(params), VALUES, max_size=len(params) + 1), label="kwargs")
    watched = [obj for obj in args + list(kwargs.values()) if not _shared(obj)]
    # An int drawn may also sit in Hypothesis's own data, whose garbage a collection during
    # the call would free: the counts are read with the collector held off.
    gc.collect()
    gc.disable()
    try:
        before = [sys.getrefcount(obj) for obj in watched]
        outcome = None
        try:
            fn(*args, **kwargs)
        except BaseException as error:  # noqa: BLE001  (anything else is what this test looks for)
            outcome = error
        if outcome is not None:
            assert isinstance(outcome, DOCUMENTED), f"{name}: {type(outcome).__name__}: {outcome!r}"
            outcome = None  # the traceback holds frames that refer to the arguments
        after = [sys.getrefcount(obj) for obj in watched]
    finally:
        gc.enable()
    assert after == before, [type(obj).__name__ for obj, b, a in zip(watched, before, after) if a != b]
