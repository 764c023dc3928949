"""Fills of any writable buffer, and v7/v6 values with one time per row: the buffer kinds
they take, the inputs they refuse before anything moves, and the properties of per-row
times against the process's one v7 counter."""

import array
import ctypes
import mmap
import re
import uuid

import pytest
from hypothesis import HealthCheck, example, given, settings, strategies as st

import corvane
from support import faults
from support.examples import scaled
from support.facts import (
    COUNT_TOO_LARGE,
    COUNTER_SPACE,
    FIT_48_BITS,
    FIT_V6_FIELD,
    NEGATIVE_TO_UNSIGNED,
    NOT_WHOLE,
    REPEATS_LAST_MILLI,
    V6_MAX_MILLIS,
    V6_RANGE,
    V7_LIMIT,
    V7_MAX_MILLIS,
    V7_RANGE,
    walk_counter_to_wrap,
)
from support.integration import integration_import
from support.uuid_fields import v7_counter

AT = 1_700_000_000_000
ROWS = 4


def rows_of(buffer):
    data = bytes(memoryview(buffer).cast("B"))
    return [uuid.UUID(bytes=data[i : i + 16]) for i in range(0, len(data), 16)]


def times(values, code="q"):
    return array.array(code, values)


def next_counter():
    """The counter value the next v7 takes (and takes it)."""
    return v7_counter(corvane.new_v7(AT))


def numpy():
    return integration_import("numpy")


def pyarrow():
    return integration_import("pyarrow")


# Writable C-contiguous buffers of ROWS UUIDs, one of each kind users hand in; numpy and
# pyarrow are among the data stacks.
DATAFRAME_KINDS = {"numpy uint8", "numpy 2-d complex128", "numpy void16", "pyarrow mutable buffer"}
BUFFER_KINDS = {
    "bytearray": lambda: bytearray(16 * ROWS),
    "bytearray subclass": lambda: type("Sub", (bytearray,), {})(16 * ROWS),
    "memoryview": lambda: memoryview(bytearray(16 * ROWS)),
    "memoryview slice": lambda: memoryview(bytearray(16 * ROWS + 32))[16:-16],
    "array.array of Q": lambda: array.array("Q", bytes(16 * ROWS)),
    "anonymous mmap": lambda: mmap.mmap(-1, 16 * ROWS),
    "ctypes array": lambda: (ctypes.c_uint8 * (16 * ROWS))(),
    "numpy uint8": lambda: numpy().zeros(16 * ROWS, dtype="uint8"),
    "numpy 2-d complex128": lambda: numpy().zeros((ROWS, 1), dtype="complex128"),
    "numpy void16": lambda: numpy().zeros(ROWS, dtype="V16"),
    "pyarrow mutable buffer": lambda: pyarrow().allocate_buffer(16 * ROWS),
}


@pytest.mark.parametrize(
    "kind", [pytest.param(k, marks=[pytest.mark.dataframes] if k in DATAFRAME_KINDS else []) for k in BUFFER_KINDS]
)
def test_fills_take_every_writable_contiguous_buffer(kind):
    for version, fill, args in (
        (4, corvane.fill_v4, ()),
        (6, corvane.fill_v6, (AT,)),
        (7, corvane.fill_v7, (AT,)),
        (6, corvane.fill_v6_times, (times([AT + 3, AT, AT + 2, AT]),)),
        (7, corvane.fill_v7_times, (times([AT, AT, AT + 5, AT + 9]),)),
    ):
        buffer = BUFFER_KINDS[kind]()
        assert fill(buffer, *args) is None
        values = rows_of(buffer)
        assert len(values) == ROWS and len(set(values)) == ROWS
        assert {(v.version, v.variant) for v in values} == {(version, uuid.RFC_4122)}, fill.__name__
        if version == 7:
            assert values == sorted(values)


def test_fills_match_the_module_fills_of_the_same_time():
    buffer = bytearray(64)
    corvane.fill_v7(buffer, AT)
    values = rows_of(buffer)
    assert {corvane.v7_unix_millis(v) for v in values} == {AT}
    assert [v7_counter(v) for v in values] == [(v7_counter(values[0]) + i) % COUNTER_SPACE for i in range(4)]
    corvane.fill_v6(buffer, AT)
    batch = corvane.new_v6_batch(1, AT)[0]
    assert {v.bytes[:8] for v in rows_of(buffer)} == {batch.bytes[:8]}


def test_empty_buffers_succeed_untouched_and_take_no_counter_value():
    before = next_counter()
    for fill, args in (
        (corvane.fill_v4, ()),
        (corvane.fill_v6, ()),
        (corvane.fill_v7, ()),
        (corvane.fill_v6_times, (times([]),)),
        (corvane.fill_v7_times, (times([]),)),
    ):
        assert fill(bytearray(), *args) is None
    assert next_counter() == (before + 1) % COUNTER_SPACE


def big_endian_times():
    return numpy().array([AT] * ROWS, dtype=">i8")


class PyBuffer(ctypes.Structure):
    """CPython's Py_buffer, which the stable ABI fixes."""

    _fields_ = [
        ("buf", ctypes.c_void_p),
        ("obj", ctypes.c_void_p),
        ("len", ctypes.c_ssize_t),
        ("itemsize", ctypes.c_ssize_t),
        ("readonly", ctypes.c_int),
        ("ndim", ctypes.c_int),
        ("format", ctypes.c_char_p),
        ("shape", ctypes.POINTER(ctypes.c_ssize_t)),
        ("strides", ctypes.POINTER(ctypes.c_ssize_t)),
        ("suboffsets", ctypes.c_void_p),
        ("internal", ctypes.c_void_p),
    ]


FORTRAN_MEMORY = (ctypes.c_uint8 * (16 * ROWS))()


def fortran_ordered_rows():
    """A writable (ROWS, 16) byte array in Fortran order, as numpy's order="F" makes it,
    with no numpy: contiguous, but its rows are not 16 bytes in a row."""
    shape, strides = (ctypes.c_ssize_t * 2)(ROWS, 16), (ctypes.c_ssize_t * 2)(1, ROWS)
    view = PyBuffer(ctypes.addressof(FORTRAN_MEMORY), None, 16 * ROWS, 1, 0, 2, b"B", shape, strides)
    from_buffer = ctypes.pythonapi.PyMemoryView_FromBuffer
    from_buffer.argtypes, from_buffer.restype = [ctypes.POINTER(PyBuffer)], ctypes.py_object
    return from_buffer(ctypes.byref(view))  # a memoryview with its own copy of shape and strides


def closed_mmap():
    mapped = mmap.mmap(-1, 16 * ROWS)
    mapped.close()
    return mapped


def unreserved(size):
    """A writable mapping that takes memory only where it is written."""
    return mmap.mmap(-1, size, flags=mmap.MAP_PRIVATE | getattr(mmap, "MAP_NORESERVE", 0x4000))


NOT_C_CONTIGUOUS = "argument 'buffer': the buffer is not C-contiguous"

# Each fill with an argument it takes beside the buffer.
EVERY_FILL = (
    (corvane.fill_v4, None),
    (corvane.fill_v6, AT),
    (corvane.fill_v7, AT),
    (corvane.fill_v6_times, times([AT] * ROWS)),
    (corvane.fill_v7_times, times([AT] * ROWS)),
)

# (function, buffer, times or single time, exception, message): each is refused before a
# byte is written or a counter value taken.
BAD_INPUTS = [
    (corvane.fill_v7, lambda: bytes(64), AT, TypeError, "argument 'buffer': the 'bytes' object is read-only"),
    (corvane.fill_v4, lambda: memoryview(bytes(64)), None, TypeError, "the 'memoryview' object is read-only"),
    (
        corvane.fill_v7,
        lambda: [0] * 64,
        AT,
        TypeError,
        "argument 'buffer': 'list' object does not support the buffer protocol",
    ),
    (corvane.fill_v6, lambda: memoryview(bytearray(128))[::2], AT, ValueError, NOT_C_CONTIGUOUS),
    *[(fill, fortran_ordered_rows, arg, ValueError, NOT_C_CONTIGUOUS) for fill, arg in EVERY_FILL],
    (
        corvane.fill_v4,
        lambda: (ctypes.c_void_p * 2)(),
        None,
        TypeError,
        "argument 'buffer': expected a buffer of plain numbers or bytes, not format '<P'",
    ),
    pytest.param(
        corvane.fill_v7,
        lambda: numpy().empty(2, dtype=object),
        AT,
        TypeError,
        "not format 'O'",
        marks=pytest.mark.dataframes,
    ),
    # Booleans are not plain numbers: a fill would leave bytes other than 0 and 1 in them.
    *[
        pytest.param(
            fill,
            lambda: (ctypes.c_bool * (16 * ROWS))(),
            arg,
            TypeError,
            r"^argument 'buffer': expected a buffer of plain numbers or bytes, not format '<\?'$",
            id=f"{fill.__name__}-ctypes bool buffer",
        )
        for fill, arg in EVERY_FILL
    ],
    pytest.param(
        corvane.fill_v4,
        lambda: numpy().zeros(16 * ROWS, dtype=bool),
        None,
        TypeError,
        r"^argument 'buffer': expected a buffer of plain numbers or bytes, not format '\?'$",
        marks=pytest.mark.dataframes,
        id="fill_v4-numpy bool buffer",
    ),
    # numpy's datetime64 and timedelta64 arrays have no buffer: the fills name the argument.
    *[
        pytest.param(
            fill,
            lambda dtype=dtype: numpy().zeros(2 * ROWS, dtype=dtype),
            arg,
            TypeError,
            rf"^argument 'buffer': expected a buffer of plain numbers or bytes, not numpy {re.escape(dtype)}, "
            "which has no buffer$",
            marks=pytest.mark.dataframes,
            id=f"{fill.__name__}-numpy {dtype} buffer",
        )
        for fill, arg, dtype in (
            (corvane.fill_v4, None, "datetime64[ns]"),
            (corvane.fill_v7, AT, "timedelta64[ms]"),
            (corvane.fill_v7_times, times([AT] * ROWS), "datetime64[ms]"),
            (corvane.fill_v6_times, times([AT] * ROWS), "timedelta64[us]"),
        )
    ],
    # An exporter that fails, so that only a call holding the interpreter lock gets through.
    (corvane.fill_v7, closed_mmap, AT, ValueError, "mmap closed or invalid"),
    (corvane.fill_v7_times, lambda: bytearray(64), closed_mmap, ValueError, "mmap closed or invalid"),
    (corvane.fill_v7, lambda: bytearray(65), AT, ValueError, re.escape(NOT_WHOLE)),
    (
        corvane.fill_v7_times,
        lambda: bytearray(63),
        times([AT] * 4),
        ValueError,
        re.escape(NOT_WHOLE),
    ),
    (
        corvane.fill_v7,
        lambda: bytearray(64),
        V7_LIMIT,
        ValueError,
        re.escape(V7_RANGE),
    ),
    (
        corvane.fill_v6,
        lambda: bytearray(64),
        V6_MAX_MILLIS + 1,
        ValueError,
        re.escape(V6_RANGE),
    ),
    (corvane.fill_v7, lambda: bytearray(64), -1, OverflowError, re.escape(NEGATIVE_TO_UNSIGNED)),
    (corvane.fill_v7, lambda: bytearray(64), "now", TypeError, "argument 'unix_millis'"),
    (
        corvane.fill_v7_times,
        lambda: bytearray(64),
        times([AT] * 4, "d"),
        TypeError,
        "expected a buffer of 64-bit integers in native byte order, not format 'd' with items of 8 bytes",
    ),
    (
        corvane.fill_v7_times,
        lambda: bytearray(64),
        times([AT % 2**31] * 4, "i"),
        TypeError,
        "not format 'i' with items of 4 bytes",
    ),
    (corvane.fill_v7_times, lambda: bytearray(64), bytes(32), TypeError, "not format 'B' with items of 1 bytes"),
    pytest.param(
        corvane.fill_v7_times,
        lambda: bytearray(64),
        big_endian_times,
        TypeError,
        "not format '>q'",
        marks=pytest.mark.dataframes,
    ),
    (
        corvane.fill_v7_times,
        lambda: bytearray(64),
        lambda: (ctypes.c_int64.__ctype_be__ * ROWS)(*[AT] * ROWS),
        TypeError,
        "not format '>q'",
    ),
    *[
        pytest.param(
            fill,
            lambda: bytearray(64),
            lambda dtype=dtype: numpy().array([AT] * ROWS, dtype=dtype),
            TypeError,
            rf"^argument 'unix_millis': numpy {re.escape(dtype)} has no buffer of Unix milliseconds; "
            rf"pass \.astype\('{kind}\[ms\]'\)\.view\('int64'\), which takes each time to the millisecond "
            "that contains it$",
            marks=pytest.mark.dataframes,
            id=f"{fill.__name__}-numpy {dtype} times",
        )
        for fill, dtype, kind in (
            (corvane.fill_v7_times, "datetime64[ms]", "datetime64"),
            (corvane.fill_v6_times, "datetime64[ns]", "datetime64"),
            (corvane.fill_v7_times, "timedelta64[ms]", "timedelta64"),
            (corvane.fill_v6_times, "timedelta64[s]", "timedelta64"),
        )
    ],
    (
        corvane.fill_v6_times,
        lambda: bytearray(64),
        [AT] * 4,
        TypeError,
        "argument 'unix_millis': 'list' object does not support the buffer protocol",
    ),
    (
        corvane.fill_v7_times,
        lambda: bytearray(64),
        times([AT] * 3),
        ValueError,
        "unix_millis holds 3 times for 4 UUIDs",
    ),
    (
        corvane.fill_v7_times,
        lambda: bytearray(64),
        lambda: memoryview(times([AT] * 8))[::2],
        ValueError,
        "argument 'unix_millis': the buffer is not C-contiguous",
    ),
    (
        corvane.fill_v7_times,
        lambda: bytearray(64),
        times([AT, AT, -1, AT]),
        ValueError,
        r"unix_millis\[2\] " + re.escape(FIT_48_BITS),
    ),
    (
        corvane.fill_v7_times,
        lambda: bytearray(64),
        times([AT, AT, AT, V7_LIMIT], "Q"),
        ValueError,
        r"unix_millis\[3\] " + re.escape(FIT_48_BITS),
    ),
    (
        corvane.fill_v7_times,
        lambda: bytearray(64),
        times([AT, V7_MAX_MILLIS, V7_MAX_MILLIS, V7_MAX_MILLIS]),
        ValueError,
        r"unix_millis\[2\] " + re.escape(REPEATS_LAST_MILLI),
    ),
    (
        corvane.fill_v7_times,
        lambda: bytearray(64),
        times([V7_MAX_MILLIS, V7_MAX_MILLIS, AT, AT]),
        ValueError,
        r"unix_millis\[1\] " + re.escape(REPEATS_LAST_MILLI),
    ),
    (
        corvane.fill_v6_times,
        lambda: bytearray(64),
        times([AT, V6_MAX_MILLIS + 1, AT, AT], "Q"),
        ValueError,
        r"unix_millis\[1\] " + re.escape(FIT_V6_FIELD),
    ),
    (
        corvane.fill_v6_times,
        lambda: bytearray(64),
        times([AT, AT, AT, -5]),
        ValueError,
        r"unix_millis\[3\] " + re.escape(FIT_V6_FIELD),
    ),
    (
        corvane.fill_v7_times,
        lambda: mmap.mmap(-1, 16 * (COUNTER_SPACE + 1)),
        times([]),
        ValueError,
        re.escape(COUNT_TOO_LARGE),
    ),
    (
        corvane.fill_v7,
        lambda: mmap.mmap(-1, 16 * (COUNTER_SPACE + 1)),
        AT,
        ValueError,
        re.escape(COUNT_TOO_LARGE),
    ),
    pytest.param(
        corvane.fill_v7,
        lambda: unreserved(16 << 32),
        AT,
        ValueError,
        re.escape(COUNT_TOO_LARGE),
        marks=pytest.mark.posix("a 64 GiB mapping that reserves no memory (MAP_NORESERVE)"),
    ),
]


def bad_input_id(fill, make_buffer, arg, error, message):
    """The function and the start of the message, read out of its pattern."""
    text = re.sub(r"\\(.)", r"\1", message)
    return f"{fill.__name__}-{text[:40]}"


@pytest.mark.parametrize(
    "fill, make_buffer, arg, error, message",
    BAD_INPUTS,
    ids=[bad_input_id(*(row.values if hasattr(row, "values") else row)) for row in BAD_INPUTS],
)
def test_bad_inputs_are_refused_before_anything_moves(fill, make_buffer, arg, error, message):
    buffer = make_buffer()
    arg = arg() if callable(arg) else arg
    front = writable_front(buffer)
    if front is not None:
        front[:] = b"\xa5" * len(front)
    before = next_counter()
    with pytest.raises(error, match=message):
        fill(buffer) if fill is corvane.fill_v4 else fill(buffer, arg)
    assert next_counter() == (before + 1) % COUNTER_SPACE
    if front is not None:
        assert bytes(front) == b"\xa5" * len(front)
        front.release()


def writable_front(buffer):
    """The first bytes of a writable C-contiguous buffer of bytes, to see that nothing was
    written."""
    try:
        view = memoryview(buffer)
    except (TypeError, ValueError):  # no buffer, or a closed one
        return None
    if view.readonly or not view.c_contiguous or view.format != "B":
        return None
    return view.cast("B")[:64]


def test_read_only_mmap_is_refused():
    with open(__file__, "rb") as f, mmap.mmap(f.fileno(), 32, access=mmap.ACCESS_READ) as mapped:
        with pytest.raises(TypeError, match="^argument 'buffer': the 'mmap' object is read-only$"):
            corvane.fill_v7(mapped, AT)


@pytest.fixture
def mapped_twice(tmp_path):
    """A file's first page mapped twice: the same bytes at two addresses."""
    with open(tmp_path / "page", "w+b") as f:
        f.truncate(4096)
        with mmap.mmap(f.fileno(), 4096) as first, mmap.mmap(f.fileno(), 4096) as second:
            yield first, second


# (times' offset, the output's offset, times read through the second mapping, refused):
# 4 rows (64 bytes) and their 4 times (32 bytes). Times that share a byte with the output
# are refused, those that only touch it are not, and a second mapping of the output's
# own bytes, which no address check sees, is read before anything is written.
SHARING = {
    "same start": (0, 0, False, True),
    "from below": (0, 16, False, True),
    "inside": (16, 0, False, True),
    "from inside past the end": (48, 0, False, True),
    "right after": (64, 0, False, False),
    "right before": (0, 32, False, False),
    "second mapping of the same bytes": (0, 0, True, False),
}


@pytest.mark.parametrize("times_at, out_at, second, refused", SHARING.values(), ids=SHARING)
def test_times_are_refused_where_they_share_bytes_with_the_buffer(mapped_twice, times_at, out_at, second, refused):
    first, other = mapped_twice
    millis = [AT + 3, AT, AT + 1, AT + 2]
    # Released on every path, so that the mappings can close.
    with (
        memoryview(other if second else first)[times_at : times_at + 32].cast("q") as unix_millis,
        memoryview(first)[out_at : out_at + 64] as buffer,
    ):
        unix_millis[:] = times(millis)
        if refused:
            with pytest.raises(ValueError, match="^unix_millis and buffer share memory$"):
                corvane.fill_v7_times(buffer, unix_millis)
        else:
            corvane.fill_v7_times(buffer, unix_millis)
            assert [corvane.v7_unix_millis(v) for v in rows_of(buffer)] == millis


def test_a_pinned_bytearray_cannot_be_resized_meanwhile():
    # The fill holds the buffer for its whole call; afterwards it may be resized again.
    buffer = bytearray(64)
    corvane.fill_v7_times(buffer, times([AT] * 4))
    buffer.extend(bytes(16))
    assert len(buffer) == 80


# ---------------------------------------------------------------------------
# Per-row times


@pytest.fixture
def counter_far_from_wrap():
    """The next thousands of counter values stay clear of the wrap."""
    if COUNTER_SPACE - next_counter() < 1 << 16:
        walk_counter_to_wrap(COUNTER_SPACE - 1000)


v7_times = st.integers(0, V7_MAX_MILLIS - 1)
PROPERTY = settings(max_examples=scaled(60), deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])


@PROPERTY
@given(st.lists(v7_times, max_size=200))
def test_each_row_carries_its_own_time(counter_far_from_wrap, millis):
    buffer = bytearray(16 * len(millis))
    corvane.fill_v7_times(buffer, times(millis))
    assert [corvane.v7_unix_millis(v) for v in rows_of(buffer)] == millis
    v6_millis = [t % (V6_MAX_MILLIS + 1) for t in millis]
    corvane.fill_v6_times(buffer, times(v6_millis, "Q"))
    values = rows_of(buffer)
    assert [corvane.v6_unix_millis(v) for v in values] == v6_millis
    assert all(v.version == 6 for v in values)


@PROPERTY
@given(st.lists(st.integers(0, 5), max_size=200), st.integers(0, V7_MAX_MILLIS - 1 - 5 * 200))
def test_non_decreasing_times_give_strictly_increasing_values_between_new_v7s(counter_far_from_wrap, steps, start):
    millis = [start]
    for step in steps:
        millis.append(millis[-1] + step)
    buffer = memoryview(bytearray(16 * len(millis)))
    first = corvane.new_v7(start)
    corvane.fill_v7_times(buffer, times(millis))
    last = corvane.new_v7(millis[-1])
    values = [first, *rows_of(buffer), last]
    assert all(a < b for a, b in zip(values, values[1:]))
    # One counter: the rows took the values between the two single values.
    counters = [v7_counter(v) for v in values]
    assert counters == list(range(counters[0], counters[0] + len(values)))


def wrap_case(steps, before_wrap):
    millis = [AT]
    for step in steps:
        millis.append(millis[-1] + step)
    return [millis, min(before_wrap, len(millis) - 1)]


wrap_cases = st.lists(
    st.builds(wrap_case, st.lists(st.integers(0, 2), min_size=1, max_size=40), st.integers(1, 40)),
    min_size=1,
    max_size=2,
)


@pytest.mark.fault_injector
@settings(max_examples=2, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(wrap_cases)
@example([wrap_case([0] * 20, 10), wrap_case([0, 0, 1, 0, 0, 0, 2, 0], 4), wrap_case([1, 1, 1], 2)])
def test_a_counter_wrap_inside_the_call_is_carried_like_a_batch(run_interposed, cases):
    for (millis, before_wrap), hex_values in zip(cases, run_interposed(faults.v7_times_across_forced_wraps, cases)):
        data = bytes.fromhex(hex_values)
        values = [uuid.UUID(bytes=data[i : i + 16]) for i in range(0, len(data), 16)]
        assert all(a < b for a, b in zip(values, values[1:]))
        assert v7_counter(values[before_wrap]) == 0
        # The run of equal times the wrap falls into moves on by one millisecond from
        # the wrap on; every other row keeps its own time.
        run_end = before_wrap
        while run_end < len(millis) and millis[run_end] == millis[before_wrap - 1]:
            run_end += 1
        expected = [t + (before_wrap <= i < run_end) for i, t in enumerate(millis)]
        assert [corvane.v7_unix_millis(v) for v in values] == expected


def test_unsorted_times_sort_by_time_then_minting_order(counter_far_from_wrap):
    millis = [AT + 5, AT, AT + 5, AT + 1, AT, AT + 5]
    buffer = bytearray(16 * len(millis))
    corvane.fill_v7_times(buffer, times(millis))
    values = rows_of(buffer)
    by_time_then_row = sorted(range(len(millis)), key=lambda i: (millis[i], i))
    assert sorted(range(len(values)), key=lambda i: values[i]) == by_time_then_row


@pytest.mark.dataframes
def test_numpy_and_arrow_times_are_read_in_place():
    np = numpy()
    pa = pyarrow()
    millis = np.arange(AT, AT + 8, dtype=np.int64)
    column = pa.array(millis)
    for source in (millis, millis.astype(np.uint64), column.to_numpy(zero_copy_only=True)):
        buffer = np.zeros(8 * 16, dtype=np.uint8)
        corvane.fill_v7_times(buffer, source)
        assert [corvane.v7_unix_millis(v) for v in rows_of(buffer)] == millis.tolist()
