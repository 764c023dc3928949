"""Fixtures of the package's tests of Arrow columns."""

import pytest

from support.integration import integration_import


# Imported by fixtures, so that a run that leaves the dataframes marker out never needs them.
@pytest.fixture(scope="module")
def pa():
    return integration_import("pyarrow")


@pytest.fixture(scope="module")
def arrow(pa):
    return integration_import("corvane.arrow")
