"""Connections of real SQLite libraries with corvane's extension loaded, for the SQLite
tests (tests/python/sqlite) and the fresh interpreters they start: apsw's own SQLite, and
Python's sqlite3 module where it can load extensions. Also the statements that take values
of the extension's own v7 counter."""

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


def series_then_uuid7(connection, count, unix_ms):
    """The first value of uuid7_series(count, unix_ms), and a uuid7(unix_ms) minted while
    the series is still open, as uuid.UUIDs. A reservation made after the series' keeps
    the series' whole reservation used up, however the series ends: the extension may
    give back what a series cut short never handed out when no reservation came after it."""
    series = connection.execute("SELECT value FROM uuid7_series(?, ?)", (count, unix_ms))
    try:
        (first,) = next(series)
        following = scalar(connection, "SELECT uuid7(?)", (unix_ms,))
    finally:
        series.close()
    return uuid.UUID(bytes=first), uuid.UUID(bytes=following)


def take_from_extension(connection, unix_ms):
    """A take(count) for support.facts.walk_counter_to_wrap that moves the extension's
    counter: count values at unix_ms, the last of them a uuid7 minted after a series of
    the others."""

    def take(count):
        if count == 1:
            return uuid.UUID(bytes=scalar(connection, "SELECT uuid7(?)", (unix_ms,)))
        return series_then_uuid7(connection, count - 1, unix_ms)[1]

    return take
