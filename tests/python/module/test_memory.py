"""The process's resident memory stays flat while every function is called over and
over, on success and on each failure path. test_references.py follows the interpreter's
own view (gc objects, traced allocations); this looks at the whole process, where a
buffer the library or the module forgot to free would show even though no Python object
holds it."""

import functools
import sys

import pytest

from support import rss
from support.subprocesses import run_function

pytestmark = [pytest.mark.rss, pytest.mark.linux("resident size is read from /proc/self/statm")]


# Each measurement runs in a fresh interpreter (the functions below run there): in a
# long-lived one, memory freed by earlier work is already resident and would absorb a leak
# without the process growing.
def every_call_growth():
    sys.unraisablehook = lambda unraisable: None
    from support.call_table import CALLS

    calls = [(functools.partial(fn, *args, **kwargs), raises) for fn, args, kwargs, raises in CALLS]
    return {"grown": rss.growth(calls), "limit": rss.LIMIT}


def fault_growth():
    from support import faults

    faults.seed_counter()
    faults.fail_from(1)
    random_failures = rss.growth([(call, "RuntimeError") for call, _ in faults.RANDOM_FAILURES.values()])
    faults.injector().corvane_interpose_clock(2, 0, 0)
    clock_failures = rss.growth([(call, "InternalFailure") for call in faults.CLOCK_CALLS.values()])
    return {"random": random_failures, "clock": clock_failures, "limit": rss.LIMIT}


def small_leak_growth():
    kept = []
    return {"grown": rss.growth([(lambda: kept.append(bytes(16)), None)]), "limit": rss.LIMIT}


def test_every_call_keeps_process_memory_flat():
    out = run_function(every_call_growth)
    assert out["grown"] <= out["limit"], f"resident memory grew by {out['grown']} bytes"


@pytest.mark.fault_injector
def test_failing_random_source_and_clock_keep_process_memory_flat(run_interposed):
    out = run_interposed(fault_growth)
    assert out["random"] <= out["limit"] and out["clock"] <= out["limit"], out


def test_the_check_sees_a_small_leak():
    out = run_function(small_leak_growth)
    assert out["grown"] > out["limit"], out
