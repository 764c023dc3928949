"""The package on musl's CPython, which has no ctypes (so the pytest suite, whose fixtures
use it, does not run there): v7 batches and fills, a column fill through the C exports,
and v5 against the standard library."""

import uuid

import corvane

values = corvane.new_v7_batch(1000)
assert values == sorted(values) and len(set(values)) == 1000
buf = bytearray(16 * 1000)
corvane.fill_v7_bytes(buf)
assert all(uuid.UUID(bytes=bytes(buf[i:i + 16])).version == 7 for i in range(0, len(buf), 16))
column = bytearray(16 * 1000)
corvane.fill_v7(column, 1_797_292_800_000)
minted = [uuid.UUID(bytes=bytes(column[i:i + 16])) for i in range(0, len(column), 16)]
assert minted == sorted(minted) and {corvane.v7_unix_millis(v) for v in minted} == {1_797_292_800_000}
assert corvane.new_v5(uuid.NAMESPACE_DNS, "python.org") == uuid.uuid5(uuid.NAMESPACE_DNS, "python.org")
print("corvane", corvane.native_version(), "on musl: v7 batches, fills, column fills and v5 agree")
