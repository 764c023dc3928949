"""The components of the integration tests: libraries from PyPI, skipped when missing
unless the run requires them all."""

import importlib

import pytest

from support.row import NAME, REQUIRE_INTEGRATION


def require(reason):
    """Skips a test whose component is missing; fails it instead on a row that says it
    installed them all (scripts/rows.toml)."""
    if REQUIRE_INTEGRATION:
        pytest.fail(f"{reason}, and the row {NAME} installs every integration stack")
    pytest.skip(reason, allow_module_level=True)


def integration_import(name):
    """Imports a library the integration tests use as its users do, or `require`s it."""
    try:
        return importlib.import_module(name)
    except ImportError:
        require(f"{name} is not installed (scripts/requirements-dev.txt lists it)")
