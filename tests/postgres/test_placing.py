"""Where the preloaded server's v7 values go, tried as a hostile tenant would: a role that is
no superuser, in a database of her own, cannot push the time of uuid7() ahead of the wall
clock by values nobody minted; the shared state is changed under its lock, seeded at random
when the server starts, and made beside another preloaded library's."""

import os
import time

import psycopg
import pytest
import servers
from sessions import in_sessions

from support.uuid_fields import v7_counter

# Each call asks for the whole counter space and reads one row of it.
ATTACK = (
    "SELECT count(*) FROM generate_series(1, %s) g,"
    " LATERAL (SELECT u FROM (SELECT uuid7_series(67108864 + 0 * g) AS u) s LIMIT 1) t"
)
# How far uuid7() is ahead of the wall clock, in milliseconds (negative when behind it).
LEAD = "SELECT extract(epoch FROM uuid_timestamp(uuid7()) - clock_timestamp()) * 1000"
# The documented lead: a counter wrap within the clock's millisecond moves the values on
# to the next one; only a further 2^26 values within that millisecond, which no server
# comes near, would add another.
DOCUMENTED_LEAD_MS = 1
# The docs' query for the rows of the last minute.
LAST_MINUTE = "SELECT count(*) FROM keyed WHERE id BETWEEN uuid7_min(now() - interval '1 minute') AND uuid7_max(now())"


def run_attack(conninfo, watch_conninfo, sessions, seconds, calls=20000):
    """`sessions` sessions run the attack until `seconds` have passed, while another
    session, in another database, samples the lead of uuid7() every 50 ms; returns the
    largest lead seen and the number of attack calls made."""
    deadline = time.monotonic() + seconds

    def attack(connection):
        made = 0
        while time.monotonic() < deadline:
            made += connection.execute(ATTACK, (calls,)).fetchone()[0]
        return made

    leads = []
    with psycopg.connect(watch_conninfo, autocommit=True) as watch:

        def sample():
            leads.append(float(watch.execute(LEAD).fetchone()[0]))
            time.sleep(0.05)

        made = in_sessions(conninfo, sessions, attack, while_running=sample)
        sample()
    return max(leads), sum(made)


def test_a_tenant_cannot_push_uuid7_ahead_of_the_clock(tenant, preloaded_server):
    lead, calls = run_attack(tenant, preloaded_server.conninfo, sessions=4, seconds=4)
    assert calls > 0
    assert lead <= DOCUMENTED_LEAD_MS, f"uuid7() ran {lead} ms ahead of the clock after {calls} calls"
    # Rows minted just after, in another database, are found by the last minute's bounds.
    with psycopg.connect(preloaded_server.conninfo, autocommit=True) as connection:
        connection.execute("CREATE TABLE keyed (id uuid PRIMARY KEY DEFAULT uuid7(), note text)")
        try:
            connection.execute("INSERT INTO keyed (note) VALUES ('first')")
            connection.execute("INSERT INTO keyed (note) VALUES ('second')")
            assert connection.execute(LAST_MINUTE).fetchone()[0] == 2
        finally:
            connection.execute("DROP TABLE keyed")


def test_an_open_series_keeps_its_chunks_and_lets_values_minted_meanwhile_between_them(tenant, preloaded_server):
    # A series hands its rows out a chunk of 512 at a time: a value minted in another
    # session while it is read sorts after the chunks already handed out and before the
    # next. (In the select list, a series is read row by row; in FROM, all at once.)
    with psycopg.connect(tenant) as reader, psycopg.connect(preloaded_server.conninfo, autocommit=True) as other:
        with reader.cursor(name="series") as series:
            series.execute("SELECT uuid7_series(2000)")
            rows = [row[0] for row in series.fetchmany(1)]
            meanwhile = other.execute("SELECT uuid7()").fetchone()[0]
            rows += [row[0] for row in series.fetchall()]
    assert len(rows) == 2000 and rows == sorted(rows)
    assert rows[511] < meanwhile < rows[512]


def test_sessions_minting_at_once_never_share_a_millisecond_and_counter(tenant):
    def mint(connection):
        return [row[0] for row in connection.execute("SELECT uuid7() FROM generate_series(1, 300000)")]

    values = [value for mine in in_sessions(tenant, 4, mint) for value in mine]
    prefixes = {value.int >> 48 for value in values}  # all but the 48 random bits: the millisecond and counter
    assert len(values) == 1_200_000
    assert len(values) - len(prefixes) == 0


def first_counters(conninfo):
    """The counter fields of the first uuid7() and the first uuid7(ts) of a fresh state."""
    with psycopg.connect(conninfo, autocommit=True) as connection:
        clock, given = connection.execute("SELECT uuid7(), uuid7('2030-01-01+00')").fetchone()
    return v7_counter(clock), v7_counter(given)


def test_the_shared_state_is_seeded_at_random_when_the_server_starts(fresh_server):
    seen = []
    for _ in range(3):
        server = fresh_server({"shared_preload_libraries": "corvane"})
        seen.append(first_counters(server.conninfo))
        server.stop()
    assert all(1 <= clock <= 512 and 1 <= given <= 512 for clock, given in seen), seen
    assert len(set(seen)) > 1, seen


def test_each_backend_is_seeded_at_random_without_preloading(plain_server):
    seen = [first_counters(plain_server.conninfo) for _ in range(3)]
    assert all(1 <= clock <= 512 and 1 <= given <= 512 for clock, given in seen), seen
    assert len(set(seen)) > 1, seen


@pytest.mark.parametrize("libraries", ["corvane,pg_stat_statements", "pg_stat_statements,corvane"])
def test_preloaded_beside_another_library_with_shared_memory(fresh_server, libraries):
    # Each library's start-up hooks call the ones they replaced: both work, in either order.
    libdir = servers.pg_config(os.environ["CORVANE_PG_CONFIG"], "pkglibdir")
    if not os.path.exists(os.path.join(libdir, "pg_stat_statements.so")):
        pytest.skip(f"this server has no pg_stat_statements in {libdir}")
    server = fresh_server({"shared_preload_libraries": libraries}, ["pg_stat_statements"])
    with psycopg.connect(server.conninfo, autocommit=True) as first, psycopg.connect(server.conninfo) as second:
        values = []
        for _ in range(200):
            values.append(first.execute("SELECT uuid7()").fetchone()[0])
            values.append(second.execute("SELECT uuid7()").fetchone()[0])
        # The view answers only where the library's shared memory was made.
        calls = first.execute("SELECT sum(calls) FROM pg_stat_statements WHERE query = 'SELECT uuid7()'")
        assert calls.fetchone()[0] > 0
    assert values == sorted(values)
