"""Connections of real SQLite libraries with corvane's extension loaded, for the SQLite
tests (tests/python/sqlite) and the fresh interpreters they start: apsw's own SQLite, and
Python's sqlite3 module where it can load extensions."""

from corvane import sqlite as corvane_sqlite

try:
    import sqlite3
except ImportError:  # a CPython built without it (the musl row's)
    sqlite3 = None

SQLITE3_LOADS = sqlite3 is not None and hasattr(sqlite3.Connection, "enable_load_extension")
NO_SQLITE3 = "this Python was built without the sqlite3 module"
SQLITE3_CANNOT_LOAD = "this Python's sqlite3 module was built without extension loading" if sqlite3 else NO_SQLITE3


def query(connection, sql, params=()):
    """The rows of a statement, as tuples, from either library."""
    return [tuple(row) for row in connection.execute(sql, params)]


def scalar(connection, sql, params=()):
    (row,) = query(connection, sql, params)
    (value,) = row
    return value


def open_apsw(apsw):
    connection = apsw.Connection(":memory:")
    corvane_sqlite.load(connection)
    return connection


def open_sqlite3(extension):
    """A sqlite3 connection with `extension`, a file of the extension, loaded."""
    connection = sqlite3.connect(":memory:", isolation_level=None, check_same_thread=False)
    connection.enable_load_extension(True)
    connection.load_extension(extension)
    connection.enable_load_extension(False)
    return connection
