"""pydantic 2's version-checking UUID types take corvane's values of their version and
refuse every other, and models keyed by them validate and serialise them as uuid.UUID."""

import uuid

import pytest

import corvane
from support.integration import integration_import

pydantic = integration_import("pydantic")

MINTED = {
    4: corvane.new_v4,
    5: lambda: corvane.new_v5(uuid.NAMESPACE_URL, "https://example.com/"),
    6: corvane.new_v6,
    7: corvane.new_v7,
}
TYPES = {version: getattr(pydantic, f"UUID{version}") for version in (1, 3, 4, 5, 6, 7, 8)}


@pytest.mark.parametrize("type_version", TYPES)
@pytest.mark.parametrize("value_version", MINTED)
def test_a_version_type_takes_exactly_the_values_of_its_version(type_version, value_version):
    adapter = pydantic.TypeAdapter(TYPES[type_version])
    for value in (MINTED[value_version](), MINTED[value_version]()):
        for strict in (False, True):  # strict mode takes only uuid.UUID instances
            if type_version == value_version:
                validated = adapter.validate_python(value, strict=strict)
                assert type(validated) is uuid.UUID and validated == value
            else:
                with pytest.raises(pydantic.ValidationError, match=f"UUID version {type_version} expected"):
                    adapter.validate_python(value, strict=strict)


class Event(pydantic.BaseModel):
    id: pydantic.UUID7 = pydantic.Field(default_factory=corvane.new_v7)
    source: pydantic.UUID5


def test_a_model_keyed_by_new_v7_round_trips_through_json():
    source = MINTED[5]()
    events = [Event(source=source) for _ in range(100)]
    assert [e.id for e in events] == sorted(e.id for e in events)
    for event in events:
        text = event.model_dump_json()
        assert text == f'{{"id":"{event.id}","source":"{source}"}}'
        back = Event.model_validate_json(text)
        assert back == event and type(back.id) is uuid.UUID
    with pytest.raises(pydantic.ValidationError, match="UUID version 7 expected"):
        Event(id=corvane.new_v4(), source=source)
