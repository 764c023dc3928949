"""Throwaway servers of the installation CORVANE_PG_CONFIG names (run.py sets it, after
installing the extension there): one plain, one with shared_preload_libraries = 'corvane',
each started once for the session, with the extension created, and stopped however the
session ends; and on the preloaded one, a tenant: a role that is no superuser, owns a
database of its own and created the extension there."""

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


def started(bindir, settings, extensions=()):
    """A server with these settings, with corvane and these extensions created."""
    server = pgserver.Server(bindir, settings).start()
    try:
        with psycopg.connect(server.conninfo, autocommit=True) as connection:
            for name in ("corvane", *extensions):
                connection.execute(f"CREATE EXTENSION {name}")
    except BaseException:
        server.stop()
        raise
    return server


@pytest.fixture
def fresh_server(bindir):
    """Starts servers of a test's own, fresh from initdb: fresh_server(settings, extensions);
    each is stopped when the test ends, if the test did not stop it before."""
    made = []

    def start(settings, extensions=()):
        made.append(started(bindir, settings, extensions))
        return made[-1]

    yield start
    for server in made:
        server.stop()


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


TENANT = "alice"


@pytest.fixture(scope="session")
def tenant(preloaded_server):
    """The conninfo of the tenant's own database, where she created the (trusted) extension."""
    with psycopg.connect(preloaded_server.conninfo, autocommit=True) as connection:
        connection.execute(f"CREATE ROLE {TENANT} LOGIN")
        connection.execute(f"CREATE DATABASE {TENANT} OWNER {TENANT}")
    conninfo = f"host={preloaded_server.folder} port={pgserver.PORT} user={TENANT} dbname={TENANT}"
    with psycopg.connect(conninfo, autocommit=True) as connection:
        assert not connection.execute("SELECT rolsuper FROM pg_roles WHERE rolname = current_user").fetchone()[0]
        connection.execute("CREATE EXTENSION corvane")
    return conninfo
