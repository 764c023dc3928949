"""orjson serialises corvane's values as it does uuid.UUID: the canonical text, alone,
in containers and as keys."""

import json
import uuid

import corvane
from support.facts import V7_MAX_MILLIS
from support.integration import integration_import

orjson = integration_import("orjson")


def test_dumps_gives_the_canonical_text_of_every_version():
    values = [
        corvane.new_v4(),
        corvane.new_v5(uuid.NAMESPACE_DNS, "example.com"),
        corvane.new_v6(),
        corvane.new_v7(),
        corvane.new_v7(0),
        corvane.v7_to_sql_order(corvane.new_v7()),
        *corvane.v7_bounds(0, V7_MAX_MILLIS),
        *corvane.new_v7_batch(100),
        *corvane.new_v6_batch(100),
    ]
    for value in values:
        assert orjson.dumps(value) == f'"{value}"'.encode()
    assert orjson.dumps(values) == json.dumps([str(v) for v in values], separators=(",", ":")).encode()
    assert [uuid.UUID(text) for text in orjson.loads(orjson.dumps(values))] == values


def test_values_as_dict_keys_and_in_nested_documents():
    batch = corvane.new_v7_batch(50)
    document = {"ids": batch, "by_id": {v: i for i, v in enumerate(batch)}}
    decoded = orjson.loads(orjson.dumps(document, option=orjson.OPT_NON_STR_KEYS))
    assert decoded["ids"] == [str(v) for v in batch]
    assert decoded["by_id"] == {str(v): i for i, v in enumerate(batch)}
