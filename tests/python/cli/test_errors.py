"""The command's errors: bad data, refused input forms, option values of any length, failed writes, usage."""

import io
import os
import re
import subprocess
import sys
import textwrap
import uuid

import pytest

import corvane
from corvane import cli
from corvane.cli import reading
from corvane.cli.exit_status import DataError
from corvane.cli.options import build_parser
from support.cli import GOOD, SAMPLE_V7, child, run
from support.facts import V6_MAX_MILLIS, V6_MAX_TIME, V7_LIMIT, V7_MAX_TIME

LONG_DIGITS = "9" * 5000

BAD_INPUT = [
    # (argv, stdin, text the error line names, good lines written before it)
    (["inspect", "xyz"], None, "argument 1: not a UUID: 'xyz'", 0),
    (["inspect", GOOD, "0190163d-8694-739b-aea5", GOOD], None, "argument 2: not a UUID: '0190163d-8694-739b-aea5'", 1),
    (["inspect", "--json"], f"{GOOD}\n\n{GOOD}\nnope\n{GOOD}\n", "line 4: not a UUID: 'nope'", 2),
    (["inspect"], f"{GOOD}\r\n\t{GOOD}\nbad\tline\x00\n", "line 3: not a UUID: 'bad\\tline\\x00'", 2),
    (["inspect"], f"{GOOD}\nbad", "line 2: not a UUID: 'bad'", 1),  # the last line has no newline
    (["inspect"], f"{GOOD}\n{1 << 128}\n", f"line 2: not a UUID (a decimal integer past 128 bits): '{1 << 128}'", 1),
    (
        ["inspect"],
        "12345678901234567890123456789012\n",
        "line 1: ambiguous UUID '12345678901234567890123456789012': "
        "as hex digits it is 12345678-9012-3456-7890-123456789012, as a decimal integer "
        "0000009b-d30a-3c64-5943-dd1690a03a14",
        0,
    ),
    (["convert", "to-sql", "--v7"], f"{GOOD}\n g-h \n", "line 2: not a UUID: 'g-h'", 1),
    (
        ["convert", "to-sql", "--v7"],
        f"{GOOD}\n" * 3 + "00000000-0000-4000-8000-000000000000\n",
        "line 4: not a version 7 UUID: '00000000-0000-4000-8000-000000000000'",
        3,
    ),
    (["convert", "to-sql", "--v7", GOOD, str(uuid.uuid4())], None, "argument 2: not a version 7 UUID", 1),
    (["convert", "to-sql", "--v6", GOOD], None, f"argument 1: not a version 6 UUID: '{GOOD}'", 0),
    (["convert", "from-sql", "--v7", GOOD], None, f"argument 1: not a SQL-order version 7 UUID: '{GOOD}'", 0),
    (
        ["convert", "from-sql", "--v7", "--param", "00000000-0000-4000-8000-000000000000"],
        None,
        "not a driver value of a version 7 UUID: '00000000-0000-4000-8000-000000000000'",
        0,
    ),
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
BAD_INPUT += (
    [
        # An operand that starts with '-' is an option unless it follows '--'.
        (command + ["--", form], None, "argument 1: not a UUID", 0)
        for form in NOT_A_FORM
        for command in (["inspect"], ["convert", "to-sql", "--v7"])
    ]
    + [(["inspect", "--json"], f"{GOOD}\n{form}\n", "line 2: not a UUID", 1) for form in NOT_A_FORM if form.strip()]
    + [
        (["inspect", GOOD, ""], None, "argument 2: not a UUID: ''", 1),
        (["convert", "from-sql", "--v7", "--param", ""], None, "argument 1: not a UUID: ''", 0),
        (["inspect"], f"{GOOD}\n" + "9" * 4000 + "\n", "line 2: not a UUID (a decimal integer past 128 bits): '999", 1),
        (["inspect", LONG_DIGITS], None, "argument 1: not a UUID (a decimal integer past 128 bits): '999", 0),
        (["inspect", "0" * 5000 + LONG_DIGITS], None, "argument 1: not a UUID (a decimal integer past 128 bits)", 0),
        (["inspect", "12345678901234567890123456789012"], None, "--input-format hex or --input-format int", 0),
        # --input-format reads its form only.
        (["inspect", "--input-format", "hex", GOOD], None, f"argument 1: not a UUID in hex form: '{GOOD}'", 0),
        (["inspect", "--input-format", "int"], f"{SAMPLE_V7.int}\n{GOOD}\n", "line 2: not a UUID in int form", 1),
        (
            ["convert", "to-sql", "--v7", "--input-format", "canonical", f"{{{GOOD}}}", GOOD.replace("-", "")],
            None,
            "argument 2: not a UUID in canonical form",
            1,
        ),
        # A character and a byte that was not UTF-8 are spelled apart: U+00A0 as \u00a0,
        # the byte 0xA0 as \xa0.
        pytest.param(["inspect", GOOD, "x\u00a0"], None, "argument 2: not a UUID: 'x\\u00a0'", 1, id="U+00A0"),
        pytest.param(["inspect", GOOD, "x\udca0"], None, "argument 2: not a UUID: 'x\\xa0'", 1, id="byte 0xA0"),
        pytest.param(["inspect"], f"{GOOD}\nx\u0085\n", "line 2: not a UUID: 'x\\u0085'", 1, id="stdin U+0085"),
        pytest.param(["inspect"], f"{GOOD}\nx\udc85\n", "line 2: not a UUID: 'x\\x85'", 1, id="stdin byte 0x85"),
    ]
)

# 32 decimal digits are hex digits and an integer at once, leading zeros or not: refused
# with both readings and the option that settles it, unless both are the same value.
AMBIGUOUS = "12345678901234567890123456789012"
AMBIGUOUS_READINGS = (
    "as hex digits it is 12345678-9012-3456-7890-123456789012, "
    "as a decimal integer 0000009b-d30a-3c64-5943-dd1690a03a14"
)
SETTLED_BY = "; write the one meant in that form, or name the form with --input-format hex or --input-format int"
BAD_INPUT += [
    pytest.param(
        ["inspect", "00000000000000000000000000000010"],
        None,
        "argument 1: ambiguous UUID '00000000000000000000000000000010': as hex digits it is "
        "00000000-0000-0000-0000-000000000010, as a decimal integer 00000000-0000-0000-0000-00000000000a" + SETTLED_BY,
        0,
        id="ambiguous zero-padded operand",
    ),
    pytest.param(
        ["inspect"],
        f"{GOOD}\n0{AMBIGUOUS[1:]}\n",
        f"line 2: ambiguous UUID '0{AMBIGUOUS[1:]}'",
        1,
        id="ambiguous stdin line from 0",
    ),
    # However the digits are padded: a CRLF line of stdin, an operand with blanks around it.
    *[
        pytest.param(
            ["inspect"],
            f"{GOOD}\r\n{pad}{AMBIGUOUS}{pad}\r\n",
            f"line 2: ambiguous UUID '{AMBIGUOUS}': {AMBIGUOUS_READINGS}",
            1,
            id=f"ambiguous CRLF stdin line padded {pad!a}",
        )
        for pad in ("", " ", "\t", " \v\f\r")
    ],
    *[
        pytest.param(
            ["inspect", GOOD, f"{pad}{AMBIGUOUS}{pad}"],
            None,
            f"argument 2: ambiguous UUID '{AMBIGUOUS}': {AMBIGUOUS_READINGS}",
            1,
            id=f"ambiguous operand padded {pad!a}",
        )
        for pad in (" ", "\t", "\r\n", " \v\f ")
    ],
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
    # The cap counts a line without its line end, whichever it is.
    (GOOD.rjust(LONGEST).encode() + b"\r\n" + f"{GOOD}\r\n".encode(), 2, None),
    (b" " * LONGEST + b"\r\n" + GOOD.rjust(LONGEST).encode() + b"\r", 1, None),
    (f"{GOOD}\r\n".encode() + GOOD.rjust(LONGEST + 1).encode() + b"\r\n", 1, f"line 2: {TOO_LONG}"),
    (GOOD.rjust(LONGEST).encode() + b"\r\r\n", 0, f"line 1: {TOO_LONG}"),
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


@pytest.mark.rss
@pytest.mark.getrusage
def test_a_long_line_is_refused_in_bounded_memory(tmp_path):
    def peak_kib(size):
        source = tmp_path / f"{size}.txt"
        source.write_bytes(f"{GOOD}\n".encode() + b"7" * size)
        proc = subprocess.run([sys.executable, "-c", PEAK_RSS_OF_INPUT, source], capture_output=True, text=True)
        return int(proc.stdout)

    # A run that held the line would grow by its 64 MB.
    assert peak_kib(64 << 20) - peak_kib(LONGEST + 1) < 8 * 1024


@pytest.mark.volume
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


NO_SPACE = "corvane: error: cannot write standard output: No space left on device\n"
NOT_READABLE = "corvane: error: cannot read standard input: Bad file descriptor\n"


@pytest.mark.dev_full
@pytest.mark.parametrize("count", [1, 200_000])  # written at exit, or while minting
def test_failed_write_gives_one_line(count):
    with open("/dev/full", "w") as full:
        proc = subprocess.run(
            [sys.executable, "-m", "corvane", "new", "7", "-n", str(count)],
            stdout=full,
            stderr=subprocess.PIPE,
            text=True,
            timeout=60,
        )
    assert proc.returncode == 1
    assert proc.stderr == NO_SPACE


STREAM_FAILURES = [
    # (argv, stdin, stdout, stderr, status, stderr text): "full" is /dev/full, "closed" a
    # closed descriptor, "pipe" a pipe the test writes or reads, "write-only" a
    # descriptor open for writing only.
    (["--help"], "pipe", "full", "pipe", 1, NO_SPACE),
    (["--version"], "pipe", "full", "pipe", 1, NO_SPACE),
    (["new", "--help"], "pipe", "full", "pipe", 1, NO_SPACE),
    (["--version"], "pipe", "closed", "pipe", 1, "corvane: error: standard output is closed\n"),
    (["inspect", "--json", GOOD], "pipe", "full", "pipe", 1, NO_SPACE),
    (["convert", "to-sql", "--v7", GOOD], "pipe", "full", "pipe", 1, NO_SPACE),
    (["inspect"], "write-only", "pipe", "pipe", 1, NOT_READABLE),
    (["convert", "to-sql", "--v7"], "write-only", "pipe", "pipe", 1, NOT_READABLE),
    # With stderr gone, the status still says what happened, and stdout stays clean.
    (["inspect", "--bogus"], "pipe", "pipe", "full", 2, None),
    (["inspect", "--bogus"], "pipe", "pipe", "closed", 2, None),
    (["new", "7", "--at", "soon"], "pipe", "pipe", "closed", 2, None),
    (["inspect", "xyz"], "pipe", "pipe", "full", 1, None),
    (["inspect", "xyz"], "pipe", "pipe", "closed", 1, None),
    (["inspect"], "write-only", "pipe", "closed", 1, None),
    (["new", "7", "-n", "3"], "pipe", "full", "full", 1, None),
    (["new", "7", "-n", "3"], "pipe", "full", "closed", 1, None),
    (["--version"], "pipe", "pipe", "full", 0, None),
]


def _open_write_only(fd):
    """Makes `fd` a descriptor open for writing only (in the child, before exec)."""
    writer = os.open(os.devnull, os.O_WRONLY)
    os.dup2(writer, fd)
    os.close(writer)


@pytest.mark.preexec_fn
@pytest.mark.dev_full
@pytest.mark.parametrize("argv, stdin, stdout, stderr, status, message", STREAM_FAILURES)
def test_every_failed_read_or_write_is_reported_and_names_the_stream(argv, stdin, stdout, stderr, status, message):
    closed = [fd for fd, target in ((1, stdout), (2, stderr)) if target == "closed"]

    def set_up_streams():
        for fd in closed:
            os.close(fd)
        if stdin == "write-only":
            _open_write_only(0)

    with open("/dev/full", "w") as full:
        targets = {"full": full, "pipe": subprocess.PIPE, "closed": subprocess.DEVNULL}
        proc = subprocess.run(
            [sys.executable, "-m", "corvane", *argv],
            input=b"" if stdin == "pipe" else None,
            stdout=targets[stdout],
            stderr=targets[stderr],
            preexec_fn=set_up_streams,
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
    (
        ["new", "7", "--at", str(V7_LIMIT)],
        f"time out of range for version 7: '{V7_LIMIT}' (the latest is {V7_MAX_TIME})",
    ),
    (
        ["new", "6", "--at", str(V6_MAX_MILLIS + 1)],
        f"time out of range for version 6: '{V6_MAX_MILLIS + 1}' (the latest is {V6_MAX_TIME})",
    ),
    (["new", "7", "--at", "1969-12-31T23:59:59.999Z"], "'1969-12-31T23:59:59.999Z' is before 1970"),
    (["new", "6", "--at", "-1"], "not a time (Unix milliseconds or ISO 8601): '-1'"),
    (["new", "7", "--at", "soon"], "not a time (Unix milliseconds or ISO 8601): 'soon'"),
    (["new", "7", "--at", "2024-13-01"], "'2024-13-01'"),
    (["new", "7", "--at", "+99999-01-01T00:00:00Z"], "time out of range for version 7"),
    (["new", "7", "-n", "ten"], "not a count (a whole number, 0 or more): 'ten'"),
    # A value is named as read: without the ASCII whitespace around it, as every value is.
    (["new", "7", "-n", " ten\t"], "not a count (a whole number, 0 or more): 'ten'"),
    (["new", "7", "--at", "\tsoon\r\n"], "not a time (Unix milliseconds or ISO 8601): 'soon'"),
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
    (["new", "7", "--at", "0" * 5000 + "9" * 20], "time out of range for version 7: '000"),
    (["new", "7", "--at", "+" + "0" * 5000 + "99999-01-01"], "time out of range for version 7: '+000"),
    (["new", "7", "--at", "1969-12-31T23:59:59.9999Z"], "'1969-12-31T23:59:59.9999Z' is before 1970"),
    (["new", "7", "-n", "0" * 5000 + "9" * 20], "count out of range"),
    (["new", "5", "--namespace", "0" * 5000 + LONG_DIGITS, "--name", "a"], "not a namespace"),
    (
        ["new", "5", "--namespace", "12345678901234567890123456789012", "--name", "a"],
        "ambiguous namespace '12345678901234567890123456789012': as hex digits it is "
        "12345678-9012-3456-7890-123456789012, as a decimal integer 0000009b-d30a-3c64-5943-dd1690a03a14",
    ),
]


# Values argparse itself refuses are quoted by the command's one rule: cut short, quotes
# and backslashes escaped, bytes that are not UTF-8 (kept by surrogateescape) as \xNN.
USAGE_ERRORS += [
    (["new", "7", "--format", "x'" * 2500], "invalid choice: 'x\\'x\\'x"),
    (["new", "7", "--format", 'x"' * 2500], 'invalid choice: \'x"x"x'),
    (["new", "7", "--format", "\\'\""], "invalid choice: '\\\\\\'\"' (choose from"),
    (["inspect", "--layout", "a\udcffb"], "argument --layout: invalid choice: 'a\\xffb' (choose from"),
    (["convert", "to-sql", "--v7", "--input-format", "\udcfe" * 5000], "invalid choice: '\\xfe\\xfe"),
    (["new", "\udcff7"], "invalid choice: '\\xff7'"),
    (["convert", "sideways\n", "--v7"], "invalid choice: 'sideways\\n'"),
    (["inspect", "--json=\udcff"], "argument --json: ignored explicit argument '\\xff'"),
    (["new", "5", "--na=\udcff" + "y" * 5000], "ambiguous option: '--na=\\xffyyy"),
    # A character past ASCII and a byte that was not UTF-8 are spelled apart.
    pytest.param(
        ["inspect", "--layout", "\u00a0\udca0\x85\udc85"],
        "invalid choice: '\\u00a0\\xa0\\u0085\\x85' (choose from",
        id="characters and bytes past ASCII spelled apart",
    ),
    pytest.param(
        ["new", "5", "--name", "a", "--namespace", "x\u00a0"],
        "not a namespace (dns, url, oid, x500 or a UUID): 'x\\u00a0'",
        id="U+00A0 in a namespace",
    ),
]

# 32 decimal digits as a namespace, as an operand: refused with both readings unless they
# are the same value, zero-padded or not.
USAGE_ERRORS += [
    pytest.param(
        ["new", "5", "--namespace", "00000000000000000000000000000010", "--name", "a"],
        "ambiguous namespace '00000000000000000000000000000010': as hex digits it is "
        "00000000-0000-0000-0000-000000000010, as a decimal integer 00000000-0000-0000-0000-00000000000a",
        id="ambiguous zero-padded namespace",
    ),
    pytest.param(
        ["new", "5", "--namespace", f" {AMBIGUOUS}\t", "--name", "a"],
        f"ambiguous namespace '{AMBIGUOUS}'",
        id="ambiguous padded namespace",
    ),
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
    assert "\\udc" not in last  # bytes that are not UTF-8 are shown as \xNN


# (command line, what the one error line says comes unrecognized): each argument quoted on
# its own, and an operand the command takes no part of the complaint.
UNRECOGNIZED = [
    (["new", "7", "a b", "c"], "'a b' 'c'"),
    (["new", "7", "x", "--", "-y", "--"], "'x' '-y' '--'"),
    (["new", "7", "'", "\udca0", "\u00a0"], "'\\'' '\\xa0' '\\u00a0'"),
    (["inspect", GOOD, "--bogus", GOOD], "'--bogus'"),
    (["inspect", "--bogus", GOOD, "-x", GOOD, "--", "-y"], "'--bogus' '-x'"),
    (["convert", "to-sql", GOOD, "--v7", GOOD, "--y=1"], "'--y=1'"),
]


@pytest.mark.parametrize(
    "argv, unrecognized", UNRECOGNIZED, ids=[ascii(" ".join(argv))[1:61] for argv, _ in UNRECOGNIZED]
)
def test_each_unrecognized_argument_is_named_on_its_own(capsys, monkeypatch, argv, unrecognized):
    code, lines, err = run(capsys, monkeypatch, *argv)
    assert (code, lines) == (2, [])
    assert err.splitlines()[-1] == f"corvane: error: unrecognized arguments: {unrecognized}"


# Every argument after the first "--" is an operand, "--" itself included: the same
# operands get the same answer wherever the "--" stands. (status, last line of stderr,
# the command lines.)
SAME_OPERANDS = {
    "new with an operand '--'": (
        2,
        "corvane: error: unrecognized arguments: '--'",
        [
            ["new", "7", "--", "--"],
            ["new", "7", "-n", "1", "--", "--"],
            ["new", "-n", "1", "7", "--", "--"],
            ["new", "7", "--at", "5", "--", "--"],
            ["new", "--", "7", "--"],
            ["new", "-n", "1", "--", "7", "--"],
        ],
    ),
    "new with no operand": (
        0,
        "",
        [["new", "7", "--"], ["new", "7", "-n", "1", "--"], ["new", "--", "7"], ["new", "-n", "1", "--", "7"]],
    ),
    "new with an operand '-n'": (
        2,
        "corvane: error: unrecognized arguments: '-n'",
        [["new", "7", "--", "-n"], ["new", "--", "7", "-n"], ["new", "--at", "5", "7", "--", "-n"]],
    ),
    "inspect with an operand '--'": (
        1,
        "corvane: error: argument 2: not a UUID: '--'",
        [
            ["inspect", GOOD, "--", "--"],
            ["inspect", "--", GOOD, "--"],
            ["inspect", "--json", GOOD, "--", "--"],
            ["inspect", GOOD, "--json", "--", "--"],
            ["inspect", "--json", "--", GOOD, "--"],
        ],
    ),
    "convert with an operand '-x'": (
        1,
        "corvane: error: argument 2: not a UUID: '-x'",
        [
            ["convert", "to-sql", "--v7", GOOD, "--", "-x"],
            ["convert", "to-sql", GOOD, "--v7", "--", "-x"],
            ["convert", "--v7", "to-sql", "--", GOOD, "-x"],
            ["convert", "--v7", "--", "to-sql", GOOD, "-x"],
        ],
    ),
}


@pytest.mark.parametrize("status, last_line, command_lines", SAME_OPERANDS.values(), ids=SAME_OPERANDS)
def test_the_same_operands_get_the_same_answer_wherever_the_double_dash_stands(
    capsys, monkeypatch, status, last_line, command_lines
):
    for argv in command_lines:
        code, _, err = run(capsys, monkeypatch, *argv)
        assert (code, err.splitlines()[-1] if err else "") == (status, last_line), argv


# Every number and UUID the command reads may have ASCII whitespace around it, and
# nothing else: not the separators \x1c-\x1f, NEL, a no-break space or another Unicode
# space, which str.strip() would drop. (padding, taken)
PADDINGS = [
    (" ", True),
    ("\t\r\n\v\f ", True),
    ("\x1c", False),
    ("\x1f", False),
    ("\x85", False),
    ("\u00a0", False),
    ("\u2003", False),
    ("\u3000", False),
]
# (command line with {} for the padded value, the value, the status when refused)
VALUES_READ = {
    "-n": (["new", "4", "-n", "{}"], "2", 2),
    "--at milliseconds": (["new", "7", "--at", "{}"], "1714564800000", 2),
    "--at ISO 8601": (["new", "6", "--at", "{}"], "2024-05-01T12:00:00Z", 2),
    "--namespace name": (["new", "5", "--name", "a", "--namespace", "{}"], "url", 2),
    "--namespace UUID": (["new", "5", "--name", "a", "--namespace", "{}"], GOOD, 2),
    "UUID operand": (["inspect", "{}"], GOOD, 1),
    "UUID operand in int form": (["convert", "to-sql", "--v7", "{}"], str(SAMPLE_V7.int), 1),
}


@pytest.mark.parametrize("padding, taken", PADDINGS, ids=ascii)
@pytest.mark.parametrize("command_line, value, refused_status", VALUES_READ.values(), ids=VALUES_READ)
def test_every_value_read_takes_the_same_whitespace_around_it(
    capsys, monkeypatch, command_line, value, refused_status, padding, taken
):
    argv = [padding + value + padding if item == "{}" else item for item in command_line]
    code, lines, err = run(capsys, monkeypatch, *argv)
    if taken:
        assert (code, err) == (0, "") and lines
    else:
        assert (code, lines) == (refused_status, [])
        assert re.fullmatch(r"corvane: error: (argument 1: )?not a .*", err.splitlines()[-1]), err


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


# Each option of each command with a value it takes, and the input it reads.
SQL_V6 = str(corvane.v6_to_sql_order(corvane.new_v6(1_000)))
OPTION_CASES = {
    "new": {
        "-n": (["7", "--at", "5", "-n", "2"], None),
        "--at": (["6", "--at", "5"], None),
        "--sql": (["7", "--sql"], None),
        "--format": (["4", "--format", "int"], None),
        "--namespace": (["5", "--namespace", "url", "--name", "a"], None),
        "--name": (["5", "--name", "a"], None),
    },
    "inspect": {
        "--layout": (["--layout", "sql"], SQL_V6),
        "--json": (["--json"], GOOD),
        "--input-format": (["--input-format", "int"], str(SAMPLE_V7.int)),
    },
    "convert": {
        "--v6": (["from-sql", "--v6"], SQL_V6),
        "--v7": (["to-sql", "--v7"], GOOD),
        "--param": (["to-sql", "--v7", "--param"], GOOD),
        "--input-format": (["to-sql", "--v7", "--input-format", "canonical"], GOOD),
    },
}


def options_of(command):
    """The options the usage of `command` shows, -h aside."""
    _, subparsers = build_parser()
    return [option for option in re.findall(r"\[(--?[\w-]+)", subparsers[command].format_usage()) if option != "-h"]


@pytest.mark.parametrize(
    "command, option", [(command, option) for command in sorted(OPTION_CASES) for option in options_of(command)]
)
def test_a_trailing_double_dash_follows_any_option(capsys, monkeypatch, command, option):
    # So that `corvane ... -- "$@"` runs with no arguments too.
    arguments, stdin = OPTION_CASES[command][option]
    argv = [command, *arguments]
    code, lines, err = run(capsys, monkeypatch, *argv, stdin=stdin)
    assert (code, err) == (0, "") and lines
    code, after_dashes, err = run(capsys, monkeypatch, *argv, "--", stdin=stdin)
    assert (code, err) == (0, "")
    random = command == "new" and arguments[0] != "5"
    assert len(after_dashes) == len(lines) if random else after_dashes == lines
