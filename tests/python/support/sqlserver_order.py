"""An emulation of SQL Server's uniqueidentifier order: the bytes a column holds after
a Python driver binds a uuid.UUID, and the server's comparison of them."""

import uuid

# The server compares stored bytes in this sequence, the first differing byte deciding.
SERVER_ORDER = (10, 11, 12, 13, 14, 15, 8, 9, 6, 7, 4, 5, 0, 1, 2, 3)


def server_key(stored):
    return bytes(stored[i] for i in SERVER_ORDER)


def driver_stores(value):
    """The 16 bytes a uniqueidentifier column holds after a driver binds `value`:
    pyodbc sends bytes_le, and pymssql sends the text, which the server parses into the
    same little-endian form."""
    by_bytes = value.bytes_le
    by_text = uuid.UUID(str(value)).bytes_le
    assert by_bytes == by_text
    return by_bytes


def server_sorted(stored_values):
    return sorted(stored_values, key=server_key)
