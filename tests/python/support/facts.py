"""What the tests compute with and expect, each named once: the limits of the time fields
and of the v7 counter, the messages more than one test file expects, and the walk that
takes the counter to a chosen distance from its wrap.

The limits are the known answers of tests/known_answers.inc, which the C++ tests read
too, never the package's own; test_new checks the package's limits against them."""

import uuid

import corvane
from support.known_answers import KNOWN
from support.uuid_fields import GREGORIAN_OFFSET, v7_counter

V6_MAX_MILLIS = KNOWN["V6_MAX_MILLIS"]
V7_MAX_MILLIS = KNOWN["V7_MAX_MILLIS"]

V7_LIMIT = V7_MAX_MILLIS + 1  # the first millisecond past version 7
# Each version's last millisecond as the command writes it.
V6_MAX_TIME = KNOWN["V6_MAX_TIME"]
V7_MAX_TIME = KNOWN["V7_MAX_TIME"]
GREGORIAN_EPOCH_MILLIS = -GREGORIAN_OFFSET // 10_000  # 1582-10-15 in Unix milliseconds
MAX_DATETIME_MILLIS = 253_402_300_799_999  # datetime's last millisecond, 9999-12-31T23:59:59.999
COUNTER_SPACE = KNOWN["COUNTER_SPACE"]  # values of the v7 counter field: the most one batch or series takes

# The errors of the package's generators and fills. A fragment follows the name of the
# time it refuses: unix_millis, unix_millis[2], start.
COUNT_TOO_LARGE = f"batch count exceeds the 26-bit counter space ({COUNTER_SPACE} per call)"
V6_RANGE = "unix_millis does not fit the 60-bit v6 timestamp field"
FIT_48_BITS = "must be non-negative and fit within 48 bits"
V7_RANGE = f"unix_millis {FIT_48_BITS}"
FIT_V6_FIELD = "must be non-negative and fit the 60-bit v6 timestamp field"  # a row's v6 time
# A batch's one time, where the batch would cross the counter's wrap.
LAST_MILLI_WRAP = "is the last v7 millisecond, which leaves no room to carry the counter wrap this batch crosses"
# The first row of a fill that repeats the last millisecond.
REPEATS_LAST_MILLI = "repeats the last v7 millisecond, which leaves no room to carry a counter wrap"
NOT_WHOLE = "buffer length must be a multiple of 16 (one whole UUID per 16 bytes)"
NEGATIVE_TO_UNSIGNED = "can't convert negative int to unsigned"  # the interpreter's own


def bad_layout(code):
    return f"layout must be 1 (RFC 9562) or 2 (SQL Server), not {code}"


def not_a_uuid(type_name):
    return f"expected a uuid.UUID, not {type_name}"


def sql_out_of_range(argument, largest):
    """An SQL function's refusal of a number, `argument` as "uuid7: unix_ms"."""
    return f"{argument} must be an integer from 0 to {largest}"


WALK_MILLIS = 1_700_000_000_000  # a time whose values may cross the wrap
WALK_STEP = 1 << 20  # counter values taken at once: 16 MiB of UUIDs


def take_from_package(count):
    """Takes `count` counter values of this process's in one fill; the last value."""
    buffer = bytearray(16 * count)
    corvane.fill_v7(buffer, WALK_MILLIS)
    return uuid.UUID(bytes=bytes(buffer[-16:]))


def walk_counter_to_wrap(distance, take=take_from_package):
    """Uses up v7 counter values until the next one taken lies `distance` (1 to
    COUNTER_SPACE) short of the counter field's wrap: its field is COUNTER_SPACE - distance,
    0 for the whole space. `take(count)` takes count values (1 to WALK_STEP) in one
    reservation and returns the last of them: this process's counter by default, another
    library's through a function of its own."""
    last = take(1)
    skip = (COUNTER_SPACE - distance - v7_counter(last) - 1) % COUNTER_SPACE
    while skip:
        step = min(skip, WALK_STEP)
        last = take(step)
        skip -= step
    assert v7_counter(last) == (COUNTER_SPACE - distance - 1) % COUNTER_SPACE, (
        "the counter did not stop where the walk aimed"
    )
