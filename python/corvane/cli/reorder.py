"""Byte-order conversions of whole chunks, learnt from the library's own conversions.

A conversion of one UUID (`v7_to_sql_order`, say) moves each of the 128 bits to a
fixed place. Probing it with the 128 one-bit values tells which bits of which source
byte land in which target byte; a chunk of any number of UUIDs is then rearranged with
one stepped slice per target byte, plus a translate table for each byte that only
partly moves. So the chunk form can never disagree with the library's order.
"""

from __future__ import annotations

import uuid
from collections.abc import Callable

UuidMap = Callable[[uuid.UUID], uuid.UUID]


def _bit_targets(convert: UuidMap) -> list[int]:
    """For each bit (0 = most significant) the bit it lands on."""
    targets = []
    for bit in range(128):
        moved = convert(uuid.UUID(int=1 << (127 - bit))).int
        if moved.bit_count() != 1:
            raise ValueError("not a rearrangement of bits")
        targets.append(127 - moved.bit_length() + 1)
    if sorted(targets) != list(range(128)) or convert(uuid.UUID(int=0)).int:
        raise ValueError("not a rearrangement of bits")
    return targets


def _merge(parts: list[bytes | bytearray]) -> bytes:
    """Bytewise OR of equal-length byte strings whose set bits never overlap: one
    big-integer OR per part instead of a Python step per byte."""
    merged = 0
    for part in parts:
        merged |= int.from_bytes(part, "big")
    return merged.to_bytes(len(parts[0]), "big")


class ChunkReorder:
    """One conversion of single UUIDs, applied to chunks of 16-byte values."""

    def __init__(self, convert: UuidMap) -> None:
        targets = _bit_targets(convert)
        # pieces[t][s]: the (source mask, target mask) bit pairs from byte s to byte t
        pieces: list[dict[int, list[tuple[int, int]]]] = [{} for _ in range(16)]
        for bit, target in enumerate(targets):
            pair = (0x80 >> (bit % 8), 0x80 >> (target % 8))
            pieces[target // 8].setdefault(bit // 8, []).append(pair)
        self._whole: list[tuple[int, int]] = []  # (target, source) byte moves
        self._partial: list[tuple[int, list[tuple[int, bytes]]]] = []  # target, [(source, table)]
        for target, sources in enumerate(pieces):
            whole = [s for s, pairs in sources.items() if all(a == b for a, b in pairs) and len(pairs) == 8]
            if whole:
                self._whole.append((target, whole[0]))
            else:
                tables = [(s, self._table(pairs)) for s, pairs in sorted(sources.items())]
                self._partial.append((target, tables))

    @staticmethod
    def _table(pairs: list[tuple[int, int]]) -> bytes:
        return bytes(sum(to for frm, to in pairs if x & frm) for x in range(256))

    def __call__(self, chunk: bytes | bytearray) -> bytearray:
        result = bytearray(len(chunk))
        for target, source in self._whole:
            result[target::16] = chunk[source::16]
        for target, tables in self._partial:
            parts = [chunk[source::16].translate(table) for source, table in tables]
            result[target::16] = parts[0] if len(parts) == 1 else _merge(parts)
        return result


def moved_masks(convert: UuidMap, masks: dict[int, int]) -> dict[int, int]:
    """Where `convert` moves the bits picked by `masks` (byte index: bit mask)."""
    targets = _bit_targets(convert)
    moved: dict[int, int] = {}
    for byte, mask in masks.items():
        for offset in range(8):
            if mask & (0x80 >> offset):
                target = targets[8 * byte + offset]
                moved[target // 8] = moved.get(target // 8, 0) | 0x80 >> (target % 8)
    return moved
