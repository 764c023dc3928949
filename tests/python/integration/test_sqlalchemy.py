"""SQLAlchemy 2 as its users write it: a `Uuid` key with `default=corvane.new_v7` on the
real PostgreSQL server and on SQLite, and the time-clustered SQL Server key of
examples/sqlalchemy_sqlserver_key.py against the emulated server."""

import os
import sys
import uuid

import pytest

import corvane
from support.integration import integration_import
from support.sqlserver_order import driver_stores, server_sorted

sqlalchemy = integration_import("sqlalchemy")
from sqlalchemy import select  # noqa: E402
from sqlalchemy.orm import DeclarativeBase, Mapped, Session, mapped_column  # noqa: E402
from sqlalchemy.schema import CreateTable  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "examples"))
from sqlalchemy_sqlserver_key import TimeClusteredUuid  # noqa: E402


class Base(DeclarativeBase):
    pass


class Event(Base):
    __tablename__ = "events"
    id: Mapped[uuid.UUID] = mapped_column(sqlalchemy.Uuid, primary_key=True, default=corvane.new_v7)
    seq: Mapped[int]


class Order(Base):
    __tablename__ = "orders"
    id: Mapped[uuid.UUID] = mapped_column(TimeClusteredUuid, primary_key=True, default=corvane.new_v7)
    seq: Mapped[int]


def engine_for(url):
    engine = sqlalchemy.create_engine(url)
    Base.metadata.create_all(engine)
    return engine


def dispose(engine):
    Base.metadata.drop_all(engine)
    engine.dispose()


@pytest.fixture
def sqlite_engine(tmp_path):
    engine = engine_for(f"sqlite:///{tmp_path / 'events.db'}")
    yield engine
    dispose(engine)


@pytest.fixture(params=["postgresql", "sqlite"])
def engine(request):
    if request.param == "sqlite":
        yield request.getfixturevalue("sqlite_engine")
        return
    postgres = request.getfixturevalue("postgres")
    engine = engine_for(f"postgresql+psycopg://corvane@/postgres?host={postgres.folder}")
    yield engine
    dispose(engine)


@pytest.mark.parametrize("model", [Event, Order], ids=["Uuid", "TimeClusteredUuid"])
def test_keys_minted_by_the_default_come_back_as_uuid_in_insertion_order(engine, model):
    with Session(engine) as session:
        for batch in range(4):  # several flushes, each of many rows
            session.add_all(model(seq=batch * 250 + i) for i in range(250))
            session.flush()
        session.commit()

    with Session(engine) as session:
        rows = session.scalars(select(model).order_by(model.id)).all()
        assert [row.seq for row in rows] == list(range(1000))
        assert all(type(row.id) is uuid.UUID and corvane.is_rfc(row.id, 7) for row in rows)

        picked = rows[617]
        assert session.get(model, picked.id).seq == 617
        assert session.scalars(select(model.seq).where(model.id == picked.id)).all() == [617]

        lo, hi = corvane.v7_bounds(corvane.v7_unix_millis(rows[0].id), corvane.v7_unix_millis(rows[-1].id))
        assert session.scalars(select(model.seq).where(model.id.between(lo, hi)).order_by(model.id)).all() == list(
            range(1000)
        )


def test_on_sqlite_a_uuid_key_is_hex_text_that_sorts_by_time(sqlite_engine):
    with Session(sqlite_engine) as session:
        session.add_all(Event(seq=i) for i in range(100))
        session.commit()
        stored = session.execute(sqlalchemy.text("SELECT id FROM events ORDER BY seq")).scalars().all()
    assert stored == sorted(stored)
    assert all(len(text) == 32 and uuid.UUID(text).version == 7 for text in stored)
    # The same text of SQL-order values starts with random bytes and loses the order.
    sql_hex = [corvane.v7_to_sql_order(uuid.UUID(text)).hex for text in stored]
    assert sql_hex != sorted(sql_hex)


# What each SQL Server driver returns for a uniqueidentifier it reads back: pyodbc its
# text (unless pyodbc.native_uuid is set), mssql-python and pymssql a uuid.UUID.
MSSQL_DRIVERS = {
    "pyodbc": lambda stored: str(uuid.UUID(bytes_le=stored)).upper(),
    "mssqlpython": lambda stored: uuid.UUID(bytes_le=stored),
    "pymssql": lambda stored: uuid.UUID(bytes_le=stored),
}


def mssql_dialect(driver):
    module = __import__(f"sqlalchemy.dialects.mssql.{driver}", fromlist=["dialect"])
    return module.dialect()


@pytest.mark.parametrize("driver", MSSQL_DRIVERS)
def test_the_time_clustered_key_is_a_uniqueidentifier_the_server_sorts_by_time(driver):
    dialect = mssql_dialect(driver)
    assert "id UNIQUEIDENTIFIER NOT NULL" in str(CreateTable(Order.__table__).compile(dialect=dialect))

    key = TimeClusteredUuid().dialect_impl(dialect)  # as the dialect runs it
    bind = key.bind_processor(dialect) or (lambda v: v)
    result = key.result_processor(dialect, None) or (lambda v: v)
    ms = 1_700_000_000_000
    minted = [v for m in (ms, ms + 1, ms + 256) for v in corvane.new_v7_batch(300, m) + [corvane.new_v7(m)]]
    stored = [driver_stores(bind(v)) for v in minted]
    assert stored == [corvane.v7_to_sql_order(v).bytes for v in minted]
    assert server_sorted(stored) == stored

    read_back = [result(MSSQL_DRIVERS[driver](s)) for s in stored]
    assert read_back == minted and all(type(v) is uuid.UUID for v in read_back)

    # A range query: the RFC-order bounds pass through the same type on their way in.
    lo, hi = (driver_stores(bind(b)) for b in corvane.v7_bounds(ms + 1))
    in_range = [s for s in stored if server_sorted([lo, s, hi])[1] == s]
    assert in_range == stored[301:602]


def test_the_time_clustered_key_is_a_plain_uuid_elsewhere():
    key = TimeClusteredUuid()
    value = corvane.new_v7()
    for dialect in (sqlalchemy.dialects.postgresql.psycopg.dialect(), sqlalchemy.dialects.sqlite.pysqlite.dialect()):
        assert key.process_bind_param(value, dialect) is value
        assert key.process_result_value(value, dialect) is value
