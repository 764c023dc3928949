"""The harness's own helpers (scripts/) under test, in the interpreters the test command runs
them with: Debian's own python3, through .venv, which runs every row's set-up, and the newest
CPython the rows build from source, whose tarfile has the data filter."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "scripts"))
