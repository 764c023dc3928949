"""Many minters in one process: Python threads (which hold the interpreter lock while a
module function runs) and C threads (ctypes releases the lock around each call into the
same shared object) minting v7 values at one fixed time, singly and in batches; then
parent and child of a fork() minting on; a fill racing a resize of its buffer. Each case
runs in a fresh interpreter, so the counter starts far from its wrap and every value minted
here shares one millisecond, and a crash fails the test instead of ending the run."""

import ctypes
import os
import threading

import pytest

from corvane import _native as n
from support.cexports import c_exports
from support.subprocesses import run_function

T = 1_700_000_000_000


def fields(buf):
    # (millisecond, 26-bit counter field) of every value in a buffer of RFC-order values.
    b6, b7, b8, b9 = buf[6::16], buf[7::16], buf[8::16], buf[9::16]
    ms = [int.from_bytes(buf[i : i + 6], "big") for i in range(0, len(buf), 16)]
    return ms, [(a & 0x0F) << 22 | b << 14 | (c & 0x3F) << 8 | d for a, b, c, d in zip(b6, b7, b8, b9)]


# The two functions below run in fresh interpreters (run_function).


def minting_from_python_and_c_threads():
    clib = c_exports()
    ROUNDS, BATCH = 500, 2000
    runs = []  # (kind, bytes of one single value or one batch)
    lock = threading.Lock()
    start = threading.Barrier(4)

    def keep(kind, data):
        with lock:
            runs.append((kind, data))

    def python_minter(seed):
        start.wait()
        for r in range(ROUNDS):
            keep("single", n.new_v7(T).bytes)
            if (r + seed) % 2:
                keep("batch", b"".join(u.bytes for u in n.new_v7_batch(BATCH // 10, T)))
            else:
                buf = bytearray(16 * BATCH)
                n.fill_v7_bytes(buf, T)
                keep("batch", bytes(buf))

    def c_minter(seed):
        start.wait()
        one = (ctypes.c_uint8 * 16)()
        many = (ctypes.c_uint8 * (16 * BATCH))()
        for r in range(ROUNDS):
            assert clib.uuid_new_v7(T, one) == 0
            keep("single", bytes(one))
            count = BATCH - (r * 37 + seed) % 1000
            assert clib.uuid_new_v7_batch(T, count, many) == 0
            keep("batch", bytes(many)[: 16 * count])

    threads = [
        threading.Thread(target=f, args=(i,)) for i, f in enumerate([python_minter, python_minter, c_minter, c_minter])
    ]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    spans, broken, total = [], 0, 0
    for kind, data in runs:
        ms, counters = fields(data)
        total += len(counters)
        if set(ms) != {T} or any(b != a + 1 for a, b in zip(counters, counters[1:])):
            broken += 1
        if any(data[i : i + 16] >= data[i + 16 : i + 32] for i in range(0, len(data) - 16, 16)):
            broken += 1
        spans.append((counters[0], len(counters)))
    spans.sort()
    overlaps = sum(1 for (a, k), (b, _) in zip(spans, spans[1:]) if a + k > b)
    return {
        "total": total,
        "runs": len(runs),
        "broken": broken,
        "overlaps": overlaps,
        "kinds": sorted({k for k, _ in runs}),
    }


def minting_on_both_sides_of_a_fork():
    ROUNDS, BATCH = 200, 500
    before = bytearray(16 * BATCH)
    n.fill_v7_bytes(before, T)  # the counter is seeded and in use before the fork

    def mint():
        chunks = []
        for r in range(ROUNDS):
            chunks.append(n.new_v7(T).bytes)
            chunks.append(n.new_v4().bytes)
            buf = bytearray(16 * BATCH)
            n.fill_v7_bytes(buf, T)
            chunks.append(bytes(buf))
        return b"".join(chunks)

    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        try:
            data = mint()
            view = memoryview(data)
            while view:
                view = view[os.write(write_end, view) :]
        finally:
            os._exit(0)
    os.close(write_end)
    mine = mint()
    theirs = bytearray()
    while chunk := os.read(read_end, 1 << 20):
        theirs += chunk
    _, status = os.waitpid(pid, 0)

    def values(data):
        return {bytes(data[i : i + 16]) for i in range(0, len(data), 16)}

    a, b, old = values(mine), values(theirs), values(before)
    # The child starts from a copy of the counter, so the two sides share counter values at
    # the same millisecond; their fresh random bits are what keep the values apart.
    shared_counters = set(fields(mine)[1]) & set(fields(bytes(theirs))[1])
    return {
        "status": status,
        "sizes": [len(mine), len(theirs)],
        "distinct": [len(a), len(b)],
        "common": len(a & b),
        "with_before": len((a | b) & old),
        "shared_counters": len(shared_counters),
    }


def filling_a_buffer_another_thread_resizes():
    # Without the interpreter lock (free-threaded builds) a resize can run in the middle of
    # a fill: the fill must keep the memory it writes, and the resize is refused instead.
    ROUNDS = 3000
    buf = bytearray(16 * 1000)
    stop = threading.Event()
    outcome = {"resized": 0, "refused": 0, "fills": 0, "bad_fills": 0}

    def resizer():
        sizes = (16 * 1000, 16 * 4000)  # unlike sizes, so the bytes move on each resize
        while not stop.is_set():
            try:
                del buf[:]
                buf.extend(bytes(sizes[outcome["resized"] % 2]))
                outcome["resized"] += 1
            except BufferError:
                outcome["refused"] += 1

    thread = threading.Thread(target=resizer)
    thread.start()
    try:
        for _ in range(ROUNDS):
            n.fill_v7_bytes(buf, T)
            outcome["fills"] += 1
    finally:
        stop.set()
        thread.join()
    # Afterwards the buffer is whole, whatever size the race left: one more fill writes one
    # contiguous run of v7 values at T into all of it.
    n.fill_v7_bytes(buf, T)
    ms, counters = fields(bytes(buf))
    outcome["bad_fills"] = int(any(m != T for m in ms) or any(b != a + 1 for a, b in zip(counters, counters[1:])))
    return outcome


def test_python_and_c_threads_never_share_a_counter_value():
    out = run_function(minting_from_python_and_c_threads)
    assert out["runs"] == 4 * 500 * 2 and out["kinds"] == ["batch", "single"]
    assert out["broken"] == 0, "a batch that is not one contiguous, increasing run at the fixed time"
    assert out["overlaps"] == 0, "a counter value handed out twice"


@pytest.mark.fork
def test_parent_and_child_of_fork_mint_no_common_value():
    out = run_function(minting_on_both_sides_of_a_fork)
    assert out["status"] == 0
    assert out["sizes"][0] == out["sizes"][1] == 200 * (2 + 500) * 16
    assert out["distinct"] == [200 * 502, 200 * 502]
    assert out["common"] == 0 and out["with_before"] == 0
    # The counter really was copied: without that the check above would prove little.
    assert out["shared_counters"] > 0


@pytest.mark.exports_exclude_resize
def test_a_fill_survives_another_thread_resizing_its_buffer():
    out = run_function(filling_a_buffer_another_thread_resizes)
    assert out["fills"] == 3000 and out["bad_fills"] == 0
    assert out["resized"] > 0
