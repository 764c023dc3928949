"""The ``corvane`` command: mint, inspect and convert UUIDs from the shell.

Three subcommands share one error model. Input that cannot be used (a UUID that does
not parse, a time out of range, a count that is not a whole number) stops the run
with exactly one line on stderr naming the input and exit status 1; everything
written before it stays written. Usage errors are argparse's, with status 2.

Minting many v6 or v7 values goes through ``fill_v6_bytes``/``fill_v7_bytes`` into
one reused buffer of ``CHUNK`` UUIDs, and the text of a whole chunk is built with a
few dozen slice operations rather than a Python loop per UUID, so memory stays flat
and the cost per value stays small whatever the count.
"""

from __future__ import annotations

import argparse
import binascii
import datetime
import json
import os
import sys
import uuid
from collections.abc import Callable, Iterable, Iterator
from typing import Protocol, TextIO

import corvane
from corvane import sqlserver

# UUIDs minted, converted and formatted per step of `new`: 1 MiB of raw bytes.
CHUNK = 65536

EXIT_OK = 0
EXIT_BAD_INPUT = 1
EXIT_USAGE = 2
EXIT_INTERRUPTED = 130
EXIT_BROKEN_PIPE = 141  # 128 + SIGPIPE, what a shell reports for a writer cut off by `head`

V6_MAX_MILLIS = 103_072_857_660_684  # the last millisecond a 60-bit v6 timestamp holds
V7_MAX_MILLIS = (1 << 48) - 1

NAMESPACES = {
    "dns": uuid.NAMESPACE_DNS,
    "url": uuid.NAMESPACE_URL,
    "oid": uuid.NAMESPACE_OID,
    "x500": uuid.NAMESPACE_X500,
}

VARIANT_NAMES = {1: "ncs", 2: "rfc9562", 3: "microsoft", 4: "future"}
LAYOUTS = {"rfc": corvane.Layout.RFC, "sql": corvane.Layout.SQL}

_UTC = datetime.timezone.utc
_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=_UTC)
_ONE_MS = datetime.timedelta(milliseconds=1)
_DATETIME_MAX_MILLIS = 253_402_300_799_999  # 9999-12-31T23:59:59.999Z
_GREGORIAN_CYCLE_MILLIS = 146_097 * 86_400_000  # 400 Gregorian years, always the same length


class Output(Protocol):
    """Where the subcommands write: stdout's binary layer."""

    def write(self, data: bytes | bytearray, /) -> int: ...

    def flush(self) -> None: ...


class InputError(Exception):
    """Input that cannot be used; its text is the one line printed on stderr."""


# ---------------------------------------------------------------------------
# Reading values


def _shown(text: str) -> str:
    """The input as quoted in an error message, cut short if it is long."""
    return repr(text if len(text) <= 80 else text[:77] + "...")


def parse_uuid(text: str) -> uuid.UUID:
    """Any text form uuid.UUID accepts, surrounding whitespace ignored."""
    stripped = text.strip()
    try:
        return uuid.UUID(stripped)
    except ValueError:
        raise InputError(f"not a UUID: {_shown(stripped)}") from None


def parse_count(text: str) -> int:
    try:
        count = int(text.strip())
    except ValueError:
        raise InputError(f"not a count (a whole number, 0 or more): {_shown(text)}") from None
    if count < 0:
        raise InputError(f"not a count (a whole number, 0 or more): {_shown(text)}")
    return count


def parse_time(text: str) -> int:
    """Unix milliseconds, or an ISO 8601 date/time (no offset means UTC), as Unix ms.

    A fraction below one millisecond is dropped.
    """
    stripped = text.strip()
    try:
        millis = int(stripped)
    except ValueError:
        try:
            moment = datetime.datetime.fromisoformat(stripped)
        except ValueError:
            raise InputError(
                f"not a time (Unix milliseconds or ISO 8601): {_shown(stripped)}"
            ) from None
        if moment.tzinfo is None:
            moment = moment.replace(tzinfo=_UTC)
        millis = (moment - _EPOCH) // _ONE_MS
    if millis < 0:
        raise InputError(f"time out of range: {_shown(stripped)} is before 1970-01-01T00:00:00Z")
    return millis


def parse_namespace(text: str) -> uuid.UUID:
    named = NAMESPACES.get(text.strip().lower())
    if named is not None:
        return named
    try:
        return uuid.UUID(text.strip())
    except ValueError:
        raise InputError(
            f"not a namespace (dns, url, oid, x500 or a UUID): {_shown(text.strip())}"
        ) from None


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
    year = moment.year + 400 * cycles
    year_text = f"{year:04d}" if year <= 9999 else f"+{year}"
    return f"{year_text}-{moment:%m-%dT%H:%M:%S}.{moment.microsecond // 1000:03d}Z"


def input_lines(values: list[str], stdin: Iterable[str]) -> Iterator[str]:
    """The values given on the command line, or else stdin's non-blank lines."""
    if values:
        yield from values
        return
    # Bytes that are not UTF-8 reach parse_uuid as replacement characters, so the
    # error names the line instead of failing inside the decoder.
    raw = getattr(stdin, "buffer", None)
    lines = (line.decode("utf-8", "replace") for line in raw) if raw is not None else stdin
    for line in lines:
        if line.strip():
            yield line


# ---------------------------------------------------------------------------
# Chunk formatting: a bytes-like object of 16-byte values in, text lines out


_CANONICAL_LINE = b"00000000-0000-0000-0000-000000000000\n"
# Where each of the 32 hex digits of a UUID lands in its 37-byte canonical line.
_HEX_POSITIONS = [i for i in range(36) if i not in (8, 13, 18, 23)]


class CanonicalFormatter:
    """Formats chunks as canonical text, one UUID per line.

    The hex digits of the whole chunk come from one hexlify call; digit j of every
    UUID is then moved into place with one stepped slice assignment, 32 in all. The
    output buffer keeps its hyphens and newlines between chunks of the same size, so
    only the digits are rewritten.
    """

    def __init__(self) -> None:
        self._lines: dict[int, bytearray] = {}

    def __call__(self, chunk: bytes | bytearray) -> bytearray:
        count = len(chunk) // 16
        lines = self._lines.get(count)
        if lines is None:
            if len(self._lines) > 1:  # a run uses one full size and one remainder
                self._lines.clear()
            lines = self._lines[count] = bytearray(_CANONICAL_LINE * count)
        digits = binascii.hexlify(chunk)
        for source, target in enumerate(_HEX_POSITIONS):
            lines[target::37] = digits[source::32]
        return lines


def format_hex(chunk: bytes | bytearray) -> bytes:
    if not chunk:
        return b""
    return binascii.hexlify(chunk, b"\n", 16) + b"\n"


def format_int(chunk: bytes | bytearray) -> bytes:
    view = memoryview(chunk)
    return b"".join(b"%d\n" % int.from_bytes(view[i : i + 16], "big") for i in range(0, len(view), 16))


FORMATS: dict[str, Callable[[], Callable[[bytes | bytearray], bytes | bytearray]]] = {
    "canonical": CanonicalFormatter,
    "hex": lambda: format_hex,
    "int": lambda: format_int,
}


# ---------------------------------------------------------------------------
# RFC order to SQL order for whole chunks (docs/byte-orders.md)

# Version 6: SQL byte i is RFC byte _V6_TO_SQL[i].
_V6_TO_SQL = (12, 13, 14, 15, 10, 11, 8, 9, 6, 7, 0, 1, 2, 3, 4, 5)
# Version 7: the random bytes and the time move whole; bytes 6-9 carry the version,
# the variant and the 26-bit counter and are rebuilt bit by bit below.
_V7_WHOLE_BYTES = ((0, 12), (1, 13), (2, 14), (3, 15), (4, 10), (5, 11),
                   (10, 0), (11, 1), (12, 2), (13, 3), (14, 4), (15, 5))


def _table(function: Callable[[int], int]) -> bytes:
    return bytes(function(x) & 0xFF for x in range(256))


# RFC bytes 6-9 hold version|c25-22, c21-14, variant|c13-8, c7-0 (c the counter); SQL
# bytes 6-9 hold c11-4, version|c3-0, variant|c25-20, c19-12. Each table lifts one
# piece of one RFC byte to its place in one SQL byte. The version and variant bits
# are carried over as they are, as v7_to_sql_order does for any 16 bytes.
_C11_8 = _table(lambda b8: (b8 & 0x0F) << 4)
_C7_4 = _table(lambda b9: b9 >> 4)
_VERSION = _table(lambda b6: b6 & 0xF0)
_C3_0 = _table(lambda b9: b9 & 0x0F)
_VARIANT = _table(lambda b8: b8 & 0xC0)
_C25_22 = _table(lambda b6: (b6 & 0x0F) << 2)
_C21_20 = _table(lambda b7: b7 >> 6)
_C19_14 = _table(lambda b7: (b7 & 0x3F) << 2)
_C13_12 = _table(lambda b8: (b8 >> 4) & 0x03)


def _merge(*parts: bytes | bytearray) -> bytes:
    """Bytewise OR of equal-length byte strings whose set bits never overlap: one
    big-integer OR per part instead of a Python loop per byte."""
    merged = 0
    for part in parts:
        merged |= int.from_bytes(part, "big")
    return merged.to_bytes(len(parts[0]), "big")


def v6_chunk_to_sql(chunk: bytearray) -> bytearray:
    result = bytearray(len(chunk))
    for target, source in enumerate(_V6_TO_SQL):
        result[target::16] = chunk[source::16]
    return result


def v7_chunk_to_sql(chunk: bytearray) -> bytearray:
    result = bytearray(len(chunk))
    for target, source in _V7_WHOLE_BYTES:
        result[target::16] = chunk[source::16]
    b6, b7, b8, b9 = (chunk[i::16] for i in (6, 7, 8, 9))
    result[6::16] = _merge(b8.translate(_C11_8), b9.translate(_C7_4))
    result[7::16] = _merge(b6.translate(_VERSION), b9.translate(_C3_0))
    result[8::16] = _merge(b8.translate(_VARIANT), b6.translate(_C25_22), b7.translate(_C21_20))
    result[9::16] = _merge(b7.translate(_C19_14), b8.translate(_C13_12))
    return result


# ---------------------------------------------------------------------------
# Minting


def _sizes(count: int) -> Iterator[int]:
    while count > 0:
        size = min(count, CHUNK)
        yield size
        count -= size


class _Buffers:
    """One bytearray per chunk size, reused from chunk to chunk."""

    def __init__(self) -> None:
        self._by_size: dict[int, bytearray] = {}

    def get(self, count: int) -> bytearray:
        buffer = self._by_size.get(count)
        if buffer is None:
            buffer = self._by_size[count] = bytearray(16 * count)
        return buffer


def v4_chunks(count: int) -> Iterator[bytes]:
    new_v4 = corvane.new_v4
    for size in _sizes(count):
        yield b"".join([new_v4().bytes for _ in range(size)])


def v6_chunks(count: int, at: int | None, at_text: str | None) -> Iterator[bytearray]:
    buffers = _Buffers()
    for size in _sizes(count):
        buffer = buffers.get(size)
        try:
            corvane.fill_v6_bytes(buffer, at)
        except (ValueError, OverflowError) as error:
            raise InputError(f"time out of range for version 6: {_shown(str(at_text))} ({error})") from None
        yield buffer


def v7_chunks(count: int, at: int | None, at_text: str | None) -> Iterator[bytearray]:
    """Version 7 values in strictly increasing order across the whole run.

    One fill is strictly increasing by itself. Between fills the next one can start
    lower: after a fill that crossed the 26-bit counter's wrap and moved its tail to
    the next millisecond, when the wrap falls exactly between two fills, or when the
    clock steps back. Such a fill is redone at the previous value's millisecond,
    which its later counter values then follow, or failing that (the wrap between
    fills) one millisecond on; later fills keep to that floor.
    """
    buffers = _Buffers()
    previous: bytes | None = None
    floor = 0
    for size in _sizes(count):
        buffer = buffers.get(size)
        try:
            corvane.fill_v7_bytes(buffer, at if at is None else max(at, floor))
            if previous is not None and buffer[:16] <= previous:
                previous_millis = int.from_bytes(previous[:6], "big")
                for floor in (previous_millis, previous_millis + 1):
                    corvane.fill_v7_bytes(buffer, floor if at is None else max(at, floor))
                    if buffer[:16] > previous:
                        break
        except (ValueError, OverflowError) as error:
            shown = _shown(at_text) if at_text is not None else "the current time"
            raise InputError(f"time out of range for version 7: {shown} ({error})") from None
        previous = bytes(buffer[-16:])
        yield buffer


def v5_chunks(namespace: uuid.UUID, names: list[str]) -> Iterator[bytes]:
    yield b"".join(corvane.new_v5(namespace, name).bytes for name in names)


# ---------------------------------------------------------------------------
# Subcommands


def run_new(args: argparse.Namespace, parser: argparse.ArgumentParser, out: Output) -> None:
    version = int(args.version)
    if args.at is not None and version not in (6, 7):
        parser.error("--at applies to versions 6 and 7 only")
    if args.sql and version not in (6, 7):
        parser.error("--sql applies to versions 6 and 7 only (versions 4 and 5 have no SQL order)")
    if version == 5:
        if args.name is None:
            parser.error("version 5 needs --name (and --namespace, default dns)")
        if args.count is not None and parse_count(args.count) > 1:
            parser.error("version 5 is deterministic: -n does not apply; give --name once per value")
    elif args.name is not None or args.namespace is not None:
        parser.error("--name and --namespace apply to version 5 only")

    count = 1 if args.count is None else parse_count(args.count)
    at = None if args.at is None else parse_time(args.at)
    if at is not None:
        limit = V6_MAX_MILLIS if version == 6 else V7_MAX_MILLIS
        if at > limit:
            raise InputError(
                f"time out of range for version {version}: {_shown(args.at.strip())} "
                f"(the latest is {iso_from_millis(limit)})"
            )

    names: list[str] = args.name or []
    chunks: Iterable[bytes | bytearray]
    if version == 4:
        chunks = v4_chunks(count)
    elif version == 5:
        namespace = parse_namespace(args.namespace or "dns")
        chunks = v5_chunks(namespace, names) if count else ()
    elif version == 6:
        chunks = v6_chunks(count, at, args.at)
    else:
        chunks = v7_chunks(count, at, args.at)

    formatter = FORMATS[args.format]()
    if args.sql:
        # --sql is only accepted for versions 6 and 7, whose chunks are bytearrays.
        to_sql = v6_chunk_to_sql if version == 6 else v7_chunk_to_sql
        for chunk in chunks:
            out.write(formatter(to_sql(bytearray(chunk) if isinstance(chunk, bytes) else chunk)))
    else:
        for chunk in chunks:
            out.write(formatter(chunk))


def describe(value: uuid.UUID, layout: int) -> dict[str, object]:
    """What `inspect` reports about one UUID read in `layout`'s byte order."""
    version = corvane.version(value, layout)
    rfc = corvane.is_rfc(value, version, layout)
    millis = None
    if rfc and version == 6:
        millis = corvane.v6_unix_millis_in(value, layout)
    elif rfc and version == 7:
        millis = corvane.v7_unix_millis_in(value, layout)
    return {
        "uuid": str(value),
        "layout": "rfc" if layout == corvane.Layout.RFC else "sql",
        "version": version,
        "variant": VARIANT_NAMES[corvane.variant(value)],
        "rfc": rfc,
        "time": None if millis is None else iso_from_millis(millis),
        "unix_ms": millis,
    }


def _text_line(facts: dict[str, object]) -> str:
    def show(value: object) -> str:
        if value is None:
            return "none"
        if isinstance(value, bool):
            return "true" if value else "false"
        return str(value)

    fields = " ".join(f"{key}={show(facts[key])}" for key in ("version", "variant", "rfc", "time", "unix_ms"))
    return f"{facts['uuid']} {fields}\n"


def run_inspect(args: argparse.Namespace, values: Iterable[str], out: Output, flush_each: bool) -> None:
    layout = LAYOUTS[args.layout]
    for text in values:
        facts = describe(parse_uuid(text), layout)
        line = json.dumps(facts) + "\n" if args.json else _text_line(facts)
        out.write(line.encode())
        if flush_each:
            out.flush()


def run_convert(args: argparse.Namespace, values: Iterable[str], out: Output, flush_each: bool) -> None:
    version = 6 if args.v6 else 7
    if args.direction == "to-sql":
        to_sql = corvane.v6_to_sql_order if version == 6 else corvane.v7_to_sql_order
        for text in values:
            value = parse_uuid(text)
            if not corvane.is_rfc(value, version, corvane.Layout.RFC):
                raise InputError(f"not a version {version} UUID: {_shown(text.strip())}")
            result = to_sql(value)
            if args.param:
                result = sqlserver.to_driver(result)
            out.write(f"{result}\n".encode())
            if flush_each:
                out.flush()
    else:
        from_sql = corvane.v6_from_sql_order if version == 6 else corvane.v7_from_sql_order
        for text in values:
            value = parse_uuid(text)
            if args.param:
                value = sqlserver.from_driver(value)
            if not corvane.is_rfc(value, version, corvane.Layout.SQL):
                what = "driver value of a" if args.param else "SQL-order"
                raise InputError(f"not a {what} version {version} UUID: {_shown(text.strip())}")
            out.write(f"{from_sql(value)}\n".encode())
            if flush_each:
                out.flush()


# ---------------------------------------------------------------------------
# Command line

_MAIN_EPILOG = """\
examples:
  corvane new 7                          one version 7 UUID, now
  corvane new 7 -n 1000000 > ids.txt     a million, strictly increasing
  corvane new 6 --at 2024-05-01T12:00:00Z --sql
  corvane new 5 --namespace dns --name example.com
  corvane inspect 0190163d-8694-739b-aea5-966c26f8ad91
  corvane inspect --json < ids.txt
  corvane convert to-sql --v7 0190163d-8694-739b-aea5-966c26f8ad91

exit status:
  0    success
  1    bad input: a value that does not parse or is out of range; one line on
       stderr names it, and everything printed before it stays printed (also
       a failed read or write, or a failure of the random source)
  2    usage error (unknown option, missing or conflicting options)
  130  interrupted (Ctrl-C)
  141  the reader of stdout went away (for instance `| head`)

Run `corvane COMMAND --help` for the options of each command.
"""

_NEW_EPILOG = """\
Values of one run are distinct; version 7 values of one run strictly increase. With
--at, a version 7 run longer than the counter's 67,108,864 values per millisecond
carries on into the following milliseconds.

Version 5 is deterministic: -n does not apply (give --name several times for several
names, one value each, in order).

--at takes Unix milliseconds (1714564800000) or ISO 8601 (2024-05-01T12:00:00Z,
2024-05-01T14:00+02:00, 2024-05-01); a time without an offset is UTC.

formats:
  canonical  0190163d-8694-739b-aea5-966c26f8ad91
  hex        0190163d8694739baea5966c26f8ad91
  int        the 128-bit value in decimal

examples:
  corvane new 4 -n 5
  corvane new 7 -n 1000000 --format hex > ids.txt
  corvane new 7 --at 1714564800000 --sql
  corvane new 5 --namespace url --name https://example.com/ --name https://example.org/
"""

_INSPECT_EPILOG = """\
Each line of output describes one UUID:
  UUID version=N variant=NAME rfc=true|false time=ISO|none unix_ms=MS|none
variant is ncs, rfc9562, microsoft or future; rfc tells whether the value is an
RFC 9562 UUID of its version in the layout read; time and unix_ms are given for
version 6 and 7 values only. --layout sql reads values held in SQL Server order
(the output of `corvane new --sql` or `convert to-sql`). --json prints the same
facts as one JSON object per line, with null for no time.

examples:
  corvane inspect 0190163d-8694-739b-aea5-966c26f8ad91
  corvane new 7 -n 3 | corvane inspect --json
  corvane inspect --layout sql 26f8ad91-966c-ea75-8e6e-0190163d8694
"""

_CONVERT_EPILOG = """\
to-sql prints the canonical text of the SQL-order value: its 16 bytes are the bytes
SQL Server should store. Use it where bytes go in as they are: a binary(16)
parameter, or CONVERT(uniqueidentifier, 0x...) with the hex of those bytes.

--param prints instead the value to bind as a uniqueidentifier parameter through
Python drivers (pyodbc, pymssql), which store a UUID with its first three fields
byte-swapped: binding the printed value stores exactly the SQL-order bytes. With
from-sql, --param reads values as such a driver returns them from the column.

Input must be of the version named: a version 6 or 7 UUID for to-sql, a value
recognised as SQL-order version 6 or 7 for from-sql.

examples:
  corvane convert to-sql --v7 0190163d-8694-739b-aea5-966c26f8ad91
  corvane convert to-sql --v7 --param < ids.txt
  corvane convert from-sql --v7 26f8ad91-966c-ea75-8e6e-0190163d8694
"""


def build_parser() -> tuple[argparse.ArgumentParser, argparse.ArgumentParser]:
    """The parser and, for errors detected after parsing, the `new` subparser."""
    raw = argparse.RawDescriptionHelpFormatter
    parser = argparse.ArgumentParser(
        prog="corvane",
        description="Mint, inspect and convert UUIDs (versions 4, 5, 6 and 7).",
        epilog=_MAIN_EPILOG,
        formatter_class=raw,
    )
    parser.add_argument("--version", action="version", version=f"corvane {corvane.__version__}")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)

    new = commands.add_parser(
        "new", help="mint UUIDs", description="Mint UUIDs, one per line.", epilog=_NEW_EPILOG, formatter_class=raw
    )
    new.add_argument("version", choices=["4", "5", "6", "7"], help="UUID version")
    new.add_argument("-n", "--count", metavar="COUNT", help="how many (default 1; versions 4, 6 and 7)")
    new.add_argument("--at", metavar="TIME", help="time to embed instead of now: Unix ms or ISO 8601 (versions 6, 7)")
    new.add_argument("--sql", action="store_true", help="print in SQL Server order (versions 6, 7)")
    new.add_argument("--format", choices=list(FORMATS), default="canonical", help="output form (default canonical)")
    new.add_argument("--namespace", metavar="NS", help="version 5: dns, url, oid, x500 or a UUID (default dns)")
    new.add_argument("--name", metavar="TEXT", action="append", help="version 5: the name, hashed as UTF-8; repeatable")

    inspect = commands.add_parser(
        "inspect",
        help="describe UUIDs",
        description="Describe UUIDs given as arguments, or read one per line from stdin.",
        epilog=_INSPECT_EPILOG,
        formatter_class=raw,
    )
    inspect.add_argument("--layout", choices=list(LAYOUTS), default="rfc", help="byte order to read (default rfc)")
    inspect.add_argument("--json", action="store_true", help="one JSON object per line")
    inspect.add_argument("uuids", nargs="*", metavar="UUID")

    convert = commands.add_parser(
        "convert",
        help="convert v6/v7 UUIDs to or from SQL Server order",
        description="Convert version 6 or 7 UUIDs between RFC order and SQL Server order. "
        "UUIDs come as arguments, or one per line from stdin.",
        epilog=_CONVERT_EPILOG,
        formatter_class=raw,
    )
    convert.add_argument("direction", choices=["to-sql", "from-sql"])
    which = convert.add_mutually_exclusive_group(required=True)
    which.add_argument("--v6", action="store_true", help="the values are version 6")
    which.add_argument("--v7", action="store_true", help="the values are version 7")
    convert.add_argument(
        "--param",
        action="store_true",
        help="to-sql: print the driver parameter form; from-sql: read values as a driver returns them",
    )
    convert.add_argument("uuids", nargs="*", metavar="UUID")
    return parser, new


def _binary_stdout() -> Output:
    stream = sys.stdout
    stream.flush()
    buffer: Output | None = getattr(stream, "buffer", None)
    return buffer if buffer is not None else _TextAsBinary(stream)


class _TextAsBinary:
    """For a replaced sys.stdout without a binary layer."""

    def __init__(self, stream: TextIO) -> None:
        self._stream = stream

    def write(self, data: bytes | bytearray, /) -> int:
        return self._stream.write(bytes(data).decode())

    def flush(self) -> None:
        self._stream.flush()


def _silence_stdout() -> None:
    """Points stdout at /dev/null so that the interpreter's final flush of data the
    closed pipe did not take fails silently instead of printing a warning."""
    try:
        fd = sys.stdout.fileno()
    except (AttributeError, OSError, ValueError):
        return
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        os.dup2(devnull, fd)
    finally:
        os.close(devnull)


def _run(argv: list[str] | None) -> int:
    parser, new_parser = build_parser()
    try:
        args, extra = parser.parse_known_args(argv)
        # argparse fills a trailing list of positionals at its first chance only, so
        # UUIDs that follow an option ("inspect A --json B") come back unparsed.
        if extra and (args.command == "new" or any(item.startswith("-") for item in extra)):
            parser.error(f"unrecognized arguments: {' '.join(extra)}")
        if extra:
            args.uuids = args.uuids + extra
    except SystemExit as stop:  # --help, --version and usage errors
        return stop.code if isinstance(stop.code, int) else EXIT_USAGE

    out = _binary_stdout()
    try:
        if args.command == "new":
            try:
                run_new(args, new_parser, out)
            except SystemExit as stop:  # usage errors found after parsing
                return stop.code if isinstance(stop.code, int) else EXIT_USAGE
        else:
            values = input_lines(args.uuids, sys.stdin)
            flush_each = not args.uuids and sys.stdin.isatty()
            if args.command == "inspect":
                run_inspect(args, values, out, flush_each)
            else:
                run_convert(args, values, out, flush_each)
    except InputError as error:
        out.flush()
        sys.stderr.write(f"corvane: error: {error}\n")
        sys.stderr.flush()
        return EXIT_BAD_INPUT
    out.flush()
    return EXIT_OK


def main(argv: list[str] | None = None) -> int:
    """Runs the command line `argv` (default sys.argv[1:]); returns the exit status."""
    try:
        return _run(argv)
    except BrokenPipeError:
        _silence_stdout()
        return EXIT_BROKEN_PIPE
    except KeyboardInterrupt:
        return EXIT_INTERRUPTED
    except (OSError, RuntimeError) as error:
        # A failed read or write (a full disk, say), or the system's random source
        # failing inside the library: one line, like bad input. Output that could not
        # be written is dropped rather than retried at exit.
        _silence_stdout()
        if isinstance(error, OSError):
            reason = f"input/output failed: {error.strerror or error}"
        else:
            reason = str(error)
        sys.stderr.write(f"corvane: error: {reason}\n")
        return EXIT_BAD_INPUT
