"""Shared fixtures: the installed module, the C exports of the same shared object
through ctypes, subprocesses (fresh interpreters, the fault injector), and the
components of the integration tests (a throwaway PostgreSQL server, libraries from
PyPI)."""

import importlib.util
import os
import sys
import sysconfig

import pytest
from hypothesis import settings

from corvane import _native
from support import pgserver
from support.cexports import c_exports
from support.integration import integration_import, require
from support.row import HYPOTHESIS_PROFILE, LEAVE_OUT, NAME as ROW
from support.sqlite_connections import sqlite3
from support.subprocesses import run_function

# Under qemu and wine an example costs many times more: the rows of those platforms name the
# profile "emulated", and the property tests try a fifth of their examples.
settings.register_profile("emulated", max_examples=20)
settings.load_profile(HYPOTHESIS_PROFILE)

# Tests that only some interpreters or platforms can run carry one of these markers, and
# are skipped where the condition is false, with the reason pyproject.toml gives the marker.
FREE_THREADED = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))
SQLITE3_LOADS = sqlite3 is not None and hasattr(sqlite3.Connection, "enable_load_extension")
RUNS_ONLY_WHERE = {
    "free_threaded": FREE_THREADED,
    # mimalloc, the allocator of free-threaded builds, reserves memory with MAP_NORESERVE,
    # which the kernel's overcommit heuristic never refuses.
    "refused_allocation": not FREE_THREADED,
    # CPython 3.13 encodes an extension module's path as strict UTF-8 when it loads it:
    # even its own _asyncio fails to import from a folder whose name is not UTF-8.
    "extension_path_any_bytes": sys.version_info[:2] != (3, 13),
    # CPython 3.13t's bytearray counts its exports and resizes without any lock, so no
    # extension can keep another thread's resize from freeing a buffer it holds.
    "exports_exclude_resize": not (FREE_THREADED and sys.version_info < (3, 14)),
    "sqlite3_loads_extensions": SQLITE3_LOADS,
    "sqlite3_without_extension_loading": sqlite3 is not None and not SQLITE3_LOADS,
    # Found, not imported: the test imports them in a fresh interpreter.
    "subinterpreters": any(importlib.util.find_spec(name) for name in ("_testcapi", "_xxsubinterpreters")),
    # tests/CMakeLists.txt builds the fault injector outside Windows.
    "fault_injector": os.name != "nt",
    "fork": hasattr(os, "fork"),
    "preexec_fn": os.name != "nt",
    "getrusage": importlib.util.find_spec("resource") is not None,
    "dev_full": os.path.exists("/dev/full"),
}
# The markers whose tests give their own reason: (what the skip says first, whether the
# tests run here).
RUNS_ONLY_ON = {"posix": ("POSIX only", os.name != "nt"), "linux": ("Linux only", sys.platform.startswith("linux"))}


def pytest_collection_modifyitems(config, items):
    reasons = {
        marker.split(":")[0].split("(")[0]: marker.split(":", 1)[1].strip() for marker in config.getini("markers")
    }
    for item in items:
        for name in LEAVE_OUT.intersection(marker.name for marker in item.iter_markers()):
            item.add_marker(pytest.mark.skip(reason=f"left out on {ROW} (scripts/rows.toml): {reasons[name]}"))
        for name, available in RUNS_ONLY_WHERE.items():
            if not available and item.get_closest_marker(name):
                item.add_marker(pytest.mark.skip(reason=f"{reasons[name]}: not here"))
        for name, (only, available) in RUNS_ONLY_ON.items():
            marker = item.get_closest_marker(name)
            if marker is not None and not available:
                item.add_marker(pytest.mark.skip(reason=f"{only}: {marker.args[0]}"))


@pytest.fixture(scope="session")
def native():
    return _native


@pytest.fixture(scope="session")
def clib():
    return c_exports()


@pytest.fixture(scope="session")
def interposer():
    path = os.environ.get("CORVANE_INTERPOSE")
    if not path:
        require("CORVANE_INTERPOSE is not set: scripts/test.sh points it at libcorvane_interpose.so")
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
