"""`corvane convert`: values moved to and from SQL Server order."""

import uuid

import pytest

import corvane
from corvane import sqlserver
from support.cli import CONVERSIONS, run


@pytest.mark.parametrize("version", sorted(CONVERSIONS))
@pytest.mark.parametrize("param", [False, True], ids=["sql-value", "driver-param"])
def test_convert_agrees_with_the_module_and_round_trips(capsys, monkeypatch, version, param):
    mint, to_sql, _ = CONVERSIONS[version]
    values = [mint() for _ in range(5)] + [mint(0), mint(1_000)]
    flags = [f"--v{version}"] + (["--param"] if param else [])
    code, lines, _ = run(capsys, monkeypatch, "convert", "to-sql", *flags, *values)
    assert code == 0
    expected = [to_sql(v) for v in values]
    if param:
        expected = [sqlserver.to_driver(v) for v in expected]
    assert lines == [str(v) for v in expected]
    # Back again, from arguments and from stdin alike.
    code, back, _ = run(capsys, monkeypatch, "convert", "from-sql", *flags, stdin="\n".join(lines) + "\n")
    assert code == 0 and back == [str(v) for v in values]


def test_driver_param_stores_the_sql_order_bytes(capsys, monkeypatch):
    # pyodbc binds a uuid.UUID through bytes_le: what it stores for the printed
    # parameter must be the SQL-order bytes, which sort by time in the server.
    values = [corvane.new_v7(1_000) for _ in range(4)] + [corvane.new_v7(999)]
    code, lines, _ = run(capsys, monkeypatch, "convert", "to-sql", "--v7", "--param", *values)
    assert code == 0
    stored = [uuid.UUID(line).bytes_le for line in lines]
    assert stored == [corvane.v7_to_sql_order(v).bytes for v in values]
    server_key = lambda b: b[10:16] + b[8:10] + b[6:8] + b[4:6] + b[0:4]  # noqa: E731
    order = sorted(range(len(values)), key=lambda i: server_key(stored[i]))
    assert order == sorted(range(len(values)), key=lambda i: values[i])
