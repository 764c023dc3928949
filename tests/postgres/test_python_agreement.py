"""The extension and the Python package on the same values: what one mints, the other
reads alike, and both convert it to the same bytes."""

import datetime
import os
import re
import uuid

import pytest

import corvane
from support.facts import COUNTER_SPACE, GREGORIAN_EPOCH_MILLIS, V6_MAX_MILLIS, V7_MAX_MILLIS

MS = 1_700_000_000_123
NAMES = ["example.com", "", "ü and 日本", "a" * 300]
SHARED_PSQL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sql", "shared.psql")


def one(pg, query, *params):
    return pg.execute(query, params).fetchone()[0]


def test_values_the_extension_mints_read_alike_in_python(pg):
    rows = pg.execute(
        "SELECT u, uuid_version(u), uuid_unix_ms(u), uuid_timestamp(u), uuid_to_sql_order(u) FROM ("
        " SELECT uuid7() FROM generate_series(1, 200) UNION ALL SELECT uuid7_series(200)"
        " UNION ALL SELECT uuid7(to_timestamp(%s / 1000.0)) UNION ALL SELECT uuid6()"
        " UNION ALL SELECT uuid6('1970-01-01+00')) AS t(u)",
        (MS,),
    ).fetchall()
    for value, version, unix_ms, time, sql_order in rows:
        assert corvane.version(value) == version
        if version == 7:
            assert corvane.v7_unix_millis(value) == unix_ms
            assert corvane.v7_to_sql_order(value) == sql_order
            assert corvane.v7_from_sql_order(sql_order) == value
        else:
            assert corvane.v6_unix_millis(value) == unix_ms
            assert corvane.v6_to_sql_order(value) == sql_order
        assert corvane.get_timestamp(value) == time
    assert MS in {unix_ms for _, _, unix_ms, _, _ in rows}


@pytest.mark.parametrize("unix_ms", [0, 1, MS, V7_MAX_MILLIS])
def test_values_python_mints_read_alike_in_the_extension(pg, unix_ms):
    values = [corvane.new_v7(unix_ms), *corvane.new_v7_batch(3, unix_ms)]
    if unix_ms <= V6_MAX_MILLIS:
        values.append(corvane.new_v6(unix_ms))
    for value in values:
        version = corvane.version(value)
        sql_order = (corvane.v7_to_sql_order if version == 7 else corvane.v6_to_sql_order)(value)
        row = pg.execute(
            "SELECT uuid_version(%s), uuid_unix_ms(%s), uuid_to_sql_order(%s), uuid_to_rfc_order(%s),"
            " uuid_unix_ms(%s, 'sql'), uuid_version(%s, 'sql')",
            (value, value, value, sql_order, sql_order, sql_order),
        ).fetchone()
        assert row == (version, unix_ms, sql_order, value, unix_ms, version)


def test_the_bounds_are_pythons(pg):
    for start, end in [(0, 0), (MS, MS + 60_000), (V7_MAX_MILLIS, V7_MAX_MILLIS)]:
        lowest, highest = corvane.v7_bounds(start, end)
        at = "to_timestamp(%s::numeric / 1000)"
        assert pg.execute(f"SELECT uuid7_min({at}), uuid7_max({at})", (start, end)).fetchone() == (lowest, highest)


@pytest.mark.parametrize("name", NAMES)
def test_uuid5_is_pythons_for_text_and_bytes(pg, name):
    for namespace in (uuid.NAMESPACE_DNS, uuid.NAMESPACE_URL, corvane.new_v4()):
        expected = corvane.new_v5(namespace, name)
        assert expected == uuid.uuid5(namespace, name)
        assert one(pg, "SELECT uuid5(%s, %s::text)", namespace, name) == expected
        assert one(pg, "SELECT uuid5(%s, %s::bytea)", namespace, name.encode()) == expected


def test_a_v6_before_1970_reads_its_true_time(pg):
    # Python's readers stop at the epoch; the extension gives the time the value carries.
    value = uuid.UUID("00000000-0000-6000-8000-000000000000")
    assert corvane.v6_unix_millis(value) == 0
    gregorian_epoch = datetime.datetime(1582, 10, 15, tzinfo=datetime.timezone.utc)
    assert one(pg, "SELECT uuid_timestamp(%s)", value) == gregorian_epoch
    assert one(pg, "SELECT uuid_unix_ms(%s)", value) == GREGORIAN_EPOCH_MILLIS


def test_the_limits_pg_regress_names_are_the_known_answers(pg):
    # sql/shared.psql writes each limit once, as the server reads it; the server reads
    # them back into the milliseconds of the known answers.
    with open(SHARED_PSQL, encoding="utf-8") as text:
        limits = dict(re.findall(r"^\\set (\w+) '?([^'\n]*)'?$", text.read(), re.M))
    millis = {
        name: one(pg, "SELECT (extract(epoch FROM %s::timestamptz) * 1000)::bigint", limits[name])
        for name in ("v7_first", "v7_last", "v7_past", "v6_last", "v6_past", "before_1970")
    }
    assert millis == {
        "v7_first": 0,
        "v7_last": V7_MAX_MILLIS,
        "v7_past": V7_MAX_MILLIS + 1,
        "v6_last": V6_MAX_MILLIS,
        "v6_past": V6_MAX_MILLIS + 1,
        "before_1970": -1,
    }
    assert int(limits["counter_space"]) == COUNTER_SPACE
