"""corvane beside its peers: nanoseconds per UUID, measured side by side in one process.

Every figure is the median of several timed repeats (with their minimum and maximum),
and every row carries its ratio to the corvane function doing the same job, so a claim
about speed can be checked on any machine. Floors (the entropy call and a bare
uuid.UUID) are measured in the same run.
"""

from __future__ import annotations

import argparse
import datetime
import importlib
import os
import platform
import statistics
import sys
import timeit
import uuid
from dataclasses import dataclass
from typing import Callable

import charts

import corvane

UTC = datetime.timezone.utc
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=UTC)
NAME = "www.example.com"  # 15 bytes, so the v5 message is 31 bytes


@dataclass
class Row:
    group: str
    name: str
    ns: float
    low: float
    high: float
    std_type: str  # "yes", "no" or "" for rows that return no UUID
    baseline: str  # name of the corvane row this one is compared with


def optional(module: str):
    try:
        return importlib.import_module(module)
    except ImportError:
        return None


def time_ns(fn: Callable[[], object], per: int, repeat: int, budget: float) -> tuple[float, float, float]:
    """ns per unit: median, min and max over `repeat` runs of about `budget` seconds each."""
    timer = timeit.Timer(fn)
    number, elapsed = timer.autorange()
    number = max(1, round(number * budget / elapsed))
    runs = [t / number / per * 1e9 for t in timer.repeat(repeat, number)]
    return statistics.median(runs), min(runs), max(runs)


def returns_std(fn: Callable[[], object]) -> str:
    value = fn()
    if isinstance(value, list):
        value = value[0] if value else None
    if value is None or isinstance(value, (bytes, bytearray)):
        return ""
    return "yes" if isinstance(value, uuid.UUID) else "no"


def bare_uuid(value: int = 0x0123456789AB7CDE9F123456789ABCDE) -> uuid.UUID:
    """A uuid.UUID made without its constructor: the cheapest standard object possible."""
    u = object.__new__(uuid.UUID)
    object.__setattr__(u, "int", value)
    object.__setattr__(u, "is_safe", uuid.SafeUUID.unknown)
    return u


def v7_to_sql_python(u: uuid.UUID) -> uuid.UUID:
    r = u.int.to_bytes(16, "big")
    s = bytes(
        (
            *r[12:16],
            *r[10:12],
            (r[8] & 0x0F) << 4 | r[9] >> 4,
            (r[6] & 0xF0) | (r[9] & 0x0F),
            (r[8] & 0xC0) | (r[6] & 0x0F) << 2 | r[7] >> 6,
            (r[7] & 0x3F) << 2 | (r[8] >> 4 & 0x03),
            *r[0:6],
        )
    )
    return uuid.UUID(bytes=s)


class Bench:
    def __init__(self, repeat: int, budget: float) -> None:
        self.repeat = repeat
        self.budget = budget
        self.rows: list[Row] = []

    def add(self, group: str, name: str, fn: Callable[[], object], per: int = 1, baseline: str = "") -> Row:
        std = returns_std(fn)
        median, low, high = time_ns(fn, per, self.repeat, self.budget)
        row = Row(group, name, median, low, high, std, baseline)
        self.rows.append(row)
        print(f"  {group:<22} {name:<40} {median:10.1f} ns", file=sys.stderr)
        return row

    def find(self, group: str, name: str) -> Row:
        return next(r for r in self.rows if r.group == group and r.name == name)


def single_values(b: Bench) -> None:
    g = "single value"
    ns = uuid.NAMESPACE_DNS
    b.add(g, "corvane.new_v4", corvane.new_v4)
    b.add(g, "corvane.new_v5", lambda: corvane.new_v5(ns, NAME))
    b.add(g, "corvane.new_v6", corvane.new_v6)
    b.add(g, "corvane.new_v7", corvane.new_v7)
    b.add(g, "uuid.uuid4", uuid.uuid4, baseline="corvane.new_v4")
    b.add(g, "uuid.uuid5", lambda: uuid.uuid5(ns, NAME), baseline="corvane.new_v5")
    if uu := optional("uuid_utils"):
        b.add(g, "uuid_utils.uuid4", uu.uuid4, baseline="corvane.new_v4")
        b.add(g, "uuid_utils.uuid7", uu.uuid7, baseline="corvane.new_v7")
        compat = importlib.import_module("uuid_utils.compat")
        b.add(g, "uuid_utils.compat.uuid4", compat.uuid4, baseline="corvane.new_v4")
        b.add(g, "uuid_utils.compat.uuid7", compat.uuid7, baseline="corvane.new_v7")
    if u6 := optional("uuid6"):
        b.add(g, "uuid6.uuid6", u6.uuid6, baseline="corvane.new_v6")
        b.add(g, "uuid6.uuid7", u6.uuid7, baseline="corvane.new_v7")
    if fu := optional("fastuuid"):
        b.add(g, "fastuuid.uuid4", fu.uuid4, baseline="corvane.new_v4")
    if bp := optional("uuid_backport"):
        b.add(g, "uuid_backport.uuid6 (3.14 uuid)", bp.uuid6, baseline="corvane.new_v6")
        b.add(g, "uuid_backport.uuid7 (3.14 uuid)", bp.uuid7, baseline="corvane.new_v7")
    b.add(g, "floor: os.urandom(6)", lambda: os.urandom(6), baseline="corvane.new_v7")
    b.add(g, "floor: os.urandom(16)", lambda: os.urandom(16), baseline="corvane.new_v4")
    b.add(g, "floor: bare uuid.UUID", bare_uuid, baseline="corvane.new_v4")


def batches(b: Bench, n: int) -> None:
    g = f"batch of {n:,}"
    rng = range(n)
    buf = bytearray(16 * n)
    b.add(g, "corvane.new_v7_batch", lambda: corvane.new_v7_batch(n), per=n)
    b.add(g, "corvane.new_v6_batch", lambda: corvane.new_v6_batch(n), per=n)
    b.add(g, "corvane.fill_v7_bytes", lambda: corvane.fill_v7_bytes(buf), per=n, baseline="corvane.new_v7_batch")
    b.add(g, "corvane.fill_v6_bytes", lambda: corvane.fill_v6_bytes(buf), per=n, baseline="corvane.new_v6_batch")
    peers: list[tuple[str, Callable[[], object], str]] = [("uuid.uuid4", uuid.uuid4, "v7")]
    if uu := optional("uuid_utils"):
        compat = importlib.import_module("uuid_utils.compat")
        peers += [("uuid_utils.uuid7", uu.uuid7, "v7"), ("uuid_utils.compat.uuid7", compat.uuid7, "v7")]
    if u6 := optional("uuid6"):
        peers += [("uuid6.uuid6", u6.uuid6, "v6"), ("uuid6.uuid7", u6.uuid7, "v7")]
    if fu := optional("fastuuid"):
        peers += [("fastuuid.uuid7", fu.uuid7, "v7")]
    if bp := optional("uuid_backport"):
        peers += [("uuid_backport.uuid6", bp.uuid6, "v6"), ("uuid_backport.uuid7", bp.uuid7, "v7")]
    for name, fn, kind in peers:
        b.add(
            g,
            f"[{name}() for _ in range(n)]",
            lambda fn=fn: [fn() for _ in rng],
            per=n,
            baseline=f"corvane.new_{kind}_batch",
        )
    if fu:
        b.add(g, "fastuuid.uuid7_bulk(n)", lambda: fu.uuid7_bulk(n), per=n, baseline="corvane.new_v7_batch")
    b.add(g, "floor: bare uuid.UUID", bare_uuid, baseline="corvane.new_v7_batch")
    entropy = b.add(
        g, "floor: getentropy, 6 bytes/UUID", lambda: os.urandom(256), per=1, baseline="corvane.new_v7_batch"
    )
    # os.urandom(256) is one getentropy-sized read; scale it to the 6 bytes a v7 takes.
    entropy.ns, entropy.low, entropy.high = (x * 6 / 256 for x in (entropy.ns, entropy.low, entropy.high))


def fill_million(b: Bench) -> None:
    g = "fill of 1,000,000"
    n = 1_000_000
    buf = bytearray(16 * n)
    b.add(g, "corvane.fill_v7_bytes", lambda: corvane.fill_v7_bytes(buf), per=n)
    b.add(g, "corvane.fill_v6_bytes", lambda: corvane.fill_v6_bytes(buf), per=n)
    for size in (6, 8):
        row = b.add(
            g,
            f"floor: getentropy, {size} bytes/UUID",
            lambda: os.urandom(256),
            baseline=f"corvane.fill_v{7 if size == 6 else 6}_bytes",
        )
        row.ns, row.low, row.high = (x * size / 256 for x in (row.ns, row.low, row.high))


def inspection(b: Bench) -> None:
    g = "inspection"
    u = corvane.new_v7()
    b.add(g, "corvane.version", lambda: corvane.version(u))
    b.add(g, "corvane.v7_unix_millis", lambda: corvane.v7_unix_millis(u))
    b.add(g, "corvane.v7_timestamp", lambda: corvane.v7_timestamp(u))
    b.add(g, "corvane.v7_to_sql_order", lambda: corvane.v7_to_sql_order(u))
    b.add(g, "UUID.version", lambda: u.version, baseline="corvane.version")
    b.add(g, "Python: u.int >> 80", lambda: u.int >> 80, baseline="corvane.v7_unix_millis")
    b.add(
        g,
        "Python: EPOCH + timedelta(ms)",
        lambda: EPOCH + datetime.timedelta(milliseconds=u.int >> 80),
        baseline="corvane.v7_timestamp",
    )
    b.add(g, "Python: v7 to SQL order", lambda: v7_to_sql_python(u), baseline="corvane.v7_to_sql_order")


def ratio(row: Row, rows: list[Row]) -> float:
    base = next(r for r in rows if r.group == row.group and r.name == (row.baseline or row.name))
    return row.ns / base.ns


def table(rows: list[Row]) -> str:
    out = [
        "| group | implementation | uuid.UUID | ns per UUID (median) | min – max | × corvane |",
        "|---|---|:-:|--:|--:|--:|",
    ]
    for r in rows:
        base = f"{ratio(r, rows):.2f}" + ("" if not r.baseline else f" of `{r.baseline.removeprefix('corvane.')}`")
        out.append(f"| {r.group} | `{r.name}` | {r.std_type} | {r.ns:,.1f} | {r.low:,.1f} – {r.high:,.1f} | {base} |")
    return "\n".join(out)


def targets(b: Bench, sizes: list[int]) -> str:
    def ns(group: str, name: str) -> float:
        return b.find(group, name).ns

    s = "single value"
    lines = []

    def check(label: str, value: float, limit: float, at_most: bool = True) -> None:
        ok = value <= limit if at_most else value >= limit
        lines.append(f"| {label} | {value:.2f} | {'≤' if at_most else '≥'} {limit} | {'met' if ok else 'MISSED'} |")

    check("new_v7 / os.urandom(6)", ns(s, "corvane.new_v7") / ns(s, "floor: os.urandom(6)"), 1.15)
    check("new_v4 / os.urandom(16)", ns(s, "corvane.new_v4") / ns(s, "floor: os.urandom(16)"), 1.15)
    check("new_v7 / uuid.uuid4", ns(s, "corvane.new_v7") / ns(s, "uuid.uuid4"), 0.6)
    check("new_v4 / uuid.uuid4", ns(s, "corvane.new_v4") / ns(s, "uuid.uuid4"), 0.6)
    check("new_v5 / uuid.uuid5", ns(s, "corvane.new_v5") / ns(s, "uuid.uuid5"), 0.1)
    for n in sizes:
        g = f"batch of {n:,}"
        batch = ns(g, "corvane.new_v7_batch")
        std_peers = [
            r.ns for r in b.rows if r.group == g and r.std_type == "yes" and not r.name.startswith(("corvane", "floor"))
        ]
        check(f"new_v7_batch({n:,}) / fastest standard-UUID peer", batch / min(std_peers), 0.5)
        floor = ns(g, "floor: bare uuid.UUID") + ns(g, "floor: getentropy, 6 bytes/UUID")
        check(f"new_v7_batch({n:,}) / (bare UUID + entropy)", batch / floor, 1.3)
    f = "fill of 1,000,000"
    check(
        "fill_v7_bytes rate / getentropy bound",
        ns(f, "floor: getentropy, 6 bytes/UUID") / ns(f, "corvane.fill_v7_bytes"),
        0.9,
        at_most=False,
    )
    check(
        "fill_v6_bytes rate / getentropy bound",
        ns(f, "floor: getentropy, 8 bytes/UUID") / ns(f, "corvane.fill_v6_bytes"),
        0.9,
        at_most=False,
    )
    i = "inspection"
    check("version / UUID.version", ns(i, "corvane.version") / ns(i, "UUID.version"), 1.0)
    check("v7_unix_millis / u.int >> 80", ns(i, "corvane.v7_unix_millis") / ns(i, "Python: u.int >> 80"), 1.0)
    check("v7_to_sql_order / Python", ns(i, "corvane.v7_to_sql_order") / ns(i, "Python: v7 to SQL order"), 1.0)
    return "\n".join(["| target | ratio | bound | |", "|---|--:|--:|---|", *lines])


# The groups the chart shows: one value at a time, and the large batch; the table has every group.
CHART_GROUPS = ("single value", "batch of 100,000")


def label(row: Row) -> str:
    """A row's name, marked when what it returns is not a standard uuid.UUID."""
    return row.name + (" (not uuid.UUID)" if row.std_type == "no" else "")


def chart(rows: list[Row], path: str, machine: str) -> None:
    panels = [
        charts.Panel(
            group,
            "ns per UUID: median of the repeats, min–max (shorter is faster)",
            [charts.Bar(label(r), r.ns, charts.kind(r.name), r.low, r.high) for r in rows if r.group == group],
        )
        for group in CHART_GROUPS
    ]
    charts.write(path, "corvane in Python beside its peers and the floors", machine, panels)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--chart", metavar="PATH", help="also write the figures as a bar chart (SVG) to PATH")
    parser.add_argument("--repeat", type=int, default=7, help="timed repeats per row (default 7)")
    parser.add_argument("--budget", type=float, default=0.2, help="seconds per repeat (default 0.2)")
    parser.add_argument("--quick", action="store_true", help="fewer, shorter repeats (a smoke run)")
    args = parser.parse_args()
    if args.quick:
        args.repeat, args.budget = 3, 0.02
    b = Bench(args.repeat, args.budget)
    sizes = [1_000, 100_000]
    single_values(b)
    for n in sizes:
        batches(b, n)
    fill_million(b)
    inspection(b)

    cpu = next(
        (line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")),
        platform.processor(),
    )
    machine = (
        f"corvane {corvane.native_version()} on {cpu}, {os.cpu_count()} cores, "
        f"Python {platform.python_version()}, {platform.system()} {platform.release()}"
    )
    print(machine + "\n")
    print(table(b.rows))
    print()
    print(targets(b, sizes))
    if args.chart:
        chart(b.rows, args.chart, machine)
        print(f"\nchart written to {args.chart}")


if __name__ == "__main__":
    main()
