"""What the command-line tests share: running `corvane` in this process or in a child,
and the dates and values they compute with."""

import calendar
import datetime
import io
import re
import subprocess
import sys
import uuid

import corvane
from corvane import cli

SAMPLE_V7 = uuid.UUID("0190163d-8694-739b-aea5-966c26f8ad91")


def utc_millis(*fields):
    """Unix milliseconds of a UTC date and time given as (year, month, day, ...)."""
    *whole, millis = fields + (0,) * (7 - len(fields))
    return calendar.timegm(datetime.datetime(*whole).timetuple()) * 1000 + millis


def run(capsys, monkeypatch, *argv, stdin=None):
    """main(argv) in this process; returns (exit status, stdout lines, stderr)."""
    if stdin is not None:
        monkeypatch.setattr(sys, "stdin", io.StringIO(stdin))
    code = cli.main([str(a) for a in argv])
    captured = capsys.readouterr()
    return code, captured.out.splitlines(), captured.err


def child(*argv, stdin=None, timeout=120):
    return subprocess.run(
        [sys.executable, "-m", "corvane", *map(str, argv)],
        input=stdin,
        capture_output=True,
        text=True,
        timeout=timeout,
    )


GOOD = str(SAMPLE_V7)

CONVERSIONS = {
    6: (corvane.new_v6, corvane.v6_to_sql_order, corvane.v6_from_sql_order),
    7: (corvane.new_v7, corvane.v7_to_sql_order, corvane.v7_from_sql_order),
}

TEXT_LINE = re.compile(
    r"(?P<uuid>\S+) version=(?P<version>\d+) variant=(?P<variant>\w+) rfc=(?P<rfc>true|false) "
    r"time=(?P<time>\S+) unix_ms=(?P<unix_ms>\S+)"
)


def facts_from_text(line):
    match = TEXT_LINE.fullmatch(line)
    assert match, line
    facts = match.groupdict()
    return {
        "uuid": facts["uuid"],
        "version": int(facts["version"]),
        "variant": facts["variant"],
        "rfc": facts["rfc"] == "true",
        "time": None if facts["time"] == "none" else facts["time"],
        "unix_ms": None if facts["unix_ms"] == "none" else int(facts["unix_ms"]),
    }
