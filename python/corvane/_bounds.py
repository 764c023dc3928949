"""The lowest and highest v7 values of a time range, for range queries on time-ordered
keys: ``lo <= id <= hi`` selects exactly the v7 values minted in the range."""

import datetime
import operator
import uuid
from typing import SupportsIndex

from . import _native
from ._layout import V7_MAX_MILLIS, Layout

_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
_ONE_MS = datetime.timedelta(milliseconds=1)

# The 80 bits below a v7 value's millisecond: version 7 and the RFC 9562 variant in their
# places, with the 26-bit counter and the 48 random bits all zero (the lowest value of the
# millisecond) or all one (the highest).
_LOWEST_BELOW_MILLIS = 0x7000_8000_0000_0000_0000
_HIGHEST_BELOW_MILLIS = 0x7FFF_BFFF_FFFF_FFFF_FFFF

Moment = SupportsIndex | datetime.datetime


def _unix_millis(name: str, moment: Moment) -> int:
    if isinstance(moment, datetime.datetime):
        if moment.utcoffset() is None:
            raise ValueError(f"{name} is a naive datetime: give it a tzinfo, such as datetime.timezone.utc")
        millis = (moment - _EPOCH) // _ONE_MS
    else:
        try:
            millis = operator.index(moment)
        except TypeError:
            raise TypeError(
                f"argument '{name}': must be Unix milliseconds (int) or an aware datetime, not {type(moment).__name__}"
            ) from None
    if not 0 <= millis <= V7_MAX_MILLIS:
        raise ValueError(f"{name} must be non-negative and fit within 48 bits, not {millis} ms")
    return millis


def _layout_code(layout: SupportsIndex) -> int:
    try:
        code = operator.index(layout)
    except TypeError as error:
        raise TypeError(f"argument 'layout': {error}") from None
    if code not in (Layout.RFC, Layout.SQL):
        raise ValueError(f"layout must be 1 (RFC 9562) or 2 (SQL Server), not {code}")
    return code


def v7_bounds(
    start: Moment, end: Moment | None = None, *, layout: SupportsIndex = Layout.RFC
) -> tuple[uuid.UUID, uuid.UUID]:
    """The lowest v7 value of `start`'s millisecond and the highest of `end`'s.

    `start` and `end` are Unix milliseconds or aware datetimes (a fraction of a
    millisecond is dropped); `end` defaults to `start`, giving one millisecond. Every v7
    value minted from `start` to `end` inclusive, and no other v7 value, lies between the
    two: compared as UUIDs (PostgreSQL, SQLite, Python) in RFC order, or under SQL
    Server's uniqueidentifier comparison in SQL order (``layout=Layout.SQL``; bind
    SQL-order values through ``sqlserver.to_driver``).
    """
    first = _unix_millis("start", start)
    last = first if end is None else _unix_millis("end", end)
    code = _layout_code(layout)
    if last < first:
        raise ValueError(f"end ({last} ms) is before start ({first} ms)")
    lowest = uuid.UUID(int=first << 80 | _LOWEST_BELOW_MILLIS)
    highest = uuid.UUID(int=last << 80 | _HIGHEST_BELOW_MILLIS)
    if code == Layout.SQL:
        return _native.v7_to_sql_order(lowest), _native.v7_to_sql_order(highest)
    return lowest, highest
