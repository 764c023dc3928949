"""The row of tests/targets.toml this run belongs to, named by CORVANE_TARGET (the pipeline
and the CMake test presets set it; a run by hand has none and leaves nothing out): the
markers whose tests the row leaves out, its Hypothesis profile, and whether it installed
every integration stack."""

import os
import tomllib

with open(os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "targets.toml"), "rb") as table:
    ROWS = tomllib.load(table)

NAME = os.environ.get("CORVANE_TARGET", "")
if NAME and NAME not in ROWS:
    raise SystemExit(f"CORVANE_TARGET={NAME} names no row of tests/targets.toml: {sorted(ROWS)}")
ROW = ROWS.get(NAME, {})
LEAVE_OUT = frozenset(ROW.get("leave_out", ()))
HYPOTHESIS_PROFILE = ROW.get("hypothesis", "default")
REQUIRE_INTEGRATION = ROW.get("integration", False)
