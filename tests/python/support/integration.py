"""The components of the integration tests: libraries from PyPI, skipped when missing
unless the run requires them all."""

import importlib
import os

import pytest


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
