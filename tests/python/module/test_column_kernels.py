"""The column kernels of corvane._columns on plain buffers, without pyarrow: every
kernel over exact-size inputs and outputs (fixed-width, offsets and views, sliced, with
nulls), so that the AddressSanitizer row sees any byte read or written out of bounds,
and the buffers that lie about their rows, refused before any row is read."""

import struct
import uuid

import pytest

import corvane
from corvane import _columns as columns

VALUES = [corvane.new_v7(1_000), corvane.new_v6(2_000), corvane.new_v4(), corvane.new_v5(uuid.NAMESPACE_DNS, "a")]
VALID = [True, False, True, True]  # row 1 is null
SLICE = 1  # the column starts at its second row


def bitmap(flags):
    out = bytearray((len(flags) + 7) // 8)
    for i, flag in enumerate(flags):
        out[i // 8] |= flag << (i % 8)
    return bytes(out)


def views_of(rows):
    """Views of `rows` (bytes), all in data buffer 0, and that buffer."""
    views, data = b"", b""
    for row in rows:
        if len(row) <= 12:
            views += struct.pack("<i12s", len(row), row)
        else:
            views += struct.pack("<i4sii", len(row), row[:4], 0, len(data))
            data += row
    return views, data


def forms(rows):
    """The same rows (bytes; their validity is VALID) as a fixed-width, offsets and views
    column, each sliced from SLICE, as the kernels' column tuples."""
    validity = bitmap([True, *VALID])  # an unread row before the slice
    padded = [b"\xee" * 16, *rows]
    length = len(rows)
    found = {}
    if all(len(r) == 16 for r in rows):
        found["fixed"] = (validity, None, 0, 16, b"".join(padded), SLICE, length, 0)
    offsets = [0]
    for row in padded:
        offsets.append(offsets[-1] + len(row))
    found["binary"] = (validity, struct.pack(f"<{len(offsets)}i", *offsets), 4, 0, b"".join(padded), SLICE, length, 0)
    found["large_binary"] = (
        validity,
        struct.pack(f"<{len(offsets)}q", *offsets),
        8,
        0,
        b"".join(padded),
        SLICE,
        length,
        0,
    )
    views, data = views_of(padded)
    found["views"] = (validity, views, 16, 0, (data,), SLICE, length, 0)
    return found


UUID_FORMS = forms([v.bytes for v in VALUES])
TEXT_FORMS = forms([str(v).encode() for v in VALUES])


def valid_only(values):
    return [v if ok else None for v, ok in zip(values, VALID)]


def bits(out, count):
    return [bool(out[i // 8] >> (i % 8) & 1) for i in range(count)]


@pytest.mark.parametrize("form", UUID_FORMS)
def test_every_uuid_kernel_reads_and_writes_within_its_buffers(form):
    column, rows = UUID_FORMS[form], len(VALUES)
    for width, index_size in ((4, 4 * (rows + 1)), (8, 8 * (rows + 1)), (16, 16 * rows)):
        index, data = bytearray(index_size), bytearray(36 * rows)
        columns._arrow_to_text(column, index, data, width)
        texts = [data[36 * i : 36 * i + 36].decode() for i in range(rows)]
        assert valid_only(texts) == valid_only([str(v) for v in VALUES])
    versions = bytearray(rows)
    columns._arrow_versions(column, versions, 1)
    assert valid_only(list(versions)) == valid_only([v.version for v in VALUES])
    variants = bytearray(rows)
    columns._arrow_variants(column, variants)
    assert valid_only(list(variants)) == valid_only([corvane.variant(v) for v in VALUES])
    flags = bytearray(1)
    columns._arrow_rfc_flags(column, flags, 7, 1)
    assert bits(flags, rows) == [True, False, False, False]
    millis, validity = bytearray(8 * rows), bytearray(1)
    assert columns._arrow_unix_millis(column, millis, validity, 1) == 3
    assert bits(validity, rows) == [True, False, False, False]
    assert struct.unpack("<q", millis[:8]) == (1_000,)
    moved, validity = bytearray(16 * rows), bytearray(1)
    assert columns._arrow_reorder(column, moved, validity, 2, True) == 3
    assert moved[:16] == corvane.v7_to_sql_order(VALUES[0]).bytes
    keys = bytearray(16 * rows)
    columns._arrow_sql_server_keys(column, keys)
    assert keys[16 * 2 : 16 * 2 + 6] == VALUES[2].bytes[10:16]
    columns._arrow_v7_in_range(column, flags, 1, 0, 1_000)
    assert bits(flags, rows) == [True, False, False, False]
    validity = bytearray(1)
    assert columns._arrow_validity(column, validity) == 1


@pytest.mark.parametrize("form", [f for f in TEXT_FORMS if f != "fixed"])
def test_text_and_name_kernels_read_within_their_buffers(form):
    column, rows = TEXT_FORMS[form], len(VALUES)
    out, validity = bytearray(16 * rows), bytearray(1)
    assert columns._arrow_from_text(column, out, validity, False) == 1
    assert valid_only([bytes(out[16 * i : 16 * i + 16]) for i in range(rows)]) == valid_only([v.bytes for v in VALUES])
    columns._arrow_v5(column, uuid.NAMESPACE_URL.bytes, out)
    assert out[:16] == corvane.new_v5(uuid.NAMESPACE_URL, str(VALUES[0])).bytes


def one_view(length, buffer, at):
    return struct.pack("<i4sii", length, b"\0" * 4, buffer, at)


DATA = bytes(32)
LYING = [
    ((None, None, 0, 16, DATA, 1, 2, 0), "the column's data ends before its rows"),
    ((b"\x00", None, 0, 16, bytes(16 * 9), 8, 1, 0), "validity bitmap ends before"),
    ((None, bytes(8), 4, 0, DATA, 0, 2, 0), "offsets end before its rows"),
    ((None, struct.pack("<3i", 0, 16, 48), 4, 0, DATA, 0, 2, 5), "row 6: its offsets lie outside"),
    ((None, struct.pack("<2i", 16, 0), 4, 0, DATA, 0, 1, 0), "row 0: its offsets lie outside"),
    ((None, struct.pack("<2i", 0, -16), 4, 0, DATA, 0, 1, 0), "row 0: its offsets lie outside"),
    ((None, one_view(16, buffer=1, at=0), 16, 0, (DATA,), 0, 1, 0), "row 0: its offsets lie outside"),
    ((None, one_view(16, buffer=0, at=17), 16, 0, (DATA,), 0, 1, 3), "row 3: its offsets lie outside"),
    ((None, one_view(-1, buffer=0, at=0), 16, 0, (DATA,), 0, 1, 0), "row 0: its offsets lie outside"),
    ((None, one_view(16, buffer=0, at=0), 16, 0, (DATA,), 1, 1, 0), "offsets end before its rows"),
    ((None, one_view(12, buffer=0, at=0), 16, 0, (DATA,), 0, 1, 0), "row 0: a UUID is 16 bytes, not 12"),
    ((None, None, 0, 15, DATA, 0, 1, 0), "a UUID column's rows are 16 bytes, not 15"),
]


@pytest.mark.parametrize(("column", "message"), LYING)
def test_buffers_that_lie_about_their_rows_are_refused_before_any_read(column, message):
    with pytest.raises(ValueError, match=message):
        columns._arrow_to_text(column, bytearray(1024), bytearray(1024), 4)


def test_outputs_too_small_are_refused_before_any_write():
    good = (None, None, 0, 16, DATA, 0, 2, 0)
    with pytest.raises(ValueError, match="data holds 71 bytes, not the 72 needed"):
        columns._arrow_to_text(good, bytearray(12), bytearray(71), 4)
    with pytest.raises(ValueError, match="offsets holds 11 bytes, not the 12 needed"):
        columns._arrow_to_text(good, bytearray(11), bytearray(72), 4)
    with pytest.raises(ValueError, match="out holds 31 bytes, not the 32 needed"):
        columns._arrow_sql_server_keys(good, bytearray(31))
    with pytest.raises(BufferError, match="not writable"):
        columns._arrow_sql_server_keys(good, bytes(32))


def test_uuid_views_are_the_views_of_the_values_in_place():
    data = b"".join(v.bytes for v in VALUES)
    views = bytearray(16 * len(VALUES))
    columns._arrow_uuid_views(data, views)
    assert bytes(views) == views_of([v.bytes for v in VALUES])[0]
    with pytest.raises(ValueError, match="views holds 63 bytes, not the 64 needed"):
        columns._arrow_uuid_views(data, bytearray(63))
    with pytest.raises(ValueError, match="data must be whole UUIDs"):
        columns._arrow_uuid_views(data[:-1], views)


def test_texts_of_fixed_width_rows_are_read_too():
    texts = "".join(str(v) for v in VALUES).encode()
    column = (None, None, 0, 36, texts, 1, len(VALUES) - 1, 0)
    out = bytearray(16 * (len(VALUES) - 1))
    assert columns._arrow_from_text(column, out, None, False) == 0
    assert bytes(out) == b"".join(v.bytes for v in VALUES[1:])


@pytest.mark.parametrize("nulls", [False, True])
def test_from_text_checks_each_view_before_it_reads_the_row(nulls):
    good, data = views_of([str(VALUES[0]).encode()])
    # Row 1 points past its buffer, row 2 at a buffer there is not; row 3 is null, and its
    # view, which nothing reads, may hold anything.
    views = good + one_view(36, buffer=0, at=1) + one_view(36, buffer=1, at=0) + one_view(36, buffer=9, at=0)
    out = bytearray(64)
    for rows, first_bad in ((2, 1), (4, 1)):
        column = (bitmap([True, True, True, False]), views, 16, 0, (data,), 0, rows, 10)
        with pytest.raises(ValueError, match=f"^row {10 + first_bad}: its offsets lie outside the column's data$"):
            columns._arrow_from_text(column, out, bytearray(1), nulls)
    skipping = (bitmap([True, False, False, False]), views, 16, 0, (data,), 0, 4, 0)
    assert columns._arrow_from_text(skipping, out, bytearray(1), nulls) == 3
    assert out[:16] == VALUES[0].bytes
