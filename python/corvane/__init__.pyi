# Types of the package. At run time its public names are the extension modules' __all__
# and the package's own; stubtest checks that this list agrees with them.
import enum
import uuid

from ._bounds import v7_bounds as v7_bounds
from ._columns import (
    fill_v4 as fill_v4,
    fill_v6 as fill_v6,
    fill_v6_times as fill_v6_times,
    fill_v7 as fill_v7,
    fill_v7_times as fill_v7_times,
)
from ._native import (
    MAX_V7_BATCH as MAX_V7_BATCH,
    fill_v6_bytes as fill_v6_bytes,
    fill_v7_bytes as fill_v7_bytes,
    get_timestamp as get_timestamp,
    native_version as native_version,
    new_v4 as new_v4,
    new_v5 as new_v5,
    new_v6 as new_v6,
    new_v6_batch as new_v6_batch,
    new_v7 as new_v7,
    new_v7_batch as new_v7_batch,
    v6_from_sql_order as v6_from_sql_order,
    v6_timestamp as v6_timestamp,
    v6_to_sql_order as v6_to_sql_order,
    v6_unix_millis as v6_unix_millis,
    v6_unix_millis_in as v6_unix_millis_in,
    v7_from_sql_order as v7_from_sql_order,
    v7_timestamp as v7_timestamp,
    v7_to_sql_order as v7_to_sql_order,
    v7_unix_millis as v7_unix_millis,
    v7_unix_millis_in as v7_unix_millis_in,
    variant as variant,
    version as version,
)

__version__: str

class Layout(enum.IntEnum):
    """The byte order a UUID is held in."""

    RFC = 1
    """RFC 9562 order: what every UUID tool reads and what corvane mints."""
    SQL = 2
    """The order under which SQL Server's ``uniqueidentifier`` sorts v6 and v7 by time."""

def is_rfc(uuid_value: uuid.UUID, version: int, layout: int = 1) -> bool:
    """Whether a UUID held in `layout`'s byte order is an RFC 9562 UUID of `version`."""

def library_path() -> str:
    """The path of the shared object behind this package, which also exports the C functions."""

__all__ = [
    "library_path",
    "v7_bounds",
    "Layout",
    "is_rfc",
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
    "get_timestamp",
    "v6_to_sql_order",
    "v6_from_sql_order",
    "v7_to_sql_order",
    "v7_from_sql_order",
    "native_version",
    "MAX_V7_BATCH",
    "fill_v4",
    "fill_v6",
    "fill_v7",
    "fill_v6_times",
    "fill_v7_times",
]
