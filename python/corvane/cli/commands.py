"""The three subcommands: `new`, `inspect` and `convert`, each over whole chunks."""

from __future__ import annotations

import argparse
import uuid
from collections.abc import Callable, Iterable, Iterator

import corvane
from corvane import sqlserver

from . import minting
from .exit_status import DataError, UsageError, shown
from .formatting import FORMATS, CanonicalFormatter, canonical_texts
from .inspection import LAYOUTS, FactReader
from .numbers import whole_number
from .reading import AmbiguousUuid, Chunk, parse_uuid
from .reorder import ChunkReorder
from .streams import Output
from .text_forms import trimmed
from .times import iso_from_millis, parse_time

NAMESPACES = {
    "dns": uuid.NAMESPACE_DNS,
    "url": uuid.NAMESPACE_URL,
    "oid": uuid.NAMESPACE_OID,
    "x500": uuid.NAMESPACE_X500,
}


# The largest count `-n` takes: far more than any run can print.
MAX_COUNT = (1 << 64) - 1


def parse_count(text: str) -> int:
    stripped = trimmed(text)
    if not (stripped.isascii() and stripped.isdigit()):
        raise UsageError(f"not a count (a whole number, 0 or more): {shown(stripped)}")
    count = whole_number(stripped, MAX_COUNT)
    if count is None:
        raise UsageError(f"count out of range (at most {MAX_COUNT}): {shown(stripped)}")
    return count


def parse_namespace(text: str) -> uuid.UUID:
    stripped = trimmed(text)
    named = NAMESPACES.get(stripped.lower())
    if named is not None:
        return named
    try:
        return uuid.UUID(bytes=parse_uuid(stripped))
    except AmbiguousUuid as both:
        raise UsageError(
            f"ambiguous namespace {shown(stripped)}: {both.readings}; write the one meant in that form"
        ) from None
    except ValueError:
        raise UsageError(f"not a namespace (dns, url, oid, x500 or a UUID): {shown(stripped)}") from None


def _new_chunks(args: argparse.Namespace, version: int) -> Iterable[bytes | bytearray]:
    count = 1 if args.count is None else parse_count(args.count)
    if version == 5:
        if count > 1:
            raise UsageError("version 5 is deterministic: -n does not apply; give --name once per value")
        namespace = parse_namespace("dns" if args.namespace is None else args.namespace)
        return minting.v5_chunks(namespace, args.name) if count else ()
    if version == 4:
        return minting.v4_chunks(count)
    at = None if args.at is None else parse_time(args.at, version)
    mint = minting.v6_chunks if version == 6 else minting.v7_chunks
    return mint(count, at, args.at)


def _check_new_options(args: argparse.Namespace, version: int) -> None:
    if args.at is not None and version not in (6, 7):
        raise UsageError("--at applies to versions 6 and 7 only")
    if args.sql and version not in (6, 7):
        raise UsageError("--sql applies to versions 6 and 7 only (versions 4 and 5 have no SQL order)")
    if version == 5 and args.name is None:
        raise UsageError("version 5 needs --name (and --namespace, default dns)")
    if version != 5 and (args.name is not None or args.namespace is not None):
        raise UsageError("--name and --namespace apply to version 5 only")


def run_new(args: argparse.Namespace, out: Output) -> None:
    version = int(args.version)
    _check_new_options(args, version)
    chunks = _new_chunks(args, version)
    formatter = FORMATS[args.format]()
    to_sql = ChunkReorder(corvane.v6_to_sql_order if version == 6 else corvane.v7_to_sql_order) if args.sql else None
    for chunk in chunks:
        out.write(formatter(to_sql(chunk) if to_sql else chunk))


# Time texts kept between values: a run of v7 values holds one time per millisecond.
_TIME_TEXTS_KEPT = 1 << 16


class InspectWriter:
    """The lines `inspect` prints for chunks of values: text or JSON Lines."""

    def __init__(self, layout_name: str, as_json: bool) -> None:
        self._reader = FactReader(LAYOUTS[layout_name])
        self._layout_name = layout_name
        self._json = as_json
        self._middles: dict[int, tuple[bytes, int]] = {}  # fact key -> (text, timed version or 0)
        self._times: dict[tuple[int, int], bytes] = {}
        self._untimed = self._time_text(None)

    def _time_text(self, millis: int | None) -> bytes:
        if millis is None:
            text = ', "time": null, "unix_ms": null' if self._json else " time=none unix_ms=none"
        elif self._json:
            text = f', "time": "{iso_from_millis(millis)}", "unix_ms": {millis}'
        else:
            text = f" time={iso_from_millis(millis)} unix_ms={millis}"
        return text.encode()

    def _middle(self, key: int, value: bytes | bytearray) -> tuple[bytes, int]:
        facts = self._reader.facts(key, value)
        if self._json:
            text = (
                f'", "layout": "{self._layout_name}", "version": {facts.version}, '
                f'"variant": "{facts.variant}", "rfc": {"true" if facts.rfc else "false"}'
            )
        else:
            text = f" version={facts.version} variant={facts.variant} rfc={'true' if facts.rfc else 'false'}"
        found = self._middles[key] = (text.encode(), facts.version if facts.timed else 0)
        return found

    def __call__(self, data: bytes | bytearray) -> bytes:
        reader = self._reader
        lines = []
        time_keys: dict[int, list[int]] = {}
        start, end = (b'{"uuid": "', b"}\n") if self._json else (b"", b"\n")
        for index, (text, key) in enumerate(zip(canonical_texts(data), reader.keys(data))):
            middle = self._middles.get(key)
            if middle is None:
                middle = self._middle(key, data[16 * index : 16 * index + 16])
            words, timed = middle
            when = self._untimed
            if timed:
                keys = time_keys.get(timed)
                if keys is None:
                    keys = time_keys[timed] = reader.time_keys(data, timed)
                known = self._times.get((timed, keys[index]))
                if known is None:
                    if len(self._times) >= _TIME_TEXTS_KEPT:
                        self._times.clear()
                    millis = reader.millis(timed, data[16 * index : 16 * index + 16])
                    known = self._times[(timed, keys[index])] = self._time_text(millis)
                when = known
            lines.append(start + text + words + when + end)
        return b"".join(lines)


def run_inspect(args: argparse.Namespace, chunks: Iterator[Chunk], out: Output, flush_each: bool) -> None:
    write = InspectWriter(args.layout, args.json)
    for chunk in chunks:
        out.write(write(chunk.data))
        if flush_each:
            out.flush()


def _first_refused(reader: FactReader, data: bytes | bytearray, version: int) -> int | None:
    """The index of the first value that is not a conforming `version` value in the
    reader's layout, or None."""
    keys = reader.keys(data)
    refused = set()
    for key in set(keys):
        index = keys.index(key)
        facts = reader.facts(key, data[16 * index : 16 * index + 16])
        if not (facts.rfc and facts.version == version):
            refused.add(key)
    if not refused:
        return None
    return next(i for i, key in enumerate(keys) if key in refused)


def _compose(first: Callable[[uuid.UUID], uuid.UUID], then: Callable[[uuid.UUID], uuid.UUID]) -> ChunkReorder:
    return ChunkReorder(lambda value: then(first(value)))


def run_convert(args: argparse.Namespace, chunks: Iterator[Chunk], out: Output, flush_each: bool) -> None:
    version = 6 if args.v6 else 7
    to_sql, from_sql = (
        (corvane.v6_to_sql_order, corvane.v6_from_sql_order)
        if version == 6
        else (corvane.v7_to_sql_order, corvane.v7_from_sql_order)
    )
    keep: Callable[[uuid.UUID], uuid.UUID] = lambda value: value  # noqa: E731
    if args.direction == "to-sql":
        reader = FactReader(corvane.Layout.RFC)
        before, convert = keep, _compose(to_sql, sqlserver.to_driver if args.param else keep)
        what = f"a version {version} UUID"
    else:
        reader = FactReader(corvane.Layout.SQL)
        before = sqlserver.from_driver if args.param else keep
        convert = _compose(before, from_sql)
        what = f"a {'driver value of a' if args.param else 'SQL-order'} version {version} UUID"
    check_form = ChunkReorder(before)
    formatter = CanonicalFormatter()
    for chunk in chunks:
        refused = _first_refused(reader, check_form(chunk.data), version)
        good = chunk.data if refused is None else chunk.data[: 16 * refused]
        out.write(formatter(convert(good)))
        if refused is not None:
            value = uuid.UUID(bytes=bytes(chunk.data[16 * refused : 16 * refused + 16]))
            raise DataError(f"{chunk.place(refused)}: not {what}: {shown(str(value))}")
        if flush_each:
            out.flush()
