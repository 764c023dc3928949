"""The operating system failing or lying, through the LD_PRELOAD fault injector: each
function's random-source error, the clock, and module results against the C exports
on the same (injected) random bytes. Each test runs in its own interpreter."""

import pytest

PRELUDE = """
import ctypes, json, os, sys, uuid
import corvane
from corvane import _native as n
from cexports import CBytes, c_exports

ip = ctypes.CDLL(os.environ["CORVANE_INTERPOSE"])
clib = c_exports()
EIO = 5

def fail_from(call_number, count=0):
    ip.corvane_interpose_entropy_fail(call_number, count, EIO, -1)

def healthy():
    ip.corvane_interpose_entropy_fail(0, 0, EIO, -1)

def outcome(call):
    try:
        result = call()
    except BaseException as e:
        return [type(e).__name__, str(e), isinstance(e, Exception)]
    return ["ok", repr(result)]

def counter(value):
    return (value.int >> 64 & 0xFFF) << 14 | value.int >> 48 & 0x3FFF

n.new_v7(1)  # seeds the counter now, so later reads are the ones a test arms
"""

RANDOM_FAILURES = {
    "new_v4": ("n.new_v4()", "uuid_new_v4: random source failure"),
    "new_v6": ("n.new_v6(5)", "uuid_new_v6: random source failure"),
    "new_v6_now": ("n.new_v6()", "uuid_new_v6: random source failure"),
    "new_v7": ("n.new_v7(5)", "uuid_new_v7: random source failure"),
    "new_v6_batch": ("n.new_v6_batch(3, 5)", "uuid_new_v6_batch: random source failure"),
    "fill_v6_bytes": ("n.fill_v6_bytes(bytearray(48), 5)", "uuid_new_v6_batch: random source failure"),
    "new_v7_batch": ("n.new_v7_batch(3, 5)", "uuid_new_v7_batch: random source failure"),
    "fill_v7_bytes": ("n.fill_v7_bytes(bytearray(48))", "uuid_new_v7_batch: random source failure"),
}


def test_each_function_reports_its_random_source_failure(run_interposed):
    calls = ", ".join(f"{name!r}: lambda: {code}" for name, (code, _) in RANDOM_FAILURES.items())
    out = run_interposed(PRELUDE + f"""
fail_from(1)
results = {{name: outcome(call) for name, call in {{{calls}}}.items()}}
results["new_v5"] = outcome(lambda: n.new_v5(uuid.NAMESPACE_DNS, "needs no randomness"))[0]
print(json.dumps(results))
""")
    for name, (_, message) in RANDOM_FAILURES.items():
        assert out[name] == ["RuntimeError", message, True], name
    assert out["new_v5"] == "ok"


def test_failed_v7_operations_still_use_their_counter_values(run_interposed):
    out = run_interposed(PRELUDE + """
steps = []
for failing in (lambda: n.new_v7(5), lambda: n.new_v7_batch(10, 5), lambda: n.fill_v7_bytes(bytearray(160), 5)):
    before = counter(n.new_v7(5))
    fail_from(1)
    outcome(failing)
    healthy()
    steps.append((counter(n.new_v7(5)) - before) % (1 << 26))
print(json.dumps(steps))
""")
    assert out == [2, 11, 11]


def test_a_failed_fill_leaves_random_bytes_in_front(run_interposed):
    # 64 v7 values need 384 random bytes: one full call of 256, then a failing one.
    out = run_interposed(PRELUDE + """
buf = bytearray(b"\\xee" * 1024)
ip.corvane_interpose_entropy_pattern(1)
fail_from(2)
result = outcome(lambda: n.fill_v7_bytes(buf, 5))
expected = CBytes.zeros(256)
ip.corvane_interpose_pattern(0, expected, 256)
print(json.dumps([result, buf[:256] == bytes(expected), buf[256:] == b"\\xee" * 768]))
""")
    assert out == [["RuntimeError", "uuid_new_v7_batch: random source failure", True], True, True]


def test_failed_seeding_is_not_reported(run_interposed):
    out = run_interposed(PRELUDE.replace("n.new_v7(1)  # seeds", "pass  # no seeding") + """
fail_from(1, 1)  # only the 4-byte seeding read fails
first = n.new_v7(5)
second = n.new_v7(5)
print(json.dumps([counter(first), counter(second)]))
""")
    assert out == [1, 2]


SAME_BYTES = PRELUDE + """
ip.corvane_interpose_entropy_pattern(1)
T = 1_700_000_000_000
results = {}

def module_then_c(module_call, c_call, size):
    healthy()  # the known stream starts again at 0
    ours = module_call()
    healthy()
    buf = CBytes.zeros(size)
    status = c_call(buf)
    return ours, bytes(buf), status

ours, theirs, status = module_then_c(n.new_v4, clib.uuid_new_v4, 16)
stream = CBytes.zeros(16)
ip.corvane_interpose_pattern(0, stream, 16)
results["v4"] = [ours.bytes == theirs, status, ours == uuid.UUID(bytes=bytes(stream), version=4)]

ours, theirs, status = module_then_c(lambda: n.new_v6(T), lambda b: clib.uuid_new_v6(T, b), 16)
results["v6"] = [ours.bytes == theirs, status]

ours, theirs, status = module_then_c(lambda: n.new_v6_batch(40, T), lambda b: clib.uuid_new_v6_batch(T, 40, b), 640)
results["v6_batch"] = [b"".join(u.bytes for u in ours) == theirs, status]

fill = bytearray(640)
ours, theirs, status = module_then_c(lambda: n.fill_v6_bytes(fill, T), lambda b: clib.uuid_new_v6_batch(T, 40, b), 640)
results["fill_v6"] = [bytes(fill) == theirs, status]

# v7: the same random tail; the counter continues from one caller to the other.
ours, theirs, status = module_then_c(lambda: n.new_v7(T), lambda b: clib.uuid_new_v7(T, b), 16)
theirs = uuid.UUID(bytes=theirs)
results["v7"] = [ours.bytes[10:] == theirs.bytes[10:], ours.bytes[:6] == theirs.bytes[:6],
                 counter(theirs) - counter(ours), status]

ours, theirs, status = module_then_c(lambda: n.new_v7_batch(30, T), lambda b: clib.uuid_new_v7_batch(T, 30, b), 480)
theirs = [uuid.UUID(bytes=theirs[i:i + 16]) for i in range(0, 480, 16)]
results["v7_batch"] = [[a.bytes[10:] for a in ours] == [b.bytes[10:] for b in theirs],
                       counter(theirs[0]) - counter(ours[-1]), status]

fill = bytearray(480)
ours, theirs, status = module_then_c(lambda: n.fill_v7_bytes(fill, T), lambda b: clib.uuid_new_v7_batch(T, 30, b), 480)
results["fill_v7"] = [[fill[i + 10:i + 16] for i in range(0, 480, 16)] == [theirs[i + 10:i + 16] for i in range(0, 480, 16)],
                      counter(uuid.UUID(bytes=theirs[:16])) - counter(uuid.UUID(bytes=bytes(fill[-16:]))), status]
print(json.dumps(results))
"""


def test_module_and_c_exports_make_the_same_values_from_the_same_bytes(run_interposed):
    out = run_interposed(SAME_BYTES)
    assert out["v4"] == [True, 0, True]
    assert out["v6"] == [True, 0]
    assert out["v6_batch"] == [True, 0]
    assert out["fill_v6"] == [True, 0]
    assert out["v7"] == [True, True, 1, 0]
    assert out["v7_batch"] == [True, 1, 0]
    assert out["fill_v7"] == [True, 1, 0]


CLOCK_CALLS = ["n.new_v6()", "n.new_v7(None)", "n.new_v6_batch(0)", "n.new_v7_batch(1)",
               "n.fill_v6_bytes(bytearray(16))", "n.fill_v7_bytes(bytearray())"]


def test_an_unreadable_clock_is_an_internal_failure(run_interposed):
    calls = ", ".join(f"lambda: {code}" for code in CLOCK_CALLS)
    out = run_interposed(PRELUDE + f"""
results = [outcome(call) for call in [{calls}]]
types = set()
for call in [{calls}]:
    try:
        call()
    except BaseException as e:
        types.add(type(e))
(kind,) = types
print(json.dumps([results, kind.__module__ + "." + kind.__qualname__, kind.__bases__ == (BaseException,),
                  outcome(lambda: n.v7_unix_millis(n.new_v7(42))),
                  outcome(lambda: n.new_v7_batch(n.MAX_V7_BATCH + 1)),
                  outcome(lambda: n.fill_v7_bytes(bytearray(15)))]))
""", CORVANE_TEST_CLOCK="fail")
    results, name, direct, given, too_many, bad_length = out
    assert all(r == ["InternalFailure", "the realtime clock could not be read", False] for r in results), results
    assert name == "corvane._native.InternalFailure" and direct
    assert given == ["ok", "42"]
    # Checks that come before the clock still win.
    assert too_many[0] == "ValueError" and bad_length[0] == "ValueError"


@pytest.mark.parametrize("clock, millis", [
    ("1700000000:123456789", 1_700_000_000_123),
    ("0:999999", 0),
    ("-1:500000000", 0),  # before 1970
])
def test_the_current_time_comes_from_the_realtime_clock(run_interposed, clock, millis):
    out = run_interposed(PRELUDE + """
buf = bytearray(32)
n.fill_v7_bytes(buf)
print(json.dumps([n.v6_unix_millis(n.new_v6()), n.v7_unix_millis(n.new_v7()),
                  n.v7_unix_millis(n.new_v7_batch(2)[1]), n.v6_unix_millis(n.new_v6_batch(1)[0]),
                  n.v7_unix_millis(uuid.UUID(bytes=bytes(buf[16:])))]))
""", CORVANE_TEST_CLOCK=clock)
    assert out == [millis] * 5


def test_failure_paths_under_faults_leak_nothing(run_interposed):
    out = run_interposed(PRELUDE + """
from leakcheck import leaks
fail_from(1)
found = {"random " + code: leaks(eval("lambda: " + code)) for code in %r}
ip.corvane_interpose_clock(2, 0, 0)
found.update({"clock " + code: leaks(eval("lambda: " + code)) for code in %r})
print(json.dumps(found))
""" % ([code for code, _ in RANDOM_FAILURES.values()], CLOCK_CALLS))
    assert out == {code: None for code in out} and len(out) == len(RANDOM_FAILURES) + len(CLOCK_CALLS)
