"""Runs one function of a test or support module in this fresh interpreter and prints what it
returns as JSON: `python run_function.py MODULE FUNCTION ARGS_JSON`. subprocesses.run_function
starts it."""

import importlib
import json
import sys

module, name, args = sys.argv[1:]
print(json.dumps(getattr(importlib.import_module(module), name)(*json.loads(args))))
