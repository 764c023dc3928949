"""Argument binding, integer conversions and the argument-error rule: every call is a
row of (function, args, kwargs) and the exact exception it must raise."""

import uuid

import pytest

from corvane import _native as n
from support.facts import (
    COUNT_TOO_LARGE,
    NEGATIVE_TO_UNSIGNED,
    NOT_WHOLE,
    V7_LIMIT,
    V7_MAX_MILLIS,
    bad_layout,
    not_a_uuid,
)
from support.stand_ins import Index

U7 = uuid.UUID("01890a5d-ac96-774b-bcce-b302099a8057")
TOO_SMALL = "number too small to fit in target type"
TOO_LARGE = "number too large to fit in target type"
NOT_INT = "'{}' object cannot be interpreted as an integer"

CASES = [
    # missing required arguments: plural rules and the name list
    ("new_v6_batch", (), {}, TypeError, "new_v6_batch() missing 1 required positional argument: 'count'"),
    ("new_v5", (), {}, TypeError, "new_v5() missing 2 required positional arguments: 'namespace' and 'name'"),
    ("is_rfc", (), {}, TypeError, "is_rfc() missing 2 required positional arguments: 'uuid_value' and 'version'"),
    ("is_rfc", (), {"version": 7}, TypeError, "is_rfc() missing 1 required positional argument: 'uuid_value'"),
    ("is_rfc", (U7,), {"layout": 1}, TypeError, "is_rfc() missing 1 required positional argument: 'version'"),
    ("v6_unix_millis_in", (U7,), {}, TypeError, "v6_unix_millis_in() missing 1 required positional argument: 'layout'"),
    (
        "fill_v7_bytes",
        (),
        {"unix_millis": 1},
        TypeError,
        "fill_v7_bytes() missing 1 required positional argument: 'buffer'",
    ),
    # too many positional arguments, checked before any keyword
    ("new_v6", (1, 2), {}, TypeError, "new_v6() takes from 0 to 1 positional arguments but 2 were given"),
    ("new_v6", (1, 2), {"bogus": 3}, TypeError, "new_v6() takes from 0 to 1 positional arguments but 2 were given"),
    ("variant", (U7, 2), {}, TypeError, "variant() takes 1 positional arguments but 2 were given"),
    ("is_rfc", (U7, 7, 1, 4), {}, TypeError, "is_rfc() takes from 2 to 3 positional arguments but 4 were given"),
    (
        "v7_unix_millis_in",
        (U7, 1, 1),
        {},
        TypeError,
        "v7_unix_millis_in() takes 2 positional arguments but 3 were given",
    ),
    # keywords
    ("new_v7", (1,), {"unix_millis": 2}, TypeError, "new_v7() got multiple values for argument 'unix_millis'"),
    ("new_v7", (), {"ms": 1}, TypeError, "new_v7() got an unexpected keyword argument 'ms'"),
    ("new_v7", (), {"\udc80x": 1}, TypeError, "new_v7() got an unexpected keyword argument '\ufffd\ufffd\ufffdx'"),
    (
        "version",
        (U7,),
        {"layout": 1, "uuid_value": U7},
        TypeError,
        "version() got multiple values for argument 'uuid_value'",
    ),
    # an unknown keyword is reported before a missing argument
    ("new_v5", (), {"nam": "x"}, TypeError, "new_v5() got an unexpected keyword argument 'nam'"),
    # unsigned 32-bit: count and layout
    ("new_v7_batch", (-1,), {}, OverflowError, TOO_SMALL),
    ("new_v7_batch", (1 << 32,), {}, OverflowError, TOO_LARGE),
    ("new_v7_batch", (1.5,), {}, TypeError, "argument 'count': " + NOT_INT.format("float")),
    ("new_v6_batch", ("3",), {}, TypeError, "argument 'count': " + NOT_INT.format("str")),
    ("new_v7_batch", (1 << 63,), {}, OverflowError, "Python int too large to convert to C long"),
    ("new_v7_batch", (-(1 << 63) - 1,), {}, OverflowError, "Python int too large to convert to C long"),
    ("new_v7_batch", ((1 << 63) - 1,), {}, OverflowError, TOO_LARGE),
    ("new_v7_batch", (-(1 << 63),), {}, OverflowError, TOO_SMALL),
    ("new_v7_batch", (1 << 31,), {}, ValueError, COUNT_TOO_LARGE),
    ("new_v7_batch", (Index(1 << 40),), {}, OverflowError, TOO_LARGE),
    ("version", (U7, -1), {}, OverflowError, TOO_SMALL),
    ("version", (U7, 1 << 32), {}, OverflowError, TOO_LARGE),
    ("version", (U7, None), {}, TypeError, "argument 'layout': " + NOT_INT.format("NoneType")),
    ("version", (U7, 0), {}, ValueError, bad_layout(0)),
    # 32-bit edges, where a C long ends on Windows: the same results on every platform
    ("version", (U7, (1 << 32) - 1), {}, ValueError, bad_layout(4294967295)),
    ("version", (U7, 1 << 31), {}, ValueError, bad_layout(2147483648)),
    ("version", (U7, -(1 << 31) - 1), {}, OverflowError, TOO_SMALL),
    ("v7_unix_millis_in", (U7, Index((1 << 32) - 1)), {}, ValueError, bad_layout(4294967295)),
    # unsigned 8-bit: the version of is_rfc
    ("is_rfc", (U7, 256), {}, OverflowError, TOO_LARGE),
    ("is_rfc", (U7, -1), {}, OverflowError, TOO_SMALL),
    ("is_rfc", (U7, 1 << 31), {}, OverflowError, TOO_LARGE),
    ("is_rfc", (U7, 1 << 63), {}, OverflowError, "Python int too large to convert to C long"),
    ("is_rfc", (U7, 2.0), {}, TypeError, "argument 'version': " + NOT_INT.format("float")),
    # unsigned 64-bit: unix_millis keeps the interpreter's own range errors
    ("new_v7", (-1,), {}, OverflowError, NEGATIVE_TO_UNSIGNED),
    ("new_v6", (1 << 64,), {}, OverflowError, "int too big to convert"),
    ("new_v7", (Index(-5),), {}, OverflowError, NEGATIVE_TO_UNSIGNED),
    ("new_v7", (1.0,), {}, TypeError, "argument 'unix_millis': " + NOT_INT.format("float")),
    ("new_v6_batch", (1, "x"), {}, TypeError, "argument 'unix_millis': " + NOT_INT.format("str")),
    # name and buffer
    ("new_v5", (U7, bytearray(b"x")), {}, TypeError, "argument 'name': must be str or bytes"),
    ("new_v5", (1, 2), {}, TypeError, "argument 'name': must be str or bytes"),
    ("new_v5", (U7, "\udc80"), {}, UnicodeEncodeError, None),
    ("fill_v6_bytes", (b"",), {}, TypeError, "argument 'buffer': 'bytes' object cannot be cast as 'bytearray'"),
    (
        "fill_v7_bytes",
        (memoryview(bytearray(16)),),
        {},
        TypeError,
        "argument 'buffer': 'memoryview' object cannot be cast as 'bytearray'",
    ),
    # order inside a function: conversions, then value checks, then the UUID
    ("is_rfc", ("not a uuid", 300, 3), {}, OverflowError, TOO_LARGE),
    ("is_rfc", ("not a uuid", 7, 3), {}, ValueError, bad_layout(3)),
    ("version", ("not a uuid", 3), {}, ValueError, bad_layout(3)),
    ("version", ("not a uuid",), {}, TypeError, not_a_uuid("str")),
    ("variant", (None,), {}, TypeError, not_a_uuid("NoneType")),
    ("new_v7_batch", (n.MAX_V7_BATCH + 1, "x"), {}, TypeError, "argument 'unix_millis': " + NOT_INT.format("str")),
    ("new_v7_batch", (n.MAX_V7_BATCH + 1, V7_LIMIT), {}, ValueError, COUNT_TOO_LARGE),
    ("fill_v7_bytes", (bytearray(15), "x"), {}, TypeError, "argument 'unix_millis': " + NOT_INT.format("str")),
    ("fill_v7_bytes", (bytearray(15), 5), {}, ValueError, NOT_WHOLE),
    ("fill_v6_bytes", (b"", "x"), {}, TypeError, "argument 'buffer': 'bytes' object cannot be cast as 'bytearray'"),
]


@pytest.mark.parametrize("func, args, kwargs, exc, message", CASES)
def test_binding_errors(func, args, kwargs, exc, message):
    with pytest.raises(exc) as info:
        getattr(n, func)(*args, **kwargs)
    assert type(info.value) is exc
    if message is not None:
        assert info.value.args == (message,)


ACCEPTED = [
    # (function, args, kwargs, the same call with every argument by position)
    ("new_v5", (), {"name": "x", "namespace": U7}, (U7, "x")),
    ("new_v7", (), {"unix_millis": None}, ()),
    ("new_v7", (True,), {}, (1,)),
    ("new_v7", (Index(5),), {}, (5,)),
    ("is_rfc", (U7, 255), {}, (U7, 255, 1)),
    ("is_rfc", (), {"layout": 2, "version": 7, "uuid_value": U7}, (U7, 7, 2)),
    ("version", (U7, True), {}, (U7, 1)),
    ("v6_unix_millis_in", (U7,), {"layout": 2}, (U7, 2)),
    ("new_v6_batch", (), {"unix_millis": 0, "count": Index(2)}, (2, 0)),
    ("fill_v6_bytes", (), {"unix_millis": 0, "buffer": bytearray(16)}, (bytearray(16), 0)),
]


def comparable(value):
    """A time-ordered UUID as its version and time, since its other bits are random."""
    if isinstance(value, list):
        return [comparable(v) for v in value]
    if isinstance(value, uuid.UUID) and n.get_timestamp(value) is not None:
        return n.version(value), n.get_timestamp(value)
    return value


def outcome(func, args, kwargs):
    """A call's result and the UUIDs it wrote into its bytearray arguments."""
    result = getattr(n, func)(*args, **kwargs)
    buffers = [a for a in (*args, *kwargs.values()) if isinstance(a, bytearray)]
    written = [uuid.UUID(bytes=bytes(b[i : i + 16])) for b in buffers for i in range(0, len(b), 16)]
    return comparable(result), comparable(written)


@pytest.mark.parametrize("func, args, kwargs, positional", ACCEPTED)
def test_every_parameter_binds_by_position_or_keyword(func, args, kwargs, positional):
    # Each row gives what the positional call gives; one that reads the clock lies between
    # the positional calls made just before and just after it.
    before = outcome(func, positional, {})
    bound = outcome(func, args, kwargs)
    after = outcome(func, positional, {})
    assert before <= bound <= after, (before, bound, after)


def test_bool_and_index_convert_like_the_integers_they_stand_for():
    assert n.version(U7, True) == n.version(U7, 1) == 7
    assert n.v7_unix_millis(n.new_v7(True)) == 1
    assert n.v7_unix_millis(n.new_v7(Index(12345))) == 12345
    assert n.v7_unix_millis(n.new_v7(V7_MAX_MILLIS)) == V7_MAX_MILLIS


class MyInt(int):
    def __index__(self):  # an int subclass converts directly; __index__ is not asked
        raise AssertionError("__index__ called")


def test_int_subclass_converts_without_index():
    assert n.v7_unix_millis(n.new_v7(MyInt(42))) == 42


def test_type_error_is_renamed_and_keeps_only_its_cause():
    root = KeyError("root")

    class Failing:
        def __index__(self):
            raise TypeError("index failed") from root

    with pytest.raises(TypeError) as info:
        n.new_v7(Failing())
    err = info.value
    assert err.args == ("argument 'unix_millis': index failed",)
    assert err.__cause__ is root
    assert err.__context__ is None


def test_type_error_without_cause_gets_none():
    with pytest.raises(TypeError) as info:
        n.new_v6_batch(1.5)
    assert info.value.__cause__ is None
    assert info.value.__context__ is None


def test_type_error_subclass_passes_unchanged():
    class Special(TypeError):
        pass

    class Failing:
        def __index__(self):
            raise Special("mine")

    with pytest.raises(Special) as info:
        n.new_v7_batch(Failing())
    assert info.value.args == ("mine",)


def test_other_exceptions_from_index_pass_unchanged():
    class Failing:
        def __index__(self):
            raise ZeroDivisionError("inner")

    with pytest.raises(ZeroDivisionError, match="^inner$"):
        n.is_rfc(U7, Failing())


def test_unprintable_type_error_text_is_replaced(monkeypatch):
    # An exact TypeError whose str() fails, because its message object cannot be printed.
    class Failing:
        def __index__(self):
            raise TypeError(BadStr())

    class BadStr:
        def __str__(self):
            raise ValueError("no text")

    seen = []
    monkeypatch.setattr("sys.unraisablehook", lambda u: seen.append(u.exc_type))
    with pytest.raises(TypeError) as info:
        n.new_v7(Failing())
    assert info.value.args == ("argument 'unix_millis': <unprintable TypeError object>",)
    assert seen == [ValueError]


def test_unprintable_keyword_is_reported(monkeypatch):
    class Key(str):
        def __str__(self):
            raise ValueError("no text")

    seen = []
    monkeypatch.setattr("sys.unraisablehook", lambda u: seen.append(u.exc_type))
    with pytest.raises(TypeError) as info:
        n.new_v7(**{Key("nope"): 1})
    assert info.value.args == ("new_v7() got an unexpected keyword argument '<unprintable Key object>'",)
    assert seen == [ValueError]


def test_keyword_that_is_a_str_subclass_still_matches():
    class Key(str):
        pass

    assert n.v7_unix_millis(n.new_v7(**{Key("unix_millis"): 9})) == 9


@pytest.mark.parametrize("func", ["new_v4", "native_version", "_bind"])
def test_no_argument_functions_use_the_interpreters_check(func):
    with pytest.raises(TypeError, match=r"takes no arguments \(1 given\)"):
        getattr(n, func)(1)
    with pytest.raises(TypeError, match="takes no keyword arguments"):
        getattr(n, func)(x=1)
