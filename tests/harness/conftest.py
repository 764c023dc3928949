"""The harness's own helpers (scripts/) under test, in the interpreter the test command
runs them with: Debian's own python3, through .venv."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "scripts"))
