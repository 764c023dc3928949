"""Connections of real SQLite libraries with corvane's extension loaded, for the SQLite
tests (tests/python/sqlite) and the fresh interpreters they start: apsw's own SQLite, and
Python's sqlite3 module where it can load extensions. Also the statements that take values
of the extension's own v7 counters."""

import uuid

from corvane import sqlite as corvane_sqlite

try:
    import sqlite3
except ImportError:  # a CPython built without it (the musl row's)
    sqlite3 = None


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


def take_from_extension(connection, unix_ms=None):
    """A take(count) for support.facts.walk_counter_to_wrap that moves one of the
    extension's v7 counters: that of the values of a time given, at unix_ms, or with None
    the clock's position. count - 1 values in one series, counted (SQLite reads none of
    them), then one uuid7(), which the walk may take to the wrap's 0 where a series of a
    time given would start again from 0; the uuid7()'s value."""
    given = () if unix_ms is None else (unix_ms,)
    series = "SELECT count(*) FROM uuid7_series(?{})".format("" if unix_ms is None else ", ?")
    one = "SELECT uuid7({})".format("" if unix_ms is None else "?")

    def take(count):
        if count > 1:
            scalar(connection, series, (count - 1, *given))
        return uuid.UUID(bytes=scalar(connection, one, given))

    return take
