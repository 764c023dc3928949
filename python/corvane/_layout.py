"""The byte orders a v6 or v7 value can be held in, and the last millisecond each
version can hold, read from the library itself (the time of a value whose timestamp bits
are all set). The package's modules take these from here."""

import enum
import uuid

from . import _native


class Layout(enum.IntEnum):
    """The byte order a UUID is held in."""

    RFC = 1
    """RFC 9562 order: what every UUID tool reads and what corvane mints."""
    SQL = 2
    """The order under which SQL Server's ``uniqueidentifier`` sorts v6 and v7 by time."""


Layout.__module__ = "corvane"  # documented, and pickled, as corvane.Layout

V6_MAX_MILLIS: int = _native.v6_unix_millis(uuid.UUID("ffffffff-ffff-6fff-8000-000000000000"))
V7_MAX_MILLIS: int = _native.v7_unix_millis(uuid.UUID("ffffffff-ffff-7000-8000-000000000000"))
