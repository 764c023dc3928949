"""The Dask and PySpark recipes of docs/engines.md, run as written there: distinct ids,
strictly increasing ids within each partition, and a backfill whose ids carry each
row's own time. Spark runs in local mode bound to 127.0.0.1 and is stopped, its JVM
included, on every path."""

import os
import re
import shutil
import sys
import uuid

import pytest

from support.integration import integration_import, require

pytestmark = pytest.mark.dataframes


# Imported by fixtures, so that a run that leaves the dataframes marker out never needs them.
@pytest.fixture(scope="module")
def pa():
    return integration_import("pyarrow")


@pytest.fixture(scope="module")
def pd():
    return integration_import("pandas")


AT = 1_700_000_000_000
ROWS = 3000
PARTS = 3
RECIPES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "docs", "engines.md")


def recipe(name):
    """The namespace of the docs' code block that starts with "# recipe: <name>". It is
    run as a module of no importable name, so the engines ship its functions by value."""
    text = open(RECIPES).read()
    (code,) = re.findall(rf"```python\n# recipe: {name}\n(.*?)```", text, re.S)
    namespace = {"__name__": f"recipe_{name}"}
    exec(compile(code, f"docs/engines.md ({name})", "exec"), namespace)
    return namespace


def embedded_millis(value):
    return int.from_bytes(value[:6], "big")


def check_partition(ids, times=None):
    """Strictly increasing ids in row order, each at its row's time when given."""
    values = [bytes(v) for v in ids]
    assert all(a < b for a, b in zip(values, values[1:]))
    assert {uuid.UUID(bytes=v).version for v in values} == {7}
    if times is not None:
        assert [embedded_millis(v) for v in values] == times


def row_times():
    # Non-decreasing, with repeats: several rows per millisecond.
    return [AT + n * 7 // 3 for n in range(ROWS)]


# ---------------------------------------------------------------------------
# Dask


@pytest.mark.parametrize("scheduler", ["threads", "processes"])
def test_dask_map_partitions_adds_v7_ids(pa, pd, scheduler):
    dask = integration_import("dask")
    dd = integration_import("dask.dataframe")
    steps = recipe("dask")
    times = row_times()
    source = pd.DataFrame({"n": range(ROWS), "at": pd.to_datetime(times, unit="ms", utc=True)})
    frame = dd.from_pandas(source, npartitions=PARTS, sort=True)
    meta = frame._meta.assign(id=pd.Series(dtype=steps["UUID"]))
    steps_with_times = ((steps["with_v7_ids"], False), (steps["with_v7_ids_at"], True))
    # Every partition of both steps in one compute: one pool of worker processes.
    keyed = [frame.map_partitions(step, meta=meta).to_delayed() for step, _ in steps_with_times]
    computed = dask.compute(*[part for parts in keyed for part in parts], scheduler=scheduler)
    for index, (_, with_times) in enumerate(steps_with_times):
        parts = computed[index * PARTS : (index + 1) * PARTS]
        assert [len(p) for p in parts] == [ROWS // PARTS] * PARTS
        every_id = set()
        for part in parts:
            assert part["id"].dtype == steps["UUID"]
            ids = pa.array(part["id"]).storage.to_pylist()
            check_partition(ids, [times[n] for n in part["n"]] if with_times else None)
            every_id.update(ids)
        assert len(every_id) == ROWS


# ---------------------------------------------------------------------------
# PySpark


@pytest.fixture(scope="module")
def spark():
    integration_import("pyspark")
    if shutil.which("java") is None:
        require("no Java runtime on PATH (Debian's openjdk-17-jre-headless)")
    from pyspark import SparkContext
    from pyspark.sql import SparkSession

    os.environ["SPARK_LOCAL_IP"] = "127.0.0.1"
    os.environ["PYSPARK_PYTHON"] = sys.executable
    session = None
    try:
        session = (
            SparkSession.builder.master(f"local[{PARTS}]")
            .appName("corvane-tests")
            .config("spark.driver.bindAddress", "127.0.0.1")
            .config("spark.driver.host", "127.0.0.1")
            .config("spark.ui.enabled", "false")
            .config("spark.sql.session.timeZone", "UTC")
            .getOrCreate()
        )
        yield session
    finally:
        gateway = SparkContext._gateway
        if session is not None:
            session.stop()
        if gateway is not None:
            # The JVM outlives stop(); end it here rather than with the interpreter.
            gateway.shutdown()
            gateway.proc.kill()
            gateway.proc.wait()
            SparkContext._gateway = SparkContext._jvm = None


def test_spark_map_in_arrow_adds_v7_ids(spark):
    from pyspark.sql.types import BinaryType, StructField, StructType

    steps = recipe("spark")
    frame = spark.range(0, ROWS, numPartitions=PARTS).selectExpr(
        "id AS n", f"timestamp_millis({AT} + id * 7 DIV 3) AS at"
    )
    with_id = StructType(frame.schema.fields + [StructField("id", BinaryType())])
    times = row_times()
    for step, with_times in ((steps["v7_ids"], False), (steps["v7_ids_at"], True)):
        keyed = frame.mapInArrow(step, with_id)
        rows = keyed.selectExpr("spark_partition_id() AS part", "n", "id").collect()
        assert len(rows) == ROWS and len({r.id for r in rows}) == ROWS
        for part in range(PARTS):
            mine = sorted((r.n, r.id) for r in rows if r.part == part)
            assert mine, part
            check_partition([i for _, i in mine], [times[n] for n, _ in mine] if with_times else None)
