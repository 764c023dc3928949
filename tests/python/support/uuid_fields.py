"""Fields of UUID values that the tests read straight from the bits, and values built bit
by bit from the RFC 9562 layouts, independent of the library's generators (the oracles
the generators and readers are checked against). Only the standard library is imported,
so the helpers run in any fresh interpreter, before `_bind()` too."""

import uuid

from support.known_answers import KNOWN

GREGORIAN_OFFSET = KNOWN["GREGORIAN_OFFSET"]  # 100 ns intervals from 1582-10-15 to 1970-01-01
VARIANT_10 = 0b10 << 62  # the RFC 9562 variant bits, the rest of the low 64 bits zero


def v7_counter(value):
    """The 26-bit counter of an RFC-order v7 uuid.UUID: 12 bits after the version, 14
    after the variant."""
    return (value.int >> 64 & 0xFFF) << 14 | value.int >> 48 & 0x3FFF


def v7_at(ms, counter=0, random48=0):
    """The v7 value (RFC order) of Unix millisecond `ms`, with its 26-bit counter split
    around the version and variant, and 48 random bits last."""
    return uuid.UUID(
        int=ms << 80 | 0x7 << 76 | (counter >> 14) << 64 | VARIANT_10 | (counter & 0x3FFF) << 48 | random48
    )


def v6_of_ticks(ticks, low=VARIANT_10):
    """The v6 value (RFC order) whose 60-bit timestamp is `ticks` (100 ns since 1582-10-15):
    the top 48 bits, the version, the low 12 bits, then `low`, the variant and the rest."""
    return uuid.UUID(int=(ticks >> 12) << 80 | 0x6 << 76 | (ticks & 0xFFF) << 64 | low)


def v6_at(ms):
    """The v6 value (RFC order) of Unix millisecond `ms`, the rest zero but the variant."""
    return v6_of_ticks(ms * 10_000 + GREGORIAN_OFFSET)
