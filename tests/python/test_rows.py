"""A row of scripts/rows.toml leaves out the tests carrying its markers, each skipped with
the row's name and the marker's reason: a misread key would run them all without a sound."""

import os
import re
import subprocess
import sys

import pytest

from support.row import ROWS

SUITE = os.path.dirname(os.path.abspath(__file__))
LEAVING_OUT = {name: row["leave_out"] for name, row in ROWS.items() if row.get("leave_out")}


@pytest.mark.harness
@pytest.mark.parametrize("row", LEAVING_OUT)
def test_a_rows_markers_skip_their_tests_with_its_reason(row, pytestconfig):
    markers = LEAVING_OUT[row]
    reasons = {
        line.split(":")[0].split("(")[0]: line.split(":", 1)[1].strip() for line in pytestconfig.getini("markers")
    }
    done = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider", "-m", " or ".join(markers), SUITE],
        env=dict(os.environ, CORVANE_ROW=row),
        capture_output=True,
        text=True,
        timeout=600,
    )
    summary = done.stdout.strip().splitlines()[-1]
    assert re.fullmatch(r"=* ?\d+ skipped, \d+ deselected in .*", summary), done.stdout[-3000:] + done.stderr
    skipped = [line for line in done.stdout.splitlines() if line.startswith("SKIPPED")]
    for marker in markers:
        assert any(f"left out on {row} (scripts/rows.toml): {reasons[marker]}" in line for line in skipped), marker
