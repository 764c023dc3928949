"""corvane's SQLite extension against sqlean-py's uuid functions and the floors, in one run.

Two measurements, each on a fresh in-memory database of sqlean-py's SQLite, the median of
the repeats, the kinds taking turns:

- insert: ns per row of `INSERT INTO keys SELECT f() FROM generate_series(1, N)` into
  `keys (id PRIMARY KEY) WITHOUT ROWID`, and the table's page count afterwards;
- call: ns per row of `SELECT count(f()) FROM generate_series(1, N)`, the function's own
  cost beside the scan, where the floors are measured: a function returning a constant
  16-byte BLOB, and the same plus one 6-byte read of the kernel's random source per value
  (what a v7 value cost before the per-row generators drew from a pool of 256-byte reads).
  A constant cannot key a table, so the floors have no insert row.

corvane and the floors load into connections without sqlean's uuid functions, which
have the same names; sqlean's own run on connections of their own. Run through
bench/sqlite.sh, which builds the extension and the floors and installs sqlean-py.
"""

import argparse
import importlib.metadata
import platform
import statistics
import time

import charts
import machine
import sqlean
import sqlean.extensions

# (label, connection kind, the SELECT whose rows are inserted, or None)
INSERTS = [
    ("corvane uuid7()", "corvane", "SELECT uuid7() FROM generate_series(1, {n})"),
    ("corvane uuid4()", "corvane", "SELECT uuid4() FROM generate_series(1, {n})"),
    ("corvane uuid7_series(n)", "corvane", "SELECT value FROM uuid7_series({n})"),
    ("sqlean uuid7() (text)", "sqlean", "SELECT uuid7() FROM generate_series(1, {n})"),
    ("sqlean uuid4() (text)", "sqlean", "SELECT uuid4() FROM generate_series(1, {n})"),
    ("sqlean uuid_blob(uuid7())", "sqlean", "SELECT uuid_blob(uuid7()) FROM generate_series(1, {n})"),
    ("randomblob(16)", "corvane", "SELECT randomblob(16) FROM generate_series(1, {n})"),
]
CALLS = [
    ("floor: constant 16-byte BLOB", "corvane", "SELECT count(floor_constant()) FROM generate_series(1, {n})"),
    ("floor: constant + getentropy(6)", "corvane", "SELECT count(floor_entropy()) FROM generate_series(1, {n})"),
    ("corvane uuid7()", "corvane", "SELECT count(uuid7()) FROM generate_series(1, {n})"),
    ("corvane uuid4()", "corvane", "SELECT count(uuid4()) FROM generate_series(1, {n})"),
    ("corvane uuid7_series(n)", "corvane", "SELECT count(value) FROM uuid7_series({n})"),
    ("sqlean uuid7() (text)", "sqlean", "SELECT count(uuid7()) FROM generate_series(1, {n})"),
    ("sqlean uuid4() (text)", "sqlean", "SELECT count(uuid4()) FROM generate_series(1, {n})"),
    ("randomblob(16)", "corvane", "SELECT count(randomblob(16)) FROM generate_series(1, {n})"),
]


class Connections:
    def __init__(self, extension, floor):
        self.extension = extension
        self.floor = floor

    def open(self, kind):
        # sqlean enables its extensions from the environment when a connection opens:
        # generate_series (its "stats") everywhere, its uuid functions only for its own rows.
        if kind == "sqlean":
            sqlean.extensions.enable("stats", "uuid")
        else:
            sqlean.extensions.enable("stats")
        connection = sqlean.connect(":memory:", isolation_level=None)
        if kind == "corvane":
            connection.enable_load_extension(True)
            connection.load_extension(self.extension)
            connection.load_extension(self.floor)
            connection.enable_load_extension(False)
        return connection


def insert(connections, kind, select, rows):
    """ns per row of the insert, and the table's pages."""
    connection = connections.open(kind)
    connection.execute("CREATE TABLE keys (id PRIMARY KEY) WITHOUT ROWID")
    started = time.perf_counter_ns()
    connection.execute("INSERT INTO keys " + select.format(n=rows))
    elapsed = time.perf_counter_ns() - started
    (count,) = connection.execute("SELECT count(*) FROM keys").fetchone()
    (pages,) = connection.execute("PRAGMA page_count").fetchone()
    connection.close()
    if count != rows:
        raise SystemExit(f"{select}: {count} rows, not {rows}")
    return elapsed / rows, pages


def call(connections, kind, select, rows):
    connection = connections.open(kind)
    started = time.perf_counter_ns()
    (count,) = connection.execute(select.format(n=rows)).fetchone()
    elapsed = time.perf_counter_ns() - started
    connection.close()
    if count != rows:
        raise SystemExit(f"{select}: counted {count}, not {rows}")
    return elapsed / rows


def goal(label, ratio, bound):
    verdict = "met" if ratio <= bound else "MISSED"
    print(f"| {label} | {ratio:.2f} | ≤ {bound} | {verdict} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=3, help="runs of each row; the median is shown")
    parser.add_argument("--extension", required=True, help="corvane_sqlite.so")
    parser.add_argument("--floor", required=True, help="the floors' extension (bench/sqlite_floor.c)")
    parser.add_argument("--chart", metavar="PATH", help="also write the figures as a bar chart (SVG) to PATH")
    args = parser.parse_args()
    connections = Connections(args.extension, args.floor)

    inserted, called = {}, {}
    for _ in range(args.repeat):
        for label, kind, select in INSERTS:
            inserted.setdefault(label, []).append(insert(connections, kind, select, args.rows))
        for label, kind, select in CALLS:
            called.setdefault(label, []).append(call(connections, kind, select, args.rows))
    insert_ns = {label: statistics.median(ns for ns, _ in runs) for label, runs in inserted.items()}
    pages = {label: runs[-1][1] for label, runs in inserted.items()}
    call_ns = {label: statistics.median(runs) for label, runs in called.items()}

    sqlite_version = connections.open("sqlean").execute("SELECT sqlite_version()").fetchone()[0]
    print(
        f"SQLite {sqlite_version} (sqlean-py {importlib.metadata.version('sqlean.py')}), Python {platform.python_version()}"
    )
    print(f"{machine.describe()}")
    print(f"{args.rows:,} rows, in-memory databases; median of {args.repeat}")
    print()
    print("| function | insert, ns per row | pages | call, ns per row |")
    print("|---|--:|--:|--:|")
    for label in dict.fromkeys([label for label, _, _ in INSERTS + CALLS]):
        cells = [f"{insert_ns[label]:,.0f}", f"{pages[label]:,}"] if label in insert_ns else ["-", "-"]
        cells.append(f"{call_ns[label]:,.0f}" if label in call_ns else "-")
        print(f"| {label} | {' | '.join(cells)} |")
    print()
    print("| goal | ratio | bound | |")
    print("|---|--:|--:|---|")
    goal("call: uuid7() / sqlean uuid7()", call_ns["corvane uuid7()"] / call_ns["sqlean uuid7() (text)"], 1.5)
    goal(
        "insert: uuid7() / sqlean uuid_blob(uuid7())",
        insert_ns["corvane uuid7()"] / insert_ns["sqlean uuid_blob(uuid7())"],
        1.0,
    )
    goal(
        "insert: uuid7_series / sqlean uuid7()",
        insert_ns["corvane uuid7_series(n)"] / insert_ns["sqlean uuid7() (text)"],
        0.5,
    )
    goal(
        "insert: uuid7_series / sqlean uuid_blob(uuid7())",
        insert_ns["corvane uuid7_series(n)"] / insert_ns["sqlean uuid_blob(uuid7())"],
        0.5,
    )
    goal("pages: uuid7() keys / randomblob(16) keys", pages["corvane uuid7()"] / pages["randomblob(16)"], 1.0)
    if args.chart:
        unit = f"ns per row, median of {args.repeat} (shorter is faster)"
        panels = [
            charts.Panel(title, unit, [charts.Bar(label, ns, charts.kind(label)) for label, ns in figures.items()])
            for title, figures in ((f"insert of {args.rows:,} keys", insert_ns), ("call alone", call_ns))
        ]
        where = f"SQLite {sqlite_version}; {machine.describe()}"
        charts.write(args.chart, "The SQLite extension beside sqlean and the floors", where, panels)
        print(f"\nchart written to {args.chart}")


if __name__ == "__main__":
    main()
