"""The flags every SQL function is registered with, and the readers and conversions as a
schema uses them: every overload (each name and argument count) in a view, a trigger, a
generated column and an index expression, created by a trusted connection (an index and
a generated column take deterministic functions only) and used by one with
trusted_schema off (a schema object may call innocuous functions only)."""

import uuid

import pytest

import corvane
from corvane import sqlite as corvane_sqlite
from support.sqlite_connections import query, scalar, sqlite3

# The function flags of SQLite's C API (sqlite3.h), as pragma_function_list reports them.
SQLITE_DETERMINISTIC = 0x000000800
SQLITE_DIRECTONLY = 0x000080000
SQLITE_INNOCUOUS = 0x000200000
FLAGS_READ = SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY | SQLITE_INNOCUOUS
GENERATOR = SQLITE_INNOCUOUS  # a new value per call, never folded into a constant
PURE = SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC

# Every SQL function of the extension, by name and argument count, with its flags.
FUNCTION_FLAGS = {
    ("uuid7", 0): GENERATOR,
    ("uuid7", 1): GENERATOR,
    ("uuid6", 0): GENERATOR,
    ("uuid6", 1): GENERATOR,
    ("uuid4", 0): GENERATOR,
    ("uuid", 0): GENERATOR,
    ("uuid5", 2): PURE,
    ("uuid_version", 1): PURE,
    ("uuid_version", 2): PURE,
    ("uuid_unix_ms", 1): PURE,
    ("uuid_unix_ms", 2): PURE,
    ("uuid7_min", 1): PURE,
    ("uuid7_max", 1): PURE,
    ("uuid_to_sql_order", 1): PURE,
    ("uuid_to_rfc_order", 1): PURE,
    ("uuid_str", 1): PURE,
    ("uuid_blob", 1): PURE,
}

# The row every schema object below reads: a v7 value in RFC order, the same in SQL
# Server order, as text, and its millisecond.
T = 1_700_000_000_000
ID = uuid.UUID("018bcfe5-6800-7abc-8def-0123456789ab")
SQL_ID = corvane.v7_to_sql_order(ID)
LOW, HIGH = corvane.v7_bounds(T)
BASE_COLUMNS = "id BLOB, sql_id BLOB, text_id TEXT, ms INTEGER"
ROW = (ID.bytes, SQL_ID.bytes, str(ID), T)

# Every overload of a reader or conversion (each name and argument count), called on the
# row's columns, and what it gives.
OVERLOADS = [
    ("uuid_version", 1, "uuid_version(id)", 7),
    ("uuid_version", 2, "uuid_version(sql_id, 'sql')", 7),
    ("uuid_unix_ms", 1, "uuid_unix_ms(id)", T),
    ("uuid_unix_ms", 2, "uuid_unix_ms(sql_id, 'sql')", T),
    ("uuid7_min", 1, "uuid7_min(ms)", LOW.bytes),
    ("uuid7_max", 1, "uuid7_max(ms)", HIGH.bytes),
    ("uuid_to_sql_order", 1, "uuid_to_sql_order(id)", SQL_ID.bytes),
    ("uuid_to_rfc_order", 1, "uuid_to_rfc_order(sql_id)", ID.bytes),
    ("uuid5", 2, "uuid5(id, 'name')", uuid.uuid5(ID, "name").bytes),
    ("uuid_str", 1, "uuid_str(id)", str(ID)),
    ("uuid_blob", 1, "uuid_blob(text_id)", ID.bytes),
]


def schema_of(kind, expression):
    """The statements that make a schema object of `kind` computing `expression` over the
    table `base`, and the query that reads the value back through it (its one parameter,
    where it has one, is the expected value)."""
    base = f"CREATE TABLE base ({BASE_COLUMNS})"
    if kind == "view":
        return [base, f"CREATE VIEW derived AS SELECT {expression} AS value FROM base"], "SELECT value FROM derived"
    if kind == "trigger":
        return [
            base,
            "CREATE TABLE log (value)",
            f"""CREATE TRIGGER logged AFTER INSERT ON base BEGIN
                    INSERT INTO log SELECT {expression} FROM base WHERE rowid = NEW.rowid;
                END""",
        ], "SELECT value FROM log"
    if kind in ("virtual-column", "stored-column"):
        storage = kind.split("-")[0].upper()
        return [
            f"CREATE TABLE base ({BASE_COLUMNS}, value GENERATED ALWAYS AS ({expression}) {storage})"
        ], "SELECT value FROM base"
    assert kind == "index"
    # INDEXED BY fails the query unless the index serves it: the value comes from the index.
    return [base, f"CREATE INDEX by_value ON base ({expression})"], (
        f"SELECT {expression} FROM base INDEXED BY by_value WHERE {expression} = ?"
    )


KINDS = ["view", "trigger", "virtual-column", "stored-column", "index"]


@pytest.fixture(params=["apsw", pytest.param("sqlite3", marks=pytest.mark.sqlite3_loads_extensions)])
def open_file(request, apsw):
    """Opens a database file with the parametrized library, trusted_schema set as asked,
    and, unless told not to, the extension loaded; closes every connection after the test."""
    opened = []

    def open_connection(path, trusted_schema, load=True):
        if request.param == "apsw":
            connection = apsw.Connection(str(path))
        else:
            connection = sqlite3.connect(str(path), isolation_level=None, check_same_thread=False)
        opened.append(connection)
        connection.execute(f"PRAGMA trusted_schema = {'ON' if trusted_schema else 'OFF'}")
        assert scalar(connection, "PRAGMA trusted_schema") == int(trusted_schema)
        if load and request.param == "apsw":
            corvane_sqlite.load(connection)
        elif load:
            # A copy of the file: this process loads the original into apsw's SQLite.
            connection.enable_load_extension(True)
            connection.load_extension(request.getfixturevalue("sqlite3_extension"))
            connection.enable_load_extension(False)
        return connection

    open_connection.library = request.param
    yield open_connection
    for connection in opened:
        connection.close()


def test_every_function_is_registered_with_its_flags(open_file, tmp_path):
    plain = open_file(tmp_path / "plain.db", trusted_schema=True, load=False)
    loaded = open_file(tmp_path / "loaded.db", trusted_schema=True)
    version = scalar(loaded, "SELECT sqlite_version()")
    columns = {name for (name,) in query(loaded, "SELECT name FROM pragma_table_info('pragma_function_list')")}
    if "flags" not in columns:
        pytest.skip(f"SQLite {version}'s pragma_function_list has no flags column")
    listing = "SELECT name, narg, flags FROM pragma_function_list"
    # The extension's functions: those the connection lists after the load and not before.
    added = set(query(loaded, listing)) - set(query(plain, listing))
    flags = {(name, narg): flags & FLAGS_READ for name, narg, flags in added}
    assert flags == FUNCTION_FLAGS, f"SQLite {version}"


def test_the_overloads_table_holds_every_reader_and_conversion():
    assert {(name, narg) for name, narg, _, _ in OVERLOADS} == {
        overload for overload, flags in FUNCTION_FLAGS.items() if flags == PURE
    }


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize(
    "name, narg, expression, expected", OVERLOADS, ids=[f"{name}/{narg}" for name, narg, _, _ in OVERLOADS]
)
def test_every_reader_and_conversion_serves_the_schema_with_trusted_schema_off(
    open_file, tmp_path, kind, name, narg, expression, expected
):
    path = tmp_path / "schema.db"
    statements, read = schema_of(kind, expression)
    setup = open_file(path, trusted_schema=True)
    # An index expression or a generated column with a function that is not deterministic
    # is refused here.
    for statement in statements:
        setup.execute(statement)
    setup.close()

    # Each schema object is parsed from the file by a connection that trusts no function
    # without SQLITE_INNOCUOUS: "unsafe use of <name>()" otherwise.
    connection = open_file(path, trusted_schema=False)
    connection.execute("INSERT INTO base (id, sql_id, text_id, ms) VALUES (?, ?, ?, ?)", ROW)
    params = (expected,) if "?" in read else ()
    assert query(connection, read, params) == [(expected,)]


def test_the_schema_checks_above_refuse_a_function_that_is_not_innocuous(open_file, tmp_path, sql_errors):
    """Each kind of schema object, with a deterministic function registered without
    SQLITE_INNOCUOUS, is refused under trusted_schema off: the checks above are real."""

    def register(connection):
        if open_file.library == "apsw":
            connection.create_scalar_function("twice", lambda x: 2 * x, 1, deterministic=True)
        else:
            connection.create_function("twice", 1, lambda x: 2 * x, deterministic=True)

    refused = []
    for number, kind in enumerate(KINDS):
        path = tmp_path / f"untrusted-{number}.db"
        statements, read = schema_of(kind, "twice(ms)")
        setup = open_file(path, trusted_schema=True, load=False)
        register(setup)
        for statement in statements:
            setup.execute(statement)
        setup.close()
        connection = open_file(path, trusted_schema=False, load=False)
        register(connection)
        try:
            connection.execute("INSERT INTO base (id, sql_id, text_id, ms) VALUES (?, ?, ?, ?)", ROW)
            query(connection, read, (2 * T,) if "?" in read else ())
        except sql_errors as error:
            if "unsafe use of twice()" in str(error):
                refused.append(kind)
    assert refused == KINDS
