"""Fields of UUID values that the tests read straight from the bits. Only the standard
library is imported, so the helpers run in any fresh interpreter, before `_bind()` too."""


def v7_counter(value):
    """The 26-bit counter of an RFC-order v7 uuid.UUID: 12 bits after the version, 14
    after the variant."""
    return (value.int >> 64 & 0xFFF) << 14 | value.int >> 48 & 0x3FFF
