"""Order across backends: with shared_preload_libraries = 'corvane', a uuid7() minted after
another value has been returned, in any session, sorts after it; without preloading, only
the values of one backend keep their order."""

import threading
import time

import psycopg
import pytest
from sessions import in_sessions

SESSIONS = 6
CALLS = 1500


def mint_concurrently(conninfo, sessions, calls, query="SELECT uuid7()"):
    """Each session mints `calls` values one statement at a time, all sessions at once;
    every value comes with the client's clock before the call was sent and after it came
    back."""

    def mint(connection):
        mine = []
        for _ in range(calls):
            sent = time.perf_counter_ns()
            (value,) = connection.execute(query).fetchone()
            mine.append((sent, time.perf_counter_ns(), value))
        return mine

    return [record for mine in in_sessions(conninfo, sessions, mint) for record in mine]


def out_of_order(records):
    """Values minted after another had come back, yet sorting below it: for each value in
    the order of sending, the highest value returned before it was sent must be lower."""
    returns = sorted((returned, value) for _, returned, value in records)
    late = []
    highest, i = None, 0
    for sent, _, value in sorted(records, key=lambda record: record[0]):
        while i < len(returns) and returns[i][0] < sent:
            highest = returns[i][1] if highest is None else max(highest, returns[i][1])
            i += 1
        if highest is not None and not value > highest:
            late.append((highest, value))
    return late


def test_concurrent_backends_mint_in_one_order_when_preloaded(preloaded_server):
    records = mint_concurrently(preloaded_server.conninfo, SESSIONS, CALLS)
    values = [value for _, _, value in records]
    assert len(set(values)) == len(values) == SESSIONS * CALLS
    assert out_of_order(records) == []


def test_concurrent_series_and_single_values_keep_one_order_when_preloaded(preloaded_server):
    # A series' values are one run: they come back as one array, every one of them after
    # what was returned before the call, and before what is minted after it.
    records = mint_concurrently(preloaded_server.conninfo, 4, 300, "SELECT array_agg(u) FROM uuid7_series(50) u")
    flat = [(sent, returned, value) for sent, returned, run in records for value in run]
    assert all(run == sorted(run) for _, _, run in records)
    assert len({value for _, _, value in flat}) == len(flat)
    assert out_of_order([(sent, returned, run[0]) for sent, returned, run in records]) == []


def hand_off(conninfo, rounds):
    """Two sessions take turns: one mints, signals the other, which mints, and so on."""
    values = []
    with psycopg.connect(conninfo, autocommit=True) as first, psycopg.connect(conninfo, autocommit=True) as second:
        turn = [threading.Event(), threading.Event()]

        def take_turns(connection, mine, theirs, start):
            for i in range(rounds):
                if i or not start:
                    mine.wait()
                    mine.clear()
                values.append(connection.execute("SELECT uuid7()").fetchone()[0])
                theirs.set()

        other = threading.Thread(target=take_turns, args=(second, turn[1], turn[0], False))
        other.start()
        take_turns(first, turn[0], turn[1], True)
        other.join()
    return values


def test_a_value_minted_after_another_session_signals_sorts_after_it_when_preloaded(preloaded_server):
    values = hand_off(preloaded_server.conninfo, 400)
    assert len(values) == 800
    assert values == sorted(values)


def test_without_preloading_two_sessions_of_one_millisecond_interleave(plain_server):
    # What the docs say plainly: each backend keeps its own counter, so values of two
    # sessions within one millisecond sort by their counters, not their minting order.
    values = hand_off(plain_server.conninfo, 400)
    same_ms = [(a, b) for a, b in zip(values, values[1:]) if a.int >> 80 == b.int >> 80]
    if len(same_ms) < 50:
        pytest.skip(f"only {len(same_ms)} hand-offs fell within one millisecond on this machine")
    assert any(b < a for a, b in same_ms)


def test_within_one_backend_values_rise_without_preloading(pg):
    values = [pg.execute("SELECT uuid7()").fetchone()[0] for _ in range(2000)]
    values += [row[0] for row in pg.execute("SELECT uuid7_series(5000)")]
    values += [pg.execute("SELECT uuid7()").fetchone()[0] for _ in range(100)]
    assert values == sorted(values) and len(set(values)) == len(values)


def test_the_shared_position_survives_sessions_and_parallel_workers(preloaded_server):
    # A value minted in a new session, and by parallel workers, sorts after all before.
    # (Text compares as the uuid does: fixed width, lower-case hex; max(uuid) is 16's.)
    with psycopg.connect(preloaded_server.conninfo, autocommit=True) as connection:
        before = connection.execute("SELECT max(u::text) FROM uuid7_series(1000) u").fetchone()[0]
        connection.execute("CREATE TABLE wide AS SELECT g FROM generate_series(1, 200000) g")
        connection.execute("SET max_parallel_workers_per_gather = 2")
        connection.execute("SET parallel_setup_cost = 0")
        connection.execute("SET parallel_tuple_cost = 0")
        connection.execute("SET min_parallel_table_scan_size = 0")
        query = "SELECT min(uuid7()::text), max(uuid7()::text) FROM wide"
        plan = "\n".join(row[0] for row in connection.execute("EXPLAIN " + query))
        lowest, highest = connection.execute(query).fetchone()
        connection.execute("DROP TABLE wide")
    with psycopg.connect(preloaded_server.conninfo, autocommit=True) as connection:
        after = connection.execute("SELECT uuid7()::text").fetchone()[0]
    assert "Parallel" in plan
    assert before < lowest <= highest < after
