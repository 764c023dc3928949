"""Columns of UUIDs without Python objects: CPU time per row of corvane's column paths
beside DuckDB's uuidv7() exported to Arrow as UUIDs, the Polars UUID plugin, and a
new_v7(ms) loop, and the entropy floor, on one million rows.

CPU time is the process's (every thread's), so an engine that mints on several threads
is charged for all of them. Each figure is the least of several repeats; the ratios at
the end are those the column paths are held to.
"""

from __future__ import annotations

import argparse
import gc
import os
import platform
import sys
import time
from typing import Callable

import charts
import duckdb
import polars as pl
import polars_uuid
import pyarrow as pa

import corvane
from corvane import arrow

AT = 1_700_000_000_000

# (label, goal) for each ratio: the measured value must be at most the goal.
GOALS = {
    "v7_array / DuckDB uuidv7()": 0.6,
    "fill_v7_times / fill_v7": 2.0,
    "fill_v7_times / new_v7(ms) loop": 0.05,
}


def cpu_ns_per_row(run: Callable[[], object], rows: int, repeat: int) -> float:
    best = float("inf")
    for _ in range(repeat):
        start = time.process_time_ns()
        result = run()
        elapsed = time.process_time_ns() - start
        del result
        best = min(best, elapsed / rows)
    return best


def machine() -> str:
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    load = "%.1f %.1f %.1f" % os.getloadavg() if hasattr(os, "getloadavg") else "?"
    return (
        f"{cpu}, {os.cpu_count()} logical CPUs, load average {load}; {platform.system()} {platform.release()}; "
        f"Python {platform.python_version()}; corvane {corvane.__version__}, pyarrow {pa.__version__}, "
        f"duckdb {duckdb.__version__}, polars {pl.__version__}"
    )


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--chart", metavar="PATH", help="also write the figures as a bar chart (SVG) to PATH")
    args = parser.parse_args()
    rows, repeat = args.rows, args.repeat

    connection = duckdb.connect()
    # DuckDB hands UUIDs to Arrow as arrow.uuid only with lossless conversion on; else as text.
    connection.execute("SET arrow_lossless_conversion = true")
    sorted_times = pa.array(range(AT, AT + rows // 100)).take(pa.array([i // 100 for i in range(rows)]))
    times_view = memoryview(sorted_times.buffers()[1]).cast("q")[:rows]
    frame = pl.DataFrame({"t": pl.Series(sorted_times.to_pylist(), dtype=pl.Int64).cast(pl.Datetime("ms"))})
    buffer = bytearray(16 * rows)
    python_times = sorted_times.to_pylist()
    entropy_reads = -(-6 * rows // 256)

    def duckdb_uuidv7() -> pa.Table:
        table = connection.sql(f"SELECT uuidv7() AS id FROM range({rows})").to_arrow_table()
        assert table.schema.field("id").type == pa.uuid()
        return table

    cases: dict[str, tuple[Callable[[], object], int]] = {
        "corvane v7_array (arrow.uuid)": (lambda: arrow.v7_array(rows, AT), repeat),
        "DuckDB uuidv7() to Arrow (arrow.uuid)": (duckdb_uuidv7, repeat),
        "polars-uuid uuid_v7_now() (strings)": (lambda: frame.select(id=polars_uuid.uuid_v7_now()), repeat),
        "corvane fill_v7 (one time)": (lambda: corvane.fill_v7(buffer, AT), repeat),
        # 16 random bytes a row against fill_v7's 6: the share of the random source.
        "corvane fill_v4": (lambda: corvane.fill_v4(buffer), repeat),
        "corvane fill_v7_times (a time per row)": (lambda: corvane.fill_v7_times(buffer, times_view), repeat),
        "corvane v7_array_at (a time per row)": (lambda: arrow.v7_array_at(sorted_times), repeat),
        "polars-uuid uuid_v7(timestamp=col) (strings)": (
            lambda: frame.select(id=polars_uuid.uuid_v7(timestamp=pl.col("t"))),
            repeat,
        ),
        "corvane new_v7(ms) loop": (lambda: [corvane.new_v7(t) for t in python_times], 1),
        # What the core's random source costs alone: 6 bytes a row, in getentropy's 256-byte reads.
        "floor: getentropy, 6 bytes a row": (lambda: [os.urandom(256) for _ in range(entropy_reads)], repeat),
    }
    print(f"{rows:,} rows; CPU time per row, least of {repeat} runs (the new_v7 loop: one run)")
    described = machine()
    print(f"machine: {described}\n")
    figures = {}
    for name, (run, runs) in cases.items():
        run()  # warm up: first-call costs, page faults of fresh buffers
        gc.collect()
        figures[name] = cpu_ns_per_row(run, rows, runs)
        print(f"  {name:<48} {figures[name]:9.1f} ns")

    peers = {
        name: ns
        for name, ns in figures.items()
        if charts.kind(name) == "peer" and "timestamp" not in name  # the one-time peers
    }
    fastest = min(peers, key=peers.get)
    ratios = {
        "v7_array / DuckDB uuidv7()": figures["corvane v7_array (arrow.uuid)"]
        / figures["DuckDB uuidv7() to Arrow (arrow.uuid)"],
        f"v7_array / fastest column peer ({fastest})": figures["corvane v7_array (arrow.uuid)"] / peers[fastest],
        "fill_v7_times / fill_v7": figures["corvane fill_v7_times (a time per row)"]
        / figures["corvane fill_v7 (one time)"],
        "fill_v7_times / new_v7(ms) loop": figures["corvane fill_v7_times (a time per row)"]
        / figures["corvane new_v7(ms) loop"],
        "fill_v7 / getentropy floor": figures["corvane fill_v7 (one time)"]
        / figures["floor: getentropy, 6 bytes a row"],
    }
    print("\nratios (goal: at most)")
    for label, value in ratios.items():
        goal = GOALS.get(label)
        verdict = "" if goal is None else f"  (goal {goal}: {'met' if value <= goal else 'missed'})"
        print(f"  {label:<66} {value:7.3f}{verdict}")
    if args.chart:
        bars = [charts.Bar(name, ns, charts.kind(name)) for name, ns in figures.items()]
        panel = charts.Panel(
            f"a column of {rows:,} v7 ids", "CPU ns per row, least of the runs, log scale", bars, log=True
        )
        charts.write(args.chart, "Columns of UUIDs beside DuckDB, Polars and the entropy floor", described, [panel])
        print(f"\nchart written to {args.chart}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
