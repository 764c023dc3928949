"""UUID columns in Polars, pyarrow and DuckDB through corvane's column kernels, beside
the peers each goal names, on one million rows, in one run: each line gives the two
times, their ratio and the goal the ratio is held to.

Times are the process's CPU time (every thread's), the least of several repeats, so an
engine that works on several threads is charged for all of them. The PyPI Polars UUID
plugins are peers, measured only: polars-uuid is imported here when it is installed,
polars-uuid-plugin (whose module has the same name) in a child process from the folder
given by --plugin-path. bench/dataframes.sh installs both where they belong.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import time
from collections.abc import Callable
from pathlib import Path

import duckdb
import numpy as np
import polars as pl
import pyarrow as pa

import corvane.duckdb
import corvane.polars
from corvane import arrow

sys.path.insert(0, str(Path(__file__).resolve().parent))
from machine import describe  # noqa: E402

AT = 1_700_000_000_000


def cpu_seconds(run: Callable[[], object], repeat: int) -> float:
    best = float("inf")
    for _ in range(repeat):
        start = time.process_time()
        run()
        best = min(best, time.process_time() - start)
    return best


def line(label: str, ours: float, theirs: float, goal: float | None, peer: str) -> dict:
    ratio = ours / theirs
    verdict = "" if goal is None else ("met" if ratio <= goal else "MISSED")
    shown_goal = "" if goal is None else f"<= {goal:g}"
    print(
        f"{label:<46} {ours * 1e3:9.1f} ms  {theirs * 1e3:9.1f} ms  {ratio:7.3f}  {shown_goal:<8} {verdict}  ({peer})"
    )
    return {"what": label, "ours_s": ours, "peer_s": theirs, "ratio": ratio, "goal": goal, "peer": peer}


# --- the peers in a child process ---------------------------------------------------------

CHILD = r"""
import json, sys, time
import polars as pl
import polars_uuid as pu
rows, repeat = int(sys.argv[1]), int(sys.argv[2])
def cpu(run):
    best = float("inf")
    for _ in range(repeat):
        start = time.process_time(); run(); best = min(best, time.process_time() - start)
    return best
frame = pl.DataFrame({"i": pl.int_range(rows, eager=True)})
figures = {}
if hasattr(pu, "uuid7"):
    figures["v7"] = cpu(lambda: frame.select(pu.uuid7("i")))
    texts = frame.select(pu.uuid7("i"))
    figures["parse"] = cpu(lambda: texts.select(pu.is_valid_uuid(pl.col("i"))))
print(json.dumps(figures))
"""


def plugin_package(path: str | None, rows: int, repeat: int) -> dict:
    if not path:
        return {}
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([path, *sys.path]))
    done = subprocess.run(
        [sys.executable, "-c", CHILD, str(rows), str(repeat)], env=env, capture_output=True, text=True, check=True
    )
    return json.loads(done.stdout)


# --- the measurements ---------------------------------------------------------------------


def polars_lines(rows: int, repeat: int, plugin_path: str | None) -> list[dict]:
    try:
        import polars_uuid as pu
    except ImportError:
        pu = None
    other = plugin_package(plugin_path, rows, repeat)
    ids = pl.Series("id", arrow.v7_array(rows).storage)
    frame = pl.DataFrame(
        {
            "id": ids,
            "at": pl.Series("at", pa.array(np.arange(AT, AT + rows // 10, 0.1).astype(np.int64)[:rows])).cast(
                pl.Datetime("ms", "UTC")
            ),
        }
    )
    texts = frame.select(pl.col("id").uuid.to_text())
    halves = pl.DataFrame(
        {
            "high": pl.int_range(rows, eager=True, dtype=pl.UInt64),
            "low": pl.int_range(rows, eager=True, dtype=pl.UInt64),
        }
    )
    ours_v7_at = cpu_seconds(lambda: frame.select(corvane.polars.v7_at("at")), repeat)
    ours_to_text = cpu_seconds(lambda: frame.select(pl.col("id").uuid.to_text()), repeat)
    ours_from_text = cpu_seconds(lambda: texts.select(pl.col("id").uuid.from_text()), repeat)
    # The peers' nearest equivalents: a v7 column with no time given; text from the
    # value's bits (two UInt64 halves); a check that parses each text.
    v7_peers, text_peers, parse_peers = {}, {}, {}
    if pu is not None:
        v7_peers["polars-uuid uuid_v7_now"] = cpu_seconds(lambda: halves.select(pu.uuid_v7_now()), repeat)
        text_peers["polars-uuid u64_pair_to_uuid"] = cpu_seconds(
            lambda: halves.select(pu.u64_pair_to_uuid(high_bits="high", low_bits="low")), repeat
        )
        parse_peers["polars-uuid is_uuid"] = cpu_seconds(lambda: texts.select(pu.is_uuid("id")), repeat)
    if "v7" in other:
        v7_peers["polars-uuid-plugin uuid7"] = other["v7"]
        parse_peers["polars-uuid-plugin is_valid_uuid"] = other["parse"]
    found = []
    for label, ours, peers, goal in (
        ("Polars v7_at / fastest plugin v7", ours_v7_at, v7_peers, 0.5),
        ("Polars to_text / fastest plugin's text", ours_to_text, text_peers, 0.7),
        ("Polars from_text / fastest plugin's parse", ours_from_text, parse_peers, 0.7),
    ):
        if not peers:
            print(f"{label:<46} {ours * 1e3:9.1f} ms  (no Polars UUID plugin installed)")
            continue
        name = min(peers, key=peers.__getitem__)
        found.append(line(label, ours, peers[name], goal, name))
    return found


def pyarrow_lines(rows: int, repeat: int) -> list[dict]:
    column = arrow.v7_array(rows)
    source = np.frombuffer(column.storage.buffers()[1], np.uint8)

    def floor() -> None:
        out = np.frombuffer(pa.allocate_buffer(36 * rows), np.uint8)
        out.fill(ord("-"))
        out[: 16 * rows] = source

    ours = cpu_seconds(lambda: arrow.to_text(column), repeat)
    objects = cpu_seconds(lambda: [str(u) for u in column.to_pylist()], 1)
    return [
        line("pyarrow to_text / str() of to_pylist()", ours, objects, 0.05, "uuid.UUID objects"),
        line("pyarrow to_text / 36-byte memset-and-copy", ours, cpu_seconds(floor, repeat), 1.2, "numpy floor"),
    ]


def duckdb_lines(rows: int, repeat: int) -> list[dict]:
    con = duckdb.connect()
    corvane.duckdb.register(con)
    mint = "CREATE OR REPLACE TEMP TABLE minted AS SELECT range AS i, {} AS u FROM range({})"
    theirs = cpu_seconds(lambda: con.execute(mint.format("uuidv7()", rows)), repeat)
    ours = cpu_seconds(lambda: con.execute(mint.format("uuid7(now())", rows)), repeat)
    inversions = (
        "SELECT count(*) FILTER (WHERE u < before) FROM (SELECT u, lag(u) OVER (ORDER BY i) AS before FROM minted)"
    )
    con.execute("SET threads = 1")
    con.execute(mint.format("uuid7(now())", rows))
    ours_inverted = con.execute(inversions).fetchall()[0][0]
    con.execute(mint.format("uuidv7()", rows))
    their_inverted = con.execute(inversions).fetchall()[0][0]
    con.execute("RESET threads")
    found = [line("DuckDB uuid7(now()) / uuidv7()", ours, theirs, 1.5, "DuckDB uuidv7()")]
    print(f"{'':<46} adjacent inversions in one thread: corvane {ours_inverted}, DuckDB {their_inverted}")
    found[-1]["inversions"] = {"corvane": ours_inverted, "duckdb": their_inverted}
    con.execute(f"CREATE OR REPLACE TEMP TABLE ids AS SELECT uuidv7() AS u FROM range({rows})")
    theirs = cpu_seconds(lambda: con.execute("SELECT max(uuid_extract_timestamp(u)) FROM ids").fetchall(), repeat)
    ours = cpu_seconds(lambda: con.execute("SELECT max(uuid_unix_ms(u)) FROM ids").fetchall(), repeat)
    found.append(line("DuckDB uuid_unix_ms / uuid_extract_timestamp", ours, theirs, 1.5, "DuckDB built-in"))
    # What any vectorized Python function costs DuckDB: one that hands back nulls.
    con.create_function(
        "nothing",
        lambda u: pa.nulls(len(u), pa.int64()),
        [duckdb.sqltypes.UUID],
        duckdb.sqltypes.BIGINT,
        type=duckdb.func.PythonUDFType.ARROW,
        null_handling=duckdb.func.FunctionNullHandling.SPECIAL,
    )
    floor = cpu_seconds(lambda: con.execute("SELECT max(nothing(u)) FROM ids").fetchall(), repeat)
    found.append(
        line("DuckDB no-op Python function / built-in", floor, theirs, None, "the floor of any Python function")
    )
    return found


def plugin_probe_lines(rows: int, repeat: int, probe: str | None) -> list[dict]:
    """What a Polars plugin would save over the namespace: the same column passed through a
    C plugin that hands it back and through a Python batch function over Arrow."""
    if not probe:
        return []
    from polars.plugins import register_plugin_function

    frame = pl.DataFrame({"id": pl.Series("id", arrow.v7_array(rows).storage)})

    def plugin() -> pl.Expr:
        return register_plugin_function(
            plugin_path=probe, function_name="identity", args=[pl.col("id")], is_elementwise=True
        )

    def batches() -> pl.Expr:
        return pl.col("id").map_batches(
            lambda s: pl.Series(s.name, pa.chunked_array(s)), pl.Binary, is_elementwise=True
        )

    found = []
    kernel = cpu_seconds(lambda: frame.select(pl.col("id").uuid.to_text()), repeat)
    for engine in ("in-memory", "streaming"):
        through_plugin = cpu_seconds(lambda: frame.lazy().select(plugin()).collect(engine=engine), repeat)
        through_batches = cpu_seconds(lambda: frame.lazy().select(batches()).collect(engine=engine), repeat)
        saved = through_batches - through_plugin
        print(
            f"{'Polars pass-through, ' + engine:<46} plugin {through_plugin * 1e3:7.2f} ms, batches over Arrow "
            f"{through_batches * 1e3:7.2f} ms: a plugin would save {saved / kernel:6.1%} of to_text's {kernel * 1e3:.1f} ms"
        )
        found.append(
            {
                "what": f"pass-through {engine}",
                "plugin_s": through_plugin,
                "batches_s": through_batches,
                "to_text_s": kernel,
            }
        )
    return found


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--plugin-path", help="folder where polars-uuid-plugin is installed (pip --target)")
    parser.add_argument("--probe", help="bench/polars_plugin_probe.cpp built as a shared object")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    print(f"{args.rows:,} rows; CPU time, least of {args.repeat}; {describe()}")
    print(f"Polars {pl.__version__}, pyarrow {pa.__version__}, DuckDB {duckdb.__version__}")
    print(f"{'what':<46} {'corvane':>12}  {'peer':>12}  {'ratio':>7}  goal")
    figures = polars_lines(args.rows, args.repeat, args.plugin_path)
    figures += pyarrow_lines(args.rows, args.repeat)
    figures += duckdb_lines(args.rows, args.repeat)
    figures += plugin_probe_lines(args.rows, args.repeat, args.probe)
    if args.json:
        Path(args.json).write_text(json.dumps(figures, indent=2) + "\n")


if __name__ == "__main__":
    main()
