# Types of the extension module corvane._native. Every parameter may be passed by
# position or by keyword. A `layout` is 1 (RFC 9562 order) or 2 (SQL Server order);
# corvane.Layout members are ints and fit wherever a layout does.
import datetime
import uuid
from typing import Final, SupportsIndex

MAX_V7_BATCH: Final[int]

def new_v4() -> uuid.UUID:
    """A random (version 4) UUID from the operating system's entropy."""

def new_v5(namespace: uuid.UUID, name: str | bytes) -> uuid.UUID:
    """The name-based (version 5, SHA-1) UUID of `name` in `namespace`; a str name is hashed as UTF-8."""

def new_v6(unix_millis: SupportsIndex | None = None) -> uuid.UUID:
    """A version 6 UUID of `unix_millis` (default: now); at most 103,072,857,660,684 (5236-03-31)."""

def new_v7(unix_millis: SupportsIndex | None = None) -> uuid.UUID:
    """A version 7 UUID of `unix_millis` (default: now), below 2**48; values of one millisecond
    sort in minting order through the process-wide counter."""

def new_v6_batch(count: SupportsIndex, unix_millis: SupportsIndex | None = None) -> list[uuid.UUID]:
    """`count` version 6 UUIDs sharing one timestamp, as a list."""

def new_v7_batch(count: SupportsIndex, unix_millis: SupportsIndex | None = None) -> list[uuid.UUID]:
    """`count` (at most MAX_V7_BATCH) strictly increasing version 7 UUIDs, as a list; a batch
    that crosses the counter's wrap moves its later values to the next millisecond."""

def fill_v6_bytes(buffer: bytearray, unix_millis: SupportsIndex | None = None) -> None:
    """Fills `buffer` (a bytearray of 16 bytes per UUID) with version 6 values in RFC order."""

def fill_v7_bytes(buffer: bytearray, unix_millis: SupportsIndex | None = None) -> None:
    """Fills `buffer` (a bytearray of 16 bytes per UUID) with strictly increasing version 7
    values in RFC order, as new_v7_batch mints them."""

def v6_timestamp(uuid_value: uuid.UUID, layout: SupportsIndex = 1) -> datetime.datetime:
    """The time at the version 6 positions of `layout`, as an aware UTC datetime (no checks)."""

def v7_timestamp(uuid_value: uuid.UUID, layout: SupportsIndex = 1) -> datetime.datetime:
    """The time at the version 7 positions of `layout`, as an aware UTC datetime (no checks);
    OverflowError past the year 9999."""

def v6_unix_millis(uuid_value: uuid.UUID) -> int:
    """The Unix milliseconds at the RFC-order version 6 positions (no checks)."""

def v7_unix_millis(uuid_value: uuid.UUID) -> int:
    """The Unix milliseconds at the RFC-order version 7 positions (no checks)."""

def v6_unix_millis_in(uuid_value: uuid.UUID, layout: SupportsIndex) -> int:
    """The Unix milliseconds at the version 6 positions of `layout` (no checks)."""

def v7_unix_millis_in(uuid_value: uuid.UUID, layout: SupportsIndex) -> int:
    """The Unix milliseconds at the version 7 positions of `layout` (no checks)."""

def version(uuid_value: uuid.UUID, layout: SupportsIndex = 1) -> int:
    """The version of a UUID held in `layout`'s byte order: the nibble 0-15 in RFC order;
    in SQL order 6 or 7 for a recognised SQL-order value, else 0."""

def variant(uuid_value: uuid.UUID) -> int:
    """The variant of byte 8: 1 NCS, 2 RFC 9562, 3 Microsoft, 4 future."""

def is_rfc(uuid_value: uuid.UUID, version: SupportsIndex, layout: SupportsIndex = 1) -> bool:
    """Whether a UUID held in `layout`'s byte order is an RFC 9562 UUID of `version`."""

def get_timestamp(uuid_value: uuid.UUID, layout: SupportsIndex = 1) -> datetime.datetime | None:
    """The embedded UTC datetime of an RFC 9562 version 6 or 7 UUID held in `layout`'s byte
    order, or None for anything else."""

def v6_to_sql_order(uuid_value: uuid.UUID) -> uuid.UUID:
    """The version 6 value rearranged into SQL Server order (any 16 bytes are moved)."""

def v6_from_sql_order(uuid_value: uuid.UUID) -> uuid.UUID:
    """A SQL-order version 6 value back in RFC order: the inverse of v6_to_sql_order."""

def v7_to_sql_order(uuid_value: uuid.UUID) -> uuid.UUID:
    """The version 7 value rearranged into SQL Server order (any 16 bytes are moved)."""

def v7_from_sql_order(uuid_value: uuid.UUID) -> uuid.UUID:
    """A SQL-order version 7 value back in RFC order: the inverse of v7_to_sql_order."""

def native_version() -> str:
    """The library's version, "major.minor.patch"."""

def _bind() -> None:
    """Looks up the uuid and datetime types the module builds objects with; the package calls it once."""

__all__ = [
    "new_v4",
    "new_v5",
    "new_v6",
    "new_v7",
    "new_v6_batch",
    "new_v7_batch",
    "fill_v6_bytes",
    "fill_v7_bytes",
    "v6_timestamp",
    "v7_timestamp",
    "v6_unix_millis",
    "v7_unix_millis",
    "v6_unix_millis_in",
    "v7_unix_millis_in",
    "version",
    "variant",
    "is_rfc",
    "get_timestamp",
    "v6_to_sql_order",
    "v6_from_sql_order",
    "v7_to_sql_order",
    "v7_from_sql_order",
    "native_version",
    "_bind",
    "MAX_V7_BATCH",
]
