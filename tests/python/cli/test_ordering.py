"""v7 ordering over a whole `corvane new` run, also where the sequence counter wraps."""

import os
import subprocess
import sys
import textwrap
import uuid

import pytest

import corvane
from corvane.cli import minting
from support.cli import child, utc_millis
from support.facts import V6_MAX_MILLIS, V6_MAX_TIME, V7_MAX_MILLIS, V7_MAX_TIME
from support.subprocesses import TESTS
from support.uuid_fields import v7_counter

WRAP_SCRIPT = textwrap.dedent(
    f"""
    import sys
    sys.path.append({TESTS!r})
    from corvane import cli
    from corvane.cli import minting
    from support.facts import walk_counter_to_wrap

    chunk, before_wrap, count, at = map(int, sys.argv[1:])
    minting.CHUNK = chunk
    walk_counter_to_wrap(before_wrap)
    sys.exit(cli.main(["new", "7", "-n", str(count), "--at", str(at)]))
    """
)


@pytest.mark.parametrize(
    "before_wrap",
    [64, 100, 1],  # at a chunk boundary, inside the second chunk, inside the first
)
def test_new_v7_run_strictly_increases_across_the_counter_wrap(before_wrap):
    at = utc_millis(2024, 5, 1, 12)
    proc = subprocess.run(
        [sys.executable, "-c", WRAP_SCRIPT, "64", str(before_wrap), "256", str(at)],
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert proc.returncode == 0, proc.stderr
    values = [uuid.UUID(line) for line in proc.stdout.splitlines()]
    assert len(values) == 256
    assert all(a < b for a, b in zip(values, values[1:]))
    times = [corvane.v7_unix_millis(v) for v in values]
    # The wrap really happened inside the run: the counter passed through 0.
    assert min(v7_counter(v) for v in values) < 256 < max(v7_counter(v) for v in values)
    assert set(times) <= {at, at + 1} and times[-1] == at + 1


def test_new_v7_run_that_wraps_at_the_last_millisecond_says_so():
    proc = subprocess.run(
        [sys.executable, "-c", WRAP_SCRIPT, "64", "100", "256", str(V7_MAX_MILLIS)],
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert proc.returncode == 1
    assert proc.stderr == (
        f"corvane: error: time out of range for version 7: '{V7_MAX_MILLIS}': the sequence counter wrapped "
        f"during the run, which moves the values after it past the last millisecond ({V7_MAX_TIME})\n"
    )
    # The chunks before the wrap were printed, all at the last millisecond.
    values = [uuid.UUID(line) for line in proc.stdout.splitlines()]
    assert len(values) == 64 and {corvane.v7_unix_millis(v) for v in values} == {V7_MAX_MILLIS}


@pytest.mark.fault_injector
@pytest.mark.parametrize(
    "version, last_millis, limit", [(6, V6_MAX_MILLIS, V6_MAX_TIME), (7, V7_MAX_MILLIS, V7_MAX_TIME)]
)
def test_a_clock_past_the_version_range_is_named_as_the_current_time(interposer, version, last_millis, limit):
    # The clock reads the first whole second after the version's last millisecond.
    env = dict(os.environ, LD_PRELOAD=interposer, CORVANE_TEST_CLOCK=f"{last_millis // 1000 + 1}:0")
    proc = subprocess.run(
        [sys.executable, "-m", "corvane", "new", str(version)], env=env, capture_output=True, text=True, timeout=60
    )
    assert proc.returncode == 1 and proc.stdout == ""
    assert proc.stderr == (
        f"corvane: error: time out of range for version {version}: the current time is past its last millisecond ({limit})\n"
    )


@pytest.mark.fault_injector
@pytest.mark.parametrize("version", [6, 7])
def test_an_unreadable_clock_ends_with_one_line(interposer, version):
    env = dict(os.environ, LD_PRELOAD=interposer, CORVANE_TEST_CLOCK="fail")
    proc = subprocess.run(
        [sys.executable, "-m", "corvane", "new", str(version)], env=env, capture_output=True, text=True, timeout=60
    )
    assert (proc.returncode, proc.stdout) == (1, "")
    assert proc.stderr == "corvane: error: the realtime clock could not be read\n"


def test_new_v7_large_count_streams_distinct_increasing_lines():
    at = utc_millis(2024, 5, 1, 12)
    proc = child("new", 7, "-n", 300_000, "--at", at)
    assert proc.returncode == 0 and proc.stderr == ""
    lines = proc.stdout.splitlines()
    assert len(lines) == 300_000
    # Canonical text of fixed width sorts as the values do.
    assert all(a < b for a, b in zip(lines, lines[1:]))
    assert {corvane.v7_unix_millis(uuid.UUID(lines[i])) for i in (0, 150_000, -1)} == {at}


PEAK_RSS_SCRIPT = textwrap.dedent(
    """
    import resource, subprocess, sys
    subprocess.run([sys.executable, "-m", "corvane", *sys.argv[1:]], stdout=subprocess.DEVNULL, check=True)
    print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
    """
)


def peak_rss_kib(*argv):
    """Peak resident set of one `python -m corvane` run, measured by a parent that
    has no other child."""
    proc = subprocess.run(
        [sys.executable, "-c", PEAK_RSS_SCRIPT, *map(str, argv)], capture_output=True, text=True, timeout=300
    )
    assert proc.returncode == 0, proc.stderr
    return int(proc.stdout)


@pytest.mark.rss
@pytest.mark.getrusage
@pytest.mark.parametrize("options", [["7"], ["7", "--sql"], ["6", "--format", "hex"]])
def test_new_memory_stays_flat_whatever_the_count(options):
    # The baseline already runs several full chunks, so both runs hold the same
    # buffers; a run that kept its output or its values would grow by tens of MB.
    small = peak_rss_kib("new", *options, "-n", 4 * minting.CHUNK)
    large = peak_rss_kib("new", *options, "-n", 3_000_000)
    assert large - small < 4 * 1024, (small, large)
