"""corvane.sqlserver against an emulation of SQL Server: values stored the way Python's
drivers store a uuid.UUID, then sorted the way the server compares uniqueidentifiers."""

import uuid

from hypothesis import given, strategies as st

import corvane
from corvane import sqlserver
from support.facts import V6_MAX_MILLIS
from support.sqlserver_order import driver_stores, server_sorted


def minted_v7():
    """v7 values in minting order: across milliseconds, and many within each."""
    values = []
    for ms in (1_700_000_000_000, 1_700_000_000_001, 1_700_000_000_256, 1_800_000_000_000):
        values += corvane.new_v7_batch(300, ms)  # contiguous counters cross byte boundaries
        values += [corvane.new_v7(ms) for _ in range(5)]
    return values


def minted_v6():
    """v6 values in minting order across milliseconds; within one millisecond v6 orders
    by its random clock sequence and node, not by minting."""
    # Times spread so that each byte of the timestamp's top word changes somewhere.
    millis = [0, 1, 255, 256, 65_535, 65_536, 10_000_000, 10_000_000_000, 1_700_000_000_000, 1_700_000_000_001]
    same_ms = corvane.new_v6_batch(50, 1_700_000_000_002)
    return [corvane.new_v6(ms) for ms in millis] + same_ms + [corvane.new_v6(V6_MAX_MILLIS)]


def test_bound_through_the_helper_the_server_sorts_v7_in_minting_order():
    minted = minted_v7()
    stored = [driver_stores(sqlserver.to_driver(corvane.v7_to_sql_order(v))) for v in minted]
    assert stored == [corvane.v7_to_sql_order(v).bytes for v in minted]
    assert server_sorted(stored) == stored


def test_bound_through_the_helper_the_server_sorts_v6_by_rfc_bytes():
    minted = minted_v6()
    by_rfc = sorted(minted, key=lambda v: v.bytes)
    same_ms = slice(10, 60)
    assert by_rfc[:10] + by_rfc[60:] == minted[:10] + minted[60:]  # distinct ms: minting order
    assert sorted(by_rfc[same_ms]) == sorted(minted[same_ms])
    stored = {driver_stores(sqlserver.to_driver(corvane.v6_to_sql_order(v))): v for v in minted}
    assert [stored[s] for s in server_sorted(stored)] == by_rfc


def test_bound_as_it_is_a_sql_order_value_loses_the_order():
    minted = corvane.new_v7_batch(600, 1_700_000_000_000)
    stored = [driver_stores(corvane.v7_to_sql_order(v)) for v in minted]
    assert server_sorted(stored) != stored


def test_values_read_back_through_a_driver_return_to_the_minted_value():
    for minted, to_sql, from_sql in (
        (minted_v7(), corvane.v7_to_sql_order, corvane.v7_from_sql_order),
        (minted_v6(), corvane.v6_to_sql_order, corvane.v6_from_sql_order),
    ):
        for value in minted:
            stored = driver_stores(sqlserver.to_driver(to_sql(value)))
            read_back = uuid.UUID(bytes_le=stored)  # what pyodbc and pymssql return
            sql_value = sqlserver.from_driver(read_back)
            assert sql_value.bytes == stored
            assert from_sql(sql_value) == value
            assert corvane.get_timestamp(sql_value, corvane.Layout.SQL) == corvane.get_timestamp(value)


@given(st.binary(min_size=16, max_size=16))
def test_the_two_helpers_are_inverse_on_any_bytes(raw):
    value = uuid.UUID(bytes=raw)
    assert sqlserver.from_driver(sqlserver.to_driver(value)) == value
    assert sqlserver.to_driver(sqlserver.from_driver(value)) == value
    assert driver_stores(sqlserver.to_driver(value)) == raw
