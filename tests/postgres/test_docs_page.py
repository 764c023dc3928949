"""docs/postgres.md as a reader runs it: every `sql` block, in the page's order, in one
database of the reader's own (a role that is no superuser, on the preloaded server). A
block marked <!-- alternative: next "why" --> stands instead of the one before it: it runs
alone, in a fresh database of its own."""

import os
import re

import psycopg
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "docs", "postgres.md")
BLOCK = re.compile(
    r'(?:<!-- alternative: next "(?P<why>[^"]+)" -->\n)?^(?P<indent> *)```sql\n(?P<sql>.*?)\n(?P=indent)```$',
    re.S | re.M,
)


def sql_blocks():
    with open(PAGE, encoding="utf-8") as page:
        text = page.read()
    return [(text.count("\n", 0, found.start()) + 1, found["sql"], found["why"]) for found in BLOCK.finditer(text)]


def test_the_page_has_sql_blocks_and_marks_its_alternatives():
    blocks = sql_blocks()
    assert len(blocks) >= 8
    assert any(why for _, _, why in blocks)
    assert "CREATE EXTENSION corvane;" in blocks[0][1]


@pytest.fixture
def reader_database(preloaded_server):
    """Makes databases owned by a reader who is no superuser; returns their conninfo."""
    made = []
    with psycopg.connect(preloaded_server.conninfo, autocommit=True) as admin:
        admin.execute("DO $$ BEGIN CREATE ROLE reader LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$")

        def make():
            name = f"reader_{len(made)}"
            admin.execute(f"CREATE DATABASE {name} OWNER reader")
            made.append(name)
            return f"host={preloaded_server.folder} port=5432 user=reader dbname={name}"

        yield make
        for name in made:
            admin.execute(f"DROP DATABASE {name} WITH (FORCE)")


def test_the_pages_sql_runs_in_order(reader_database):
    ordered = reader_database()
    for line, sql, alternative in sql_blocks():
        with psycopg.connect(reader_database() if alternative else ordered, autocommit=True) as connection:
            try:
                connection.execute(sql)
            except psycopg.Error as error:
                pytest.fail(f"docs/postgres.md:{line}: {error}")
