"""corvane.sqlite.load when the load fails: the error reaches the caller, and the
connection has extension loading off again, as it had before the call (SQL's own
load_extension() is "not authorized")."""

import os

import pytest

from corvane import sqlite as corvane_sqlite
from support.sqlite_connections import query, sqlite3
from support.subprocesses import run_function


def loading_refused(connection, file):
    """The error of SQL's load_extension(file) on `connection` (apsw's or the sqlite3
    module's), or None if it loaded."""
    try:
        query(connection, "SELECT load_extension(?)", (file,))
    except Exception as error:  # either library's error; the caller reads its text
        return str(error)
    return None


@pytest.mark.parametrize("library", ["apsw", pytest.param("sqlite3", marks=pytest.mark.sqlite3_loads_extensions)])
def test_a_load_that_fails_leaves_extension_loading_off(apsw, sql_errors, monkeypatch, tmp_path, library):
    # A file of the extension's name that is no shared library: SQLite's loader refuses it.
    broken = tmp_path / os.path.basename(corvane_sqlite.path())
    broken.write_text("not a shared library\n")
    monkeypatch.setattr(corvane_sqlite, "path", lambda: str(broken))
    connection = apsw.Connection(":memory:") if library == "apsw" else sqlite3.connect(":memory:")
    try:
        with pytest.raises(sql_errors):
            corvane_sqlite.load(connection)
        refused = loading_refused(connection, str(broken))
    finally:
        connection.close()
    assert refused is not None and "not authorized" in refused, refused


def refused_load(first):
    """In a fresh interpreter: the extension loaded into the `first` library's SQLite,
    then corvane.sqlite.load into a connection of the other, whose entry point refuses a
    second SQLite library; that load's error, and SQL's load_extension() on the refused
    connection afterwards."""
    import apsw

    connections = {"apsw": apsw.Connection(":memory:"), "sqlite3": sqlite3.connect(":memory:")}
    second = connections["sqlite3" if first == "apsw" else "apsw"]
    corvane_sqlite.load(connections[first])
    try:
        corvane_sqlite.load(second)
        error = None
    except (apsw.Error, sqlite3.Error) as raised:
        error = str(raised)
    after = loading_refused(second, corvane_sqlite.path())
    for connection in connections.values():
        connection.close()
    return [error, after]


@pytest.mark.sqlite3_loads_extensions
@pytest.mark.parametrize("first", ["apsw", "sqlite3"])
def test_a_load_the_entry_point_refuses_leaves_extension_loading_off(apsw, first):
    error, after = run_function(refused_load, first)
    assert error is not None and "already loaded into another SQLite library of this process" in error, error
    assert after is not None and "not authorized" in after, after
