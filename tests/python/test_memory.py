"""The process's resident memory stays flat while every function is called over and
over, on success and on each failure path. test_references.py follows the interpreter's
own view (gc objects, traced allocations); this looks at the whole process, where a
buffer the library or the module forgot to free would show even though no Python object
holds it."""

import os

import pytest

from conftest import run_json
from test_faults import CLOCK_CALLS, PRELUDE, RANDOM_FAILURES

# AddressSanitizer holds freed memory in quarantine and grows the heap its own way, so
# resident size says nothing about leaks under it (its runs rely on valgrind instead).
pytestmark = pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                                reason="resident size is not a leak measure under AddressSanitizer")

RSS_CHECK = """
import gc, os

PAGE = os.sysconf("SC_PAGE_SIZE")

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE

def growth(calls, warm_up=10000, rounds=30000):
    # Warm-up fills the interpreter's free lists and caches. After it, two equal rounds
    # of calls follow; a leak grows the process in both, while the heap settling once
    # (a new arena, a grown free list) shows in one only, so the smaller growth counts.
    def run(times):
        for call in calls:
            for _ in range(times):
                try:
                    call()
                except BaseException:
                    pass
        gc.collect()
    run(warm_up)
    sizes = [rss()]
    for _ in range(2):
        run(rounds)
        sizes.append(rss())
    return min(sizes[1] - sizes[0], sizes[2] - sizes[1])

# One call leaking 16 bytes, repeated as often, grows the process by ~480 KiB.
LIMIT = 256 * 1024
"""


# Each measurement runs in a fresh interpreter: in a long-lived one, memory freed by
# earlier work is already resident and would absorb a leak without the process growing.
def test_every_call_keeps_process_memory_flat():
    out = run_json(RSS_CHECK + """
import json, sys
sys.unraisablehook = lambda unraisable: None
from test_references import CALLS
calls = [lambda fn=fn, a=args, k=kwargs: fn(*a, **k) for fn, args, kwargs in CALLS]
print(json.dumps({"grown": growth(calls), "limit": LIMIT}))
""")
    assert out["grown"] <= out["limit"], f"resident memory grew by {out['grown']} bytes"


def test_failing_random_source_and_clock_keep_process_memory_flat(run_interposed):
    out = run_interposed(PRELUDE + RSS_CHECK + """
codes = %r
fail_from(1)
random_failures = growth([eval("lambda: " + code) for code in codes])
ip.corvane_interpose_clock(2, 0, 0)
clock_failures = growth([eval("lambda: " + code) for code in %r])
print(json.dumps({"random": random_failures, "clock": clock_failures, "limit": LIMIT}))
""" % ([code for code, _ in RANDOM_FAILURES.values()], CLOCK_CALLS))
    assert out["random"] <= out["limit"] and out["clock"] <= out["limit"], out


def test_the_check_sees_a_small_leak():
    out = run_json(RSS_CHECK + """
import json
kept = []
print(json.dumps({"grown": growth([lambda: kept.append(bytes(16))]), "limit": LIMIT}))
""")
    assert out["grown"] > out["limit"], out
