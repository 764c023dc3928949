"""Runs one function of a module of this folder in this fresh interpreter and prints what it
returns as JSON: `python run_function.py MODULE FUNCTION ARGS_JSON`. conftest.run_function
starts it."""

import importlib
import json
import sys

module, name, args = sys.argv[1:]
print(json.dumps(getattr(importlib.import_module(module), name)(*json.loads(args))))
