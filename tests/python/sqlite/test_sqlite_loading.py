"""Loading the extension: corvane.sqlite.load into apsw's and Python's SQLite, the
sqlite3 shell's .load by path alone (the docs' commands too, from a folder whose name has
spaces), the file's one export, and a load that lasts as long as the process."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import uuid

import pytest

import corvane
from corvane import sqlite as corvane_sqlite
from support.facts import V7_MAX_MILLIS, sql_out_of_range
from support.integration import integration_import, require
from support.sqlite_connections import open_apsw, query, scalar, sqlite3
from support.subprocesses import run_function
from support.uuid_fields import v7_counter

T = 1_700_000_000_000
ENTRY_POINT = "sqlite3_corvanesqlite_init"
ROOT = pathlib.Path(__file__).resolve().parents[3]


def test_load_leaves_extension_loading_off(apsw, sql_errors):
    connection = open_apsw(apsw)
    try:
        assert scalar(connection, "SELECT uuid_version(uuid7())") == 7
        with pytest.raises(sql_errors, match="not authorized"):
            query(connection, "SELECT load_extension(?)", (corvane_sqlite.path(),))
        with pytest.raises(sql_errors):
            connection.load_extension(corvane_sqlite.path())
    finally:
        connection.close()


def test_load_refuses_what_is_no_connection():
    with pytest.raises(TypeError, match="expected a sqlite3 or apsw connection, not str"):
        corvane_sqlite.load(":memory:")


@pytest.mark.sqlite3_without_extension_loading
def test_a_sqlite3_module_without_extension_loading_says_what_to_do():
    connection = sqlite3.connect(":memory:")
    try:
        with pytest.raises(sqlite3.NotSupportedError) as caught:
            corvane_sqlite.load(connection)
    finally:
        connection.close()
    message = str(caught.value)
    assert message.startswith("this Python's sqlite3 module was built without extension loading")
    assert "pip install apsw" in message and "--enable-loadable-sqlite-extensions" in message


def load_into_sqlite3():
    """In a fresh interpreter: what a connection of the sqlite3 module gets from load."""
    connection = sqlite3.connect(":memory:")
    corvane_sqlite.load(connection)
    version = connection.execute("SELECT uuid_version(uuid7())").fetchone()[0]
    try:
        connection.load_extension(corvane_sqlite.path())
        still_on = True
    except sqlite3.OperationalError:
        still_on = False
    connection.close()
    return [version, still_on]


@pytest.mark.sqlite3_loads_extensions
def test_load_into_the_sqlite3_module():
    assert run_function(load_into_sqlite3) == [7, False]


def load_into_two_libraries(copy):
    """In a fresh interpreter: apsw's SQLite first, then the sqlite3 module's, which must
    take a copy of the file."""
    import apsw

    first = apsw.Connection(":memory:")
    corvane_sqlite.load(first)
    second = sqlite3.connect(":memory:")
    try:
        corvane_sqlite.load(second)
        refused = ""
    except sqlite3.OperationalError as error:
        refused = str(error)
    second.enable_load_extension(True)
    second.load_extension(copy)
    values = [scalar(first, "SELECT uuid_version(uuid7())"), scalar(second, "SELECT uuid_version(uuid7())")]
    return [refused, values]


@pytest.mark.sqlite3_loads_extensions
def test_a_second_sqlite_library_of_the_process_loads_a_copy(apsw, sqlite3_extension):
    refused, values = run_function(load_into_two_libraries, sqlite3_extension)
    assert "corvane_sqlite is already loaded into another SQLite library of this process" in refused
    assert values == [7, 7]


def mint_across_connections():
    """In a fresh interpreter: one v7 value on each of two connections, the first closed
    before the second opens, so no connection holds the file in between."""
    apsw = integration_import("apsw")
    counters = []
    for _ in range(2):
        connection = open_apsw(apsw)
        counters.append(v7_counter(uuid.UUID(bytes=scalar(connection, "SELECT uuid7(?)", (T,)))))
        connection.close()
    return counters


def test_the_counter_outlives_the_connections(apsw):
    first, second = run_function(mint_across_connections)
    assert second == first + 1


SHELL_SCRIPT = f"""
CREATE TABLE events (id BLOB PRIMARY KEY DEFAULT (uuid7()), seq INTEGER) WITHOUT ROWID;
INSERT INTO events (seq) VALUES (1), (2), (3);
INSERT INTO events VALUES (uuid7({T}), 4);
SELECT group_concat(seq) FROM (SELECT seq FROM events ORDER BY id);
SELECT seq FROM events WHERE id BETWEEN uuid7_min({T}) AND uuid7_max({T});
SELECT uuid_str(uuid5('6ba7b810-9dad-11d1-80b4-00c04fd430c8', 'example.com'));
SELECT uuid_str(uuid_to_rfc_order(uuid_to_sql_order(uuid7_min({T}))));
SELECT count(DISTINCT value) FROM uuid7_series(1000);
SELECT uuid7('soon');
"""
SHELL_OUTPUT = [
    "4,1,2,3",
    "4",
    str(uuid.uuid5(uuid.NAMESPACE_DNS, "example.com")),
    "018bcfe5-6800-7000-8000-000000000000",
    "1000",
]


def elf_platform(path):
    """The machine and the dynamic loader of a 64-bit ELF executable: a shell can load the
    extension built for this interpreter only where both are this interpreter's."""
    with open(path, "rb") as executable:
        image = executable.read()
    if image[:5] != b"\x7fELF\x02":
        return None
    order = "little" if image[5] == 1 else "big"
    machine = int.from_bytes(image[18:20], order)
    headers, size, count = (int.from_bytes(image[a:b], order) for a, b in ((32, 40), (54, 56), (56, 58)))
    for header in range(headers, headers + size * count, size):
        if int.from_bytes(image[header : header + 4], order) == 3:  # PT_INTERP
            start, length = (int.from_bytes(image[header + a : header + a + 8], order) for a in (8, 32))
            return machine, image[start : start + length].rstrip(b"\x00").decode()
    return machine, None


def sqlite3_shell():
    """The sqlite3 shell on PATH, which must be able to load this interpreter's extension."""
    shell = shutil.which("sqlite3")
    if shell is None:
        require("the sqlite3 shell is not installed (Debian: apt-get install sqlite3)")
    if sys.platform.startswith("linux") and elf_platform(shell) != elf_platform("/proc/self/exe"):
        pytest.skip(f"the sqlite3 shell on PATH ({shell}) is built for another machine or C library than this Python")
    return shell


@pytest.mark.parametrize("by", ["file", "stem"])
def test_the_sqlite3_shell_loads_the_file_by_path_alone(by):
    shell = sqlite3_shell()
    path = corvane_sqlite.path()
    # Given no suffix, SQLite adds the platform's own.
    loaded = path if by == "file" else os.path.splitext(path)[0]
    script = f".load {loaded}\n{SHELL_SCRIPT}"
    result = subprocess.run([shell, ":memory:"], input=script, capture_output=True, text=True, timeout=60)
    assert result.stdout.splitlines() == SHELL_OUTPUT, result.stderr
    assert f"{sql_out_of_range('uuid7: unix_ms', V7_MAX_MILLIS)}, not text" in result.stderr


def docs_load_commands():
    """The shell commands of README.md and docs/sqlite.md that load the file from `python
    -m corvane.sqlite`, each with the line it shows."""
    commands = []
    for document in (ROOT / "README.md", ROOT / "docs" / "sqlite.md"):
        lines = document.read_text(encoding="utf-8").splitlines()
        commands += [
            (line[2:], lines[i + 1]) for i, line in enumerate(lines) if line.startswith("$ ") and ".load" in line
        ]
    return commands


def shape(text):
    """Every hex digit one placeholder, as the docs' shape directive compares."""
    return re.sub(r"[0-9A-Fa-f]", "x", text)


@pytest.mark.posix("runs the docs' commands in bash, with a python of its own on PATH")
def test_the_docs_load_commands_take_a_path_with_spaces(tmp_path):
    sqlite3_shell()  # the commands run it from PATH
    folder = tmp_path / "a folder with spaces"
    folder.mkdir()
    copy = folder / os.path.basename(corvane_sqlite.path())
    shutil.copyfile(corvane_sqlite.path(), copy)
    # `python -m corvane.sqlite` answers the copy's path; anything else goes to this Python.
    tools = tmp_path / "bin"
    tools.mkdir()
    stand_in = tools / "python"
    stand_in.write_text(
        f'#!/bin/sh\n[ "$*" = "-m corvane.sqlite" ] && exec echo "{copy}"\nexec "{sys.executable}" "$@"\n'
    )
    stand_in.chmod(0o755)
    environment = dict(os.environ, PATH=f"{tools}{os.pathsep}{os.environ['PATH']}")
    commands = docs_load_commands()
    assert commands
    for command, shown in commands:
        result = subprocess.run(["bash", "-c", command], env=environment, capture_output=True, text=True, timeout=60)
        assert shape(result.stdout.strip()) == shape(shown), (command, result.stderr)


@pytest.mark.linux("reads an ELF file's dynamic symbols with nm")
def test_the_file_exports_its_entry_point_alone_under_the_version_node():
    nm = shutil.which("nm")
    if nm is None:
        require("nm is not installed (Debian: binutils)")
    listing = subprocess.run([nm, "-D", "--defined-only", corvane_sqlite.path()], capture_output=True, text=True)
    # "<address> T <name>@@<node>"; an unversioned export shows its bare name. GNU ld also
    # lists the node itself as an absolute symbol, lld (the musl build) does not.
    node = "CORVANE_" + corvane.__version__.split(".")[0]
    names = {line.split()[-1] for line in listing.stdout.splitlines() if line.split()[1:] != ["A", node]}
    assert names == {f"{ENTRY_POINT}@@{node}"}, listing.stdout
