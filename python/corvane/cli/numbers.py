"""Whole numbers as the command reads them: ASCII digits, however many and however
zero-padded. Python turns at most 4300 digits into an int, so a number is measured by
its significant digits first and converted only when it can be within the limit."""

from __future__ import annotations


def whole_number(digits: str, most: int) -> int | None:
    """The value of `digits` (ASCII digits only), or None when it is above `most`."""
    significant = digits.lstrip("0")
    if len(significant) > len(str(most)):
        return None
    value = int(significant or "0")
    return value if value <= most else None
