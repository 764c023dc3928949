"""`python -m corvane`: the same command line as the `corvane` script."""

import sys

from corvane.cli import main

sys.exit(main())
