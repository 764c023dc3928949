"""Every module function against the C exports of the same shared object, on the same
bytes. Both run the one core, so any difference is in the module's own code."""

import ctypes
import datetime
import uuid

import pytest
from hypothesis import given, strategies as st

import corvane
from corvane import _native as n
from support.cexports import CBytes
from support.facts import COUNTER_SPACE, MAX_DATETIME_MILLIS
from support.uuid_fields import v7_counter

EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
values = st.binary(min_size=16, max_size=16)
# Random bytes rarely form v6/v7 RFC values; bias a share of them towards those.
time_ordered = st.tuples(values, st.sampled_from([0x60, 0x70]), st.integers(0x80, 0xBF)).map(
    lambda t: t[0][:6] + bytes([t[1] | t[0][6] & 0x0F]) + t[0][7:8] + bytes([t[2]]) + t[0][9:]
)
inputs = st.one_of(
    values,
    time_ordered,
    time_ordered.map(lambda b: bytes(n.v7_to_sql_order(uuid.UUID(bytes=b)).bytes)),
    time_ordered.map(lambda b: bytes(n.v6_to_sql_order(uuid.UUID(bytes=b)).bytes)),
)


def as_datetime_or_error(ms):
    return EPOCH + datetime.timedelta(milliseconds=ms) if ms <= MAX_DATETIME_MILLIS else OverflowError


def call_or_error(fn, *args):
    try:
        return fn(*args)
    except OverflowError:
        return OverflowError


@given(raw=inputs, layout=st.sampled_from([1, 2]))
def test_inspection_matches_the_c_exports(raw, layout, clib):
    u, c = uuid.UUID(bytes=raw), CBytes.of(raw)
    assert n.version(u, layout) == clib.uuid_version(c, layout)
    assert n.variant(u) == clib.uuid_variant(c)
    for version in (0, 4, 6, 7, 15, 16, 255):
        assert n.is_rfc(u, version, layout) is clib.uuid_is_rfc(c, version, layout)
    assert n.v6_unix_millis(u) == clib.uuid_v6_unix_millis(c)
    assert n.v7_unix_millis(u) == clib.uuid_v7_unix_millis(c)
    assert n.v6_unix_millis_in(u, layout) == clib.uuid_v6_unix_millis_in(c, layout)
    assert n.v7_unix_millis_in(u, layout) == clib.uuid_v7_unix_millis_in(c, layout)
    assert n.v6_timestamp(u, layout) == as_datetime_or_error(clib.uuid_v6_unix_millis_in(c, layout))
    assert call_or_error(n.v7_timestamp, u, layout) == as_datetime_or_error(clib.uuid_v7_unix_millis_in(c, layout))

    millis = ctypes.c_uint64(0)
    found = clib.uuid_get_timestamp(c, layout, ctypes.byref(millis))
    expected = None if found == 0 else as_datetime_or_error(millis.value)
    assert call_or_error(n.get_timestamp, u, layout) == expected


@given(raw=values)
def test_conversions_match_the_c_exports(raw, clib):
    u = uuid.UUID(bytes=raw)
    for ours, theirs in (
        (n.v6_to_sql_order, clib.uuid_v6_to_sql_order),
        (n.v6_from_sql_order, clib.uuid_v6_to_rfc_order),
        (n.v7_to_sql_order, clib.uuid_v7_to_sql_order),
        (n.v7_from_sql_order, clib.uuid_v7_to_rfc_order),
    ):
        c = CBytes.of(raw)
        theirs(c)
        result = ours(u)
        assert result.bytes == bytes(c)
        assert result is not u and u.bytes == raw


@given(values)
def test_conversions_round_trip(raw):
    u = uuid.UUID(bytes=raw)
    assert n.v6_from_sql_order(n.v6_to_sql_order(u)) == u
    assert n.v7_from_sql_order(n.v7_to_sql_order(u)) == u


def test_native_version_decodes_corvane_version(clib):
    packed = clib.corvane_version()
    assert n.native_version() == f"{packed >> 16}.{packed >> 8 & 0xFF}.{packed & 0xFF}"


def test_sql_order_forms_of_a_fresh_v7():
    value = n.new_v7()
    sql = n.v7_to_sql_order(value)
    assert n.version(sql, 2) == 7 and n.is_rfc(sql, 7, 2)
    assert n.get_timestamp(sql, 2) == n.get_timestamp(value)
    assert n.is_rfc(value, 4) is False and n.is_rfc(sql, 0, 2) is False


@pytest.mark.parametrize("is_rfc", [n.is_rfc, corvane.is_rfc], ids=["module", "package"])
def test_is_rfc_agrees_with_the_standard_library_for_every_version(is_rfc):
    """The standard library's version is None unless the variant is RFC 9562's."""
    v6, v7 = n.new_v6(), n.new_v7()
    ncs = uuid.UUID("00000000-0000-7000-4000-000000000000")
    for value in (
        v6,
        v7,
        n.new_v4(),
        uuid.UUID("00000000-0000-f000-8000-000000000000"),
        uuid.UUID("00000000-0000-0000-8000-000000000000"),
        ncs,
    ):
        for version in range(256):
            assert is_rfc(value, version) is (value.version == version), (value, version)
    for value, sql in ((v6, n.v6_to_sql_order(v6)), (v7, n.v7_to_sql_order(v7))):
        for version in range(256):
            assert is_rfc(sql, version, 2) is (value.version == version), (sql, version)


def test_a_v4_value():
    value = n.new_v4()
    assert (n.version(value), n.variant(value), n.is_rfc(value, 4), n.get_timestamp(value)) == (4, 2, True, None)


@given(namespace=values, name=st.one_of(st.text(max_size=40), st.binary(max_size=300)))
def test_v5_matches_the_c_export_and_the_standard_library(namespace, name, clib):
    ns = uuid.UUID(bytes=namespace)
    data = name.encode("utf-8") if isinstance(name, str) else name
    out = CBytes.zeros(16)
    assert clib.uuid_new_v5(CBytes.of(namespace), CBytes.of(data) if data else None, len(data), out) == 0
    ours = n.new_v5(ns, name)
    assert ours.bytes == bytes(out)
    if isinstance(name, str):
        assert ours == uuid.uuid5(ns, name)


def test_v5_name_forms():
    ns = uuid.NAMESPACE_URL

    class S(str):
        pass

    class B(bytes):
        pass

    assert n.new_v5(ns, "") == n.new_v5(ns, b"")
    assert n.new_v5(ns, "\u00e9") == n.new_v5(ns, b"\xc3\xa9")
    assert n.new_v5(ns, S("abc")) == n.new_v5(ns, B(b"abc")) == uuid.uuid5(ns, "abc")
    long_name = "x" * 100_000
    assert n.new_v5(ns, long_name) == uuid.uuid5(ns, long_name)


def test_module_and_c_callers_share_one_counter(clib):
    t = 1_700_000_000_000
    out = CBytes.zeros(16)
    assert clib.uuid_new_v7(t, out) == 0
    from_c = uuid.UUID(bytes=bytes(out))
    from_module = n.new_v7(t)
    batch = CBytes.zeros(32)
    assert clib.uuid_new_v7_batch(t, 2, batch) == 0
    after = n.new_v7_batch(1, t)[0]
    fields = [v7_counter(v) for v in (from_c, from_module, uuid.UUID(bytes=bytes(batch)[16:]), after)]
    assert [(f - fields[0]) % COUNTER_SPACE for f in fields] == [0, 1, 3, 4]
    assert {n.v7_unix_millis(v) for v in (from_c, from_module)} == {t}
