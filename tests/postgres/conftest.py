"""Throwaway servers of the installation CORVANE_PG_CONFIG names (run.py sets it, after
installing the extension there): one plain, one with shared_preload_libraries = 'corvane',
each started once for the session, with the extension created, and stopped however the
session ends."""

import os
import sys

import psycopg
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "python"))

import servers  # noqa: E402

from support import pgserver  # noqa: E402


@pytest.fixture(scope="session")
def bindir():
    pg_config = os.environ.get("CORVANE_PG_CONFIG")
    if not pg_config:
        pytest.fail("CORVANE_PG_CONFIG names no pg_config: run these tests through tests/postgres/run.py")
    return servers.pg_config(pg_config, "bindir")


def started(bindir, settings):
    server = pgserver.Server(bindir, settings).start()
    try:
        with psycopg.connect(server.conninfo, autocommit=True) as connection:
            connection.execute("CREATE EXTENSION corvane")
    except BaseException:
        server.stop()
        raise
    return server


@pytest.fixture(scope="session")
def plain_server(bindir):
    server = started(bindir, {})
    yield server
    server.stop()


@pytest.fixture(scope="session")
def preloaded_server(bindir):
    # Enough connections for the concurrent tests beside the server's own.
    server = started(bindir, {"shared_preload_libraries": "corvane", "max_connections": "40"})
    yield server
    server.stop()


@pytest.fixture
def pg(plain_server):
    with psycopg.connect(plain_server.conninfo, autocommit=True) as connection:
        yield connection
