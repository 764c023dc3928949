"""corvane.arrow's kernels over existing columns: each agrees with the package's scalar
function on random values of every version, held in both layouts and in every form a
UUID column arrives in; the hostile inputs are one table."""

import datetime
import random
import uuid

import pytest

import corvane
from support.integration import integration_import
from support.sqlserver_order import server_key

pytestmark = pytest.mark.dataframes

EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
ONE_MS = datetime.timedelta(milliseconds=1)


def random_values(count, seed):
    """Values of every version nibble and variant, RFC 9562 ones of versions 1 to 8
    included, and minted v4 to v7 values, each also in SQL order where it has one."""
    rng = random.Random(seed)
    values = []
    for _ in range(count):
        raw = bytearray(rng.randbytes(16))
        if rng.random() < 0.7:
            raw[6] = rng.randrange(1, 9) << 4 | raw[6] & 0x0F
            raw[8] = 0x80 | raw[8] & 0x3F
        values.append(uuid.UUID(bytes=bytes(raw)))
    values += [corvane.new_v4(), corvane.new_v5(uuid.NAMESPACE_URL, "a"), corvane.new_v6(0), corvane.new_v6()]
    values += [corvane.new_v7(0), corvane.new_v7(), corvane.new_v7(2**48 - 1)]
    values += [corvane.v6_to_sql_order(corvane.new_v6()), corvane.v7_to_sql_order(corvane.new_v7())]
    return values


VALUES = random_values(400, 42)
# Nulls at the first row, the last and in between.
ROWS = [None, *VALUES[:200], None, *VALUES[200:], None]


def column(pa, rows, form):
    """`rows` (uuid.UUID or None) as a column in `form`."""
    raw = [None if r is None else r.bytes for r in rows]
    if form == "uuid":
        return pa.array(raw, pa.uuid())
    if form == "fixed":
        return pa.array(raw, pa.binary(16))
    if form in ("binary", "large_binary", "binary_view"):
        return pa.array(raw, getattr(pa, form)())
    if form == "sliced":
        padded = pa.array([b"\xff" * 16, *raw, b"\xee" * 16], pa.uuid())
        return padded.slice(1, len(raw))
    if form == "chunked":
        cut = len(raw) // 3
        return pa.chunked_array([pa.array(raw[:cut], pa.uuid()), pa.array(raw[cut:], pa.uuid())])
    raise AssertionError(form)


FORMS = ["uuid", "fixed", "binary", "large_binary", "binary_view", "sliced", "chunked"]


GREGORIAN_OFFSET = 0x01B21DD213814000


def expected_millis(value, layout):
    """get_timestamp's millisecond, but before 1970 too: the scalar functions answer the
    epoch there, a column holds the negative millisecond, as the SQL functions do."""
    if corvane.is_rfc(value, 7, layout):
        return corvane.v7_unix_millis_in(value, layout)
    if corvane.is_rfc(value, 6, layout):
        rfc = value if layout == 1 else corvane.v6_from_sql_order(value)
        ticks = (rfc.int >> 80) << 12 | (rfc.int >> 64) & 0x0FFF
        millis = (ticks - GREGORIAN_OFFSET) // 10_000
        if millis >= 0:
            assert millis == (corvane.get_timestamp(value, layout) - EPOCH) // ONE_MS
        return millis
    return None


def scalar(function):
    return lambda value: None if value is None else function(value)


def rows_of(result):
    return result.to_pylist()


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("layout", [1, 2])
def test_readers_agree_with_the_scalar_functions(pa, arrow, form, layout):
    col = column(pa, ROWS, form)
    assert rows_of(arrow.version(col, layout)) == [scalar(lambda v: corvane.version(v, layout))(v) for v in ROWS]
    assert rows_of(arrow.variant(col)) == [scalar(corvane.variant)(v) for v in ROWS]
    for version in (1, 4, 6, 7, 8):
        flags = rows_of(arrow.is_rfc(col, version, layout))
        assert flags == [scalar(lambda v: corvane.is_rfc(v, version, layout))(v) for v in ROWS]
    assert rows_of(arrow.unix_millis(col, layout)) == [scalar(lambda v: expected_millis(v, layout))(v) for v in ROWS]
    times = arrow.timestamp(col, layout)
    assert times.type == pa.timestamp("ms", tz="UTC")
    assert rows_of(times.cast(pa.int64())) == rows_of(arrow.unix_millis(col, layout))


@pytest.mark.parametrize("form", FORMS)
def test_text_conversions_and_orders_agree_with_the_scalar_functions(pa, arrow, form):
    col = column(pa, ROWS, form)
    text = arrow.to_text(col)
    assert rows_of(text) == [scalar(str)(v) for v in ROWS]
    for kind in (pa.large_string(), pa.string_view()):
        assert rows_of(arrow.to_text(col, type=kind)) == rows_of(text)
        assert rows_of(arrow.from_text(arrow.to_text(col, type=kind))) == ROWS
    assert rows_of(arrow.from_text(text)) == ROWS
    keys = rows_of(arrow.sql_server_key(col))
    assert keys == [scalar(lambda v: server_key(v.bytes))(v) for v in ROWS]


def moved(value, to_sql):
    """The scalar conversion of the value's own version, or None for any other value."""
    version = corvane.version(value, 1 if to_sql else 2)
    if not corvane.is_rfc(value, version, 1 if to_sql else 2) or version not in (6, 7):
        return None
    name = f"v{version}_{'to' if to_sql else 'from'}_sql_order"
    return getattr(corvane, name)(value)


@pytest.mark.parametrize("form", FORMS)
def test_order_conversions_take_each_rows_version(pa, arrow, form):
    col = column(pa, ROWS, form)
    for to_sql, convert in ((True, arrow.to_sql_order), (False, arrow.to_rfc_order)):
        assert rows_of(convert(col, nulls=True)) == [scalar(lambda v: moved(v, to_sql))(v) for v in ROWS]
    times = [corvane.new_v7(t) for t in range(0, 3000, 7)] + [corvane.new_v6(t) for t in range(0, 3000, 11)]
    there = arrow.to_sql_order(column(pa, times, form))
    assert rows_of(arrow.to_rfc_order(there)) == times


def test_v7_range_mask_and_bounds_select_the_same_rows(pa, arrow):
    times = [1_000, 1_999, 2_000, 2_500, 3_000, 3_001]
    values = [corvane.new_v7(t) for t in times] + [corvane.new_v6(2_500), corvane.new_v4()]
    for layout in (1, 2):
        held = values if layout == 1 else [corvane.v7_to_sql_order(v) if v.version == 7 else v for v in values]
        mask = rows_of(arrow.v7_in_range(column(pa, [*held, None], "uuid"), 2_000, 3_000, layout))
        assert mask == [False, False, True, True, True, False, False, False, None]
    low, high = arrow.v7_bounds(2_000, 3_000)
    inside = [v for v in values if low.as_py() <= v <= high.as_py()]
    assert inside == [v for v, m in zip(values, mask) if m]


def test_v5_of_a_column_of_names_is_new_v5_of_each(pa, arrow):
    names = ["", "python.org", "ünïcode", None, "a" * 1000]
    for form in (pa.string(), pa.large_string(), pa.string_view()):
        got = rows_of(arrow.v5_array(uuid.NAMESPACE_DNS, pa.array(names, form)))
        assert got == [scalar(lambda n: corvane.new_v5(uuid.NAMESPACE_DNS, n))(n) for n in names]
    raw = [b"\x00\xff", None]
    assert rows_of(arrow.v5_array(uuid.NAMESPACE_OID.bytes, pa.array(raw, pa.binary()))) == [
        corvane.new_v5(uuid.NAMESPACE_OID, raw[0]),
        None,
    ]


def test_from_text_reads_every_form_of_the_command(pa, arrow):
    value = uuid.UUID("0123abcd-4567-89ef-0123-456789abcdef")
    forms = [
        str(value),
        str(value).upper(),
        f"{{{value}}}",
        f"urn:uuid:{value}",
        f"URN:UUID:{value}",
        value.hex,
        f" \t{value}\r\n",
        str(value.int),
        "0" * 5 + str(value.int),
    ]
    assert rows_of(arrow.from_text(pa.array(forms))) == [value] * len(forms)
    # 32 decimal digits read the same both ways only when they are one value.
    assert rows_of(arrow.from_text(pa.array(["0" * 31 + "7"]))) == [uuid.UUID(int=7)]


NOT_UUIDS = [
    "",
    " ",
    "0123abcd-4567-89ef-0123-456789abcde",
    "0123abcd-4567-89ef-0123-456789abcdeg",
    "0123abcd4567-89ef-0123-456789abcdef-",
    "{0123abcd-4567-89ef-0123-456789abcdef",
    "{0123abcd456789ef0123456789abcdef}",
    "urn:uuid:0123abcd456789ef0123456789abcdef",
    "0123abcd-4567-89ef-0123-456789abcdef\x00",
    "\u00a00123abcd-4567-89ef-0123-456789abcdef",
    str(2**128),
    "-1",
]


@pytest.mark.parametrize("text", NOT_UUIDS)
def test_a_text_of_no_form_is_an_error_naming_its_row_or_null(pa, arrow, text):
    texts = pa.chunked_array([pa.array([str(uuid.uuid4())]), pa.array([None, text])])
    with pytest.raises(ValueError, match=r"^row 2: not a UUID: '"):
        arrow.from_text(texts)
    assert rows_of(arrow.from_text(texts, nulls=True))[1:] == [None, None]


def test_an_ambiguous_decimal_text_says_so(pa, arrow):
    with pytest.raises(ValueError, match=r"^row 0: ambiguous UUID .*'12345678901234567890123456789012'$"):
        arrow.from_text(pa.array(["12345678901234567890123456789012"]))


HOSTILE = [
    (
        "binary row of 15 bytes",
        lambda pa: pa.array([b"\x00" * 16, b"\x01" * 15], pa.binary()),
        ValueError,
        r"^row 1: a UUID is 16 bytes, not 15$",
    ),
    (
        "large_binary row of 17 bytes",
        lambda pa: pa.array([b"\x01" * 17], pa.large_binary()),
        ValueError,
        r"^row 0: a UUID is 16 bytes, not 17$",
    ),
    (
        "fixed_size_binary of 8",
        lambda pa: pa.array([b"\x00" * 8], pa.binary(8)),
        TypeError,
        r"rows are 16 bytes, not fixed_size_binary\[8\]",
    ),
    ("string column", lambda pa: pa.array(["x"]), TypeError, r"expected an arrow.uuid"),
    (
        "chunks of two types",
        lambda pa: [pa.array([b"\x00" * 16], pa.binary(16)), pa.array([b"\x00" * 16], pa.uuid())],
        TypeError,
        r"chunks differ in type",
    ),
    ("no column at all", lambda pa: [b"\x00" * 16], TypeError, r"a list of chunks must hold pyarrow Arrays"),
]


@pytest.mark.parametrize(("case", "make", "error", "message"), HOSTILE, ids=[h[0] for h in HOSTILE])
def test_hostile_uuid_columns_are_refused_by_every_reader(pa, arrow, case, make, error, message):
    for reader in (arrow.to_text, arrow.version, arrow.unix_millis, arrow.to_sql_order, arrow.sql_server_key):
        with pytest.raises(error, match=message):
            reader(make(pa))


def test_a_null_binary_row_of_any_length_is_a_null(pa, arrow):
    storage = pa.array([b"\x00" * 16, b"", b"\x01" * 16], pa.binary())
    holed = pa.Array.from_buffers(pa.binary(), 3, [pa.py_buffer(b"\x05"), *storage.buffers()[1:]])
    assert rows_of(arrow.to_text(holed)) == [str(uuid.UUID(int=0)), None, str(uuid.UUID(bytes=b"\x01" * 16))]


@pytest.mark.parametrize(
    "empty", [lambda pa: pa.array([], pa.uuid()), lambda pa: pa.chunked_array([], pa.uuid()), lambda pa: pa.nulls(3)]
)
def test_empty_and_null_typed_columns_give_empty_or_null_results(pa, arrow, empty):
    col = empty(pa)
    for reader in (arrow.to_text, arrow.version, arrow.unix_millis, arrow.to_sql_order, arrow.sql_server_key):
        result = reader(col)
        assert len(result) == len(col) and result.null_count == len(col)
    texts = pa.nulls(len(col), pa.string()) if col.type != pa.null() else col
    assert arrow.from_text(texts).null_count == len(col)


def test_register_offers_the_kernels_to_pyarrow_compute(pa, arrow):
    pc = integration_import("pyarrow.compute")
    ds = integration_import("pyarrow.dataset")
    names = arrow.register()
    assert arrow.register() == names
    col = column(pa, ROWS, "uuid")
    assert pc.call_function("uuid_to_text", [col]).equals(arrow.to_text(col))
    assert pc.call_function("uuid_from_text", [arrow.to_text(col)]).equals(col)
    table = pa.table({"id": col})
    projected = ds.dataset(table).to_table(columns={"ms": pc.Expression._call("uuid_unix_ms", [pc.field("id")])})
    assert projected.column("ms").combine_chunks().equals(arrow.unix_millis(col))


def test_a_time_zone_names_the_same_instants_and_times_out_of_range_name_their_row(pa, arrow):
    instants = [0, 1_700_000_000_000, None]
    zoned = arrow.v7_array_at(pa.array(instants, pa.timestamp("ms", tz="Asia/Tokyo")))
    assert rows_of(arrow.unix_millis(zoned)) == instants
    out_of_range = [
        (arrow.v7_array_at, pa.array([0, -1], pa.timestamp("ms")), r"^unix_millis\[1\] must be non-negative"),
        (arrow.v7_array_at, pa.array([None, 2**48], pa.int64()), r"^unix_millis\[1\] must be .* 48 bits"),
        (arrow.v6_array_at, pa.array([0, 2**62], pa.timestamp("us")), r"^unix_millis\[1\] .* 60-bit"),
    ]
    for mint, times, message in out_of_range:
        with pytest.raises(ValueError, match=message):
            mint(times)


def test_from_text_reads_what_the_command_reads(pa, arrow):
    """Texts near the forms, read by the kernel and by the command's own reader."""
    hypothesis = integration_import("hypothesis")
    st = integration_import("hypothesis.strategies")
    from corvane.cli.reading import parse_uuid

    near = st.text(alphabet="0123456789abcdefABCDEFgG-{}:urnidURNID \t\n\x00é", min_size=30, max_size=46)
    canonical = st.uuids().map(str)
    mutated = st.tuples(canonical, st.integers(0, 35), st.sampled_from("-0aG{ é")).map(
        lambda t: t[0][: t[1]] + t[2] + t[0][t[1] + 1 :]
    )

    @hypothesis.given(st.lists(st.one_of(near, canonical, mutated, st.uuids().map(lambda u: str(u.int))), max_size=20))
    @hypothesis.settings(deadline=None)
    def agree(texts):
        expected = []
        for text in texts:
            try:
                expected.append(uuid.UUID(bytes=parse_uuid(text)))
            except ValueError:
                expected.append(None)
        assert rows_of(arrow.from_text(pa.array(texts, pa.string()), nulls=True)) == expected

    agree()
