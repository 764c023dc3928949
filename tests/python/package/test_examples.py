"""The ctypes example, run against the package's own file (its default), reports what
the module computes for the same values."""

import os
import subprocess
import sys
import uuid

import corvane

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "examples", "ctypes_demo.py")


def test_ctypes_example_mints_and_reads_through_the_c_exports():
    out = subprocess.run([sys.executable, EXAMPLE], capture_output=True, text=True, check=True).stdout
    lines = out.splitlines()
    assert lines[0] == f"corvane {corvane.__version__}"
    rows = {}
    for line in lines[1:]:
        label, rest = line[:9].strip(), line[9:].split()
        rows[label] = (uuid.UUID(rest[0]), int(rest[2]), int(rest[5]) if len(rest) > 3 else None)

    assert rows["v4"][0].version == rows["v4"][1] == 4
    assert rows["v5"][0] == uuid.uuid5(uuid.NAMESPACE_DNS, "example.com")
    v7, version7, millis = rows["v7"]
    assert (version7, corvane.v7_unix_millis(v7)) == (7, millis)
    assert rows["v7 (SQL)"] == (corvane.v7_to_sql_order(v7), 7, millis)
    batch = [rows[f"batch[{i}]"][0] for i in range(4)]
    assert all(corvane.v7_unix_millis(b) == millis for b in batch)
    assert [b.int for b in batch] == sorted({b.int for b in batch})
