"""Single and batch generators: their time rules, ordering, buffer handling and the
exact errors of each."""

import uuid

import pytest

from corvane import _columns as columns, _native as n
from support.facts import (
    COUNT_TOO_LARGE,
    COUNTER_SPACE,
    LAST_MILLI_WRAP,
    NOT_WHOLE,
    V6_MAX_MILLIS,
    V6_RANGE,
    V7_LIMIT,
    V7_MAX_MILLIS,
    V7_RANGE,
    walk_counter_to_wrap,
)
from support.uuid_fields import v6_at, v7_counter


def v6_head(ms):
    """The first eight bytes of a v6 value for Unix milliseconds: its time and version."""
    return v6_at(ms).bytes[:8]


def check_rfc(value, version):
    assert value.version == version and value.variant == uuid.RFC_4122


REJECTED = [
    (n.new_v6, (V6_MAX_MILLIS + 1,), ValueError, V6_RANGE),
    (n.new_v7, (V7_LIMIT,), ValueError, V7_RANGE),
    (n.new_v6_batch, (0, V6_MAX_MILLIS + 1), ValueError, V6_RANGE),
    (n.new_v6_batch, (3, V6_MAX_MILLIS + 1), ValueError, V6_RANGE),
    (n.new_v7_batch, (0, V7_LIMIT), ValueError, V7_RANGE),
    (n.new_v7_batch, (n.MAX_V7_BATCH + 1,), ValueError, COUNT_TOO_LARGE),
    (n.new_v7_batch, (n.MAX_V7_BATCH + 1, V7_LIMIT), ValueError, COUNT_TOO_LARGE),
    (n.fill_v6_bytes, (bytearray(), V6_MAX_MILLIS + 1), ValueError, V6_RANGE),
    (n.fill_v7_bytes, (bytearray(), V7_LIMIT), ValueError, V7_RANGE),
    (n.fill_v7_bytes, (bytearray(15),), ValueError, NOT_WHOLE),
    (n.fill_v6_bytes, (bytearray(17), V6_MAX_MILLIS + 1), ValueError, NOT_WHOLE),
]


@pytest.mark.parametrize("fn, args, exc, message", REJECTED)
def test_rejected_values(fn, args, exc, message):
    with pytest.raises(exc) as info:
        fn(*args)
    assert type(info.value) is exc and info.value.args == (message,)


def test_v6_bounds_and_layout():
    assert n.new_v6(0).bytes[:8] == bytes.fromhex("1B21DD2138146000")
    assert n.new_v6(1).bytes[:8] == bytes.fromhex("1B21DD2138166710")
    assert n.new_v6(V6_MAX_MILLIS).bytes[:8] == bytes.fromhex("FFFFFFFFFFFE64C0")
    for ms in (0, 1, 1_700_000_000_123, V6_MAX_MILLIS):
        value = n.new_v6(ms)
        assert value.bytes[:8] == v6_head(ms)
        check_rfc(value, 6)
        assert value.bytes[10] & 1 == 1
        assert n.v6_unix_millis(value) == ms


def test_v7_bounds_and_ordering():
    last = n.new_v7(V7_MAX_MILLIS)
    assert last.bytes[:6] == b"\xff" * 6
    t = 1_650_000_000_000
    values = [n.new_v7(t) for _ in range(50)]
    for value in values:
        check_rfc(value, 7)
        assert n.v7_unix_millis(value) == t
    steps = {(v7_counter(b) - v7_counter(a)) % COUNTER_SPACE for a, b in zip(values, values[1:])}
    assert steps == {1}
    if all(v7_counter(v) != 0 for v in values[1:]):
        assert values == sorted(values)


def test_v4_bits():
    for value in (n.new_v4() for _ in range(20)):
        check_rfc(value, 4)
    assert len({n.new_v4() for _ in range(1000)}) == 1000


def test_without_a_time_the_wall_clock_is_used():
    import time

    for fn, reader in ((n.new_v6, n.v6_unix_millis), (n.new_v7, n.v7_unix_millis)):
        before = time.time_ns() // 1_000_000
        values = [fn(), fn(None), fn(unix_millis=None)]
        after = time.time_ns() // 1_000_000
        assert all(before <= reader(v) <= after for v in values)
    before = time.time_ns() // 1_000_000
    batch = n.new_v7_batch(2) + n.new_v6_batch(1, None)
    buf = bytearray(32)
    n.fill_v6_bytes(buf)
    after = time.time_ns() // 1_000_000
    millis = [
        n.v7_unix_millis(batch[0]),
        n.v6_unix_millis(batch[2]),
        n.v6_unix_millis(uuid.UUID(bytes=bytes(buf[16:]))),
    ]
    assert all(before <= ms <= after for ms in millis)


@pytest.mark.parametrize("ms", [0, 1_700_000_000_000, V6_MAX_MILLIS])
def test_v6_batch(ms):
    values = n.new_v6_batch(40, ms)
    assert type(values) is list and len(values) == 40
    for value in values:
        assert value.bytes[:8] == v6_head(ms)
        check_rfc(value, 6)
        assert value.bytes[10] & 1
    assert len(set(values)) == 40


@pytest.mark.parametrize("ms", [0, 1_700_000_000_000, V7_MAX_MILLIS - 1])
def test_v7_batch_is_strictly_increasing(ms):
    first = n.new_v7_batch(300, ms)
    second = n.new_v7_batch(300, ms)
    for batch in (first, second):
        assert len(batch) == 300
        assert all(a < b for a, b in zip(batch, batch[1:]))
        for value in batch:
            check_rfc(value, 7)
            assert n.v7_unix_millis(value) in (ms, ms + 1)
    wrapped = any(v7_counter(v) == 0 for v in first[1:] + second)
    assert wrapped or max(first) < min(second)


def test_empty_batches():
    assert n.new_v6_batch(0) == [] and n.new_v7_batch(0, 0) == []
    buf = bytearray()
    assert n.fill_v6_bytes(buf) is None and n.fill_v7_bytes(buf) is None
    assert buf == bytearray()


def test_fill_writes_in_place():
    class Buffer(bytearray):
        pass

    t = 1_600_000_000_000
    for fill, version in ((n.fill_v6_bytes, 6), (n.fill_v7_bytes, 7)):
        buf = Buffer(b"\xee" * 160)
        assert fill(buf, t) is None
        assert len(buf) == 160
        values = [uuid.UUID(bytes=bytes(buf[i : i + 16])) for i in range(0, 160, 16)]
        for value in values:
            check_rfc(value, version)
        if version == 6:
            assert {v.bytes[:8] for v in values} == {v6_head(t)}
        else:
            assert all(a < b for a, b in zip(values, values[1:]))
            assert {n.v7_unix_millis(v) for v in values} <= {t, t + 1}


def test_fill_v7_takes_counter_values_like_a_batch():
    buf = bytearray(16 * 5)
    before = v7_counter(n.new_v7(5))
    n.fill_v7_bytes(buf, 5)
    after = v7_counter(n.new_v7(5))
    assert (after - before) % COUNTER_SPACE == 6
    empty = v7_counter(n.new_v7(5))
    n.fill_v7_bytes(bytearray(), 5)
    assert (v7_counter(n.new_v7(5)) - empty) % COUNTER_SPACE == 1


def test_largest_v7_batch_is_accepted():
    buf = bytearray(16 * n.MAX_V7_BATCH)
    n.fill_v7_bytes(buf, 1_000)
    first, last = uuid.UUID(bytes=bytes(buf[:16])), uuid.UUID(bytes=bytes(buf[-16:]))
    assert first < last
    # One value per counter value: the whole 26-bit space, wrapping once.
    assert (v7_counter(last) - v7_counter(first)) % COUNTER_SPACE == n.MAX_V7_BATCH - 1


def test_oversized_fill_buffers():
    with pytest.raises(ValueError) as info:
        n.fill_v7_bytes(bytearray(16 * (n.MAX_V7_BATCH + 1)), 1)
    assert info.value.args == (COUNT_TOO_LARGE,)
    with pytest.raises(ValueError) as info:
        n.fill_v7_bytes(bytearray(16 * (n.MAX_V7_BATCH + 1)), V7_LIMIT)
    assert info.value.args == (V7_RANGE,)


def column_fill_v7(count, unix_millis):
    buffer = bytearray(16 * count)
    columns.fill_v7(buffer, unix_millis)
    return [uuid.UUID(bytes=bytes(buffer[i : i + 16])) for i in range(0, len(buffer), 16)]


@pytest.mark.parametrize(
    "batch, message",
    [
        (n.new_v7_batch, V7_RANGE),
        # The column fills name the real cause: the time fits, but has no next millisecond.
        (column_fill_v7, f"unix_millis {LAST_MILLI_WRAP}"),
    ],
)
def test_v7_batch_at_the_last_millisecond_fails_only_across_the_wrap(batch, message):
    # Move the counter so that the next batch would cross the 26-bit wrap.
    walk_counter_to_wrap(1)
    with pytest.raises(ValueError) as info:
        batch(3, V7_MAX_MILLIS)
    assert info.value.args == (message,)
    # The three reserved values stay used: the next value's field is two past the wrap.
    assert v7_counter(n.new_v7(1)) == 2
    ok = batch(3, V7_MAX_MILLIS)
    assert all(a < b for a, b in zip(ok, ok[1:]))


@pytest.mark.linux("relies on Linux overcommit accounting")
@pytest.mark.refused_allocation
def test_batch_that_cannot_be_allocated():
    with open("/proc/sys/vm/overcommit_memory") as f:
        if f.read().strip() == "1":
            pytest.skip("overcommit mode 1 grants any allocation")
    with pytest.raises(MemoryError) as info:
        # 64 GiB; the time above the v6 bound keeps a surprising success from using it.
        n.new_v6_batch(0xFFFF_FFFF, V6_MAX_MILLIS + 1)
    assert info.value.args == ("cannot allocate a batch of 4294967295 UUIDs",)
