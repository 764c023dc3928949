"""corvane's values in a real PostgreSQL `uuid` column through psycopg 3: they go in as
the standard type, come back equal, sort in minting order and answer time-range queries
with v7_bounds. The server is the session's throwaway one (conftest.postgres)."""

import datetime
import random
import uuid

import pytest

import corvane
from support.facts import V7_MAX_MILLIS
from support.integration import integration_import

psycopg = integration_import("psycopg")

MS = 1_700_000_000_000


def from_buffer(buffer):
    return [uuid.UUID(bytes=bytes(buffer[i : i + 16])) for i in range(0, len(buffer), 16)]


def filled_v7(count, unix_millis=None):
    buffer = bytearray(16 * count)
    corvane.fill_v7_bytes(buffer, unix_millis)
    return from_buffer(buffer)


def insert(pg, values):
    """Inserts `values` into a fresh table `ids` in a shuffled order, so that any order
    read back comes from the server's comparison."""
    pg.execute("CREATE TABLE ids (id uuid PRIMARY KEY)")
    shuffled = list(values)
    random.shuffle(shuffled)
    with pg.cursor() as cursor:
        cursor.executemany("INSERT INTO ids (id) VALUES (%s)", [(v,) for v in shuffled])


def ids(pg, where="", params=()):
    return [row[0] for row in pg.execute(f"SELECT id FROM ids {where} ORDER BY id", params)]


@pytest.mark.parametrize(
    "mint",
    [
        lambda: [corvane.new_v7() for _ in range(200)],
        lambda: corvane.new_v7_batch(2000),
        lambda: filled_v7(2000),
        lambda: corvane.new_v7_batch(500, MS) + [corvane.new_v7(MS) for _ in range(100)] + filled_v7(500, MS),
        lambda: corvane.new_v7_batch(100, 0) + corvane.new_v7_batch(100, V7_MAX_MILLIS),
    ],
    ids=["new_v7", "new_v7_batch", "fill_v7_bytes", "one millisecond, every path", "first and last millisecond"],
)
def test_v7_values_come_back_equal_as_uuid_in_minting_order(pg, mint):
    minted = mint()
    insert(pg, minted)
    read = ids(pg)
    assert all(type(value) is uuid.UUID for value in read)
    assert read == minted


@pytest.mark.parametrize(
    "value",
    [
        corvane.new_v4(),
        corvane.new_v5(uuid.NAMESPACE_DNS, "example.com"),
        corvane.new_v6(),
        corvane.new_v7(),
        corvane.v7_to_sql_order(corvane.new_v7()),
    ],
    ids=["v4", "v5", "v6", "v7", "v7 in SQL order"],
)
def test_every_version_round_trips_and_the_server_reads_the_same_text(pg, value):
    text, back = pg.execute("SELECT %s::uuid::text, %s::uuid", (value, value)).fetchone()
    assert text == str(value)
    assert type(back) is uuid.UUID and back == value


def test_a_filled_buffer_goes_in_as_one_parameter(pg):
    """fill_v7_bytes builds no objects; the buffer travels as one bytea and the server
    cuts it into uuids, which still come back in minting order."""
    buffer = bytearray(16 * 10_000)
    corvane.fill_v7_bytes(buffer)
    pg.execute("CREATE TABLE ids (id uuid PRIMARY KEY)")
    pg.execute(
        "INSERT INTO ids (id) SELECT encode(substring(%(buf)s FROM i * 16 + 1 FOR 16), 'hex')::uuid"
        " FROM generate_series(0, length(%(buf)s) / 16 - 1) AS i ORDER BY random()",
        {"buf": bytes(buffer)},
    )
    assert ids(pg) == from_buffer(buffer)


def test_a_time_range_query_selects_exactly_the_values_minted_in_it(pg):
    first, last = MS + 10, MS + 12
    minted = {ms: corvane.new_v7_batch(30, ms) + [corvane.new_v7(ms)] for ms in range(first - 2, last + 3)}
    edges = [
        *corvane.v7_bounds(first - 1),  # the extremes just outside the range
        *corvane.v7_bounds(last + 1),
        *corvane.v7_bounds(first, last),  # the bounds themselves are v7 values of the range
    ]
    insert(pg, [v for values in minted.values() for v in values] + edges)

    lo, hi = corvane.v7_bounds(first, last)
    expected = sorted([v for ms, values in minted.items() if first <= ms <= last for v in values] + [lo, hi])
    assert ids(pg, "WHERE id BETWEEN %s AND %s", (lo, hi)) == expected
    assert ids(pg, "WHERE id >= %s AND id <= %s", corvane.v7_bounds(first - 1)) == sorted(minted[first - 1] + edges[:2])

    utc = datetime.timezone.utc
    start = datetime.datetime.fromtimestamp(first / 1000, utc)
    end = datetime.datetime.fromtimestamp(last / 1000, utc) + datetime.timedelta(microseconds=999)
    assert ids(pg, "WHERE id BETWEEN %s AND %s", corvane.v7_bounds(start, end)) == expected


def test_the_first_and_last_v7_millisecond_are_queried_alone(pg):
    oldest, newest = corvane.new_v7_batch(50, 0), corvane.new_v7_batch(50, V7_MAX_MILLIS)
    middle = corvane.new_v7_batch(50, MS)
    insert(pg, oldest + middle + newest)
    assert ids(pg, "WHERE id BETWEEN %s AND %s", corvane.v7_bounds(0)) == oldest
    assert ids(pg, "WHERE id BETWEEN %s AND %s", corvane.v7_bounds(V7_MAX_MILLIS)) == newest
    assert ids(pg, "WHERE id BETWEEN %s AND %s", corvane.v7_bounds(0, V7_MAX_MILLIS)) == oldest + middle + newest
