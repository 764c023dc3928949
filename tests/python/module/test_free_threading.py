"""On a free-threaded CPython (3.13t and later): importing corvane leaves the interpreter
lock off, and threads mint v7 values at the same moment, singly, in batches and in fills,
with every value unique and each thread's values strictly increasing."""

import os
import sys
import threading
import warnings

import pytest

from support.subprocesses import run_function

pytestmark = pytest.mark.free_threaded

# This module imports corvane only inside the functions below, which run in fresh
# interpreters (run_function), so that each starts before the package is imported.


def import_and_mint():
    # A module that does not declare itself safe without the lock turns it back on at import,
    # with a RuntimeWarning: warnings are errors here.
    warnings.simplefilter("error")
    before = sys._is_gil_enabled()
    import corvane

    corvane.new_v7()
    corvane.fill_v7(bytearray(32))
    return {"forced": os.environ.get("PYTHON_GIL"), "before": before, "after": sys._is_gil_enabled()}


def test_importing_corvane_keeps_the_interpreter_lock_off():
    assert run_function(import_and_mint) == {"forced": None, "before": False, "after": False}


# Runs in a fresh interpreter (run_function).
def minting_in_lockstep(threads, rounds, per_round):
    # Each round, every thread mints and then spins until all have arrived. With an
    # interpreter lock and this switch interval, a spinning thread would keep the lock and
    # the others could never arrive: finishing shows the threads ran at the same time.
    from corvane import _native as n

    sys.setswitchinterval(1000)
    arrived = [0] * threads
    minted = [[] for _ in range(threads)]

    def minter(me):
        values = minted[me]
        for r in range(rounds):
            kind = (me + r) % 3  # in each round the threads mint in different ways
            if kind == 0:
                values.extend(n.new_v7().bytes for _ in range(per_round))
            elif kind == 1:
                values.extend(u.bytes for u in n.new_v7_batch(per_round))
            else:
                buf = bytearray(16 * per_round)
                n.fill_v7_bytes(buf)
                values.extend(bytes(buf[i : i + 16]) for i in range(0, len(buf), 16))
            arrived[me] = r + 1
            while min(arrived) <= r:
                pass

    workers = [threading.Thread(target=minter, args=(i,)) for i in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    everything = [v for values in minted for v in values]
    return {
        "total": len(everything),
        "distinct": len(set(everything)),
        "out_of_order": sum(any(b <= a for a, b in zip(vs, vs[1:])) for vs in minted),
        "versions": sorted({v[6] >> 4 for v in everything}),
    }


def test_threads_mint_at_once_with_no_duplicate_and_in_order():
    out = run_function(minting_in_lockstep, 3, 300, 200)
    assert out["total"] == 3 * 300 * 200 and out["versions"] == [7]
    assert out["distinct"] == out["total"], "a value minted twice"
    assert out["out_of_order"] == 0, "a thread whose values do not strictly increase"
