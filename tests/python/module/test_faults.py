"""The operating system failing or lying, through the LD_PRELOAD fault injector: each
function's random-source error, the clock, and module results against the C exports
on the same (injected) random bytes. Each test runs its function of faults.py in an
interpreter of its own, under the injector."""

import pytest

from support import faults
from support.faults import CLOCK_CALLS, RANDOM_FAILURES

pytestmark = pytest.mark.fault_injector


def test_each_function_reports_its_random_source_failure(run_interposed):
    out = run_interposed(faults.random_failure_outcomes)
    for name, (_, message) in RANDOM_FAILURES.items():
        assert out[name] == ["RuntimeError", message, True], name
    assert out["new_v5"] == "ok"


def test_failed_v7_operations_still_use_their_counter_values(run_interposed):
    assert run_interposed(faults.counter_steps_over_failures) == [2, 11, 11]


def test_a_failed_fill_leaves_random_bytes_in_front(run_interposed):
    out = run_interposed(faults.fill_that_fails_midway)
    assert out == [["RuntimeError", RANDOM_FAILURES["fill_v7_bytes"][1], True], True, True]


def test_failed_seeding_is_not_reported(run_interposed):
    assert run_interposed(faults.counters_after_failed_seeding) == [1, 2]


def test_module_and_c_exports_make_the_same_values_from_the_same_bytes(run_interposed):
    out = run_interposed(faults.module_and_c_on_the_same_bytes)
    assert out["v4"] == [True, 0, True]
    assert out["v6"] == [True, 0]
    assert out["v6_batch"] == [True, 0]
    assert out["fill_v6"] == [True, 0]
    assert out["v7"] == [True, True, 1, 0]
    assert out["v7_batch"] == [True, 1, 0]
    assert out["fill_v7"] == [True, 1, 0]


def test_an_unreadable_clock_is_an_internal_failure(run_interposed):
    results, names, direct, given, too_many, bad_length = run_interposed(
        faults.outcomes_without_a_clock, CORVANE_TEST_CLOCK="fail"
    )
    assert all(r == ["InternalFailure", "the realtime clock could not be read", False] for r in results), results
    # One type per extension, each named after it.
    assert names == ["corvane._columns.InternalFailure", "corvane._native.InternalFailure"] and direct
    assert given == ["ok", "42"]
    # Checks that come before the clock still win.
    assert too_many[0] == "ValueError" and bad_length[0] == "ValueError"


@pytest.mark.parametrize(
    "clock, millis",
    [
        ("1700000000:123456789", 1_700_000_000_123),
        ("0:999999", 0),
        ("-1:500000000", 0),  # before 1970
    ],
)
def test_the_current_time_comes_from_the_realtime_clock(run_interposed, clock, millis):
    assert run_interposed(faults.times_read_from_the_clock, CORVANE_TEST_CLOCK=clock) == [millis] * 5


def test_failure_paths_under_faults_leak_nothing(run_interposed):
    out = run_interposed(faults.leaks_under_faults)
    assert out == {code: None for code in out} and len(out) == len(RANDOM_FAILURES) + len(CLOCK_CALLS)
