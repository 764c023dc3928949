"""Shared fixtures: the installed module, the C exports of the same shared object
through ctypes, subprocesses (fresh interpreters, the fault injector), and the
components of the integration tests (a throwaway PostgreSQL server, libraries from
PyPI)."""

import importlib
import json
import os
import subprocess
import sys
import textwrap

import pytest

import corvane
import pgserver
from cexports import CBytes, c_exports  # noqa: F401  (CBytes is shared with the tests)
from corvane import _native
from corvane.cli.times import V6_MAX_MILLIS  # noqa: F401  (shared with the tests)

HERE = os.path.dirname(os.path.abspath(__file__))

# Core facts the tests compute with. V6_MAX_MILLIS, the last millisecond of a v6
# timestamp, comes from the package (test_cli checks it against these).
V7_LIMIT = 1 << 48
GREGORIAN_OFFSET = 0x01B21DD213814000  # 100 ns intervals from 1582-10-15 to 1970-01-01
MAX_DATETIME_MILLIS = 253_402_300_799_999



def pytest_configure(config):
    config.addinivalue_line(
        "markers",
        "posix(reason): needs POSIX machinery that Windows lacks (fork, resource, preexec_fn, "
        "signals, LD_PRELOAD, /proc); skipped on Windows with the reason",
    )


def pytest_collection_modifyitems(config, items):
    if os.name != "nt":
        return
    for item in items:
        marker = item.get_closest_marker("posix")
        if marker is not None:
            item.add_marker(pytest.mark.skip(reason=f"POSIX only: {marker.args[0]}"))


class HasInt:
    """Stands in for a UUID: the module reads any object through its `int` attribute."""

    def __init__(self, value):
        self.int = value


class RaisingInt:
    """An object whose `int` attribute raises a new `error(message)` each time it is read
    (a new one, so no traceback from an earlier read keeps references alive)."""

    def __init__(self, error, message):
        self.error, self.message = error, message

    @property
    def int(self):
        raise self.error(self.message)


@pytest.fixture(scope="session")
def native():
    return _native


@pytest.fixture(scope="session")
def clib():
    return c_exports()


def _fresh_env(env_extra):
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    env["PYTHONPATH"] = HERE + os.pathsep + env.get("PYTHONPATH", "")
    env.update(env_extra or {})
    return env


def _checked(proc, check):
    if check and proc.returncode != 0:
        raise AssertionError(f"subprocess failed ({proc.returncode}):\n{proc.stdout}\n{proc.stderr}")
    return proc


def run_python(code, env_extra=None, check=True):
    """Runs `code` in a fresh interpreter; returns the CompletedProcess."""
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=_fresh_env(env_extra),
                          capture_output=True, text=True, timeout=300)
    return _checked(proc, check)


def run_json(code, env_extra=None):
    """Runs `code`, which prints one JSON document last; returns it decoded."""
    proc = run_python(code, env_extra)
    return json.loads(proc.stdout.strip().splitlines()[-1])


def run_function(function, *args, env_extra=None):
    """Calls `function(*args)` in a fresh interpreter, which imports the function's module
    by name, and returns its result through JSON."""
    command = [sys.executable, os.path.join(HERE, "run_function.py"), function.__module__, function.__name__,
               json.dumps(args)]
    proc = _checked(subprocess.run(command, env=_fresh_env(env_extra), capture_output=True, text=True,
                                   timeout=300), True)
    return json.loads(proc.stdout.strip().splitlines()[-1])


@pytest.fixture(scope="session")
def interposer():
    path = os.environ.get("CORVANE_INTERPOSE")
    if not path:
        pytest.skip("CORVANE_INTERPOSE is not set: scripts/test.sh points it at libcorvane_interpose.so")
    if not os.path.exists(path):
        pytest.fail(f"CORVANE_INTERPOSE names a missing file: {path}")
    return path


@pytest.fixture(scope="session")
def run_interposed(interposer):
    """Runs a function in a fresh interpreter under LD_PRELOAD of the fault injector, with
    the given environment variables, and returns its result."""

    def run(function, *args, **env):
        extra = {"LD_PRELOAD": interposer, "CORVANE_INTERPOSE": interposer}
        extra.update({k: str(v) for k, v in env.items()})
        return run_function(function, *args, env_extra=extra)

    return run


def require(reason):
    """Skips a test whose component is missing; fails it instead under
    CORVANE_REQUIRE_INTEGRATION=1, which scripts/test.sh sets after installing them all."""
    if os.environ.get("CORVANE_REQUIRE_INTEGRATION") == "1":
        pytest.fail(f"{reason}, and CORVANE_REQUIRE_INTEGRATION=1 requires it")
    pytest.skip(reason, allow_module_level=True)


def integration_import(name):
    """Imports a library the integration tests use as its users do, or `require`s it."""
    try:
        return importlib.import_module(name)
    except ImportError:
        require(f"{name} is not installed (scripts/requirements-dev.txt lists it)")


@pytest.fixture(scope="session")
def postgres():
    """A throwaway PostgreSQL server for the whole session, stopped and removed at its
    end whether the tests pass or fail."""
    integration_import("psycopg")
    bindir = pgserver.find_bindir()
    if bindir is None:
        require("no PostgreSQL server under /usr/lib/postgresql (Debian's postgresql package)")
    with pgserver.Server(bindir) as server:
        yield server


@pytest.fixture
def pg(postgres):
    """A psycopg connection whose transaction, tables included, is rolled back after
    the test."""
    psycopg = integration_import("psycopg")
    with psycopg.connect(postgres.conninfo) as connection:
        yield connection
        connection.rollback()
