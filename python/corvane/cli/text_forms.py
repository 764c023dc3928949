"""The text forms of a UUID that the command reads and prints, in one place.

The canonical form is 36 ASCII characters: 32 hex digits with hyphens at 8, 13, 18
and 23. The command reads exactly that form, the same 32 digits without hyphens, the
canonical form in braces or after ``urn:uuid:``, and the decimal integer ``--format
int`` prints; hex digits and the ``urn:uuid:`` prefix in either case. ``--input-format``
narrows them to one form. Every value the command reads, a UUID and a number alike,
may have ASCII whitespace around it and nothing else: ``trimmed`` is that one rule.
"""

from __future__ import annotations

import re

HEX_DIGITS = 32
CANONICAL_LENGTH = 36
HYPHENS = (8, 13, 18, 23)
# Where each of the 32 hex digits stands in the canonical text.
DIGIT_POSITIONS = [i for i in range(CANONICAL_LENGTH) if i not in HYPHENS]
# The largest value the decimal integer form holds.
LARGEST_VALUE = (1 << 128) - 1

_HEX = "[0-9A-Fa-f]"
_CANONICAL = f"{_HEX}{{8}}-{_HEX}{{4}}-{_HEX}{{4}}-{_HEX}{{4}}-{_HEX}{{12}}"
# One pattern, one group per form; fullmatch against a stripped text.
HEX_FORMS = re.compile(
    rf"(?P<canonical>{_CANONICAL})|\{{(?P<braced>{_CANONICAL})\}}|(?i:urn:uuid:)(?P<urn>{_CANONICAL})"
    rf"|(?P<plain>{_HEX}{{32}})",
    re.ASCII,
)
DECIMAL = re.compile(r"[0-9]+", re.ASCII)
# The forms `--input-format` names, those `new --format` prints, and the groups of
# HEX_FORMS each takes: canonical text also in braces and after urn:uuid:.
INPUT_FORMS = {"canonical": ("canonical", "braced", "urn"), "hex": ("plain",), "int": ()}
# Whitespace that may surround a value read (a UUID operand or stdin line, `-n`, `--at`,
# `--namespace`): ASCII only. str.strip() alone would also drop the separators
# \x1c-\x1f, \x85, a no-break space and the other Unicode spaces.
_BLANKS = " \t\r\n\v\f"


def trimmed(text: str) -> str:
    """`text` without the ASCII whitespace around it: the one rule for every value the
    command reads."""
    return text.strip(_BLANKS)
