"""The rows of tests/targets.toml, read and checked once: a misspelt key, an unknown marker
or set-up function, or an `after` naming no row stops the run with a message naming the
row and the key, instead of being read as absent."""

import os
import re
import tomllib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "tests", "targets.toml")

# Each key a row may hold, with the type of its value (the table's header says what each means).
KEYS = {
    "setup": str,
    "preset": str,
    "wheel": str,
    "binaries": list,
    "needed": list,
    "suites": list,
    "newest_suites": list,
    "leave_out": list,
    "hypothesis": str,
    "integration": bool,
    "after": list,
    "minutes": int,
}
REQUIRED = ("minutes",)


class RowError(SystemExit):
    pass


def markers(pyproject=os.path.join(ROOT, "pyproject.toml")):
    """The pytest markers pyproject.toml registers, by name."""
    with open(pyproject, "rb") as file:
        listed = tomllib.load(file)["tool"]["pytest"]["ini_options"]["markers"]
    return {re.match(r"[\w]+", marker).group() for marker in listed}


def check(rows, setups, known_markers):
    """rows as tomllib reads them, checked against the set-up functions and markers there are."""
    for name, row in rows.items():
        where = f"tests/targets.toml, row [{name}]"
        for key, value in row.items():
            if key not in KEYS:
                raise RowError(f"{where}: unknown key {key!r} (a row may hold {', '.join(KEYS)})")
            if not isinstance(value, KEYS[key]):
                raise RowError(f"{where}: {key} must be a {KEYS[key].__name__}, not {value!r}")
        for key in REQUIRED:
            if key not in row:
                raise RowError(f"{where}: no {key!r}")
        if "setup" in row and row["setup"] not in setups:
            raise RowError(f"{where}: setup {row['setup']!r} is no set-up function ({', '.join(sorted(setups))})")
        for marker in row.get("leave_out", []):
            if marker not in known_markers:
                raise RowError(f"{where}: leave_out names {marker!r}, which pyproject.toml registers as no marker")
        for other in row.get("after", []):
            if other not in rows:
                raise RowError(f"{where}: after names {other!r}, which is no row")
        if "newest_suites" in row and "suites" not in row:
            raise RowError(f"{where}: newest_suites without suites")
    return rows


def load(setups, path=TABLE):
    with open(path, "rb") as table:
        return check(tomllib.load(table), setups, markers())
