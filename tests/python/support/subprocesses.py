"""Calls of a test function in a fresh interpreter (support/run_function.py runs there),
for the tests that need a process of their own: one not yet bound, one under the fault
injector, one whose resident memory they measure."""

import json
import os
import subprocess
import sys

# tests/python, from which the `support` package imports.
TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _import_root(module_name):
    """The folder from which `module_name` imports: its own file's folder for a test
    module, the folder above the package for `support.x`."""
    folder = os.path.dirname(os.path.abspath(sys.modules[module_name].__file__))
    for _ in range(module_name.count(".")):
        folder = os.path.dirname(folder)
    return folder


def _fresh_env(env_extra, folders):
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    env["PYTHONPATH"] = os.pathsep.join([*folders, env.get("PYTHONPATH", "")])
    env.update(env_extra or {})
    return env


def run_function(function, *args, env_extra=None):
    """Calls `function(*args)` in a fresh interpreter, which imports the function's module
    by name, and returns its result through JSON."""
    module = function.__module__
    command = [
        sys.executable,
        os.path.join(TESTS, "support", "run_function.py"),
        module,
        function.__name__,
        json.dumps(args),
    ]
    env = _fresh_env(env_extra, dict.fromkeys([_import_root(module), TESTS]))
    proc = subprocess.run(command, env=env, capture_output=True, text=True, timeout=300)
    if proc.returncode != 0:
        raise AssertionError(f"subprocess failed ({proc.returncode}):\n{proc.stdout}\n{proc.stderr}")
    return json.loads(proc.stdout.strip().splitlines()[-1])
