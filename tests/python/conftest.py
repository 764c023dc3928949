"""Shared fixtures: the installed module, the C exports of the same shared object
through ctypes, and subprocesses (fresh interpreters, the fault injector)."""

import ctypes
import json
import os
import subprocess
import sys
import textwrap

import pytest

import corvane
from corvane import _native

HERE = os.path.dirname(os.path.abspath(__file__))

# Core facts the tests compute with, independent of the module under test.
V6_MAX_MILLIS = 103_072_857_660_684
V7_LIMIT = 1 << 48
GREGORIAN_OFFSET = 0x01B21DD213814000  # 100 ns intervals from 1582-10-15 to 1970-01-01
MAX_DATETIME_MILLIS = 253_402_300_799_999


def _c_exports():
    lib = ctypes.CDLL(_native.__file__)
    u8p = ctypes.POINTER(ctypes.c_uint8)
    u32, u64 = ctypes.c_uint32, ctypes.c_uint64
    signatures = {
        "corvane_version": ([], u32),
        "uuid_new_v4": ([u8p], u32),
        "uuid_new_v5": ([u8p, u8p, u32, u8p], u32),
        "uuid_new_v6": ([u64, u8p], u32),
        "uuid_new_v7": ([u64, u8p], u32),
        "uuid_new_v6_batch": ([u64, u32, u8p], u32),
        "uuid_new_v7_batch": ([u64, u32, u8p], u32),
        "uuid_v6_to_sql_order": ([u8p], None),
        "uuid_v6_to_rfc_order": ([u8p], None),
        "uuid_v7_to_sql_order": ([u8p], None),
        "uuid_v7_to_rfc_order": ([u8p], None),
        "uuid_version": ([u8p, u32], u32),
        "uuid_variant": ([u8p], u32),
        "uuid_is_rfc": ([u8p, u32, u32], ctypes.c_bool),
        "uuid_v6_unix_millis": ([u8p], u64),
        "uuid_v7_unix_millis": ([u8p], u64),
        "uuid_v6_unix_millis_in": ([u8p, u32], u64),
        "uuid_v7_unix_millis_in": ([u8p, u32], u64),
        "uuid_get_timestamp": ([u8p, u32, ctypes.POINTER(u64)], u32),
    }
    for name, (args, result) in signatures.items():
        fn = getattr(lib, name)
        fn.argtypes = args
        fn.restype = result
    return lib


class CBytes:
    """16-byte (or longer) buffers for the C exports."""

    @staticmethod
    def of(data):
        return (ctypes.c_uint8 * len(data)).from_buffer_copy(bytes(data))

    @staticmethod
    def zeros(n):
        return (ctypes.c_uint8 * n)()


@pytest.fixture(scope="session")
def native():
    return _native


@pytest.fixture(scope="session")
def clib():
    return _c_exports()


def run_python(code, env_extra=None, check=True):
    """Runs `code` in a fresh interpreter; returns the CompletedProcess."""
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    env["PYTHONPATH"] = HERE + os.pathsep + env.get("PYTHONPATH", "")
    env.update(env_extra or {})
    proc = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        env=env,
        capture_output=True,
        text=True,
        timeout=300,
    )
    if check and proc.returncode != 0:
        raise AssertionError(f"subprocess failed ({proc.returncode}):\n{proc.stdout}\n{proc.stderr}")
    return proc


def run_json(code, env_extra=None):
    """Runs `code`, which prints one JSON document last; returns it decoded."""
    proc = run_python(code, env_extra)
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
    """Runs code under LD_PRELOAD of the fault injector and returns its JSON output."""

    def run(code, **env):
        extra = {"LD_PRELOAD": interposer, "CORVANE_INTERPOSE": interposer}
        extra.update({k: str(v) for k, v in env.items()})
        return run_json(code, extra)

    return run
