"""The SQL functions against the Python package on the same values, SQLite's own uuid
functions against a table of what that extension documents, and every bad argument an
SQL error that names the function and the argument."""

import re
import uuid

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

import corvane
from corvane import Layout
from support.facts import (
    COUNTER_SPACE,
    GREGORIAN_EPOCH_MILLIS,
    GREGORIAN_OFFSET,
    V6_MAX_MILLIS,
    V7_LIMIT,
    V7_MAX_MILLIS,
    sql_out_of_range,
)
from support.sqlite_connections import query, scalar
from support.uuid_fields import v7_counter

T = 1_700_000_000_000
# Property tests share the test's one connection among their examples; the profile sets their number.
EXAMPLES = settings(deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])


def as_uuid(blob):
    assert isinstance(blob, bytes) and len(blob) == 16, blob
    return uuid.UUID(bytes=blob)


def test_uuid7_and_uuid6_carry_the_time_given_or_the_clock(db):
    for version, read in ((7, corvane.v7_unix_millis), (6, corvane.v6_unix_millis)):
        before = corvane.v7_unix_millis(corvane.new_v7())
        now, given_ = query(db, f"SELECT uuid{version}(), uuid{version}(?)", (T,))[0]
        after = corvane.v7_unix_millis(corvane.new_v7())
        for blob, expected in ((now, None), (given_, T)):
            value = as_uuid(blob)
            assert corvane.is_rfc(value, version)
            if expected is None:
                assert before <= read(value) <= after
            else:
                assert read(value) == expected
    for value in map(as_uuid, query(db, "SELECT uuid4(), uuid4()")[0]):
        assert corvane.is_rfc(value, 4)


def test_successive_uuid7_values_of_one_millisecond_step_the_counter(db):
    a, b, c = map(as_uuid, query(db, "SELECT uuid7(?), uuid7(?), uuid7(?)", (T, T, T))[0])
    assert (v7_counter(b) - v7_counter(a), v7_counter(c) - v7_counter(b)) == (1, 1)
    assert a < b < c


def test_the_extension_counter_is_not_the_packages(db):
    # Python minting between two SQL calls of one millisecond takes no value from the
    # extension's counter.
    first = as_uuid(scalar(db, "SELECT uuid7(?)", (T,)))
    corvane.new_v7_batch(1000, T)
    second = as_uuid(scalar(db, "SELECT uuid7(?)", (T,)))
    assert v7_counter(second) == v7_counter(first) + 1


@pytest.mark.parametrize(
    "time",
    [0, 1, T, V6_MAX_MILLIS, V7_MAX_MILLIS],
    ids=["epoch", "1 ms", "2023", "last v6 ms", "last v7 ms"],
)
def test_time_bounds_of_the_generators(db, sql_errors, time):
    value = as_uuid(scalar(db, "SELECT uuid7(?)", (time,)))
    assert corvane.v7_unix_millis(value) == time
    if time <= V6_MAX_MILLIS:
        assert corvane.v6_unix_millis(as_uuid(scalar(db, "SELECT uuid6(?)", (time,)))) == time
    else:
        with pytest.raises(sql_errors, match=re.escape(sql_out_of_range("uuid6: unix_ms", V6_MAX_MILLIS))):
            scalar(db, "SELECT uuid6(?)", (time,))


def test_whole_milliseconds_as_real_numbers_are_taken(db):
    # unixepoch() * 1000.0 gives a REAL; a whole number of milliseconds serves.
    value = as_uuid(scalar(db, "SELECT uuid7(?)", (float(T),)))
    assert corvane.v7_unix_millis(value) == T


@pytest.mark.parametrize(
    "name",
    ["example.com", "", "naïve ☃ name", "x" * 1000],
    ids=["ascii", "empty", "non-ascii", "long"],
)
def test_uuid5_is_the_standard_librarys(db, name):
    expected = uuid.uuid5(uuid.NAMESPACE_DNS, name)
    for namespace in (uuid.NAMESPACE_DNS.bytes, str(uuid.NAMESPACE_DNS), uuid.NAMESPACE_DNS.hex.upper()):
        assert as_uuid(scalar(db, "SELECT uuid5(?, ?)", (namespace, name))) == expected
    # A BLOB name is hashed as its bytes.
    assert as_uuid(scalar(db, "SELECT uuid5(?, ?)", (uuid.NAMESPACE_DNS.bytes, name.encode()))) == expected


@EXAMPLES
@given(st.integers(0, V7_MAX_MILLIS), st.integers(0, V6_MAX_MILLIS))
def test_orders_and_readers_agree_with_the_package(db, v7_time, v6_time):
    v7, v6 = corvane.new_v7(v7_time), corvane.new_v6(v6_time)
    for value, to_sql in ((v7, corvane.v7_to_sql_order), (v6, corvane.v6_to_sql_order)):
        sql = to_sql(value)
        # BLOB and text arguments read alike.
        for given_ in (value.bytes, str(value)):
            assert as_uuid(scalar(db, "SELECT uuid_to_sql_order(?)", (given_,))) == sql
        for given_ in (sql.bytes, str(sql)):
            assert as_uuid(scalar(db, "SELECT uuid_to_rfc_order(?)", (given_,))) == value
        expected_ms = (v7_time if value is v7 else v6_time,) * 2
        rows = query(db, "SELECT uuid_unix_ms(?), uuid_unix_ms(?, 'sql')", (value.bytes, sql.bytes))
        assert rows == [expected_ms]
        rfc, sql_ = value.bytes, sql.bytes
        versions = query(db, "SELECT uuid_version(?), uuid_version(?, 2), uuid_version(?, 'SQL')", (rfc, sql_, rfc))
        assert versions == [(value.version, value.version, corvane.version(value, Layout.SQL))]


def v6_of_timestamp(ticks):
    """A v6 value (RFC order) whose 60-bit timestamp is `ticks`, 100 ns since 1582-10-15."""
    return uuid.UUID(int=(ticks >> 12) << 80 | 0x6 << 76 | (ticks & 0xFFF) << 64 | 0x8000_0000_0000_0000 | 0x2A)


# (a v6 value's timestamp, its Unix millisecond: negative before 1970, rounded toward the past)
V6_TIMES = [
    (0, GREGORIAN_EPOCH_MILLIS),  # 1582-10-15T00:00:00Z, as `corvane inspect` prints it
    (GREGORIAN_OFFSET - 1, -1),  # 1969-12-31T23:59:59.9999999Z
    (GREGORIAN_OFFSET - 10_000, -1),  # 1969-12-31T23:59:59.999Z
    (GREGORIAN_OFFSET - 10_001, -2),
    (GREGORIAN_OFFSET, 0),
    (GREGORIAN_OFFSET + 9_999, 0),
    (GREGORIAN_OFFSET + 10_000, 1),
    ((1 << 60) - 1, V6_MAX_MILLIS),
]


@pytest.mark.parametrize("ticks, millis", V6_TIMES, ids=[f"{ticks:#x}" for ticks, _ in V6_TIMES])
def test_uuid_unix_ms_gives_a_v6_times_true_millisecond_in_both_orders(db, ticks, millis):
    value = v6_of_timestamp(ticks)
    in_sql_order = corvane.v6_to_sql_order(value)
    rows = query(db, "SELECT uuid_unix_ms(?), uuid_unix_ms(?, 'sql')", (value.bytes, in_sql_order.bytes))
    assert rows == [(millis, millis)]
    # The package's reader keeps its rule: 0 before 1970 (docs/sqlite.md says so).
    assert corvane.v6_unix_millis(value) == max(millis, 0)


@EXAMPLES
@given(st.integers(0, V7_MAX_MILLIS))
def test_v7_bounds_are_the_packages(db, time):
    low, high = corvane.v7_bounds(time)
    assert query(db, "SELECT uuid7_min(?), uuid7_max(?)", (time, time)) == [(low.bytes, high.bytes)]


@EXAMPLES
@given(st.binary(min_size=16, max_size=16))
def test_version_of_any_bytes_is_the_packages(db, raw):
    value = uuid.UUID(bytes=raw)
    expected = (corvane.version(value, Layout.RFC), corvane.version(value, Layout.SQL))
    assert query(db, "SELECT uuid_version(?, 'rfc'), uuid_version(?, 'sql')", (raw, raw)) == [expected]


# --- SQLite's own uuid functions --------------------------------------------------------

# Text forms, and what reads them: uuid_str(X) and uuid_blob(X) as SQLite's uuid extension
# (the value, or None: both give NULL), and corvane's own readers (the value, or None: an
# error). That extension documents 32 hex digits in either case, optionally inside {...},
# with "-" allowed between the pairs of digits; a 16-byte BLOB; NULL for anything else.
# Read from its parser: one "-" at most before each pair (the first included), "{" and "}"
# each optional on its own, and text read as a C string, up to its first NUL. corvane's
# readers take the same digits and dashes, braces only as a pair, and the whole text.
DNS = "6ba7b810-9dad-11d1-80b4-00c04fd430c8"
TEXT_FORMS = [
    (DNS, DNS, DNS),
    (DNS.upper(), DNS, DNS),
    (DNS.replace("-", ""), DNS, DNS),
    ("{" + DNS + "}", DNS, DNS),
    ("{" + DNS, DNS, None),
    (DNS + "}", DNS, None),
    ("-" + DNS, DNS, DNS),
    ("{-" + DNS + "}", DNS, DNS),
    ("-".join(DNS.replace("-", "")[i : i + 2] for i in range(0, 32, 2)), DNS, DNS),
    ("6ba7b810-9dad11d1-80b400c04fd430c8", DNS, DNS),
    (
        "00000000-0000-0000-0000-000000000000",
        "00000000-0000-0000-0000-000000000000",
        "00000000-0000-0000-0000-000000000000",
    ),
    (
        "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
        "ffffffff-ffff-ffff-ffff-ffffffffffff",
        "ffffffff-ffff-ffff-ffff-ffffffffffff",
    ),
    (DNS + "\x00trailing", DNS, None),
    (DNS + "\x00", DNS, None),
    (uuid.UUID(DNS).bytes, DNS, DNS),
    (DNS.replace("-", "--", 1), None, None),
    (DNS + "-", None, None),
    ("{" + DNS + "-}", None, None),
    ("6ba7b81-09dad11d180b400c04fd430c8", None, None),  # a "-" inside a pair
    ("{{" + DNS + "}", None, None),
    (DNS + "}}", None, None),
    ("}" + DNS, None, None),
    (" " + DNS, None, None),
    (DNS + " ", None, None),
    (DNS[:-1], None, None),
    (DNS + "0", None, None),
    (DNS.replace("c8", "g8"), None, None),
    (DNS.replace("6b", "６b"), None, None),  # full-width digit
    ("", None, None),
    ("{}", None, None),
    ("\x00" + DNS, None, None),
    (uuid.UUID(DNS).bytes[:15], None, None),
    (uuid.UUID(DNS).bytes + b"\x00", None, None),
    (b"", None, None),
    (5, None, None),
    (1.5, None, None),
    (None, None, None),
]
TEXT_FORM_IDS = [repr(c[0])[:40] for c in TEXT_FORMS]


@pytest.mark.parametrize("given, compat, _", TEXT_FORMS, ids=TEXT_FORM_IDS)
def test_uuid_str_and_uuid_blob_read_what_sqlites_extension_reads(db, given, compat, _):
    blob = None if compat is None else uuid.UUID(compat).bytes
    assert query(db, "SELECT uuid_str(?), uuid_blob(?)", (given, given)) == [(compat, blob)]


@pytest.mark.parametrize("given, _, read", TEXT_FORMS, ids=TEXT_FORM_IDS)
def test_corvanes_readers_take_braces_paired_and_the_whole_text(db, sql_errors, given, _, read):
    # uuid5's namespace stands for every reader of a UUID (they share one), and shows the
    # whole value it read.
    if given is None:
        assert scalar(db, "SELECT uuid5(?, '')", (given,)) is None
    elif read is None:
        with pytest.raises(sql_errors, match="uuid5: namespace must be a 16-byte BLOB or UUID text, not "):
            scalar(db, "SELECT uuid5(?, '')", (given,))
    else:
        assert scalar(db, "SELECT uuid5(?, '')", (given,)) == uuid.uuid5(uuid.UUID(read), "").bytes


def test_uuid_is_a_fresh_v4_as_lower_case_text(db):
    texts = [text for (text,) in query(db, "SELECT uuid() FROM (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3)")]
    assert len(set(texts)) == 3
    for text in texts:
        assert re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}", text), text


# --- NULL and bad arguments -------------------------------------------------------------

V4 = uuid.UUID("1e9f6a8b-2c3d-4e5f-8a6b-7c8d9e0f1a2b").bytes
V7 = corvane.v7_bounds(T)[0].bytes  # also recognised in neither order's other form
NULL_CALLS = [
    ("uuid7(?)", (None,)),
    ("uuid6(?)", (None,)),
    ("uuid5(?, 'name')", (None,)),
    ("uuid5(?, ?)", (V4, None)),
    ("uuid5(?, ?)", (None, 5)),  # NULL before a bad other argument
    ("uuid_version(?)", (None,)),
    ("uuid_version(?, ?)", (V4, None)),
    ("uuid_version(?, ?)", (b"short", None)),
    ("uuid_unix_ms(?)", (None,)),
    ("uuid_unix_ms(?, ?)", (V7, None)),
    ("uuid7_min(?)", (None,)),
    ("uuid7_max(?)", (None,)),
    ("uuid_to_sql_order(?)", (None,)),
    ("uuid_to_rfc_order(?)", (None,)),
    ("(SELECT count(*) FROM uuid7_series(?))", (None,)),
    ("(SELECT count(*) FROM uuid7_series(3, ?))", (None,)),
]


@pytest.mark.parametrize("call, params", NULL_CALLS, ids=[c[0] for c in NULL_CALLS])
def test_null_in_gives_null_out(db, call, params):
    expected = 0 if "count" in call else None
    assert scalar(db, f"SELECT {call}", params) == expected


UUID7_MS = sql_out_of_range("uuid7: unix_ms", V7_MAX_MILLIS)
UUID6_MS = sql_out_of_range("uuid6: unix_ms", V6_MAX_MILLIS)
SERIES_N = sql_out_of_range("uuid7_series: n", COUNTER_SPACE)
SERIES_MS = sql_out_of_range("uuid7_series: unix_ms", V7_MAX_MILLIS)
NOT_A_UUID = "must be a 16-byte BLOB or UUID text"
NOT_A_LAYOUT = "layout must be 1 or 'rfc' (RFC 9562 order), or 2 or 'sql' (SQL Server order)"
HOSTILE_CALLS = [
    # (call, params, the error message)
    ("uuid7(?)", (-1,), f"{UUID7_MS}, not -1"),
    ("uuid7(?)", (V7_LIMIT,), f"{UUID7_MS}, not {V7_LIMIT}"),
    ("uuid7(?)", (2**63 - 1,), f"{UUID7_MS}, not 9223372036854775807"),
    ("uuid7(?)", (-(2**63),), f"{UUID7_MS}, not -9223372036854775808"),
    ("uuid7(?)", (1.5,), f"{UUID7_MS}, not 1.5"),
    ("uuid7(?)", (-0.5,), f"{UUID7_MS}, not -0.5"),
    ("uuid7(1e999)", (), f"{UUID7_MS}, not Inf"),
    ("uuid7(?)", (float(V7_LIMIT),), f"{UUID7_MS}, not {V7_LIMIT}.0"),
    # A REAL is shown in the fewest digits that read back as the same number.
    ("uuid7(?)", (1797525136309.0002,), f"{UUID7_MS}, not 1797525136309.0002"),
    ("uuid7(?)", (0.1 + 0.2,), f"{UUID7_MS}, not 0.30000000000000004"),
    ("uuid7(?)", (1e300,), f"{UUID7_MS}, not 1.0e+300"),
    ("uuid6(?)", (V6_MAX_MILLIS + 0.5,), f"{UUID6_MS}, not {V6_MAX_MILLIS}.5"),
    ("uuid5(?, 'a')", (2.5e-8,), f"uuid5: namespace {NOT_A_UUID}, not 2.5e-08"),
    ("uuid7(?)", (str(T),), f"{UUID7_MS}, not text"),
    ("uuid7(?)", (b"\x01",), f"{UUID7_MS}, not a 1-byte BLOB"),
    ("uuid6(?)", (V6_MAX_MILLIS + 1,), f"{UUID6_MS}, not {V6_MAX_MILLIS + 1}"),
    ("uuid6(?)", (-1,), f"{UUID6_MS}, not -1"),
    ("uuid5(?, 'a')", (b"",), f"uuid5: namespace {NOT_A_UUID}, not a 0-byte BLOB"),
    ("uuid5(?, 'a')", (V4 + b"\x00",), f"uuid5: namespace {NOT_A_UUID}, not a 17-byte BLOB"),
    ("uuid5(?, 'a')", ("not a uuid",), f"uuid5: namespace {NOT_A_UUID}, not text that is no UUID"),
    ("uuid5(?, 'a')", (DNS + "\x00",), f"uuid5: namespace {NOT_A_UUID}, not text that is no UUID"),
    ("uuid5(?, 'a')", (7,), f"uuid5: namespace {NOT_A_UUID}, not 7"),
    ("uuid5(?, ?)", (V4, 5), "uuid5: name must be text or a BLOB, not 5"),
    ("uuid5(?, ?)", (V4, 2.5), "uuid5: name must be text or a BLOB, not 2.5"),
    ("uuid_version(?)", (V4[:15],), f"uuid_version: u {NOT_A_UUID}, not a 15-byte BLOB"),
    ("uuid_version(?)", (1.0,), f"uuid_version: u {NOT_A_UUID}, not 1.0"),
    ("uuid_version(?, ?)", (V4, 3), f"uuid_version: {NOT_A_LAYOUT}, not 3"),
    ("uuid_version(?, ?)", (V4, 0), f"uuid_version: {NOT_A_LAYOUT}, not 0"),
    ("uuid_version(?, ?)", (V4, 2**32 + 1), f"uuid_version: {NOT_A_LAYOUT}, not 4294967297"),
    ("uuid_version(?, ?)", (V4, "sqlserver"), f"uuid_version: {NOT_A_LAYOUT}, not text"),
    ("uuid_version(?, ?)", (V4, "sql\x00"), f"uuid_version: {NOT_A_LAYOUT}, not text"),
    ("uuid_version(?, ?)", (V4, b"sql"), f"uuid_version: {NOT_A_LAYOUT}, not a 3-byte BLOB"),
    ("uuid_version(?, ?)", (b"x", 9), f"uuid_version: u {NOT_A_UUID}, not a 1-byte BLOB"),  # u is read first
    ("uuid_unix_ms(?)", (V4,), "uuid_unix_ms: u is not a v6 or v7 UUID in RFC 9562 order"),
    ("uuid_unix_ms(?, 'sql')", (V7,), "uuid_unix_ms: u is not a v6 or v7 UUID in SQL Server order"),
    ("uuid_unix_ms(?)", ("{}",), f"uuid_unix_ms: u {NOT_A_UUID}, not text that is no UUID"),
    ("uuid7_min(?)", (-1,), f"{sql_out_of_range('uuid7_min: unix_ms', V7_MAX_MILLIS)}, not -1"),
    ("uuid7_max(?)", (V7_LIMIT,), f"{sql_out_of_range('uuid7_max: unix_ms', V7_MAX_MILLIS)}, not {V7_LIMIT}"),
    ("uuid7_max(?)", ("now",), f"{sql_out_of_range('uuid7_max: unix_ms', V7_MAX_MILLIS)}, not text"),
    ("uuid_to_sql_order(?)", (V4,), "uuid_to_sql_order: u is not a v6 or v7 UUID in RFC 9562 order"),
    # A v7 version nibble with the variant bits of Microsoft's GUIDs (110).
    (
        "uuid_to_sql_order(?)",
        (uuid.UUID("018bcfe5-6800-7000-c000-000000000000").bytes,),
        "uuid_to_sql_order: u is not a v6 or v7 UUID in RFC 9562 order",
    ),
    ("uuid_to_sql_order(?)", (b"\x00" * 32,), f"uuid_to_sql_order: u {NOT_A_UUID}, not a 32-byte BLOB"),
    ("uuid_to_rfc_order(?)", (V7,), "uuid_to_rfc_order: u is not a v6 or v7 UUID in SQL Server order"),
    ("uuid_to_rfc_order(?)", (V4,), "uuid_to_rfc_order: u is not a v6 or v7 UUID in SQL Server order"),
    ("(SELECT count(*) FROM uuid7_series(?))", (-1,), f"{SERIES_N}, not -1"),
    (
        "(SELECT count(*) FROM uuid7_series(?))",
        (COUNTER_SPACE + 1,),
        f"{SERIES_N}, not {COUNTER_SPACE + 1}",
    ),
    (
        "(SELECT count(*) FROM uuid7_series(?))",
        ("5",),
        f"{SERIES_N}, not text",
    ),
    (
        "(SELECT count(*) FROM uuid7_series(2, ?))",
        (V7_LIMIT,),
        f"{SERIES_MS}, not {V7_LIMIT}",
    ),
    ("(SELECT count(*) FROM uuid7_series(2, ?))", (0.25,), f"{SERIES_MS}, not 0.25"),
    (
        "(SELECT count(*) FROM uuid7_series(2, ?))",
        (V7_MAX_MILLIS - 0.5,),
        f"{SERIES_MS}, not {V7_MAX_MILLIS - 1}.5",
    ),
    ("(SELECT count(*) FROM uuid7_series)", (), "uuid7_series: n is required, as in uuid7_series(n)"),
]


@pytest.mark.parametrize("call, params, message", HOSTILE_CALLS, ids=[f"{c[0]} {c[1]!r}"[:60] for c in HOSTILE_CALLS])
def test_bad_arguments_are_sql_errors_naming_function_and_argument(db, sql_errors, call, params, message):
    with pytest.raises(sql_errors) as caught:
        query(db, f"SELECT {call}", params)
    assert message in str(caught.value)


def test_bad_arguments_read_from_a_table_stop_the_statement(db, sql_errors):
    # Values stored in a column keep their SQL types: each bad one fails its row.
    db.execute("CREATE TABLE inputs (x)")
    for given_ in (V4[:15], "nope", 12, 1.5, V4 + V4):
        db.execute("DELETE FROM inputs")
        db.execute("INSERT INTO inputs VALUES (?), (?)", (V4, given_))
        with pytest.raises(sql_errors, match="uuid_version: u must be a 16-byte BLOB or UUID text"):
            query(db, "SELECT uuid_version(x) FROM inputs")
