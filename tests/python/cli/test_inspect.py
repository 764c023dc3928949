"""`corvane inspect`: the facts of each value, as text and JSON."""

import json
import re
import uuid

import pytest

import corvane
from corvane.cli import times
from corvane.cli.formatting import FORMATS
from corvane.cli.inspection import LAYOUTS
from support.cli import CONVERSIONS, SAMPLE_V7, facts_from_text, run, utc_millis
from support.facts import GREGORIAN_EPOCH_MILLIS, MAX_DATETIME_MILLIS, V6_MAX_MILLIS, V7_MAX_MILLIS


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
    ("v7 last datetime ms", lambda: corvane.new_v7(MAX_DATETIME_MILLIS), "rfc"),
    ("v7 past 9999", lambda: corvane.new_v7(MAX_DATETIME_MILLIS + 1), "rfc"),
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
        "variant": {
            uuid.RESERVED_NCS: "ncs",
            uuid.RFC_4122: "rfc9562",
            uuid.RESERVED_MICROSOFT: "microsoft",
            uuid.RESERVED_FUTURE: "future",
        }[in_rfc_order.variant],
        "rfc": corvane.is_rfc(value, version, layout),
        "unix_ms": millis,
    }


@pytest.mark.parametrize("as_json", [False, True], ids=["text", "json"])
def test_inspect_reports_what_the_module_reads(capsys, monkeypatch, as_json):
    cases = [(label, make(), layout) for label, make, layout in INSPECT_VALUES]
    for label, value, layout in cases:
        code, lines, err = run(
            capsys, monkeypatch, "inspect", "--layout", layout, *(["--json"] if as_json else []), value
        )
        assert (code, err, len(lines)) == (0, "", 1), label
        facts = json.loads(lines[0]) if as_json else facts_from_text(lines[0])
        if as_json:
            assert facts.pop("layout") == layout
        time_text = facts.pop("time")
        assert facts == expected_facts(value, layout), label
        # The module's datetime agrees wherever datetime reaches; beyond it the
        # expanded-year text must still name the same instant.
        stamp = None
        if facts["unix_ms"] is not None and facts["unix_ms"] <= MAX_DATETIME_MILLIS:
            stamp = corvane.get_timestamp(value, LAYOUTS[layout])
            assert time_text == stamp.strftime("%Y-%m-%dT%H:%M:%S.") + f"{stamp.microsecond // 1000:03d}Z", label
        if facts["unix_ms"] is None:
            assert time_text is None and corvane.get_timestamp(value, LAYOUTS[layout]) is None, label
        else:
            assert iso_to_millis(time_text) == facts["unix_ms"], label


@pytest.mark.parametrize(
    "millis",
    [
        0,
        1,
        951_782_400_000,
        4_107_542_399_999,
        MAX_DATETIME_MILLIS,
        MAX_DATETIME_MILLIS + 1,
        utc_millis(9999, 12, 31) + 146097 * 86_400_000,
        V7_MAX_MILLIS,
    ],
)
def test_iso_text_names_the_instant(millis):
    text = times.iso_from_millis(millis)
    assert iso_to_millis(text) == millis
    assert text.startswith("+") == (millis > MAX_DATETIME_MILLIS)


@pytest.mark.parametrize(
    "value, time, unix_ms",
    [
        ("00000000-0000-6000-8000-000000000000", "1582-10-15T00:00:00.000Z", GREGORIAN_EPOCH_MILLIS),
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
    "0" * 4000 + str(SAMPLE_V7.int),  # zero padding up to the cap of a stdin line
    "  0190163d-8694-739b-aea5-966c26f8ad91 \t",
]


@pytest.mark.parametrize("form", TEXT_FORMS)
def test_every_text_form_is_read(capsys, monkeypatch, form):
    code, lines, _ = run(capsys, monkeypatch, "inspect", "--json", form)
    assert code == 0 and json.loads(lines[0])["uuid"] == str(SAMPLE_V7)
    code, lines, _ = run(capsys, monkeypatch, "convert", "to-sql", "--v7", stdin=form + "\n")
    assert code == 0 and lines == [str(corvane.v7_to_sql_order(SAMPLE_V7))]


# Values at the edges of the printed forms, and the forms in which each prints as 32
# decimal digits that are hex digits and an integer of another value at once.
EDGE_VALUES = [
    (uuid.UUID(int=0), set()),
    (uuid.UUID(int=9), set()),  # 31 zeros and a 9: 9 either way
    (uuid.UUID(int=0x10), {"hex"}),  # 30 zeros and 10: 16 or 10
    (uuid.UUID(int=(1 << 128) - 1), set()),
    (uuid.UUID(int=10**31 - 1), set()),
    (uuid.UUID(int=10**31), {"int"}),
    (uuid.UUID(int=10**32 - 1), {"int"}),
    (uuid.UUID(int=10**32), set()),
    (uuid.UUID("12345678-9012-4345-8789-012345678901"), {"hex"}),  # a v4 of decimal hex digits
    (uuid.UUID("01234567-8901-4234-9678-901234567890"), {"hex"}),  # the same from 0: still an int
]


@pytest.mark.parametrize("fmt", sorted(FORMATS))
@pytest.mark.parametrize("value, ambiguous", EDGE_VALUES, ids=lambda case: str(case) if case else "")
def test_every_printed_form_reads_back(capsys, monkeypatch, fmt, value, ambiguous):
    printed = bytes(FORMATS[fmt]()(value.bytes)).decode()
    for given in ({"stdin": printed}, {"argv": [printed.strip()]}):
        argv = ["inspect", "--json", "--input-format", fmt, *given.get("argv", [])]
        code, lines, err = run(capsys, monkeypatch, *argv, stdin=given.get("stdin"))
        assert (code, err) == (0, "") and json.loads(lines[0])["uuid"] == str(value)
    code, lines, err = run(capsys, monkeypatch, "inspect", "--json", stdin=printed)
    if fmt in ambiguous:
        assert code == 1 and "line 1: ambiguous UUID" in err and f"--input-format {fmt}" in err
    else:
        assert (code, err) == (0, "") and json.loads(lines[0])["uuid"] == str(value)


def test_uuids_may_follow_options(capsys, monkeypatch):
    a, b = corvane.new_v7(), corvane.new_v7()
    code, lines, _ = run(capsys, monkeypatch, "inspect", a, "--json", b)
    assert code == 0 and [json.loads(line)["uuid"] for line in lines] == [str(a), str(b)]
    code, lines, _ = run(capsys, monkeypatch, "convert", "to-sql", a, "--v7", b)
    assert code == 0 and lines == [str(corvane.v7_to_sql_order(v)) for v in (a, b)]
