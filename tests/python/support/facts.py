"""Core facts the tests compute with. V6_MAX_MILLIS, the last millisecond of a v6
timestamp, comes from the package (test_cli checks it against these)."""

from corvane._layout import V6_MAX_MILLIS  # noqa: F401  (shared with the tests)

V7_LIMIT = 1 << 48
GREGORIAN_OFFSET = 0x01B21DD213814000  # 100 ns intervals from 1582-10-15 to 1970-01-01
MAX_DATETIME_MILLIS = 253_402_300_799_999
