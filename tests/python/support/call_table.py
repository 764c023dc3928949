"""Every module function with arguments for its success path and for each of its failure
paths: the calls the leak tests repeat, in this process and in fresh interpreters."""

import uuid

from corvane import _native as n
from support.facts import V6_MAX_MILLIS, V7_LIMIT
from support.stand_ins import HasInt

NS = uuid.UUID("6ba7b811-9dad-11d1-80b4-00c04fd430c8")
V6 = n.new_v6(1_700_000_000_000)
V7 = n.new_v7(1_700_000_000_000)
LATE_V7 = uuid.UUID(int=((1 << 48) - 1) << 80 | 0x7000 << 64 | 0x8000 << 48)
BIG = 10**20  # unique int objects, so their reference counts are ours alone
T = 1_700_000_000_000 + 123


class CausedIndex:
    def __index__(self):
        raise TypeError("inner") from KeyError("cause")


class UnprintableKey(str):
    def __str__(self):
        raise ValueError("no text")


CALLS = [
    # single generators
    (n.new_v4, (), {}),
    (n.new_v5, (NS, "a name"), {}),
    (n.new_v5, (), {"namespace": NS, "name": b"bytes name"}),
    (n.new_v5, (NS, 1.5), {}),
    (n.new_v5, ("not a uuid", "n"), {}),
    (n.new_v5, (NS, "\udc80"), {}),
    (n.new_v6, (T,), {}),
    (n.new_v6, (), {}),
    (n.new_v6, (V6_MAX_MILLIS + 1,), {}),
    (n.new_v6, (-BIG,), {}),
    (n.new_v6, ("x",), {}),
    (n.new_v7, (T,), {}),
    (n.new_v7, (), {"unix_millis": None}),
    (n.new_v7, (V7_LIMIT,), {}),
    (n.new_v7, (BIG * BIG,), {}),
    (n.new_v7, (CausedIndex(),), {}),
    (n.new_v7, (), {"ms": 1}),
    (n.new_v7, (), {UnprintableKey("k"): 1}),
    (n.new_v7, (1,), {"unix_millis": 2}),
    (n.new_v7, (1, 2), {}),
    # batches and fills
    (n.new_v6_batch, (20, T), {}),
    (n.new_v6_batch, (0,), {}),
    (n.new_v6_batch, (1, V6_MAX_MILLIS + 1), {}),
    (n.new_v7_batch, (20,), {"unix_millis": T}),
    (n.new_v7_batch, (n.MAX_V7_BATCH + 1,), {}),
    (n.new_v7_batch, (-1,), {}),
    (n.new_v7_batch, (1.5,), {}),
    (n.new_v7_batch, (), {}),
    (n.fill_v6_bytes, (bytearray(64), T), {}),
    (n.fill_v7_bytes, (bytearray(64),), {}),
    (n.fill_v7_bytes, (bytearray(17), T), {}),
    (n.fill_v7_bytes, (b"x" * 16,), {}),
    (n.fill_v6_bytes, (bytearray(16), "x"), {}),
    # inspection and conversion
    (n.version, (V7, 2), {}),
    (n.version, (V7, 3), {}),
    (n.version, (V7, None), {}),
    (n.variant, (V7,), {}),
    (n.variant, ("text",), {}),
    (n.variant, (HasInt(-BIG),), {}),
    (n.variant, (HasInt(1 << 130),), {}),
    (n.variant, (HasInt("x"),), {}),
    (n.is_rfc, (V7, 7, 1), {}),
    (n.is_rfc, (V7, 256), {}),
    (n.get_timestamp, (V6,), {}),
    (n.get_timestamp, (NS,), {}),
    (n.get_timestamp, (LATE_V7,), {}),
    (n.v6_timestamp, (V6, 1), {}),
    (n.v7_timestamp, (V7,), {}),
    (n.v7_timestamp, (LATE_V7,), {}),
    (n.v6_unix_millis, (V6,), {}),
    (n.v7_unix_millis, (V7,), {}),
    (n.v6_unix_millis_in, (V6, 2), {}),
    (n.v7_unix_millis_in, (V7,), {"layout": 1}),
    (n.v7_unix_millis_in, (V7,), {}),
    (n.v6_to_sql_order, (V6,), {}),
    (n.v6_from_sql_order, (V6,), {}),
    (n.v7_to_sql_order, (V7,), {}),
    (n.v7_from_sql_order, (HasInt(BIG),), {}),
    (n.native_version, (), {}),
    (n._bind, (), {}),
]
