"""Typical uses of corvane, checked by mypy --strict against the installed stubs and
also run, so that the keyword names the stubs promise are the ones the module takes."""

import array
import datetime
import uuid
from typing import assert_type

import corvane
from corvane import Layout, sqlserver

assert_type(corvane.__version__, str)
assert_type(corvane.MAX_V7_BATCH, int)

assert_type(corvane.new_v4(), uuid.UUID)
assert_type(corvane.new_v5(namespace=uuid.NAMESPACE_DNS, name="example.com"), uuid.UUID)
assert_type(corvane.new_v5(uuid.NAMESPACE_URL, b"https://example.com/"), uuid.UUID)
v6 = corvane.new_v6(unix_millis=1_700_000_000_000)
v7 = corvane.new_v7(unix_millis=None)
assert_type(corvane.new_v7(), uuid.UUID)
assert_type(corvane.new_v6_batch(count=3, unix_millis=1_700_000_000_000), list[uuid.UUID])
assert_type(corvane.new_v7_batch(3), list[uuid.UUID])

buffer = bytearray(16 * 4)
assert_type(corvane.fill_v7_bytes(buffer=buffer, unix_millis=1_700_000_000_000), None)
corvane.fill_v6_bytes(buffer)

sql7 = corvane.v7_to_sql_order(uuid_value=v7)
sql6 = corvane.v6_to_sql_order(v6)
assert_type(corvane.v7_from_sql_order(uuid_value=sql7), uuid.UUID)
assert_type(corvane.v6_from_sql_order(sql6), uuid.UUID)

when: datetime.datetime = corvane.v7_timestamp(uuid_value=sql7, layout=Layout.SQL)
assert_type(corvane.v6_timestamp(v6), datetime.datetime)
assert_type(corvane.get_timestamp(uuid_value=v7, layout=Layout.RFC), datetime.datetime | None)
assert_type(corvane.v6_unix_millis(uuid_value=v6), int)
assert_type(corvane.v7_unix_millis(v7), int)
assert_type(corvane.v6_unix_millis_in(uuid_value=sql6, layout=2), int)
assert_type(corvane.v7_unix_millis_in(v7, Layout.RFC), int)
assert_type(corvane.version(uuid_value=sql7, layout=Layout.SQL), int)
assert_type(corvane.variant(uuid_value=v7), int)
assert_type(corvane.is_rfc(uuid_value=v7, version=7, layout=Layout.RFC), bool)
assert_type(corvane.native_version(), str)

assert_type(sqlserver.to_driver(sql7), uuid.UUID)
assert_type(sqlserver.from_driver(sqlserver.to_driver(sql7)), uuid.UUID)

lo, hi = corvane.v7_bounds(1_700_000_000_000)
assert_type(lo, uuid.UUID)
assert_type(
    corvane.v7_bounds(when, datetime.datetime.now(datetime.timezone.utc), layout=Layout.SQL),
    tuple[uuid.UUID, uuid.UUID],
)
assert lo <= corvane.new_v7(1_700_000_000_000) <= hi

# Fills of any writable buffer, with one time per row.
column = memoryview(bytearray(16 * 3))
assert_type(corvane.fill_v7(column, unix_millis=1_700_000_000_000), None)
assert_type(corvane.fill_v4(buffer=column), None)
row_times = array.array("q", [1_700_000_000_000, 1_700_000_000_000, 1_700_000_000_001])
corvane.fill_v7_times(column, row_times)
corvane.fill_v6_times(buffer=column, unix_millis=row_times)
assert corvane.v6_unix_millis(uuid.UUID(bytes=bytes(column[32:48]))) == 1_700_000_000_001
