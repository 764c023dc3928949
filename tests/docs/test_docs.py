"""The Markdown files as readers meet them: each renders as written, and every Python
and shell example of the README and the docs runs against the installed package and
prints what the text shows."""

import re
import sys
import unittest

import pytest
from doc_examples import ROOT, SHELL, example_files, examples, markdown_files, structure_errors
from sybil.evaluators.skip import Skipper
from sybil.example import SybilFailure

# The row this run belongs to (the pipeline names it), read as the Python suite reads it: it
# may leave out the dataframe stacks, as under a preloaded AddressSanitizer runtime, where
# DuckDB's own C++ exceptions abort the process.
sys.path.insert(0, str(ROOT / "tests" / "python"))
from support.row import LEAVE_OUT, NAME  # noqa: E402

_DATAFRAME_IMPORT = re.compile(
    r"^(>>> )?(import|from) (polars|duckdb|pyarrow|corvane\.(polars|duckdb|arrow))\b|from corvane import arrow", re.M
)


def _cases():
    """One case per runnable example, with the directives just before it. Where the row
    leaves out the dataframe stacks, an example that imports one is skipped, and so is
    every later example of its file, which shares its namespace."""
    cases = []
    for path in example_files():
        pending = []
        needs_dataframes = False
        for example in examples(path):
            pending.append(example)
            needs_dataframes = needs_dataframes or bool(
                _DATAFRAME_IMPORT.search(example.document.text[example.start : example.end])
            )
            if not isinstance(example.region.evaluator, Skipper):
                marks = ()
                if needs_dataframes and "dataframes" in LEAVE_OUT:
                    marks = pytest.mark.skip(reason=f"left out on {NAME}: needs the dataframe stacks")
                cases.append(pytest.param(pending, id=f"{path}:{example.line}", marks=marks))
                pending = []
    return cases


@pytest.fixture(scope="module", autouse=True)
def _shell_folders():
    yield
    SHELL.close()


@pytest.mark.parametrize("path", markdown_files(), ids=str)
def test_markdown_renders_as_written(path):
    assert structure_errors((ROOT / path).read_text(encoding="utf-8")) == []


@pytest.mark.parametrize("steps", _cases())
def test_example_runs_as_written(steps):
    for example in steps:
        example.evaluate()


# The checks themselves, on small documents that show each fault.

FENCE = "```"
STRUCTURE_CASES = [
    # (Markdown, the errors found)
    (f"{FENCE}sh\necho hi\n{FENCE}\n", []),
    (f"{FENCE}sh\necho hi\n", ["line 1: the code fence does not close"]),
    (
        f"{FENCE}sh\necho hi\n{FENCE} Then text.\n\nMore.\n{FENCE}\n",
        [
            "line 3: a fence line inside the code block that opens at line 1 (a closing fence takes nothing after it)",
        ],
    ),
    (f"~~~markdown\n{FENCE}sh\necho hi\n{FENCE}\n~~~\n", []),  # a fence shown inside another kind
    (
        "| a | b |\n|---|---|\n| 1 | 2 |\n\nText.\n| 3 | 4 |\n",
        [
            "line 6: a table row outside a table (a blank line or text broke it off)",
        ],
    ),
    ("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n", []),
    (
        f"<!-- skip: next -->\n{FENCE}sh\nfalse\n{FENCE}\n",
        [
            'a skip directive without its reason: write <!-- skip: next "why it is not run" -->',
        ],
    ),
]


@pytest.mark.parametrize("text, errors", STRUCTURE_CASES)
def test_structure_check_finds_what_renders_wrongly(text, errors):
    assert structure_errors(text) == errors


EXAMPLE_CASES = [
    # (Markdown, whether its examples pass)
    (f"{FENCE}sh\n$ corvane new 5 --name example.com\ncfbff0d1-9375-5685-968c-48ce8b15ae17\n{FENCE}\n", True),
    (f"{FENCE}sh\n$ corvane new 5 --name example.com\ncfbff0d1-9375-5685-968c-48ce8b15ae18\n{FENCE}\n", False),
    (f"{FENCE}sh\n$ corvane new 7\n01a27ca3-1a6c-7000-8020-c4ce3df4771a\n{FENCE}\n", False),  # per run, shown exactly
    (f"<!-- output: shape -->\n{FENCE}sh\n$ corvane new 7\n01a27ca3-1a6c-7000-8020-c4ce3df4771a\n{FENCE}\n", True),
    (
        f"<!-- output: shape -->\n{FENCE}sh\n$ corvane new 7 -n 2\n01a27ca3-1a6c-7000-8020-c4ce3df4771a\n{FENCE}\n",
        False,
    ),
    (
        f"<!-- output: shape -->\n{FENCE}sh\n$ corvane new 7 --format int\n01a27ca3-1a6c-7000-8020-c4ce3df4771a\n{FENCE}\n",
        False,
    ),
    (f"{FENCE}sh\n$ corvane inspect xyz\ncorvane: error: argument 1: not a UUID: 'xyz'\n{FENCE}\n", True),  # stderr too
    (f"{FENCE}sh\ncorvane new 7 -n 3 > ids.txt\ntest $(wc -l < ids.txt) = 3\n{FENCE}\n", True),  # a script
    (f"{FENCE}sh\ncorvane new 7 -n 3 > ids.txt\ntest $(wc -l < ids.txt) = 4\necho later\n{FENCE}\n", False),
    (f"{FENCE}python\n>>> import corvane\n>>> corvane.new_v7().version\n7\n{FENCE}\n", True),
    (f"{FENCE}python\n>>> import corvane\n>>> corvane.new_v7().version\n6\n{FENCE}\n", False),
    (f"{FENCE}python\nimport corvane\nassert corvane.new_v4().version == 4\n{FENCE}\n", True),
    (f'<!-- skip: next "never run" -->\n{FENCE}sh\nfalse\n{FENCE}\n', True),
]


@pytest.mark.parametrize("text, passes", EXAMPLE_CASES)
def test_examples_fail_when_the_text_and_the_run_differ(tmp_path, text, passes):
    page = tmp_path / "page.md"
    page.write_text(text)
    failures = []
    for example in examples(page):
        try:
            example.evaluate()
        except SybilFailure as failure:
            failures.append(failure)
        except unittest.SkipTest:
            pass
    assert (failures == []) == passes, failures
