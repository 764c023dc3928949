"""The module object: registration, docstrings, identity across imports, the package,
and what the module does before _bind() and in a second interpreter."""

import importlib
import importlib.metadata
import inspect
import sys

import pytest

import corvane
from corvane import _native as n
from support import fresh_interpreter
from support.facts import COUNTER_SPACE, bad_layout, not_a_uuid
from support.subprocesses import run_function

NAMES = [
    "new_v4",
    "new_v5",
    "new_v6",
    "new_v7",
    "new_v6_batch",
    "new_v7_batch",
    "fill_v6_bytes",
    "fill_v7_bytes",
    "v6_timestamp",
    "v7_timestamp",
    "v6_unix_millis",
    "v7_unix_millis",
    "v6_unix_millis_in",
    "v7_unix_millis_in",
    "version",
    "variant",
    "is_rfc",
    "get_timestamp",
    "v6_to_sql_order",
    "v6_from_sql_order",
    "v7_to_sql_order",
    "v7_from_sql_order",
    "native_version",
    "_bind",
    "MAX_V7_BATCH",
]

SIGNATURES = {
    "new_v4": "()",
    "new_v5": "(namespace, name)",
    "new_v6": "(unix_millis=None)",
    "new_v7": "(unix_millis=None)",
    "new_v6_batch": "(count, unix_millis=None)",
    "new_v7_batch": "(count, unix_millis=None)",
    "fill_v6_bytes": "(buffer, unix_millis=None)",
    "fill_v7_bytes": "(buffer, unix_millis=None)",
    "v6_timestamp": "(uuid_value, layout=1)",
    "v7_timestamp": "(uuid_value, layout=1)",
    "v6_unix_millis": "(uuid_value)",
    "v7_unix_millis": "(uuid_value)",
    "v6_unix_millis_in": "(uuid_value, layout)",
    "v7_unix_millis_in": "(uuid_value, layout)",
    "version": "(uuid_value, layout=1)",
    "variant": "(uuid_value)",
    "is_rfc": "(uuid_value, version, layout=1)",
    "get_timestamp": "(uuid_value, layout=1)",
    "v6_to_sql_order": "(uuid_value)",
    "v6_from_sql_order": "(uuid_value)",
    "v7_to_sql_order": "(uuid_value)",
    "v7_from_sql_order": "(uuid_value)",
    "native_version": "()",
    "_bind": "()",
}

PROSE = {
    "v6_unix_millis": "The embedded timestamp as the integer the core returns \u2014 Unix-epoch milliseconds"
    " \u2014 with\nno `datetime` built around it.",
    "version": "The version of a UUID held in `layout`'s byte order: the nibble, 0-15, in RFC 9562 order;\n"
    "in SQL Server order 6 or 7 for bytes that form a SQL-ordered v6/v7, 0 for bytes that don't.",
    "variant": "The variant of an RFC 9562-ordered UUID as its core code: 1 NCS, 2 RFC 9562, 3 Microsoft,\n4 future.",
    "is_rfc": "Whether a UUID held in `layout`'s byte order is an RFC 9562 UUID of `version`. `corvane`\n"
    "answers `False` itself for a version past the nibble, so one never reaches here.",
    "get_timestamp": "The version-agnostic timestamp: the embedded UTC `datetime` of an RFC 9562 version 6 or 7\n"
    "UUID held in `layout`'s byte order, or `None` for anything else \u2014 another version, or a 6\n"
    "or 7 nibble under a variant that isn't RFC 9562's. One core call, which checks the variant\n"
    "and version and reads the timestamp together.",
    "native_version": 'This library\'s version as `"major.minor.patch"`, decoded from the same packed\n'
    "`corvane_version` export every other binding probes.",
    "_bind": "Caches `uuid.UUID` and `SafeUUID.unknown` for the pinned fast constructor, and\n"
    "`datetime.datetime` and `timezone.utc` for the timestamps.",
}


def test_all_lists_the_registered_names_in_order():
    assert n.__all__ == NAMES
    assert all(type(name) is str for name in n.__all__)


def test_module_attributes():
    assert n.__name__ == "corvane._native"
    assert n.__doc__ == ""
    assert type(n.MAX_V7_BATCH) is int and n.MAX_V7_BATCH == COUNTER_SPACE
    assert not hasattr(n, "InternalFailure")


@pytest.mark.parametrize("name", list(SIGNATURES))
def test_function_objects(name):
    fn = getattr(n, name)
    assert fn.__name__ == name
    assert fn.__self__ is n
    assert fn.__module__ == n.__name__
    assert fn.__text_signature__ == SIGNATURES[name]
    assert fn.__doc__ == PROSE.get(name)
    # The signature is usable by introspection tools.
    assert str(inspect.signature(fn)) == SIGNATURES[name]


def test_reimport_gives_the_same_module():
    first = sys.modules.pop("corvane._native")
    try:
        again = importlib.import_module("corvane._native")
        assert again is first
        assert importlib.import_module("corvane._native") is first
    finally:
        sys.modules["corvane._native"] = first


def test_reimport_keeps_changed_attributes():
    assert run_function(fresh_interpreter.reimport_after_changes) == [True, True, False]


def test_package_reexports_the_module():
    assert corvane.MAX_V7_BATCH == n.MAX_V7_BATCH
    for name in NAMES:
        if name not in ("_bind", "is_rfc", "MAX_V7_BATCH"):
            assert getattr(corvane, name) is getattr(n, name)
    columns = {"fill_v4", "fill_v6", "fill_v7", "fill_v6_times", "fill_v7_times"}
    assert sorted(corvane.__all__) == sorted(set(NAMES) - {"_bind"} | {"Layout", "v7_bounds", "library_path"} | columns)


def test_package_answers_is_rfc_above_the_nibble():
    value = n.new_v7()
    assert corvane.is_rfc(value, 7) is True
    assert corvane.is_rfc(value, 7 + 16) is False
    assert corvane.is_rfc(value, 300) is False  # the module itself would refuse 300
    with pytest.raises(OverflowError):
        n.is_rfc(value, 300)
    with pytest.raises(OverflowError):
        corvane.is_rfc(value, -1)


def test_before_bind_in_a_fresh_interpreter():
    out = run_function(fresh_interpreter.unbound_outcomes, n.__file__)
    unbound = ["RuntimeError", "corvane._native used before _bind"]
    for name in ("new_v4", "new_v7", "new_v7_batch_2", "variant", "v7_timestamp"):
        assert out[name] == unbound, name
    assert out["new_v6_batch_0"] == out["new_v7_batch_0"] == ["ok", "[]"]
    assert out["variant_str"] == ["TypeError", not_a_uuid("str")]
    # The attribute is read and its low half converted before the cache is needed.
    assert out["variant_not_int"][0] == "TypeError"
    assert out["variant_negative"] == unbound
    assert out["version_bad_layout"] == ["ValueError", bad_layout(3)]
    assert out["fill_v7_bytes"] == ["ok", "None"]
    assert out["native_version"] == ["ok", repr(importlib.metadata.version("corvane"))]
    assert out["name"] == ["ok", "'corvane._native'"]
    assert out["bind"] == ["ok", "None"]
    assert out["after_bind"] == ["ok", "2"]


def test_counter_moves_even_when_objects_cannot_be_built():
    out = run_function(fresh_interpreter.unbound_outcomes, n.__file__)
    # Between the two fills, the batch of two that failed to build its list.
    assert out["counter_step"] == 3


def test_threads_racing_for_the_first_objects():
    # Threads that meet a process-wide object still being created wait at its guard
    # without the interpreter lock; none may deadlock or see a half-made object.
    assert run_function(fresh_interpreter.threads_racing_for_the_first_objects) == [True] * 8


def test_bind_twice_keeps_the_first_objects():
    out = run_function(fresh_interpreter.bind_twice_after_the_types_changed)
    assert out == [None, None, True, "datetime"]


def test_bind_reports_a_failed_import():
    assert run_function(fresh_interpreter.bind_after_a_failed_import, n.__file__) == "ModuleNotFoundError"


@pytest.mark.subinterpreters
def test_subinterpreter_is_refused():
    message, same = run_function(fresh_interpreter.import_in_a_subinterpreter)
    assert message.startswith("ImportError: ")
    assert "do not yet support subinterpreters" in message
    assert "docs/subinterpreters.md" in message
    assert same is True
