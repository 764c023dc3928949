"""corvane inside SQLite: the package's loadable extension, and loading it into a
connection of Python's ``sqlite3`` module or of apsw.

::

    import sqlite3
    from corvane import sqlite as corvane_sqlite

    connection = sqlite3.connect("events.db")
    corvane_sqlite.load(connection)
    connection.execute(
        "CREATE TABLE IF NOT EXISTS events (id BLOB PRIMARY KEY DEFAULT (uuid7()), body TEXT) WITHOUT ROWID"
    )

Every connection that calls the SQL functions loads the extension once. Elsewhere (the
``sqlite3`` shell, C), load the file that ``path()`` names, which ``python -m
corvane.sqlite`` prints: SQLite finds its entry point from the file name. docs/sqlite.md
lists the SQL functions.

The extension carries its own copy of corvane's core, and so its own v7 counter, shared
by every connection in the process that loaded it but not with this package's functions
(``corvane.new_v7``) or any other copy of the library.
"""

import os
import sys

__all__ = ["path", "load"]

# The extension's file on each platform (sys.platform), as the build names it.
_FILE_NAMES = {"win32": "corvane_sqlite.dll", "darwin": "corvane_sqlite.dylib", "linux": "corvane_sqlite.so"}
_FILE_NAME = _FILE_NAMES.get(sys.platform, _FILE_NAMES["linux"])


def path() -> str:
    """The path of the extension's file, installed in the package's folder sqlite_extension."""
    file = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sqlite_extension", _FILE_NAME)
    if not os.path.exists(file):
        raise FileNotFoundError(
            f"{file} is missing: this corvane was built where SQLite's sqlite3ext.h was not found; "
            "install it (Debian: apt-get install libsqlite3-dev) and reinstall corvane"
        )
    return file


def load(connection: object) -> None:
    """Loads the extension into `connection`, a ``sqlite3.Connection`` (or another module's
    with the same API) or an ``apsw.Connection``.

    Extension loading is turned on for this call only: the connection leaves it off, as a
    new connection has it.
    """
    enable = getattr(connection, "enable_load_extension", None)
    load_extension = getattr(connection, "load_extension", None)
    if enable is None or load_extension is None:
        # A sqlite3 connection means the module is loaded; an interpreter may have none.
        sqlite3 = sys.modules.get("sqlite3")
        if sqlite3 is not None and isinstance(connection, sqlite3.Connection):
            raise sqlite3.NotSupportedError(
                "this Python's sqlite3 module was built without extension loading "
                "(sqlite3.Connection has no enable_load_extension), as pyenv builds it by default: "
                "use apsw (pip install apsw), or a Python configured with --enable-loadable-sqlite-extensions "
                "(pyenv: PYTHON_CONFIGURE_OPTS=--enable-loadable-sqlite-extensions pyenv install VERSION)"
            )
        raise TypeError(f"expected a sqlite3 or apsw connection, not {type(connection).__name__}")
    file = path()
    enable(True)
    try:
        load_extension(file)
    finally:
        enable(False)


if __name__ == "__main__":
    # `python -m corvane.sqlite` prints the path, for the shell: .load $(python -m corvane.sqlite)
    print(path())
