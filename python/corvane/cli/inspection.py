"""What `inspect` says about each value of a chunk, and which values `convert` takes.

Version, variant and conformance depend on a few bits only: the RFC 9562 version
nibble and variant bits, and in SQL order the places the library's conversions move
them to. Each chunk is cut down to those bits with translate tables (a key per value);
the library answers once per distinct key and once per distinct time, so a run of a
million values costs a few thousand library calls.
"""

from __future__ import annotations

import uuid
from dataclasses import dataclass

import corvane

from .reorder import ChunkReorder, moved_masks

VARIANT_NAMES = {1: "ncs", 2: "rfc9562", 3: "microsoft", 4: "future"}
LAYOUTS = {"rfc": corvane.Layout.RFC, "sql": corvane.Layout.SQL}

# The version nibble and the variant bits of an RFC 9562 value: byte index -> mask.
_RFC_FACT_BITS = {6: 0xF0, 8: 0xE0}
_TO_SQL = {6: corvane.v6_to_sql_order, 7: corvane.v7_to_sql_order}
_FROM_SQL = {6: corvane.v6_from_sql_order, 7: corvane.v7_from_sql_order}
_READERS = {6: corvane.v6_unix_millis_in, 7: corvane.v7_unix_millis_in}
# RFC-order bytes that hold the time of each version (of the first 8 bytes).
_TIME_MASKS = {6: (1 << 64) - 1, 7: (1 << 48) - 1}
# v6 counts 100 ns from 1582-10-15; this many of them lie before 1970-01-01.
_GREGORIAN_TO_UNIX_TICKS = 0x01B21DD213814000
_TICKS_PER_MILLI = 10_000


def _fact_bits(layout: int) -> dict[int, int]:
    if layout == corvane.Layout.RFC:
        return dict(_RFC_FACT_BITS)
    bits = dict(_RFC_FACT_BITS)
    del bits[6]  # unrecognised SQL-order bytes: the variant is read at byte 8
    for convert in _TO_SQL.values():
        for byte, mask in moved_masks(convert, _RFC_FACT_BITS).items():
            bits[byte] = bits.get(byte, 0) | mask
    return bits


@dataclass(frozen=True)
class Facts:
    version: int
    variant: str
    rfc: bool
    timed: bool  # an RFC 9562 v6 or v7 value, whose time is read


class FactReader:
    """Facts of the values of chunks held in one layout."""

    def __init__(self, layout: int) -> None:
        self.layout = layout
        columns = sorted(_fact_bits(layout).items())
        self._width = 4 if len(columns) <= 4 else 8
        self._columns = [(byte, bytes(x & mask for x in range(256))) for byte, mask in columns]
        self._facts: dict[int, Facts] = {}
        self._to_rfc = {v: ChunkReorder(_FROM_SQL[v]) for v in _FROM_SQL} if layout == corvane.Layout.SQL else {}

    def keys(self, data: bytes | bytearray) -> list[int]:
        """A small number per value; values with the same number have the same facts."""
        packed = bytearray(self._width * (len(data) // 16))
        for column, (byte, table) in enumerate(self._columns):
            packed[column :: self._width] = data[byte::16].translate(table)
        return memoryview(packed).cast("I" if self._width == 4 else "Q").tolist()

    def facts(self, key: int, value: bytes | bytearray) -> Facts:
        """The facts of `value`, whose key is `key`."""
        found = self._facts.get(key)
        if found is None:
            found = self._facts[key] = self._read(uuid.UUID(bytes=bytes(value)))
        return found

    def _read(self, value: uuid.UUID) -> Facts:
        version = corvane.version(value, self.layout)
        rfc = corvane.is_rfc(value, version, self.layout)
        in_rfc_order = value
        if self.layout == corvane.Layout.SQL and version in _FROM_SQL:
            in_rfc_order = _FROM_SQL[version](value)
        variant = VARIANT_NAMES[corvane.variant(in_rfc_order)]
        return Facts(version, variant, rfc, rfc and version in _READERS)

    def time_keys(self, data: bytes | bytearray, version: int) -> list[int]:
        """Per value the RFC-order bytes that hold a `version` time (as one number)."""
        if version in self._to_rfc:
            data = self._to_rfc[version](data)
        mask = _TIME_MASKS[version]
        return [head & mask for head in memoryview(data).cast("Q")[::2].tolist()]

    def millis(self, version: int, value: bytes | bytearray) -> int:
        """The time of `value`, a timed value of `version`: negative before 1970."""
        value_object = uuid.UUID(bytes=bytes(value))
        millis = _READERS[version](value_object, self.layout)
        if millis == 0 and version == 6:
            # The library reads every v6 time before 1970 as 0; the command shows the
            # instant itself, from the 60-bit count of 100 ns since 1582-10-15.
            if self.layout == corvane.Layout.SQL:
                value_object = corvane.v6_from_sql_order(value_object)
            millis = (_v6_ticks(value_object.bytes) - _GREGORIAN_TO_UNIX_TICKS) // _TICKS_PER_MILLI
        return millis


def _v6_ticks(rfc_bytes: bytes) -> int:
    """The 60-bit timestamp of an RFC-order v6 value: 48 bits, the version nibble, 12."""
    return int.from_bytes(rfc_bytes[:6], "big") << 12 | (rfc_bytes[6] & 0x0F) << 8 | rfc_bytes[7]
