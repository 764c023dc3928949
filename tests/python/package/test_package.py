"""The package as users meet it: its version, the Layout enum and its type information."""

import ast
import importlib.metadata
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import uuid

import pytest

import corvane
from corvane import sqlserver
from support import fresh_interpreter
from support.facts import not_a_uuid
from support.integration import require
from support.stand_ins import Index
from support.subprocesses import run_function
from support.uuid_fields import v7_counter

TYPING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "typing")


ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")


def test_version_is_the_library_version_and_the_wheel_version():
    assert corvane.__version__ == corvane.native_version() == importlib.metadata.version("corvane")


def test_the_changelog_names_this_version_as_the_latest_release():
    with open(os.path.join(ROOT, "CHANGELOG.md"), encoding="utf-8") as changelog:
        releases = re.findall(r"^## \[(\d+\.\d+\.\d+)\] - \d{4}-\d\d-\d\d$", changelog.read(), re.MULTILINE)
    assert releases and releases[0] == corvane.__version__, releases


def test_submodules_are_reachable_after_a_plain_import():
    # As the docs write it: `import corvane`, then `corvane.sqlserver.to_driver(...)`.
    code = "import corvane, uuid; print(corvane.sqlserver.to_driver(uuid.UUID(int=1)))"
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert result.stdout == f"{sqlserver.to_driver(uuid.UUID(int=1))}\n"


# Imports the package from the folder sys.argv[1] names and prints whether it came from
# there and whether the column fills mint from the module's one v7 counter.
IMPORT_FROM_FOLDER = """
import json, sys, uuid
sys.path.insert(0, sys.argv[1])
import corvane
buffer = bytearray(32)
values = [corvane.new_v7(5)]
corvane.fill_v7(buffer, 5)
values += [uuid.UUID(bytes=bytes(buffer[i : i + 16])) for i in (0, 16)] + [corvane.new_v7(5)]
print(json.dumps([corvane._columns.__file__.startswith(sys.argv[1]), values == sorted(set(values))]))
"""


@pytest.mark.parametrize(
    "name",
    [
        pytest.param("with spaces in it", id="spaces"),
        pytest.param("caf\u00e9 \u4e16\u754c", id="non-ASCII"),
        pytest.param(
            b"not UTF-8 \xff\xfe",
            id="not-UTF-8",
            marks=[
                pytest.mark.posix("names are bytes on POSIX only; Windows names are UTF-16"),
                pytest.mark.extension_path_any_bytes,
            ],
        ),
    ],
)
def test_the_installed_package_imports_from_any_folder(tmp_path, name):
    folder = tmp_path / os.fsdecode(name)  # decoded here: Windows refuses those bytes when collecting
    try:
        folder.mkdir()
    except OSError as refused:  # macOS file systems take UTF-8 names only
        pytest.skip(f"this file system refuses the name: {refused}")
    shutil.copytree(os.path.dirname(corvane.__file__), folder / "corvane")
    # A fresh interpreter, which names the folder in its argv as the system passes it.
    proc = subprocess.run(
        [sys.executable, "-c", IMPORT_FROM_FOLDER, folder], capture_output=True, text=True, timeout=60
    )
    assert (proc.returncode, proc.stderr) == (0, "")
    assert json.loads(proc.stdout) == [True, True]


def test_layout_members_go_wherever_a_layout_does():
    assert (corvane.Layout.RFC, corvane.Layout.SQL) == (1, 2)
    v6, v7 = corvane.new_v6(1_700_000_000_000), corvane.new_v7(1_700_000_000_001)
    sql6, sql7 = corvane.v6_to_sql_order(v6), corvane.v7_to_sql_order(v7)
    for fn, value, version_ in (
        (corvane.v6_unix_millis_in, sql6, 6),
        (corvane.v7_unix_millis_in, sql7, 7),
        (corvane.v6_timestamp, sql6, 6),
        (corvane.v7_timestamp, sql7, 7),
        (corvane.get_timestamp, sql7, 7),
        (corvane.version, sql6, 6),
    ):
        assert fn(value, corvane.Layout.SQL) == fn(value, 2), fn
    assert corvane.version(sql7, layout=corvane.Layout.SQL) == 7
    assert corvane.is_rfc(sql7, 7, corvane.Layout.SQL) is True
    assert corvane.is_rfc(v7, 7, corvane.Layout.SQL) is False
    assert corvane.get_timestamp(v7, corvane.Layout.RFC) == corvane.v7_timestamp(v7)


def run_tool(*args):
    if importlib.util.find_spec("mypy") is None:
        require("mypy is not installed (scripts/requirements-test.txt lists it)")
    return subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True, cwd=TYPING)


@pytest.mark.typecheck
def test_stubs_are_installed_and_agree_with_the_runtime():
    package = os.path.dirname(corvane.__file__)
    assert {"py.typed", "_native.pyi"} <= set(os.listdir(package))
    result = run_tool("mypy.stubtest", "corvane")
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.typecheck
def test_typical_use_passes_mypy_strict_and_runs():
    result = run_tool("mypy", "--strict", "--no-incremental", "usage.py")
    assert result.returncode == 0, result.stdout
    subprocess.run([sys.executable, "usage.py"], check=True, cwd=TYPING)


@pytest.mark.typecheck
def test_misuse_is_reported_on_every_marked_line():
    with open(os.path.join(TYPING, "misuse.py")) as f:
        marked = {n for n, line in enumerate(f, 1) if line.rstrip().endswith("# error")}
    result = run_tool("mypy", "--strict", "--no-incremental", "misuse.py")
    reported = {int(n) for n in re.findall(r"^misuse\.py:(\d+): error", result.stdout, re.M)}
    assert marked and reported == marked, result.stdout


IS_RFC_ARGUMENTS = [
    # (arguments, the error every version raises for them)
    (("garbage",), TypeError),
    ((None,), TypeError),
    ((uuid.uuid4(), 99), ValueError),
    ((uuid.uuid4(), 0), ValueError),
    ((uuid.uuid4(), -1), OverflowError),
    ((uuid.uuid4(), None), TypeError),
    (("garbage", 3), ValueError),  # the layout is checked before the UUID
]


@pytest.mark.parametrize("arguments, error", IS_RFC_ARGUMENTS)
def test_is_rfc_checks_uuid_and_layout_whatever_the_version(arguments, error):
    value, *layout = arguments
    raised = set()
    for version in (4, 15, 16, 255, 2**70):
        with pytest.raises(error) as caught:
            corvane.is_rfc(value, version, *layout)
        raised.add(str(caught.value))
    assert len(raised) == 1, raised  # the same text for versions inside and past the nibble


def test_is_rfc_answers_versions_past_the_nibble_false_once_arguments_are_good():
    sql7 = corvane.v7_to_sql_order(corvane.new_v7())
    for version in (16, 255, 256, 2**70, Index(300), Index(2**70)):
        assert corvane.is_rfc(corvane.new_v7(), version) is False
        assert corvane.is_rfc(sql7, version, corvane.Layout.SQL) is False
    assert corvane.is_rfc(corvane.new_v7(), Index(7)) is True
    with pytest.raises(OverflowError):
        corvane.is_rfc(corvane.new_v7(), Index(-1))


@pytest.mark.parametrize("function", [sqlserver.to_driver, sqlserver.from_driver])
@pytest.mark.parametrize("argument, type_name", [("x", "str"), (None, "NoneType"), (uuid.uuid4().bytes, "bytes")])
def test_driver_helpers_refuse_what_is_not_a_uuid(function, argument, type_name):
    with pytest.raises(TypeError) as raised:
        function(argument)
    assert raised.value.args == (not_a_uuid(type_name),)


@pytest.mark.parametrize("module", [corvane._native, corvane._columns])
def test_every_function_has_a_docstring_editors_show(module):
    stub = os.path.join(os.path.dirname(corvane.__file__), module.__name__.rpartition(".")[2] + ".pyi")
    functions = [node for node in ast.parse(open(stub).read()).body if isinstance(node, ast.FunctionDef)]
    # Every public function is in the stubs, and the stubs add only private helpers.
    assert {f.name for f in functions if f.name in module.__all__} == set(module.__all__) - {"MAX_V7_BATCH"}
    assert all(f.name in module.__all__ or f.name.startswith("_") for f in functions)
    assert [f.name for f in functions if not ast.get_docstring(f)] == []
    extensions = set(corvane._native.__all__) | set(corvane._columns.__all__)
    package_functions = [getattr(corvane, name) for name in corvane.__all__ if name not in extensions]
    assert [f for f in package_functions if callable(f) and not f.__doc__] == []


def test_c_calls_through_library_path_share_the_python_counter():
    # A fresh process: its counter is seeded below 512, far from the wrap.
    values = run_function(fresh_interpreter.alternate_c_and_python_v7, 1_700_000_000_000, 2000)
    values = [uuid.UUID(v) for v in values]
    counters = [v7_counter(v) for v in values]
    assert {corvane.v7_unix_millis(v) for v in values} == {1_700_000_000_000}
    assert all(a < b for a, b in zip(values, values[1:]))
    assert len(set(counters)) == len(counters)
    assert os.path.samefile(corvane.library_path(), corvane._native.__file__)
