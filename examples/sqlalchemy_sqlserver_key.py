"""A SQLAlchemy column type for a v7 key that SQL Server clusters by time.

The application only ever sees RFC-order v7 values: from ``corvane.new_v7``, in
comparisons, from ``corvane.v7_bounds``. On SQL Server the ``uniqueidentifier`` column
holds them in SQL order, bound so that pyodbc, mssql-python and pymssql store exactly the
SQL-order bytes, so the clustered index fills at its end and ``ORDER BY id`` and range
queries follow time. On every other database the type is SQLAlchemy's plain ``Uuid``,
whose RFC-order values already sort by time there.

    class Order(Base):
        __tablename__ = "orders"
        id: Mapped[uuid.UUID] = mapped_column(TimeClusteredUuid, primary_key=True, default=corvane.new_v7)

    lo, hi = corvane.v7_bounds(start, end)
    session.scalars(select(Order).where(Order.id.between(lo, hi)).order_by(Order.id))

Keep to one form per column: rows written without this type hold RFC-order bytes, which
the server does not sort by time.
"""

import uuid

import sqlalchemy
from sqlalchemy.engine import Dialect
from sqlalchemy.types import TypeDecorator

import corvane
from corvane import sqlserver


class TimeClusteredUuid(TypeDecorator[uuid.UUID]):
    """A v7 ``uuid.UUID`` stored in SQL order on SQL Server, as it is elsewhere."""

    impl = sqlalchemy.Uuid
    cache_ok = True

    def process_bind_param(self, value: uuid.UUID | None, dialect: Dialect) -> uuid.UUID | None:
        if value is None or dialect.name != "mssql":
            return value
        return sqlserver.to_driver(corvane.v7_to_sql_order(value))

    def process_result_value(self, value: uuid.UUID | None, dialect: Dialect) -> uuid.UUID | None:
        if value is None or dialect.name != "mssql":
            return value
        return corvane.v7_from_sql_order(sqlserver.from_driver(value))
