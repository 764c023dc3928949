"""Passing SQL-order values through Python's SQL Server drivers.

A SQL-order value (from ``v6_to_sql_order`` or ``v7_to_sql_order``) is a ``uuid.UUID``
whose 16 bytes, most significant first, are the bytes SQL Server should store. The
drivers do not store those bytes: pyodbc binds a ``uuid.UUID`` through its
``bytes_le``, and pymssql sends its canonical text, which the server parses into the
same little-endian form. Either way the first three fields (bytes 0-3, 4-5 and 6-7)
arrive byte-swapped. Bytes 6-7 of a SQL-order v7 value hold the low counter bits, so
values minted in the same millisecond would no longer sort in minting order.

``to_driver`` gives the value to bind so that the stored bytes are exactly the
SQL-order bytes; ``from_driver`` turns what a driver reads back into the SQL-order
value again::

    row_id = corvane.v7_to_sql_order(corvane.new_v7())
    cursor.execute("INSERT INTO t (id) VALUES (?)", sqlserver.to_driver(row_id))
    ...
    stored = sqlserver.from_driver(cursor.fetchone()[0])
    corvane.v7_from_sql_order(stored)   # the value as minted, in RFC order

Raw bytes need neither: a ``binary(16)`` parameter, or a ``uniqueidentifier`` built
with ``CONVERT(uniqueidentifier, 0x...)``, stores ``row_id.bytes`` as they are.
"""

import uuid

__all__ = ["to_driver", "from_driver"]


def _checked(value: object) -> uuid.UUID:
    if not isinstance(value, uuid.UUID):
        raise TypeError(f"expected a uuid.UUID, not {type(value).__name__}")
    return value


def to_driver(sql_value: uuid.UUID) -> uuid.UUID:
    """The ``uuid.UUID`` to bind so that SQL Server stores ``sql_value.bytes``."""
    return uuid.UUID(bytes_le=_checked(sql_value).bytes)


def from_driver(driver_value: uuid.UUID) -> uuid.UUID:
    """The SQL-order value of a ``uuid.UUID`` a driver read from a column: the inverse
    of ``to_driver``."""
    return uuid.UUID(bytes=_checked(driver_value).bytes_le)
