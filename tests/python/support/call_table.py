"""Every module function with arguments for its success path and for each of its failure
paths: the calls the leak tests repeat, in this process and in fresh interpreters. Each
row ends with the name of the exception type its call raises, or None where it returns."""

import uuid

from corvane import _native as n
from support.facts import V6_MAX_MILLIS, V7_LIMIT, V7_MAX_MILLIS
from support.stand_ins import HasInt

NS = uuid.UUID("6ba7b811-9dad-11d1-80b4-00c04fd430c8")
V6 = n.new_v6(1_700_000_000_000)
V7 = n.new_v7(1_700_000_000_000)
LATE_V7 = uuid.UUID(int=V7_MAX_MILLIS << 80 | 0x7000 << 64 | 0x8000 << 48)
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
    (n.new_v4, (), {}, None),
    (n.new_v5, (NS, "a name"), {}, None),
    (n.new_v5, (), {"namespace": NS, "name": b"bytes name"}, None),
    (n.new_v5, (NS, 1.5), {}, "TypeError"),
    (n.new_v5, ("not a uuid", "n"), {}, "TypeError"),
    (n.new_v5, (NS, "\udc80"), {}, "UnicodeEncodeError"),
    (n.new_v6, (T,), {}, None),
    (n.new_v6, (), {}, None),
    (n.new_v6, (V6_MAX_MILLIS + 1,), {}, "ValueError"),
    (n.new_v6, (-BIG,), {}, "OverflowError"),
    (n.new_v6, ("x",), {}, "TypeError"),
    (n.new_v7, (T,), {}, None),
    (n.new_v7, (), {"unix_millis": None}, None),
    (n.new_v7, (V7_LIMIT,), {}, "ValueError"),
    (n.new_v7, (BIG * BIG,), {}, "OverflowError"),
    (n.new_v7, (CausedIndex(),), {}, "TypeError"),
    (n.new_v7, (), {"ms": 1}, "TypeError"),
    (n.new_v7, (), {UnprintableKey("k"): 1}, "TypeError"),
    (n.new_v7, (1,), {"unix_millis": 2}, "TypeError"),
    (n.new_v7, (1, 2), {}, "TypeError"),
    # batches and fills
    (n.new_v6_batch, (20, T), {}, None),
    (n.new_v6_batch, (0,), {}, None),
    (n.new_v6_batch, (1, V6_MAX_MILLIS + 1), {}, "ValueError"),
    (n.new_v7_batch, (20,), {"unix_millis": T}, None),
    (n.new_v7_batch, (n.MAX_V7_BATCH + 1,), {}, "ValueError"),
    (n.new_v7_batch, (-1,), {}, "OverflowError"),
    (n.new_v7_batch, (1.5,), {}, "TypeError"),
    (n.new_v7_batch, (), {}, "TypeError"),
    (n.fill_v6_bytes, (bytearray(64), T), {}, None),
    (n.fill_v7_bytes, (bytearray(64),), {}, None),
    (n.fill_v7_bytes, (bytearray(17), T), {}, "ValueError"),
    (n.fill_v7_bytes, (b"x" * 16,), {}, "TypeError"),
    (n.fill_v6_bytes, (bytearray(16), "x"), {}, "TypeError"),
    # inspection and conversion
    (n.version, (V7, 2), {}, None),
    (n.version, (V7, 3), {}, "ValueError"),
    (n.version, (V7, None), {}, "TypeError"),
    (n.variant, (V7,), {}, None),
    (n.variant, ("text",), {}, "TypeError"),
    (n.variant, (HasInt(-BIG),), {}, "OverflowError"),
    (n.variant, (HasInt(1 << 130),), {}, "OverflowError"),
    (n.variant, (HasInt("x"),), {}, "TypeError"),
    (n.is_rfc, (V7, 7, 1), {}, None),
    (n.is_rfc, (V7, 256), {}, "OverflowError"),
    (n.get_timestamp, (V6,), {}, None),
    (n.get_timestamp, (NS,), {}, None),
    (n.get_timestamp, (LATE_V7,), {}, "OverflowError"),
    (n.v6_timestamp, (V6, 1), {}, None),
    (n.v7_timestamp, (V7,), {}, None),
    (n.v7_timestamp, (LATE_V7,), {}, "OverflowError"),
    (n.v6_unix_millis, (V6,), {}, None),
    (n.v7_unix_millis, (V7,), {}, None),
    (n.v6_unix_millis_in, (V6, 2), {}, None),
    (n.v7_unix_millis_in, (V7,), {"layout": 1}, None),
    (n.v7_unix_millis_in, (V7,), {}, "TypeError"),
    (n.v6_to_sql_order, (V6,), {}, None),
    (n.v6_from_sql_order, (V6,), {}, None),
    (n.v7_to_sql_order, (V7,), {}, None),
    (n.v7_from_sql_order, (HasInt(BIG),), {}, None),
    (n.native_version, (), {}, None),
    (n._bind, (), {}, None),
]
