# Each line below is a type error that the stubs must report; the test reads the line
# numbers mypy names and checks every marked line is among them.
import uuid

import corvane

corvane.new_v7("1700000000000")  # error
corvane.new_v5(uuid.NAMESPACE_DNS, 15)  # error
corvane.new_v5("6ba7b810-9dad-11d1-80b4-00c04fd430c8", "x")  # error
corvane.fill_v7_bytes(b"\0" * 16)  # error
corvane.version(uuid.NAMESPACE_DNS, layout="sql")  # error
corvane.v7_timestamp(uuid.NAMESPACE_DNS).isoformat(timespec=3)  # error
corvane.get_timestamp(uuid.NAMESPACE_DNS).year  # error
corvane.new_v7(millis=1)  # error
corvane.v7_bounds("2024-01-01")  # error
corvane.v7_bounds(0, 1, corvane.Layout.SQL)  # error
corvane.fill_v7([0] * 16)  # error
corvane.fill_v7_times(bytearray(16), [1_700_000_000_000])  # error
