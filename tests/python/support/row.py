"""The row of scripts/rows.toml this run belongs to, named by CORVANE_ROW (the pipeline sets
it; a run by hand has none and leaves nothing out), read through scripts/rows.py: the
markers whose tests the row leaves out, its Hypothesis profile, and whether it installed
every integration stack."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, os.pardir, "scripts"))
import rows  # noqa: E402

ROWS = rows.load()
NAME = os.environ.get("CORVANE_ROW", "")
ROW = rows.named(NAME, ROWS)
LEAVE_OUT = frozenset(ROW.get("leave_out", ()))
HYPOTHESIS_PROFILE = ROW.get("hypothesis", "default")
REQUIRE_INTEGRATION = ROW.get("integration", False)
