"""`python -m corvane`: the same command line as the `corvane` script."""

import sys

from corvane.cli import main

# Guarded so that tools which import every submodule (stubtest, pydoc) do not run it.
if __name__ == "__main__":
    sys.exit(main())
