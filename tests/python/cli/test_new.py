"""`corvane new`: formats, counts, times, SQL order, version 5."""

import datetime
import hashlib
import json
import os
import subprocess
import sys
import uuid

import pytest

import corvane
from corvane import _layout
from corvane.cli import minting, reorder, times
from support.cli import CONVERSIONS, SAMPLE_V7, facts_from_text, run, utc_millis
from support.facts import GREGORIAN_OFFSET, MAX_DATETIME_MILLIS, V6_MAX_MILLIS, V7_MAX_MILLIS

PARSE_FORMAT = {
    "canonical": lambda line: (uuid.UUID(line), str(uuid.UUID(line)) == line),
    "hex": lambda line: (uuid.UUID(hex=line), len(line) == 32 and line == uuid.UUID(hex=line).hex),
    "int": lambda line: (uuid.UUID(int=int(line)), str(int(line)) == line),
}


@pytest.mark.parametrize("fmt", sorted(PARSE_FORMAT))
@pytest.mark.parametrize(
    "version, sql",
    [(4, False), (6, False), (7, False), (6, True), (7, True)],
)
def test_new_formats_parse_back_to_distinct_values_of_the_version(capsys, monkeypatch, fmt, version, sql):
    count = 50
    argv = ["new", version, "-n", count, "--format", fmt] + (["--sql"] if sql else [])
    code, lines, err = run(capsys, monkeypatch, *argv)
    assert (code, err) == (0, "")
    assert len(lines) == count
    values = []
    for line in lines:
        value, exact = PARSE_FORMAT[fmt](line)
        assert exact, line
        values.append(value)
    assert len(set(values)) == count
    layout = corvane.Layout.SQL if sql else corvane.Layout.RFC
    for value in values:
        assert corvane.is_rfc(value, version, layout), value


@pytest.mark.parametrize("chunk", [1, 7, 64])
@pytest.mark.parametrize("version", [6, 7])
@pytest.mark.parametrize("fmt", sorted(PARSE_FORMAT))
def test_new_counts_across_chunk_boundaries(capsys, monkeypatch, chunk, version, fmt):
    # A full chunk and a shorter remainder use different buffers; both must be right.
    monkeypatch.setattr(minting, "CHUNK", chunk)
    count = 3 * chunk + 2
    code, lines, _ = run(capsys, monkeypatch, "new", version, "-n", count, "--format", fmt, "--at", 1_700_000_000_000)
    assert code == 0 and len(lines) == count
    values = [PARSE_FORMAT[fmt](line)[0] for line in lines]
    assert len(set(values)) == count
    assert all(corvane.is_rfc(v, version) for v in values)
    if version == 7:
        assert values == sorted(values) and all(corvane.v7_unix_millis(v) == 1_700_000_000_000 for v in values)


@pytest.mark.parametrize("version", [4, 5, 6, 7])
def test_new_with_count_zero_prints_nothing(capsys, monkeypatch, version):
    extra = ["--name", "x"] if version == 5 else []
    assert run(capsys, monkeypatch, "new", version, "-n", 0, *extra) == (0, [], "")


def test_new_default_is_one_value_of_now(capsys, monkeypatch):
    before = utc_now_millis()
    code, lines, _ = run(capsys, monkeypatch, "new", 7)
    after = utc_now_millis()
    assert code == 0 and len(lines) == 1
    assert before <= corvane.v7_unix_millis(uuid.UUID(lines[0])) <= after


def utc_now_millis():
    return int(datetime.datetime.now(datetime.timezone.utc).timestamp() * 1000)


AT_CASES = [
    ("1714564800000", utc_millis(2024, 5, 1, 12)),
    ("2024-05-01T12:00:00Z", utc_millis(2024, 5, 1, 12)),
    ("2024-05-01T14:00:00+02:00", utc_millis(2024, 5, 1, 12)),
    ("2024-05-01T12:00:00", utc_millis(2024, 5, 1, 12)),  # no offset: UTC
    ("2024-05-01", utc_millis(2024, 5, 1)),
    ("2024-05-01T12:00:00.123999Z", utc_millis(2024, 5, 1, 12, 0, 0, 123)),  # sub-ms dropped
    (" 0 ", 0),
    ("1970-01-01T00:00:00Z", 0),
    ("12345678", 12_345_678),  # eight digits that are no date: milliseconds
    ("20240501T120000Z", utc_millis(2024, 5, 1, 12)),  # a basic form with a time is no number
    ("+2024-05-01T12:00:00Z", utc_millis(2024, 5, 1, 12)),  # expanded year, four digits
    # Numbers of any length and zero padding, converted without Python's digit limit.
    ("0" * 5000 + "1714564800000", utc_millis(2024, 5, 1, 12)),
    ("+" + "0" * 5000 + "2024-05-01T12:00:00Z", utc_millis(2024, 5, 1, 12)),
    ("2024-05-01T12:00:00.123" + "9" * 5000 + "Z", utc_millis(2024, 5, 1, 12, 0, 0, 123)),
    # The millisecond that holds the time, whatever the offset.
    ("1970-01-01T00:00:00.0009Z", 0),
    ("1970-01-01T01:00:00.000999+01:00", 0),
    ("1969-12-31T23:00:00.9999-01:00", 999),
]


@pytest.mark.parametrize(
    "at, as_millis, as_date",
    [
        ("20240501", "1970-01-01T05:37:20.501Z", "2024-05-01T00:00:00.000Z"),
        ("2024", "1970-01-01T00:00:02.024Z", "2024-01-01T00:00:00.000Z"),
        ("2024122", "1970-01-01T00:33:44.122Z", "2024-05-01T00:00:00.000Z"),  # day 122 of 2024
    ],
)
def test_a_number_that_is_also_an_iso_date_is_refused_naming_both(capsys, monkeypatch, at, as_millis, as_date):
    code, lines, err = run(capsys, monkeypatch, "new", 7, "--at", at)
    assert code == 2 and lines == []
    assert f"corvane: error: ambiguous time '{at}': as Unix milliseconds it is {as_millis}, " in err
    assert f"as an ISO 8601 date {as_date}; write the one meant in that form" in err
    # Both spellings offered are accepted and mean what the message says.
    for spelled in (as_millis, as_date):
        code, lines, _ = run(capsys, monkeypatch, "new", 7, "--at", spelled)
        assert code == 0 and times.iso_from_millis(corvane.v7_unix_millis(uuid.UUID(lines[0]))) == spelled


@pytest.mark.parametrize(
    "millis", [0, MAX_DATETIME_MILLIS, MAX_DATETIME_MILLIS + 1, 270_000_000_000_123, V7_MAX_MILLIS]
)
def test_at_accepts_every_time_the_tool_prints(capsys, monkeypatch, millis):
    value = corvane.new_v7(millis)
    code, lines, _ = run(capsys, monkeypatch, "inspect", "--json", value)
    printed = json.loads(lines[0])["time"]
    code, lines, err = run(capsys, monkeypatch, "new", 7, "--at", printed)
    assert (code, err) == (0, "") and corvane.v7_unix_millis(uuid.UUID(lines[0])) == millis


@pytest.mark.parametrize("sql", [False, True])
@pytest.mark.parametrize("version", [6, 7])
@pytest.mark.parametrize(
    "at, millis", AT_CASES + [("2262-04-11T23:47:16.854Z", utc_millis(2262, 4, 11, 23, 47, 16, 854))]
)
def test_new_at_embeds_the_time(capsys, monkeypatch, version, sql, at, millis):
    code, lines, _ = run(capsys, monkeypatch, "new", version, "-n", 3, "--at", at, *(["--sql"] if sql else []))
    assert code == 0 and len(lines) == 3
    layout = corvane.Layout.SQL if sql else corvane.Layout.RFC
    read = corvane.v6_unix_millis_in if version == 6 else corvane.v7_unix_millis_in
    assert [read(uuid.UUID(line), layout) for line in lines] == [millis] * 3


def test_version_limits_are_the_last_millisecond_of_each_time_field():
    # 60 bits of 100 ns from 1582-10-15 for version 6, 48 bits of ms for version 7: the
    # known answers, and the package's own limits, which it reads from the library.
    assert V6_MAX_MILLIS == ((1 << 60) - 1 - GREGORIAN_OFFSET) // 10_000
    assert V7_MAX_MILLIS == (1 << 48) - 1
    assert (_layout.V6_MAX_MILLIS, _layout.V7_MAX_MILLIS) == (V6_MAX_MILLIS, V7_MAX_MILLIS)


@pytest.mark.parametrize("version, limit", [(6, V6_MAX_MILLIS), (7, V7_MAX_MILLIS)])
@pytest.mark.parametrize("spelled", [str, lambda limit: times.iso_from_millis(limit)[:-1] + "999Z"])
def test_new_at_accepts_the_last_millisecond_of_each_version(capsys, monkeypatch, version, limit, spelled):
    # Its last microsecond too: a time is taken to the millisecond that holds it.
    code, lines, err = run(capsys, monkeypatch, "new", version, "--at", spelled(limit))
    read = corvane.v6_unix_millis if version == 6 else corvane.v7_unix_millis
    assert (code, err) == (0, "") and read(uuid.UUID(lines[0])) == limit


def test_new_sql_output_converts_back_to_the_rfc_values_it_came_from(capsys, monkeypatch):
    at = utc_millis(2024, 5, 1, 12)
    for version, from_sql in ((6, corvane.v6_from_sql_order), (7, corvane.v7_from_sql_order)):
        code, lines, _ = run(capsys, monkeypatch, "new", version, "-n", 20, "--sql", "--at", at)
        assert code == 0
        rfc = [from_sql(uuid.UUID(line)) for line in lines]
        assert all(
            corvane.is_rfc(v, version) and corvane.get_timestamp(v) == corvane.get_timestamp(rfc[0]) for v in rfc
        )
        if version == 7:
            assert rfc == sorted(rfc)


@pytest.mark.parametrize(
    "version, whole_chunk, module_conversion",
    [
        (6, reorder.ChunkReorder(corvane.v6_to_sql_order), corvane.v6_to_sql_order),
        (7, reorder.ChunkReorder(corvane.v7_to_sql_order), corvane.v7_to_sql_order),
    ],
)
def test_chunk_conversion_agrees_with_the_module(version, whole_chunk, module_conversion):
    minted = bytearray(16 * 300)
    (corvane.fill_v6_bytes if version == 6 else corvane.fill_v7_bytes)(minted)
    # Arbitrary bytes too: every bit, version and variant positions included, must
    # move as the module moves it.
    arbitrary = bytearray(os.urandom(16 * 300)) + bytearray(b"\xff" * 16) + bytearray(16)
    for chunk in (minted, arbitrary):
        converted = whole_chunk(chunk)
        expected = b"".join(
            module_conversion(uuid.UUID(bytes=bytes(chunk[i : i + 16]))).bytes for i in range(0, len(chunk), 16)
        )
        assert bytes(converted) == expected


NAMESPACE_FORMS = [
    ("dns", uuid.NAMESPACE_DNS),
    ("URL", uuid.NAMESPACE_URL),
    ("oid", uuid.NAMESPACE_OID),
    ("x500", uuid.NAMESPACE_X500),
    ("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}", uuid.NAMESPACE_DNS),
    ("urn:uuid:0190163d-8694-739b-aea5-966c26f8ad91", SAMPLE_V7),
    ("0190163d8694739baea5966c26f8ad91", SAMPLE_V7),
    # 32 decimal digits are read where hex digits and integer are the same value.
    ("00000000000000000000000000000000", uuid.UUID(int=0)),
    ("00000000000000000000000000000009", uuid.UUID(int=9)),
]


@pytest.mark.parametrize("namespace_arg, namespace", NAMESPACE_FORMS)
@pytest.mark.parametrize("name", ["example.com", "", "Grüße, 世界", "with spaces and\ttab"])
def test_new_v5_matches_the_standard_library(capsys, monkeypatch, namespace_arg, namespace, name):
    code, lines, _ = run(capsys, monkeypatch, "new", 5, "--namespace", namespace_arg, "--name", name)
    assert code == 0 and lines == [str(uuid.uuid5(namespace, name))]


def test_new_v5_default_namespace_repeated_names_and_formats(capsys, monkeypatch):
    names = ["a.example", "b.example", "a.example"]
    argv = ["new", 5] + [arg for name in names for arg in ("--name", name)]
    code, lines, _ = run(capsys, monkeypatch, *argv)
    assert code == 0 and lines == [str(uuid.uuid5(uuid.NAMESPACE_DNS, n)) for n in names]
    code, lines, _ = run(capsys, monkeypatch, "new", 5, "--name", "x", "-n", 1, "--format", "int")
    assert code == 0 and lines == [str(uuid.uuid5(uuid.NAMESPACE_DNS, "x").int)]


@pytest.mark.parametrize("fmt", sorted(PARSE_FORMAT))
@pytest.mark.parametrize("version, sql", [(4, False), (6, False), (7, False), (6, True), (7, True)])
def test_every_output_form_reads_back_as_input(capsys, monkeypatch, fmt, version, sql):
    at = ["--at", 1] if version == 7 and fmt == "int" else []  # small ints: fewer digits than hex
    argv = ["new", version, "-n", 40, "--format", fmt, *at] + (["--sql"] if sql else [])
    code, printed, _ = run(capsys, monkeypatch, *argv)
    assert code == 0
    layout = "sql" if sql else "rfc"
    code, lines, err = run(capsys, monkeypatch, "inspect", "--layout", layout, stdin="\n".join(printed) + "\n")
    assert (code, err) == (0, "")
    facts = [facts_from_text(line) for line in lines]
    assert [f["uuid"] for f in facts] == [str(PARSE_FORMAT[fmt](line)[0]) for line in printed]
    assert all(f["version"] == version and f["variant"] == "rfc9562" and f["rfc"] for f in facts)


# Version 7 times of this span print as `int` with exactly 32 decimal digits, which
# read as hex digits too: 10^31 <= millis << 80 < 10^32.
INT_OF_32_DIGITS = [8_271_807, 10_000_000, 82_718_060]
MINTED = [(4, False, None), (6, False, None), (6, True, None), (7, True, None)] + [
    (7, sql, at) for sql in (False, True) for at in INT_OF_32_DIGITS
]


@pytest.mark.parametrize(
    "fmt, version, sql, at, reader",
    [
        (fmt, *minted, reader)
        for fmt in sorted(PARSE_FORMAT)
        for minted in MINTED
        for reader in ("inspect", "convert")
        if not (reader == "convert" and minted[0] == 4)  # convert takes versions 6 and 7
    ],
)
def test_every_output_form_reads_back_in_the_form_named(capsys, monkeypatch, fmt, version, sql, at, reader):
    argv = ["new", version, "-n", 40, "--format", fmt] + (["--sql"] if sql else []) + (["--at", at] if at else [])
    code, printed, _ = run(capsys, monkeypatch, *argv)
    minted = [PARSE_FORMAT[fmt](line)[0] for line in printed]
    if reader == "convert":
        command = ["convert", "from-sql" if sql else "to-sql", f"--v{version}"]
        convert = CONVERSIONS[version][2 if sql else 1]
        expected = [str(convert(value)) for value in minted]
    else:
        command = ["inspect", "--layout", "sql" if sql else "rfc"]
        expected = [str(value) for value in minted]
    stdin = "\n".join(printed) + "\n"
    code, lines, err = run(capsys, monkeypatch, *command, "--input-format", fmt, stdin=stdin)
    assert (code, err) == (0, "")
    assert [line.split()[0] for line in lines] == expected
    if fmt == "int" and at is not None and not sql:
        # Without the form named the same digits are refused, and the message names it.
        code, lines, err = run(capsys, monkeypatch, *command, stdin=stdin)
        assert (code, lines) == (1, []) and "line 1: ambiguous UUID" in err and "--input-format int" in err


def v5_of_bytes(namespace, name):
    digest = bytearray(hashlib.sha1(namespace.bytes + name).digest()[:16])
    digest[6] = digest[6] & 0x0F | 0x50
    digest[8] = digest[8] & 0x3F | 0x80
    return uuid.UUID(bytes=bytes(digest))


NOT_UTF8 = pytest.mark.posix("command-line arguments are bytes on POSIX only; Windows passes text")


@pytest.mark.parametrize(
    "name",
    [pytest.param(b"\xff", marks=NOT_UTF8), pytest.param(b"caf\xe9", marks=NOT_UTF8), "caf\u00e9".encode(), b"plain"],
)
def test_new_v5_hashes_the_bytes_of_the_argument(name):
    # The shell hands over bytes; names that are not UTF-8 are hashed as they came.
    proc = subprocess.run(
        [sys.executable, "-m", "corvane", "new", "5", "--name", name], capture_output=True, timeout=60
    )
    assert (proc.returncode, proc.stderr) == (0, b"")
    assert proc.stdout.decode() == f"{v5_of_bytes(uuid.NAMESPACE_DNS, name)}\n"


@pytest.mark.preexec_fn
@pytest.mark.parametrize(
    "argv, closed, message",
    [
        (["new", "7"], 1, "standard output is closed"),
        (["inspect"], 0, "standard input is closed"),
        (["convert", "to-sql", "--v7"], 0, "standard input is closed"),
    ],
)
def test_a_closed_standard_stream_is_one_line(argv, closed, message):
    proc = subprocess.run(
        [sys.executable, "-m", "corvane", *argv],
        stdin=subprocess.DEVNULL if closed != 0 else None,
        stdout=subprocess.PIPE if closed != 1 else None,
        stderr=subprocess.PIPE,
        preexec_fn=lambda: os.close(closed),
        timeout=60,
    )
    assert proc.returncode == 1 and proc.stderr.decode() == f"corvane: error: {message}\n"
