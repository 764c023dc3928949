"""Each test that takes `db` (or `connect`) runs once per SQLite library: apsw's, and the
sqlite3 module's where it can load extensions (its marker skips it elsewhere)."""

import os
import shutil

import pytest

from corvane import sqlite as corvane_sqlite
from support.integration import integration_import
from support.sqlite_connections import open_apsw, open_sqlite3, sqlite3


@pytest.fixture(scope="session")
def apsw():
    return integration_import("apsw")


@pytest.fixture(scope="session")
def sql_errors(apsw):
    """What either library raises for an SQL error."""
    return (apsw.Error, sqlite3.Error) if sqlite3 else (apsw.Error,)


@pytest.fixture(scope="session")
def sqlite3_extension(tmp_path_factory):
    """The file the sqlite3 module loads. This process loads the extension into apsw's
    SQLite too, and a process may load one file into one SQLite library only: the sqlite3
    module loads a copy. corvane.sqlite.load itself is tested in a fresh interpreter."""
    original = corvane_sqlite.path()
    copy = tmp_path_factory.mktemp("sqlite3-module") / os.path.basename(original)
    shutil.copyfile(original, copy)
    return str(copy)


@pytest.fixture(params=["apsw", pytest.param("sqlite3", marks=pytest.mark.sqlite3_loads_extensions)])
def connect(request, apsw):
    """Opens connections of the parametrized library with the extension loaded, and
    closes them all after the test."""
    opened = []

    def open_connection():
        if request.param == "apsw":
            connection = open_apsw(apsw)
        else:
            connection = open_sqlite3(request.getfixturevalue("sqlite3_extension"))
        opened.append(connection)
        return connection

    yield open_connection
    for connection in opened:
        connection.close()


@pytest.fixture
def db(connect):
    return connect()
