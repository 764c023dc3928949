"""The known answers of tests/known_answers.inc, which the C++ suites check too, through
the package, and the reading of that file, which must stop at an entry it cannot take."""

import uuid

import pytest

import corvane
from support.known_answers import KNOWN, read


def test_the_package_gives_the_known_answers():
    v7, v6 = uuid.UUID(KNOWN["V7_SAMPLE"]), uuid.UUID(KNOWN["V6_AT_UNIX_EPOCH"])
    assert corvane.v7_to_sql_order(v7) == uuid.UUID(KNOWN["V7_SAMPLE_SQL"])
    assert corvane.v7_unix_millis(v7) == KNOWN["V7_SAMPLE_MILLIS"]
    assert corvane.v6_to_sql_order(v6) == uuid.UUID(KNOWN["V6_AT_UNIX_EPOCH_SQL"])
    assert corvane.v6_unix_millis(v6) == 0
    dns = corvane.new_v5(uuid.NAMESPACE_DNS, "example.com")
    assert dns == uuid.UUID(KNOWN["V5_DNS_EXAMPLE_COM"]) == uuid.uuid5(uuid.NAMESPACE_DNS, "example.com")


@pytest.mark.parametrize(
    "text",
    [
        'KNOWN_NUMBER(LIMIT, "12")',  # a text where a number goes
        "KNOWN_TEXT(NAME, 12)",
        "KNOWN_NUMBER(LIMIT 12)",
        "KNOWN_NUMBER(LIMIT, 12)\nKNOWN_NUMBER(LIMIT, 13)",  # a name given twice
        "KNOWN_NUMBER(LIMIT, -1)",
    ],
)
def test_an_entry_the_reader_cannot_take_stops_it(tmp_path, text):
    listing = tmp_path / "answers.inc"
    listing.write_text(f'// a comment\n\nKNOWN_TEXT(FIRST, "a")  // and one after\n{text}\n')
    with pytest.raises(ValueError, match=r"answers\.inc:[45]: "):
        read(listing)
