"""The extension when the random source or the clock fails, under the LD_PRELOAD fault
injector in a fresh interpreter: an SQL error naming the function, never a crash or a
value made without random bits, and a series that stops at the chunk it could not mint."""

import pytest

pytestmark = pytest.mark.posix("the fault injector replaces getentropy and clock_gettime through LD_PRELOAD")

EIO_TEXT = "random source failed: Input/output error (os error 5)"
# (statement, the entropy call that fails first: every one from there on fails)
RANDOM_CASES = {
    "uuid7(5)": ("SELECT uuid7(5)", 1),
    "uuid7()": ("SELECT uuid7()", 1),
    "uuid6()": ("SELECT uuid6()", 1),
    "uuid4()": ("SELECT uuid4()", 1),
    "uuid()": ("SELECT uuid()", 1),
    "series, first chunk": ("SELECT value FROM uuid7_series(2000, 5)", 1),
    # 512 values take 3,072 random bytes, 12 calls of 256: the 13th is the second chunk's.
    "series, second chunk": ("SELECT value FROM uuid7_series(2000, 5)", 13),
}


def rows_until_failure(db, sql):
    """How many rows a statement gave before it failed, and its error (None if none)."""
    import apsw

    rows = 0
    try:
        for _ in db.execute(sql):
            rows += 1
    except apsw.Error as error:
        return [rows, str(error)]
    return [rows, None]


def with_faults():
    """In a fresh interpreter under the injector: each case's rows and error, then what
    the clock's failure gives."""
    import importlib

    from support import faults
    from support.sqlite_connections import open_apsw, scalar

    db = open_apsw(importlib.import_module("apsw"))
    scalar(db, "SELECT uuid7(1)")  # seeds the counter before any read is made to fail
    results = {}
    for name, (sql, first_failing) in RANDOM_CASES.items():
        faults.fail_from(first_failing)
        results[name] = rows_until_failure(db, sql)
        faults.healthy()
    faults.injector().corvane_interpose_clock(2, 0, 0)
    for sql in ("SELECT uuid7()", "SELECT uuid6()", "SELECT value FROM uuid7_series(3)"):
        results[sql] = rows_until_failure(db, sql)
    faults.injector().corvane_interpose_clock(0, 0, 0)
    results["afterwards"] = rows_until_failure(db, "SELECT uuid7(), uuid4(), uuid6()")
    return results


def test_failed_random_source_and_clock_are_sql_errors(run_interposed, apsw):
    # apsw is asked for here, where a missing one skips (or fails where the row requires it).
    results = run_interposed(with_faults)
    assert results == {
        "uuid7(5)": [0, f"uuid7: {EIO_TEXT}"],
        "uuid7()": [0, f"uuid7: {EIO_TEXT}"],
        "uuid6()": [0, "uuid6: random source failed"],
        "uuid4()": [0, "uuid4: random source failed"],
        "uuid()": [0, "uuid: random source failed"],
        "series, first chunk": [0, f"uuid7_series: {EIO_TEXT}"],
        "series, second chunk": [512, f"uuid7_series: {EIO_TEXT}"],
        "SELECT uuid7()": [0, "uuid7: the system clock could not be read"],
        "SELECT uuid6()": [0, "uuid6: the system clock could not be read"],
        "SELECT value FROM uuid7_series(3)": [0, "uuid7_series: the system clock could not be read"],
        "afterwards": [1, None],
    }
