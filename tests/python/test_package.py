"""The package as users meet it: its version, the Layout enum and its type information."""

import importlib.metadata
import os
import re
import subprocess
import sys

import pytest

import corvane

TYPING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "typing")


def test_version_is_the_library_version_and_the_wheel_version():
    assert corvane.__version__ == corvane.native_version() == importlib.metadata.version("corvane")


def test_layout_members_go_wherever_a_layout_does():
    assert (corvane.Layout.RFC, corvane.Layout.SQL) == (1, 2)
    v6, v7 = corvane.new_v6(1_700_000_000_000), corvane.new_v7(1_700_000_000_001)
    sql6, sql7 = corvane.v6_to_sql_order(v6), corvane.v7_to_sql_order(v7)
    for fn, value, version_ in (
        (corvane.v6_unix_millis_in, sql6, 6),
        (corvane.v7_unix_millis_in, sql7, 7),
        (corvane.v6_timestamp, sql6, 6),
        (corvane.v7_timestamp, sql7, 7),
        (corvane.get_timestamp, sql7, 7),
        (corvane.version, sql6, 6),
    ):
        assert fn(value, corvane.Layout.SQL) == fn(value, 2), fn
    assert corvane.version(sql7, layout=corvane.Layout.SQL) == 7
    assert corvane.is_rfc(sql7, 7, corvane.Layout.SQL) is True
    assert corvane.is_rfc(v7, 7, corvane.Layout.SQL) is False
    assert corvane.get_timestamp(v7, corvane.Layout.RFC) == corvane.v7_timestamp(v7)


def run_tool(*args):
    return subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True, cwd=TYPING)


def test_stubs_are_installed_and_agree_with_the_runtime():
    package = os.path.dirname(corvane.__file__)
    assert {"py.typed", "_native.pyi"} <= set(os.listdir(package))
    result = run_tool("mypy.stubtest", "corvane")
    assert result.returncode == 0, result.stdout + result.stderr


def test_typical_use_passes_mypy_strict_and_runs():
    result = run_tool("mypy", "--strict", "--no-incremental", "usage.py")
    assert result.returncode == 0, result.stdout
    subprocess.run([sys.executable, "usage.py"], check=True, cwd=TYPING)


def test_misuse_is_reported_on_every_marked_line():
    with open(os.path.join(TYPING, "misuse.py")) as f:
        marked = {n for n, line in enumerate(f, 1) if line.rstrip().endswith("# error")}
    result = run_tool("mypy", "--strict", "--no-incremental", "misuse.py")
    reported = {int(n) for n in re.findall(r"^misuse\.py:(\d+): error", result.stdout, re.M)}
    assert marked and reported == marked, result.stdout
