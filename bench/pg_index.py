"""What time-ordered keys buy a database: a million v7 keys against a million v4 keys in
a PostgreSQL `uuid` primary key, on a throwaway server this script starts and stops.

Each run loads the keys into a fresh table in COPY batches (one transaction each), as a
bulk loader or a busy service does, and reads the sizes of the primary-key index and of
the table from pg_relation_size. The floor is the same v7 load into a table with no
index. Run through bench/pg_index.sh, which installs what it needs.
"""

import argparse
import os
import platform
import statistics
import struct
import sys
import time

import machine
import psycopg

import corvane

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from support import pgserver  # noqa: E402

# COPY's binary format: a signature, flags and header-extension length, then per row a
# field count and each field's length and bytes, and -1 to end.
COPY_HEADER = b"PGCOPY\n\xff\r\n\x00" + struct.pack("!ii", 0, 0)
ROW_PREFIX = struct.pack("!hi", 1, 16)
COPY_TRAILER = struct.pack("!h", -1)


def v7_keys(rows, batch):
    """The keys as a service mints them: one fill per batch, at the time of the fill."""
    chunks = []
    for start in range(0, rows, batch):
        buffer = bytearray(16 * min(batch, rows - start))
        corvane.fill_v7_bytes(buffer)
        chunks.append(bytes(buffer))
    return chunks


def v4_keys(rows, batch):
    return [b"".join(corvane.new_v4().bytes for _ in range(min(batch, rows - s))) for s in range(0, rows, batch)]


def copy_stream(chunk):
    rows = (ROW_PREFIX + chunk[i : i + 16] for i in range(0, len(chunk), 16))
    return COPY_HEADER + b"".join(rows) + COPY_TRAILER


def load(connection, chunks, indexed):
    """Seconds to load the chunks into a fresh table, and the sizes of its primary-key
    index (0 without one) and its heap in bytes."""
    connection.execute("DROP TABLE IF EXISTS keys")
    connection.execute(f"CREATE TABLE keys (id uuid {'PRIMARY KEY' if indexed else 'NOT NULL'})")
    connection.execute("CHECKPOINT")
    streams = [copy_stream(chunk) for chunk in chunks]
    started = time.perf_counter()
    for stream in streams:
        with connection.cursor().copy("COPY keys (id) FROM STDIN (FORMAT binary)") as copy:
            copy.write(stream)
    elapsed = time.perf_counter() - started
    index = "pg_relation_size('keys_pkey')" if indexed else "0"
    index_bytes, heap_bytes = connection.execute(f"SELECT {index}, pg_relation_size('keys')").fetchone()
    return elapsed, index_bytes, heap_bytes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--batch", type=int, default=10_000, help="rows per COPY and transaction")
    parser.add_argument("--repeats", type=int, default=3, help="loads of each kind; the median time is shown")
    parser.add_argument("--shared-buffers", default="128MB", help="the server's cache (PostgreSQL's default: 128MB)")
    args = parser.parse_args()

    bindir = pgserver.find_bindir()
    if bindir is None:
        sys.exit("no PostgreSQL server under /usr/lib/postgresql: install Debian's postgresql package")
    kinds = [
        ("uuid v7 primary key", v7_keys, True),
        ("uuid v4 primary key", v4_keys, True),
        ("floor: v7, no index", v7_keys, False),
    ]
    with pgserver.Server(bindir, {"shared_buffers": args.shared_buffers}) as server:
        with psycopg.connect(server.conninfo, autocommit=True) as connection:
            version = connection.execute("SHOW server_version").fetchone()[0]
            results = {}
            for _ in range(args.repeats):  # the kinds take turns, so drift spreads over all
                for name, mint, indexed in kinds:
                    results.setdefault(name, []).append(load(connection, mint(args.rows, args.batch), indexed))

    print(f"corvane {corvane.__version__}, PostgreSQL {version} (shared_buffers {args.shared_buffers}, fsync off)")
    print(f"{machine.describe()}, Python {platform.python_version()}")
    print(f"{args.rows:,} keys in COPY batches of {args.batch:,}, one transaction each; median of {args.repeats}")
    print()
    print(f"| {'key':<22} | {'insert s':>9} | {'× v7':>6} | {'index MiB':>9} | {'× v7':>6} | {'table MiB':>9} |")
    print(f"|{'-' * 24}|{'-' * 10}:|{'-' * 7}:|{'-' * 10}:|{'-' * 7}:|{'-' * 10}:|")
    v7_time = statistics.median(r[0] for r in results[kinds[0][0]])
    v7_index = results[kinds[0][0]][-1][1]
    for name, _, indexed in kinds:
        runs = results[name]
        seconds, index_bytes, heap_bytes = statistics.median(r[0] for r in runs), runs[-1][1], runs[-1][2]
        index_cell = f"{index_bytes / 2**20:9.1f}" if indexed else f"{'-':>9}"
        index_ratio = f"{index_bytes / v7_index:6.2f}" if indexed else f"{'-':>6}"
        print(
            f"| {name:<22} | {seconds:9.2f} | {seconds / v7_time:6.2f} | {index_cell} | {index_ratio} |"
            f" {heap_bytes / 2**20:9.1f} |"
        )


if __name__ == "__main__":
    main()
