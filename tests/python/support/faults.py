"""What runs under the LD_PRELOAD fault injector, in the fresh interpreters the fault tests
start: arming the injector, recording an outcome, reading a v7 counter, the calls whose
random-source and clock failures the tests look at, and one function per test that returns
what its test checks. Nothing here imports pytest, whose import reads the clock."""

import array
import ctypes
import functools
import os
import uuid

from corvane import _columns as columns, _native as n
from support.cexports import CBytes, c_exports
from support.facts import COUNTER_SPACE, walk_counter_to_wrap
from support.uuid_fields import v7_counter

EIO = 5


@functools.cache
def injector():
    return ctypes.CDLL(os.environ["CORVANE_INTERPOSE"])


def fail_from(call_number, count=0):
    """Entropy calls fail with EIO from the call_number-th on (count of them, 0: all)."""
    injector().corvane_interpose_entropy_fail(call_number, count, EIO, -1)


def healthy():
    injector().corvane_interpose_entropy_fail(0, 0, EIO, -1)


def outcome(call):
    try:
        result = call()
    except BaseException as e:
        return [type(e).__name__, str(e), isinstance(e, Exception)]
    return ["ok", repr(result)]


def seed_counter():
    """Seeds the v7 counter now, so later entropy reads are the ones a test arms."""
    n.new_v7(1)


# Every function that reads the random source, with the message of its failure.
RANDOM_FAILURES = {
    "new_v4": (lambda: n.new_v4(), "uuid_new_v4: random source failure"),
    "new_v6": (lambda: n.new_v6(5), "uuid_new_v6: random source failure"),
    "new_v6_now": (lambda: n.new_v6(), "uuid_new_v6: random source failure"),
    "new_v7": (lambda: n.new_v7(5), "uuid_new_v7: random source failure"),
    "new_v6_batch": (lambda: n.new_v6_batch(3, 5), "uuid_new_v6_batch: random source failure"),
    "fill_v6_bytes": (lambda: n.fill_v6_bytes(bytearray(48), 5), "uuid_new_v6_batch: random source failure"),
    "new_v7_batch": (lambda: n.new_v7_batch(3, 5), "uuid_new_v7_batch: random source failure"),
    "fill_v7_bytes": (lambda: n.fill_v7_bytes(bytearray(48)), "uuid_new_v7_batch: random source failure"),
    "fill_v4": (lambda: columns.fill_v4(bytearray(48)), "uuid_new_v4: random source failure"),
    "fill_v6": (lambda: columns.fill_v6(memoryview(bytearray(48)), 5), "uuid_new_v6_batch: random source failure"),
    "fill_v7": (lambda: columns.fill_v7(bytearray(48)), "uuid_new_v7_batch: random source failure"),
    "fill_v6_times": (
        lambda: columns.fill_v6_times(bytearray(32), memoryview(bytes(16)).cast("q")),
        "uuid_new_v6_batch: random source failure",
    ),
    "fill_v7_times": (
        lambda: columns.fill_v7_times(bytearray(32), memoryview(bytes(16)).cast("q")),
        "uuid_new_v7_batch: random source failure",
    ),
}

# Every way of calling a function so that it reads the clock.
CLOCK_CALLS = {
    "new_v6()": lambda: n.new_v6(),
    "new_v7(None)": lambda: n.new_v7(None),
    "new_v6_batch(0)": lambda: n.new_v6_batch(0),
    "new_v7_batch(1)": lambda: n.new_v7_batch(1),
    "fill_v6_bytes(16 bytes)": lambda: n.fill_v6_bytes(bytearray(16)),
    "fill_v7_bytes(0 bytes)": lambda: n.fill_v7_bytes(bytearray()),
    "fill_v6(16 bytes)": lambda: columns.fill_v6(bytearray(16)),
    "fill_v7(0 bytes)": lambda: columns.fill_v7(bytearray()),
}


# One function per test of test_faults.py.


def random_failure_outcomes():
    seed_counter()
    fail_from(1)
    results = {name: outcome(call) for name, (call, _) in RANDOM_FAILURES.items()}
    results["new_v5"] = outcome(lambda: n.new_v5(uuid.NAMESPACE_DNS, "needs no randomness"))[0]
    return results


def counter_steps_over_failures():
    seed_counter()
    steps = []
    for failing in (lambda: n.new_v7(5), lambda: n.new_v7_batch(10, 5), lambda: n.fill_v7_bytes(bytearray(160), 5)):
        before = v7_counter(n.new_v7(5))
        fail_from(1)
        outcome(failing)
        healthy()
        steps.append((v7_counter(n.new_v7(5)) - before) % COUNTER_SPACE)
    return steps


def fill_that_fails_midway():
    # 64 v7 values need 384 random bytes: one full call of 256, then a failing one.
    seed_counter()
    buf = bytearray(b"\xee" * 1024)
    injector().corvane_interpose_entropy_pattern(1)
    fail_from(2)
    result = outcome(lambda: n.fill_v7_bytes(buf, 5))
    expected = CBytes.zeros(256)
    injector().corvane_interpose_pattern(0, expected, 256)
    return [result, buf[:256] == bytes(expected), buf[256:] == b"\xee" * 768]


def counters_after_failed_seeding():
    fail_from(1, 1)  # only the 4-byte seeding read fails
    first = n.new_v7(5)
    second = n.new_v7(5)
    return [v7_counter(first), v7_counter(second)]


def module_and_c_on_the_same_bytes():
    seed_counter()
    clib = c_exports()
    injector().corvane_interpose_entropy_pattern(1)
    t = 1_700_000_000_000
    results = {}

    def module_then_c(module_call, c_call, size):
        healthy()  # the known stream starts again at 0
        ours = module_call()
        healthy()
        buf = CBytes.zeros(size)
        status = c_call(buf)
        return ours, bytes(buf), status

    def tails(data):
        return [data[i + 10 : i + 16] for i in range(0, len(data), 16)]

    ours, theirs, status = module_then_c(n.new_v4, clib.uuid_new_v4, 16)
    stream = CBytes.zeros(16)
    injector().corvane_interpose_pattern(0, stream, 16)
    results["v4"] = [ours.bytes == theirs, status, ours == uuid.UUID(bytes=bytes(stream), version=4)]

    ours, theirs, status = module_then_c(lambda: n.new_v6(t), lambda b: clib.uuid_new_v6(t, b), 16)
    results["v6"] = [ours.bytes == theirs, status]

    ours, theirs, status = module_then_c(lambda: n.new_v6_batch(40, t), lambda b: clib.uuid_new_v6_batch(t, 40, b), 640)
    results["v6_batch"] = [b"".join(u.bytes for u in ours) == theirs, status]

    fill = bytearray(640)
    ours, theirs, status = module_then_c(
        lambda: n.fill_v6_bytes(fill, t), lambda b: clib.uuid_new_v6_batch(t, 40, b), 640
    )
    results["fill_v6"] = [bytes(fill) == theirs, status]

    # v7: the same random tail; the counter continues from one caller to the other.
    ours, theirs, status = module_then_c(lambda: n.new_v7(t), lambda b: clib.uuid_new_v7(t, b), 16)
    theirs = uuid.UUID(bytes=theirs)
    results["v7"] = [
        ours.bytes[10:] == theirs.bytes[10:],
        ours.bytes[:6] == theirs.bytes[:6],
        v7_counter(theirs) - v7_counter(ours),
        status,
    ]

    ours, theirs, status = module_then_c(lambda: n.new_v7_batch(30, t), lambda b: clib.uuid_new_v7_batch(t, 30, b), 480)
    results["v7_batch"] = [
        tails(b"".join(u.bytes for u in ours)) == tails(theirs),
        v7_counter(uuid.UUID(bytes=theirs[:16])) - v7_counter(ours[-1]),
        status,
    ]

    fill = bytearray(480)
    ours, theirs, status = module_then_c(
        lambda: n.fill_v7_bytes(fill, t), lambda b: clib.uuid_new_v7_batch(t, 30, b), 480
    )
    results["fill_v7"] = [
        tails(bytes(fill)) == tails(theirs),
        v7_counter(uuid.UUID(bytes=theirs[:16])) - v7_counter(uuid.UUID(bytes=bytes(fill[-16:]))),
        status,
    ]
    return results


def outcomes_without_a_clock():
    seed_counter()
    results = [outcome(call) for call in CLOCK_CALLS.values()]
    types = set()
    for call in CLOCK_CALLS.values():
        try:
            call()
        except BaseException as e:
            types.add(type(e))
    return [
        results,
        sorted(kind.__module__ + "." + kind.__qualname__ for kind in types),
        all(kind.__bases__ == (BaseException,) for kind in types),
        outcome(lambda: n.v7_unix_millis(n.new_v7(42))),
        outcome(lambda: n.new_v7_batch(n.MAX_V7_BATCH + 1)),
        outcome(lambda: n.fill_v7_bytes(bytearray(15))),
    ]


def times_read_from_the_clock():
    seed_counter()
    buf = bytearray(32)
    n.fill_v7_bytes(buf)
    return [
        n.v6_unix_millis(n.new_v6()),
        n.v7_unix_millis(n.new_v7()),
        n.v7_unix_millis(n.new_v7_batch(2)[1]),
        n.v6_unix_millis(n.new_v6_batch(1)[0]),
        n.v7_unix_millis(uuid.UUID(bytes=bytes(buf[16:]))),
    ]


def leaks_under_faults():
    from support.leakcheck import leaks

    seed_counter()
    fail_from(1)
    found = {"random " + name: leaks(call, raises="RuntimeError") for name, (call, _) in RANDOM_FAILURES.items()}
    injector().corvane_interpose_clock(2, 0, 0)
    found.update({"clock " + name: leaks(call, raises="InternalFailure") for name, call in CLOCK_CALLS.items()})
    return found


def v7_times_across_forced_wraps(cases):
    """For each [times, before_wrap]: moves the counter so that it wraps `before_wrap`
    rows into a fill_v7_times call of `times`, makes that call and returns its values in
    hex. The injector's known stream stands in for the slow random source."""
    injector().corvane_interpose_entropy_pattern(1)
    out = []
    for millis, before_wrap in cases:
        walk_counter_to_wrap(before_wrap)
        buffer = bytearray(16 * len(millis))
        columns.fill_v7_times(buffer, array.array("q", millis))
        out.append(buffer.hex())
    return out
