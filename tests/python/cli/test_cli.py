"""The corvane command line: minting, inspection, conversion, errors and streaming.

Most cases run main(argv) in this process and read its output through capsys; the
interpreter entry points, stdin pipes, signals, broken pipes and memory use run in
child processes.
"""

import calendar
import datetime
import hashlib
import io
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import sysconfig
import textwrap
import uuid

import pytest

import corvane
from corvane import cli, sqlserver
from corvane.cli import minting, reading, reorder, times
from corvane.cli.exit_status import DataError
from corvane.cli.facts import LAYOUTS
from corvane._layout import V6_MAX_MILLIS, V7_MAX_MILLIS

from support.facts import GREGORIAN_OFFSET
from support.subprocesses import TESTS
from support.uuid_fields import v7_counter
DATETIME_MAX_MILLIS = 253_402_300_799_999
COUNTER_SPACE = 1 << 26

SAMPLE_V7 = uuid.UUID("0190163d-8694-739b-aea5-966c26f8ad91")


def utc_millis(*fields):
    """Unix milliseconds of a UTC date and time given as (year, month, day, ...)."""
    *whole, millis = fields + (0,) * (7 - len(fields))
    return calendar.timegm(datetime.datetime(*whole).timetuple()) * 1000 + millis


def run(capsys, monkeypatch, *argv, stdin=None):
    """main(argv) in this process; returns (exit status, stdout lines, stderr)."""
    if stdin is not None:
        monkeypatch.setattr(sys, "stdin", io.StringIO(stdin))
    code = cli.main([str(a) for a in argv])
    captured = capsys.readouterr()
    return code, captured.out.splitlines(), captured.err


def child(*argv, stdin=None, timeout=120):
    return subprocess.run(
        [sys.executable, "-m", "corvane", *map(str, argv)],
        input=stdin,
        capture_output=True,
        text=True,
        timeout=timeout,
    )


# ---------------------------------------------------------------------------
# new: formats, counts, times, SQL order, version 5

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


@pytest.mark.parametrize("millis", [0, DATETIME_MAX_MILLIS, DATETIME_MAX_MILLIS + 1, 270_000_000_000_123, V7_MAX_MILLIS])
def test_at_accepts_every_time_the_tool_prints(capsys, monkeypatch, millis):
    value = corvane.new_v7(millis)
    code, lines, _ = run(capsys, monkeypatch, "inspect", "--json", value)
    printed = json.loads(lines[0])["time"]
    code, lines, err = run(capsys, monkeypatch, "new", 7, "--at", printed)
    assert (code, err) == (0, "") and corvane.v7_unix_millis(uuid.UUID(lines[0])) == millis


@pytest.mark.parametrize("sql", [False, True])
@pytest.mark.parametrize("version", [6, 7])
@pytest.mark.parametrize("at, millis", AT_CASES + [("2262-04-11T23:47:16.854Z", utc_millis(2262, 4, 11, 23, 47, 16, 854))])
def test_new_at_embeds_the_time(capsys, monkeypatch, version, sql, at, millis):
    code, lines, _ = run(capsys, monkeypatch, "new", version, "-n", 3, "--at", at, *(["--sql"] if sql else []))
    assert code == 0 and len(lines) == 3
    layout = corvane.Layout.SQL if sql else corvane.Layout.RFC
    read = corvane.v6_unix_millis_in if version == 6 else corvane.v7_unix_millis_in
    assert [read(uuid.UUID(line), layout) for line in lines] == [millis] * 3


def test_version_limits_are_the_last_millisecond_of_each_time_field():
    # 60 bits of 100 ns from 1582-10-15 for version 6, 48 bits of ms for version 7.
    assert V6_MAX_MILLIS == ((1 << 60) - 1 - GREGORIAN_OFFSET) // 10_000
    assert V7_MAX_MILLIS == (1 << 48) - 1


@pytest.mark.parametrize("version, limit", [(6, V6_MAX_MILLIS), (7, V7_MAX_MILLIS)])
def test_new_at_accepts_the_last_millisecond_of_each_version(capsys, monkeypatch, version, limit):
    code, lines, _ = run(capsys, monkeypatch, "new", version, "--at", limit)
    read = corvane.v6_unix_millis if version == 6 else corvane.v7_unix_millis
    assert code == 0 and read(uuid.UUID(lines[0])) == limit


def test_new_sql_output_converts_back_to_the_rfc_values_it_came_from(capsys, monkeypatch):
    at = utc_millis(2024, 5, 1, 12)
    for version, from_sql in ((6, corvane.v6_from_sql_order), (7, corvane.v7_from_sql_order)):
        code, lines, _ = run(capsys, monkeypatch, "new", version, "-n", 20, "--sql", "--at", at)
        assert code == 0
        rfc = [from_sql(uuid.UUID(line)) for line in lines]
        assert all(corvane.is_rfc(v, version) and corvane.get_timestamp(v) == corvane.get_timestamp(rfc[0]) for v in rfc)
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


def v5_of_bytes(namespace, name):
    digest = bytearray(hashlib.sha1(namespace.bytes + name).digest()[:16])
    digest[6] = digest[6] & 0x0F | 0x50
    digest[8] = digest[8] & 0x3F | 0x80
    return uuid.UUID(bytes=bytes(digest))


NOT_UTF8 = pytest.mark.posix("command-line arguments are bytes on POSIX only; Windows passes text")


@pytest.mark.parametrize("name", [pytest.param(b"\xff", marks=NOT_UTF8), pytest.param(b"caf\xe9", marks=NOT_UTF8),
                                  "caf\u00e9".encode(), b"plain"])
def test_new_v5_hashes_the_bytes_of_the_argument(name):
    # The shell hands over bytes; names that are not UTF-8 are hashed as they came.
    proc = subprocess.run([sys.executable, "-m", "corvane", "new", "5", "--name", name], capture_output=True, timeout=60)
    assert (proc.returncode, proc.stderr) == (0, b"")
    assert proc.stdout.decode() == f"{v5_of_bytes(uuid.NAMESPACE_DNS, name)}\n"


@pytest.mark.posix("the child closes its stream in preexec_fn")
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


# ---------------------------------------------------------------------------
# v7 ordering over a whole run, also where the sequence counter wraps


WRAP_SCRIPT = textwrap.dedent(
    f"""
    import sys, uuid
    sys.path.append({TESTS!r})
    import corvane
    from corvane import cli
    from corvane.cli import minting
    from support.uuid_fields import v7_counter

    chunk, before_wrap, count, at = map(int, sys.argv[1:])
    minting.CHUNK = chunk
    counter = v7_counter(corvane.new_v7(at))
    # Use up counter values until the next one taken is `before_wrap` short of the wrap.
    skip = ((1 << 26) - before_wrap - (counter + 1)) % (1 << 26)
    step = bytearray(16 * (1 << 20))
    while skip:
        n = min(skip, 1 << 20)
        corvane.fill_v7_bytes(step if n == 1 << 20 else bytearray(16 * n), at)
        skip -= n
    sys.exit(cli.main(["new", "7", "-n", str(count), "--at", str(at)]))
    """
)


@pytest.mark.parametrize(
    "before_wrap",
    [64, 100, 1],  # at a chunk boundary, inside the second chunk, inside the first
)
def test_new_v7_run_strictly_increases_across_the_counter_wrap(before_wrap):
    at = utc_millis(2024, 5, 1, 12)
    proc = subprocess.run(
        [sys.executable, "-c", WRAP_SCRIPT, "64", str(before_wrap), "256", str(at)],
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert proc.returncode == 0, proc.stderr
    values = [uuid.UUID(line) for line in proc.stdout.splitlines()]
    assert len(values) == 256
    assert all(a < b for a, b in zip(values, values[1:]))
    times = [corvane.v7_unix_millis(v) for v in values]
    # The wrap really happened inside the run: the counter passed through 0.
    assert min(v7_counter(v) for v in values) < 256 < max(v7_counter(v) for v in values)
    assert set(times) <= {at, at + 1} and times[-1] == at + 1


def test_new_v7_run_that_wraps_at_the_last_millisecond_says_so():
    proc = subprocess.run(
        [sys.executable, "-c", WRAP_SCRIPT, "64", "100", "256", str(V7_MAX_MILLIS)],
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert proc.returncode == 1
    assert proc.stderr == (
        f"corvane: error: time out of range for version 7: '{V7_MAX_MILLIS}': the sequence counter wrapped "
        "during the run, which moves the values after it past the last millisecond (+10889-08-02T05:31:50.655Z)\n"
    )
    # The chunks before the wrap were printed, all at the last millisecond.
    values = [uuid.UUID(line) for line in proc.stdout.splitlines()]
    assert len(values) == 64 and {corvane.v7_unix_millis(v) for v in values} == {V7_MAX_MILLIS}


@pytest.mark.posix("the clock is replaced through LD_PRELOAD")
@pytest.mark.parametrize(
    "version, clock",
    [(6, "103072857661:0"), (7, "281474976711:0")],  # one second past each version's last millisecond
)
def test_a_clock_past_the_version_range_is_named_as_the_current_time(interposer, version, clock):
    env = dict(os.environ, LD_PRELOAD=interposer, CORVANE_TEST_CLOCK=clock)
    proc = subprocess.run(
        [sys.executable, "-m", "corvane", "new", str(version)], env=env, capture_output=True, text=True, timeout=60
    )
    limit = times.iso_from_millis(times.MAX_MILLIS[version])
    assert proc.returncode == 1 and proc.stdout == ""
    assert proc.stderr == (
        f"corvane: error: time out of range for version {version}: the current time is past its last millisecond ({limit})\n"
    )


@pytest.mark.posix("the clock is replaced through LD_PRELOAD")
@pytest.mark.parametrize("version", [6, 7])
def test_an_unreadable_clock_ends_with_one_line(interposer, version):
    env = dict(os.environ, LD_PRELOAD=interposer, CORVANE_TEST_CLOCK="fail")
    proc = subprocess.run(
        [sys.executable, "-m", "corvane", "new", str(version)], env=env, capture_output=True, text=True, timeout=60
    )
    assert (proc.returncode, proc.stdout) == (1, "")
    assert proc.stderr == "corvane: error: the realtime clock could not be read\n"


def test_new_v7_large_count_streams_distinct_increasing_lines():
    at = utc_millis(2024, 5, 1, 12)
    proc = child("new", 7, "-n", 300_000, "--at", at)
    assert proc.returncode == 0 and proc.stderr == ""
    lines = proc.stdout.splitlines()
    assert len(lines) == 300_000
    # Canonical text of fixed width sorts as the values do.
    assert all(a < b for a, b in zip(lines, lines[1:]))
    assert {corvane.v7_unix_millis(uuid.UUID(lines[i])) for i in (0, 150_000, -1)} == {at}


PEAK_RSS_SCRIPT = textwrap.dedent(
    """
    import resource, subprocess, sys
    subprocess.run([sys.executable, "-m", "corvane", *sys.argv[1:]], stdout=subprocess.DEVNULL, check=True)
    print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
    """
)


def peak_rss_kib(*argv):
    """Peak resident set of one `python -m corvane` run, measured by a parent that
    has no other child."""
    proc = subprocess.run(
        [sys.executable, "-c", PEAK_RSS_SCRIPT, *map(str, argv)], capture_output=True, text=True, timeout=300
    )
    assert proc.returncode == 0, proc.stderr
    return int(proc.stdout)


@pytest.mark.rss
@pytest.mark.posix("peak memory comes from resource.getrusage")
@pytest.mark.parametrize("options", [["7"], ["7", "--sql"], ["6", "--format", "hex"]])
def test_new_memory_stays_flat_whatever_the_count(options):
    # The baseline already runs several full chunks, so both runs hold the same
    # buffers; a run that kept its output or its values would grow by tens of MB.
    small = peak_rss_kib("new", *options, "-n", 4 * minting.CHUNK)
    large = peak_rss_kib("new", *options, "-n", 3_000_000)
    assert large - small < 4 * 1024, (small, large)


# ---------------------------------------------------------------------------
# inspect


def iso_to_millis(text):
    """Parses the ISO 8601 UTC text `inspect` prints, years past 9999 included, with
    the civil-to-days algorithm rather than datetime."""
    match = re.fullmatch(r"\+?(\d{4,5})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{3})Z", text)
    assert match, text
    y, m, d, hh, mm, ss, ms = map(int, match.groups())
    y -= m <= 2
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    days = era * 146097 + doe - 719468
    return ((days * 24 + hh) * 60 + mm) * 60_000 + ss * 1000 + ms


def with_time_bytes(value, millis):
    """An RFC-order v7 value with its time field set to `millis`."""
    return uuid.UUID(bytes=millis.to_bytes(6, "big") + value.bytes[6:])


INSPECT_VALUES = [
    ("v7", lambda: corvane.new_v7(), "rfc"),
    ("v7 epoch", lambda: corvane.new_v7(0), "rfc"),
    ("v7 last datetime ms", lambda: corvane.new_v7(DATETIME_MAX_MILLIS), "rfc"),
    ("v7 past 9999", lambda: corvane.new_v7(DATETIME_MAX_MILLIS + 1), "rfc"),
    ("v7 last ms", lambda: corvane.new_v7(V7_MAX_MILLIS), "rfc"),
    ("v6", lambda: corvane.new_v6(), "rfc"),
    ("v6 last ms", lambda: corvane.new_v6(V6_MAX_MILLIS), "rfc"),
    ("v4", lambda: corvane.new_v4(), "rfc"),
    ("v5", lambda: corvane.new_v5(uuid.NAMESPACE_DNS, "example.com"), "rfc"),
    ("v1", lambda: uuid.uuid1(), "rfc"),
    ("nil", lambda: uuid.UUID(int=0), "rfc"),
    ("max", lambda: uuid.UUID(int=(1 << 128) - 1), "rfc"),
    ("v7 NCS variant", lambda: uuid.UUID(bytes=corvane.new_v7().bytes[:8] + b"\x40" + bytes(7)), "rfc"),
    ("v6 future variant", lambda: uuid.UUID(bytes=corvane.new_v6().bytes[:8] + b"\xe0" + bytes(7)), "rfc"),
    ("microsoft variant", lambda: uuid.UUID("00000000-0000-7000-c000-000000000000"), "rfc"),
    ("sql v7", lambda: corvane.v7_to_sql_order(corvane.new_v7()), "sql"),
    ("sql v7 past 9999", lambda: corvane.v7_to_sql_order(corvane.new_v7(V7_MAX_MILLIS)), "sql"),
    ("sql v6", lambda: corvane.v6_to_sql_order(corvane.new_v6()), "sql"),
    ("v4 read as sql", lambda: corvane.new_v4(), "sql"),
    ("nil read as sql", lambda: uuid.UUID(int=0), "sql"),
]

TEXT_LINE = re.compile(
    r"(?P<uuid>\S+) version=(?P<version>\d+) variant=(?P<variant>\w+) rfc=(?P<rfc>true|false) "
    r"time=(?P<time>\S+) unix_ms=(?P<unix_ms>\S+)"
)


def facts_from_text(line):
    match = TEXT_LINE.fullmatch(line)
    assert match, line
    facts = match.groupdict()
    return {
        "uuid": facts["uuid"],
        "version": int(facts["version"]),
        "variant": facts["variant"],
        "rfc": facts["rfc"] == "true",
        "time": None if facts["time"] == "none" else facts["time"],
        "unix_ms": None if facts["unix_ms"] == "none" else int(facts["unix_ms"]),
    }


def expected_facts(value, layout_name):
    layout = LAYOUTS[layout_name]
    version = corvane.version(value, layout)
    found = version in (6, 7) and corvane.is_rfc(value, version, layout)
    millis = None
    if found:
        millis = (corvane.v6_unix_millis_in if version == 6 else corvane.v7_unix_millis_in)(value, layout)
    # The variant is read where the layout holds it: a value recognised in SQL order
    # is taken back to RFC order first; bytes not recognised are read as they stand.
    in_rfc_order = value
    if layout == corvane.Layout.SQL and version in CONVERSIONS:
        in_rfc_order = CONVERSIONS[version][2](value)
    return {
        "uuid": str(value),
        "version": version,
        "variant": {uuid.RESERVED_NCS: "ncs", uuid.RFC_4122: "rfc9562", uuid.RESERVED_MICROSOFT: "microsoft",
                    uuid.RESERVED_FUTURE: "future"}[in_rfc_order.variant],
        "rfc": corvane.is_rfc(value, version, layout),
        "unix_ms": millis,
    }


@pytest.mark.parametrize("as_json", [False, True], ids=["text", "json"])
def test_inspect_reports_what_the_module_reads(capsys, monkeypatch, as_json):
    cases = [(label, make(), layout) for label, make, layout in INSPECT_VALUES]
    for label, value, layout in cases:
        code, lines, err = run(capsys, monkeypatch, "inspect", "--layout", layout, *(["--json"] if as_json else []), value)
        assert (code, err, len(lines)) == (0, "", 1), label
        facts = json.loads(lines[0]) if as_json else facts_from_text(lines[0])
        if as_json:
            assert facts.pop("layout") == layout
        time_text = facts.pop("time")
        assert facts == expected_facts(value, layout), label
        # The module's datetime agrees wherever datetime reaches; beyond it the
        # expanded-year text must still name the same instant.
        stamp = None
        if facts["unix_ms"] is not None and facts["unix_ms"] <= DATETIME_MAX_MILLIS:
            stamp = corvane.get_timestamp(value, LAYOUTS[layout])
            assert time_text == stamp.strftime("%Y-%m-%dT%H:%M:%S.") + f"{stamp.microsecond // 1000:03d}Z", label
        if facts["unix_ms"] is None:
            assert time_text is None and corvane.get_timestamp(value, LAYOUTS[layout]) is None, label
        else:
            assert iso_to_millis(time_text) == facts["unix_ms"], label


@pytest.mark.parametrize(
    "millis",
    [0, 1, 951_782_400_000, 4_107_542_399_999, DATETIME_MAX_MILLIS, DATETIME_MAX_MILLIS + 1,
     utc_millis(9999, 12, 31) + 146097 * 86_400_000, V7_MAX_MILLIS],
)
def test_iso_text_names_the_instant(millis):
    text = times.iso_from_millis(millis)
    assert iso_to_millis(text) == millis
    assert text.startswith("+") == (millis > DATETIME_MAX_MILLIS)


@pytest.mark.parametrize(
    "value, time, unix_ms",
    [
        ("00000000-0000-6000-8000-000000000000", "1582-10-15T00:00:00.000Z", -12_219_292_800_000),
        ("1b21dd21-3813-6fff-8000-000000000000", "1969-12-31T23:59:59.999Z", -1),  # 100 ns before 1970
        ("1b21dd21-3810-6568-8000-000000000000", "1969-12-31T23:59:59.998Z", -2),  # 1.5 ms before: floored
        ("1b21dd21-3814-6000-8000-000000000000", "1970-01-01T00:00:00.000Z", 0),
        ("1b21dd21-3816-6710-8000-000000000000", "1970-01-01T00:00:00.001Z", 1),
    ],
)
@pytest.mark.parametrize("layout", ["rfc", "sql"])
def test_inspect_shows_v6_times_before_1970(capsys, monkeypatch, value, time, unix_ms, layout):
    # The library reads every v6 time before 1970 as 0; the command shows the instant.
    value = uuid.UUID(value)
    if layout == "sql":
        value = corvane.v6_to_sql_order(value)
    code, lines, _ = run(capsys, monkeypatch, "inspect", "--json", "--layout", layout, value)
    facts = json.loads(lines[0])
    assert code == 0 and (facts["rfc"], facts["time"], facts["unix_ms"]) == (True, time, unix_ms)
    code, lines, _ = run(capsys, monkeypatch, "inspect", "--layout", layout, value)
    assert lines[0].endswith(f" time={time} unix_ms={unix_ms}")


def test_inspect_reads_stdin_skipping_blank_lines(capsys, monkeypatch):
    values = [corvane.new_v7(), corvane.new_v4(), corvane.new_v6()]
    stdin = "\n".join(["", str(values[0]), "   ", f"  {values[1]}\t", "", str(values[2]).upper(), ""]) + "\n"
    code, lines, _ = run(capsys, monkeypatch, "inspect", "--json", stdin=stdin)
    assert code == 0
    assert [json.loads(line)["uuid"] for line in lines] == [str(v) for v in values]


TEXT_FORMS = [
    "0190163d-8694-739b-aea5-966c26f8ad91",
    "0190163D-8694-739B-AEA5-966C26F8AD91",
    "0190163d8694739baea5966c26f8ad91",
    "0190163D8694739BAEA5966C26F8AD91",
    "{0190163d-8694-739b-aea5-966c26f8ad91}",
    "{0190163D-8694-739B-AEA5-966C26F8AD91}",
    "urn:uuid:0190163d-8694-739b-aea5-966c26f8ad91",
    "URN:UUID:0190163D-8694-739B-AEA5-966C26F8AD91",
    str(SAMPLE_V7.int),
    "0" * 5 + str(SAMPLE_V7.int),
    "  0190163d-8694-739b-aea5-966c26f8ad91 \t",
]


@pytest.mark.parametrize("form", TEXT_FORMS)
def test_every_text_form_is_read(capsys, monkeypatch, form):
    code, lines, _ = run(capsys, monkeypatch, "inspect", "--json", form)
    assert code == 0 and json.loads(lines[0])["uuid"] == str(SAMPLE_V7)
    code, lines, _ = run(capsys, monkeypatch, "convert", "to-sql", "--v7", stdin=form + "\n")
    assert code == 0 and lines == [str(corvane.v7_to_sql_order(SAMPLE_V7))]


def test_uuids_may_follow_options(capsys, monkeypatch):
    a, b = corvane.new_v7(), corvane.new_v7()
    code, lines, _ = run(capsys, monkeypatch, "inspect", a, "--json", b)
    assert code == 0 and [json.loads(line)["uuid"] for line in lines] == [str(a), str(b)]
    code, lines, _ = run(capsys, monkeypatch, "convert", "to-sql", a, "--v7", b)
    assert code == 0 and lines == [str(corvane.v7_to_sql_order(v)) for v in (a, b)]


# ---------------------------------------------------------------------------
# convert


CONVERSIONS = {
    6: (corvane.new_v6, corvane.v6_to_sql_order, corvane.v6_from_sql_order),
    7: (corvane.new_v7, corvane.v7_to_sql_order, corvane.v7_from_sql_order),
}


@pytest.mark.parametrize("version", sorted(CONVERSIONS))
@pytest.mark.parametrize("param", [False, True], ids=["sql-value", "driver-param"])
def test_convert_agrees_with_the_module_and_round_trips(capsys, monkeypatch, version, param):
    mint, to_sql, _ = CONVERSIONS[version]
    values = [mint() for _ in range(5)] + [mint(0), mint(1_000)]
    flags = [f"--v{version}"] + (["--param"] if param else [])
    code, lines, _ = run(capsys, monkeypatch, "convert", "to-sql", *flags, *values)
    assert code == 0
    expected = [to_sql(v) for v in values]
    if param:
        expected = [sqlserver.to_driver(v) for v in expected]
    assert lines == [str(v) for v in expected]
    # Back again, from arguments and from stdin alike.
    code, back, _ = run(capsys, monkeypatch, "convert", "from-sql", *flags, stdin="\n".join(lines) + "\n")
    assert code == 0 and back == [str(v) for v in values]


def test_driver_param_stores_the_sql_order_bytes(capsys, monkeypatch):
    # pyodbc binds a uuid.UUID through bytes_le: what it stores for the printed
    # parameter must be the SQL-order bytes, which sort by time in the server.
    values = [corvane.new_v7(1_000) for _ in range(4)] + [corvane.new_v7(999)]
    code, lines, _ = run(capsys, monkeypatch, "convert", "to-sql", "--v7", "--param", *values)
    assert code == 0
    stored = [uuid.UUID(line).bytes_le for line in lines]
    assert stored == [corvane.v7_to_sql_order(v).bytes for v in values]
    server_key = lambda b: b[10:16] + b[8:10] + b[6:8] + b[4:6] + b[0:4]  # noqa: E731
    order = sorted(range(len(values)), key=lambda i: server_key(stored[i]))
    assert order == sorted(range(len(values)), key=lambda i: values[i])


# ---------------------------------------------------------------------------
# Errors


GOOD = str(SAMPLE_V7)
LONG_DIGITS = "9" * 5000

BAD_INPUT = [
    # (argv, stdin, text the error line names, good lines written before it)
    (["inspect", "xyz"], None, "argument 1: not a UUID: 'xyz'", 0),
    (["inspect", GOOD, "0190163d-8694-739b-aea5", GOOD], None, "argument 2: not a UUID: '0190163d-8694-739b-aea5'", 1),
    (["inspect", "--json"], f"{GOOD}\n\n{GOOD}\nnope\n{GOOD}\n", "line 4: not a UUID: 'nope'", 2),
    (["inspect"], f"{GOOD}\r\n\t{GOOD}\nbad\tline\x00\n", "line 3: not a UUID: 'bad\\tline\\x00'", 2),
    (["inspect"], f"{GOOD}\n{1 << 128}\n", f"line 2: not a UUID (a decimal integer past 128 bits): '{1 << 128}'", 1),
    (["inspect"], "12345678901234567890123456789012\n", "line 1: ambiguous UUID '12345678901234567890123456789012': "
     "as hex digits it is 12345678-9012-3456-7890-123456789012, as a decimal integer "
     "0000009b-d30a-3c64-5943-dd1690a03a14", 0),
    (["convert", "to-sql", "--v7"], f"{GOOD}\n g-h \n", "line 2: not a UUID: 'g-h'", 1),
    (["convert", "to-sql", "--v7"], f"{GOOD}\n" * 3 + "00000000-0000-4000-8000-000000000000\n",
     "line 4: not a version 7 UUID: '00000000-0000-4000-8000-000000000000'", 3),
    (["convert", "to-sql", "--v7", GOOD, str(uuid.uuid4())], None, "argument 2: not a version 7 UUID", 1),
    (["convert", "to-sql", "--v6", GOOD], None, f"argument 1: not a version 6 UUID: '{GOOD}'", 0),
    (["convert", "from-sql", "--v7", GOOD], None, f"argument 1: not a SQL-order version 7 UUID: '{GOOD}'", 0),
    (["convert", "from-sql", "--v7", "--param", "00000000-0000-4000-8000-000000000000"], None,
     "not a driver value of a version 7 UUID: '00000000-0000-4000-8000-000000000000'", 0),
]


# Only the documented forms, in ASCII: whatever else uuid.UUID() would take is refused.
NOT_A_FORM = [
    "",
    "  ",
    "-0190163d-8694-739b-aea5-966c26f8ad91",
    "0190-163d-8694-739baea5-966c26f8ad91",
    "0190163d-8694739b-aea5-966c26f8ad91",
    "0190163d-8694-739b-aea5-966c26f8ad9\uff11",  # a fullwidth digit
    "{0190163d8694739baea5966c26f8ad91}",
    "{0190163d-8694-739b-aea5-966c26f8ad91",
    "urn:uuid:0190163d8694739baea5966c26f8ad91",
    "uuid:0190163d-8694-739b-aea5-966c26f8ad91",
    "urn:0190163d-8694-739b-aea5-966c26f8ad91",
    "\ufeff0190163d-8694-739b-aea5-966c26f8ad91",  # a byte-order mark past the start of input
    "\u00a00190163d-8694-739b-aea5-966c26f8ad91",  # no-break space
    "0x0190163d8694739baea5966c26f8ad91",
    "+12345",
    "1" * 40,
]
BAD_INPUT += [
    # An operand that starts with '-' is an option unless it follows '--'.
    (command + ["--", form], None, "argument 1: not a UUID", 0)
    for form in NOT_A_FORM
    for command in (["inspect"], ["convert", "to-sql", "--v7"])
] + [
    (["inspect", "--json"], f"{GOOD}\n{form}\n", "line 2: not a UUID", 1)
    for form in NOT_A_FORM if form.strip()
] + [
    (["inspect", GOOD, ""], None, "argument 2: not a UUID: ''", 1),
    (["convert", "from-sql", "--v7", "--param", ""], None, "argument 1: not a UUID: ''", 0),
    (["inspect"], f"{GOOD}\n" + "9" * 4000 + "\n", f"line 2: not a UUID (a decimal integer past 128 bits): '999", 1),
    (["inspect", LONG_DIGITS], None, f"argument 1: not a UUID (a decimal integer past 128 bits): '999", 0),
]


@pytest.mark.parametrize("argv, stdin, named, good_lines", BAD_INPUT)
def test_bad_input_gives_one_error_line_and_keeps_earlier_output(capsys, monkeypatch, argv, stdin, named, good_lines):
    code, lines, err = run(capsys, monkeypatch, *argv, stdin=stdin)
    assert code == 1
    assert err.count("\n") == 1 and err.startswith("corvane: error: ") and named in err, err
    assert len(lines) == good_lines
    # Every case's good input is GOOD; its output line shows it or its SQL form.
    assert all(GOOD in line or line == str(corvane.v7_to_sql_order(SAMPLE_V7)) for line in lines), lines


def test_stdin_that_is_not_utf8_is_named_with_its_bytes_escaped(capsys, monkeypatch):
    monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(f"{GOOD}\n".encode() + b"\xff\xfe-\xc3\xa9\n")))
    code, lines, err = cli.main(["inspect"]), *capsys.readouterr()
    assert code == 1 and lines.splitlines()[0].startswith(GOOD)
    assert err == "corvane: error: line 2: not a UUID: '\\xff\\xfe-\u00e9'\n"


BOM = b"\xef\xbb\xbf"


class Trickle(io.RawIOBase):
    """A raw stream that hands over `step` bytes per read, as a slow pipe does."""

    def __init__(self, data, step):
        self._data, self._step = memoryview(data), step

    def readable(self):
        return True

    def readinto(self, buffer):
        size = min(len(buffer), self._step, len(self._data))
        buffer[:size], self._data = self._data[:size], self._data[size:]
        return size


def read_stdin(data, line_at_a_time, step):
    """What stdin_chunks makes of `data`: (values read, error or None)."""
    values, error = [], None
    try:
        for chunk in reading.stdin_chunks(io.BufferedReader(Trickle(data, step)), line_at_a_time):
            values += [uuid.UUID(bytes=bytes(chunk.data[i : i + 16])) for i in range(0, len(chunk.data), 16)]
    except DataError as refused:
        error = str(refused)
    return values, error


LONGEST = reading.LONGEST_LINE
TOO_LONG = f"not a UUID: longer than {LONGEST} bytes"
STDIN_CASES = [
    # (stdin, values read, error)
    (BOM + f"{GOOD}\n{GOOD}\n".encode(), 2, None),
    (BOM + f"{GOOD.upper()}\r\n".encode(), 1, None),
    (BOM + GOOD.encode(), 1, None),  # no newline at the end
    (BOM, 0, None),
    (BOM + BOM + f"{GOOD}\n".encode(), 0, "line 1: not a UUID: '\\ufeff"),  # only one, at the very start
    (b"\xef\xbb" + f"{GOOD}\n".encode(), 0, "line 1: not a UUID: '\\xef\\xbb"),
    (f"{GOOD}\n".encode() + BOM + f"{GOOD}\n".encode(), 1, "line 2: not a UUID: '\\ufeff"),
    (b" " * LONGEST + b"\n" + f"{GOOD}\n".encode(), 1, None),  # the longest line read is blank
    (f"{GOOD}\n".encode() + b" " * (LONGEST + 1) + b"\n", 1, f"line 2: {TOO_LONG}"),
    (f"{GOOD}\n{GOOD}\n".encode() + b"0" * (8 << 20), 2, f"line 3: {TOO_LONG}"),  # no newline
    (b"\n" * 5 + b"x" * (3 << 20) + b"\n", 0, f"line 6: {TOO_LONG}"),
]


@pytest.mark.parametrize("line_at_a_time", [False, True], ids=["blocks", "terminal"])
@pytest.mark.parametrize(
    "stdin, count, error, step",
    # Every input in reads of 5 bytes and 64 KiB, the short ones a byte at a time too.
    [(*case, step) for case in STDIN_CASES for step in (1, 5, 1 << 16) if step > 1 or len(case[0]) < 1 << 16],
)
def test_stdin_skips_a_leading_byte_order_mark_and_refuses_long_lines(stdin, count, error, step, line_at_a_time):
    values, refused = read_stdin(stdin, line_at_a_time, step)
    assert values == [SAMPLE_V7] * count
    assert refused == error if error is None else refused.startswith(error), refused


@pytest.mark.parametrize("command", [["inspect"], ["convert", "to-sql", "--v7"]])
def test_endless_input_without_a_newline_ends_with_an_error(command):
    with open("/dev/zero", "rb") as zeros:
        proc = subprocess.run(
            [sys.executable, "-m", "corvane", *command], stdin=zeros, capture_output=True, text=True, timeout=60
        )
    assert (proc.returncode, proc.stdout) == (1, "")
    assert proc.stderr == f"corvane: error: line 1: {TOO_LONG}\n"


PEAK_RSS_OF_INPUT = textwrap.dedent(
    """
    import resource, subprocess, sys
    with open(sys.argv[1], "rb") as stdin:
        subprocess.run([sys.executable, "-m", "corvane", "inspect"], stdin=stdin, capture_output=True)
    print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
    """
)


def test_a_long_line_is_refused_in_bounded_memory(tmp_path):
    def peak_kib(size):
        source = tmp_path / f"{size}.txt"
        source.write_bytes(f"{GOOD}\n".encode() + b"7" * size)
        proc = subprocess.run([sys.executable, "-c", PEAK_RSS_OF_INPUT, source], capture_output=True, text=True)
        return int(proc.stdout)

    # A run that held the line would grow by its 64 MB.
    assert peak_kib(64 << 20) - peak_kib(LONGEST + 1) < 8 * 1024


@pytest.mark.parametrize("command", [["inspect"], ["convert", "to-sql", "--v7"]])
@pytest.mark.parametrize("bad_line", [1, 29_000, 100_000, 100_001])
def test_error_deep_in_a_long_input_names_its_line(tmp_path, command, bad_line):
    # Long runs of canonical lines are read in blocks: the line number must survive
    # the block boundaries, and every good line before the bad one is answered.
    lines = [str(corvane.new_v7()) for _ in range(100_001)]
    lines[bad_line - 1] = lines[bad_line - 1][:-1] + "g"
    source = tmp_path / "in.txt"
    source.write_text("\n".join(lines) + "\n")
    with open(source) as stdin:
        proc = subprocess.run([sys.executable, "-m", "corvane", *command], stdin=stdin, capture_output=True, text=True)
    assert proc.returncode == 1
    assert proc.stderr == f"corvane: error: line {bad_line}: not a UUID: '{lines[bad_line - 1]}'\n"
    out = proc.stdout.splitlines()
    good = [uuid.UUID(v) for v in lines[: bad_line - 1]]
    if "convert" in command:
        assert out == [str(corvane.v7_to_sql_order(v)) for v in good]
    else:
        assert [line.split()[0] for line in out] == [str(v) for v in good]
        assert [int(line.rsplit("=", 1)[1]) for line in out] == [corvane.v7_unix_millis(v) for v in good]


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
@pytest.mark.parametrize("count", [1, 200_000])  # written at exit, or while minting
def test_failed_write_gives_one_line(count):
    with open("/dev/full", "w") as full:
        proc = subprocess.run(
            [sys.executable, "-m", "corvane", "new", "7", "-n", str(count)],
            stdout=full, stderr=subprocess.PIPE, text=True, timeout=60,
        )
    assert proc.returncode == 1
    assert proc.stderr == "corvane: error: input/output failed: No space left on device\n"


NO_SPACE = "corvane: error: input/output failed: No space left on device\n"
STREAM_FAILURES = [
    # (argv, stdout, stderr, status, stderr text): "full" is /dev/full, "closed" a closed
    # descriptor, "pipe" a pipe the test reads.
    (["--help"], "full", "pipe", 1, NO_SPACE),
    (["--version"], "full", "pipe", 1, NO_SPACE),
    (["new", "--help"], "full", "pipe", 1, NO_SPACE),
    (["--version"], "closed", "pipe", 1, "corvane: error: standard output is closed\n"),
    (["inspect", "--json", GOOD], "full", "pipe", 1, NO_SPACE),
    (["convert", "to-sql", "--v7", GOOD], "full", "pipe", 1, NO_SPACE),
    # With stderr gone, the status still says what happened, and stdout stays clean.
    (["inspect", "--bogus"], "pipe", "full", 2, None),
    (["inspect", "--bogus"], "pipe", "closed", 2, None),
    (["new", "7", "--at", "soon"], "pipe", "closed", 2, None),
    (["inspect", "xyz"], "pipe", "full", 1, None),
    (["inspect", "xyz"], "pipe", "closed", 1, None),
    (["new", "7", "-n", "3"], "full", "full", 1, None),
    (["new", "7", "-n", "3"], "full", "closed", 1, None),
    (["--version"], "pipe", "full", 0, None),
]


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
@pytest.mark.parametrize("argv, stdout, stderr, status, message", STREAM_FAILURES)
def test_every_failed_write_is_reported_and_the_status_names_the_stream(argv, stdout, stderr, status, message):
    closed = [fd for fd, target in ((1, stdout), (2, stderr)) if target == "closed"]
    with open("/dev/full", "w") as full:
        targets = {"full": full, "pipe": subprocess.PIPE, "closed": subprocess.DEVNULL}
        proc = subprocess.run(
            [sys.executable, "-m", "corvane", *argv],
            stdout=targets[stdout],
            stderr=targets[stderr],
            preexec_fn=lambda: [os.close(fd) for fd in closed],
            timeout=60,
        )
    assert proc.returncode == status
    if stdout == "pipe":
        assert proc.stdout == (b"" if status else f"corvane {corvane.__version__}\n".encode())
    if message is not None:
        assert proc.stderr.decode() == message


USAGE_ERRORS = [
    ([], "required"),
    (["new"], "required"),
    (["new", "8"], "invalid choice"),
    (["new", "4", "--at", "0"], "--at applies to versions 6 and 7"),
    (["new", "5", "--name", "x", "--at", "0"], "--at applies to versions 6 and 7"),
    (["new", "4", "--sql"], "--sql applies to versions 6 and 7"),
    (["new", "5", "--name", "x", "--sql"], "--sql applies to versions 6 and 7"),
    (["new", "5"], "needs --name"),
    (["new", "5", "--name", "x", "-n", "2"], "deterministic"),
    (["new", "7", "--name", "x"], "version 5 only"),
    (["new", "6", "--namespace", "dns"], "version 5 only"),
    (["new", "7", "--format", "base64"], "invalid choice"),
    (["new", "7", GOOD], "unrecognized arguments"),
    (["inspect", "--layout", "little"], "invalid choice"),
    (["inspect", GOOD, "--bogus"], "unrecognized arguments: '--bogus'"),
    (["convert", "to-sql", GOOD], "one of the arguments --v6 --v7 is required"),
    (["convert", "to-sql", "--v6", "--v7", GOOD], "not allowed with"),
    (["convert", "sideways", "--v7", GOOD], "invalid choice"),
    # Option values that do not parse or are out of range are usage errors too.
    (["new", "7", "--at", str(1 << 48)], f"time out of range for version 7: '{1 << 48}' (the latest is +10889-"),
    (["new", "6", "--at", str(V6_MAX_MILLIS + 1)], f"version 6: '{V6_MAX_MILLIS + 1}' (the latest is 5236-03-31T"),
    (["new", "7", "--at", "1969-12-31T23:59:59.999Z"], "'1969-12-31T23:59:59.999Z' is before 1970"),
    (["new", "6", "--at", "-1"], "not a time (Unix milliseconds or ISO 8601): '-1'"),
    (["new", "7", "--at", "soon"], "not a time (Unix milliseconds or ISO 8601): 'soon'"),
    (["new", "7", "--at", "2024-13-01"], "'2024-13-01'"),
    (["new", "7", "--at", "+99999-01-01T00:00:00Z"], "time out of range for version 7"),
    (["new", "7", "-n", "ten"], "not a count (a whole number, 0 or more): 'ten'"),
    (["new", "6", "-n", "-3"], "'-3'"),
    (["new", "4", "-n", "1.5"], "'1.5'"),
    (["new", "5", "--namespace", "dnsx", "--name", "a"], "not a namespace (dns, url, oid, x500 or a UUID): 'dnsx'"),
]


# Option values given explicitly, empty or of any length, are refused, never replaced
# by a default and never a traceback.
USAGE_ERRORS += [
    (["new", "5", "--namespace", "", "--name", "a"], "not a namespace (dns, url, oid, x500 or a UUID): ''"),
    (["new", "5", "--namespace", " ", "--name", "a"], "not a namespace (dns, url, oid, x500 or a UUID): ''"),
    (["new", "7", "-n", ""], "not a count (a whole number, 0 or more): ''"),
    (["new", "7", "--at", ""], "not a time (Unix milliseconds or ISO 8601): ''"),
    (["new", "7", "--format", ""], "invalid choice"),
    (["inspect", "--layout", "", GOOD], "invalid choice"),
    (["new", "7", "-n", LONG_DIGITS], "count out of range (at most 18446744073709551615): '999"),
    (["new", "7", "-n", "18446744073709551616"], "count out of range"),
    (["new", "7", "--at", LONG_DIGITS], "time out of range for version 7: '999"),
    (["new", "6", "--at", "0" * 5000 + "1" + "0" * 20], "time out of range for version 6"),
    (["new", "7", "--at", f"+{'1' * 4301}-01-01T00:00:00Z"], "time out of range for version 7: '+111"),
    (["new", "5", "--namespace", LONG_DIGITS, "--name", "a"], "not a namespace"),
    (["new", "5", "--namespace", "0190-163d-8694-739baea5-966c26f8ad91", "--name", "a"], "not a namespace"),
    (["new", "7", "--format", "x" * 5000], "invalid choice: 'xxx"),
    (["new", "7" * 5000], "invalid choice: '777"),
    (["inspect", "--" + "x" * 5000], "unrecognized arguments: '--xxx"),
]


@pytest.mark.parametrize("argv, message", USAGE_ERRORS)
def test_usage_errors_exit_2_with_the_usage_of_their_command(capsys, monkeypatch, argv, message):
    code, lines, err = run(capsys, monkeypatch, *argv)
    assert code == 2 and lines == []
    usage, *_, last = err.splitlines()
    # The usage shown is that of the command named, whichever parser found the error;
    # one prefix for every error.
    command = f"usage: corvane {argv[0]} [-h]" if argv else "usage: corvane [-h]"
    assert usage.startswith(command) and last.startswith("corvane: error: ") and message in last, err
    assert "Traceback" not in err and len(last) < 300  # a value of any length is quoted cut short


def test_a_count_with_many_leading_zeros_is_its_value(capsys, monkeypatch):
    code, lines, _ = run(capsys, monkeypatch, "new", 4, "-n", "0" * 5000 + "2")
    assert code == 0 and len(lines) == 2


@pytest.mark.parametrize(
    "argv, stdin, code",
    [
        (["inspect", "not-a-uuid"], None, 1),
        (["convert", "to-sql", "--v7"], "zz\n", 1),
        (["new", "7", "--at", "yesterday"], None, 2),
        (["new", "4", "--sql"], None, 2),
    ],
)
def test_errors_through_python_m_have_no_traceback(argv, stdin, code):
    proc = child(*argv, stdin=stdin)
    assert proc.returncode == code
    assert "Traceback" not in proc.stderr and proc.stderr.strip().splitlines()[-1].startswith("corvane")


# ---------------------------------------------------------------------------
# Help, entry points, pipes and signals


def help_text(capsys, monkeypatch, *command):
    code, lines, _ = run(capsys, monkeypatch, *command, "--help")
    assert code == 0
    return "\n".join(lines)


def test_help_documents_exit_codes(capsys, monkeypatch):
    text = help_text(capsys, monkeypatch)
    for code in ("0", "1", "2", "130", "141"):
        assert re.search(rf"^\s+{code}\s+\S", text, re.MULTILINE), code


@pytest.mark.parametrize("command", [[], ["new"], ["inspect"], ["convert"]])
def test_help_examples_run(capsys, monkeypatch, command):
    # Every example shown without a redirection or a pipe must run as written.
    examples = [
        re.split(r"\s{2,}", line.strip())[0]
        for line in help_text(capsys, monkeypatch, *command).splitlines()
        if line.startswith("  corvane ")
    ]
    runnable = [e for e in examples if not set(e) & set("<>|")]
    assert runnable, examples
    for example in runnable:
        code, lines, err = run(capsys, monkeypatch, *shlex.split(example)[1:], stdin="")
        assert code == 0 and lines and err == "", example


def console_script():
    """The installed `corvane` command: a script beside the interpreter, or on Windows
    corvane.exe in the installation's Scripts folder."""
    return shutil.which("corvane", path=sysconfig.get_path("scripts"))


@pytest.mark.parametrize("entry", ["module", "script"])
def test_entry_points_run_the_same_command_line(entry):
    command = [sys.executable, "-m", "corvane"] if entry == "module" else [console_script()]
    proc = subprocess.run(
        command + ["convert", "to-sql", "--v7"], input=f"{GOOD}\n", capture_output=True, text=True, timeout=60
    )
    assert proc.returncode == 0 and proc.stdout == f"{corvane.v7_to_sql_order(SAMPLE_V7)}\n"
    proc = subprocess.run(command + ["--version"], capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0 and proc.stdout.strip() == f"corvane {corvane.__version__}"
    proc = subprocess.run(command + ["new", "4", "--at", "0"], capture_output=True, text=True, timeout=60)
    assert proc.returncode == 2 and "usage: corvane new" in proc.stderr


@pytest.mark.parametrize("argv", [["new", "7", "-n", "2000000"], ["new", "4", "-n", "500000"], ["inspect"]])
def test_closed_pipe_ends_quietly(tmp_path, argv):
    # Input from a file: enough for `inspect` to write well past any pipe buffer.
    source = tmp_path / "in.txt"
    source.write_text((GOOD + "\n") * 200_000)
    with open(source, "rb") as stdin:
        proc = subprocess.Popen(
            [sys.executable, "-m", "corvane", *argv], stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
    first = proc.stdout.readline()
    proc.stdout.close()
    err = proc.stderr.read().decode()
    assert proc.wait(timeout=120) == 141
    assert uuid.UUID(first.decode().split()[0]) and err == ""


@pytest.mark.posix("SIGINT is sent with send_signal")
def test_interrupt_exits_130_without_traceback():
    proc = subprocess.Popen(
        [sys.executable, "-m", "corvane", "new", "4", "-n", "100000000"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    proc.stdout.readline()  # it is minting now
    proc.send_signal(signal.SIGINT)
    _, err = proc.communicate(timeout=120)
    assert proc.returncode == 130 and b"Traceback" not in err
