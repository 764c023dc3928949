"""Times as the command reads them (`--at`) and writes them (ISO 8601 UTC)."""

from __future__ import annotations

import datetime
import re

from corvane._layout import V6_MAX_MILLIS, V7_MAX_MILLIS

from .exit_status import UsageError, shown
from .numbers import whole_number
from .text_forms import trimmed

MAX_MILLIS = {6: V6_MAX_MILLIS, 7: V7_MAX_MILLIS}

_UTC = datetime.timezone.utc
_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=_UTC)
_ONE_MS = datetime.timedelta(milliseconds=1)
_DATETIME_MAX_MILLIS = (datetime.datetime.max.replace(tzinfo=_UTC) - _EPOCH) // _ONE_MS
_GREGORIAN_CYCLE_YEARS = 400
_GREGORIAN_CYCLE_MILLIS = 146_097 * 86_400_000  # 400 Gregorian years, always the same length

# ISO 8601 also reads some bare numbers as dates: a year (4 digits), a year and the day
# of the year (7) and a basic calendar date (8).
_BASIC_DATE_FORMATS = {4: "%Y", 7: "%Y%j", 8: "%Y%m%d"}
# The expanded-year form the command prints past 9999: +YYYYY-MM-DDThh:mm:ss.fffZ.
_EXPANDED_YEAR = re.compile(r"\+(\d{4,})(-.*)", re.DOTALL | re.ASCII)
# Numbers of milliseconds or years past these are past the range of every version
# (+10889 is the latest year), and are not converted.
_PAST_EVERY_VERSION = max(MAX_MILLIS.values()) + 1
_YEARS_READ = 999_999


def iso_from_millis(millis: int) -> str:
    """Unix milliseconds as ISO 8601 UTC with millisecond precision.

    Version 7 times reach the year 10889, past what datetime holds; those years are
    written in ISO 8601's expanded form with a leading '+'. The Gregorian calendar
    repeats every 400 years, so the date is found 400-year cycles earlier and the
    year moved back up.
    """
    cycles = 0
    if millis > _DATETIME_MAX_MILLIS:
        cycles = -(-(millis - _DATETIME_MAX_MILLIS) // _GREGORIAN_CYCLE_MILLIS)
        millis -= cycles * _GREGORIAN_CYCLE_MILLIS
    moment = _EPOCH + datetime.timedelta(milliseconds=millis)
    year = moment.year + _GREGORIAN_CYCLE_YEARS * cycles
    year_text = f"{year:04d}" if year <= 9999 else f"+{year}"
    return f"{year_text}-{moment:%m-%dT%H:%M:%S}.{moment.microsecond // 1000:03d}Z"


def _millis_of(moment: datetime.datetime) -> int:
    """The millisecond that holds `moment`: rounded down, before 1970 too."""
    if moment.tzinfo is None:
        moment = moment.replace(tzinfo=_UTC)
    return (moment - _EPOCH) // _ONE_MS


def _iso_millis(text: str) -> int | None:
    """An ISO 8601 text as Unix ms, expanded years included; None if it is not one."""
    cycles = 0
    expanded = _EXPANDED_YEAR.fullmatch(text)
    if expanded is not None:
        year = whole_number(expanded[1], _YEARS_READ)
        if year is None:
            return _PAST_EVERY_VERSION
        if year > 9999:
            cycles = -(-(year - 9999) // _GREGORIAN_CYCLE_YEARS)
            year -= cycles * _GREGORIAN_CYCLE_YEARS
        text = f"{year:04d}{expanded[2]}"
    try:
        moment = datetime.datetime.fromisoformat(text)
    except ValueError:
        return None
    return _millis_of(moment) + cycles * _GREGORIAN_CYCLE_MILLIS


def _basic_date_millis(digits: str) -> int | None:
    """The Unix ms of a bare number read as an ISO 8601 date, or None if it is not one."""
    form = _BASIC_DATE_FORMATS.get(len(digits))
    if form is None:
        return None
    try:
        return _millis_of(datetime.datetime.strptime(digits, form))
    except ValueError:
        return None


def parse_time(text: str, version: int) -> int:
    """`--at` for `version`: Unix milliseconds as a bare number, or ISO 8601 (no
    offset means UTC), as the Unix millisecond that holds it (rounded down). A bare
    number that ISO 8601 reads as a date too is refused, naming both readings; so is
    a time outside the version's range."""
    stripped = trimmed(text)
    if stripped.isascii() and stripped.isdigit():
        number = whole_number(stripped, _PAST_EVERY_VERSION)
        millis = _PAST_EVERY_VERSION if number is None else number
        as_date = _basic_date_millis(stripped)
        if as_date is not None:
            raise UsageError(
                f"ambiguous time {shown(stripped)}: as Unix milliseconds it is {iso_from_millis(millis)}, "
                f"as an ISO 8601 date {iso_from_millis(as_date)}; write the one meant in that form"
            )
    else:
        found = _iso_millis(stripped)
        if found is None:
            raise UsageError(f"not a time (Unix milliseconds or ISO 8601): {shown(stripped)}")
        millis = found
    if millis < 0:
        raise UsageError(f"time out of range: {shown(stripped)} is before 1970-01-01T00:00:00Z")
    limit = MAX_MILLIS[version]
    if millis > limit:
        raise UsageError(
            f"time out of range for version {version}: {shown(stripped)} (the latest is {iso_from_millis(limit)})"
        )
    return millis
