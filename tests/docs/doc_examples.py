"""Running the examples of the Markdown files, and checking that each file is well
formed. The conventions an author follows are in docs/README.md.

Python and shell examples are found and run by Sybil; shell sessions are compared
with the output the text shows, exactly or, after a shape directive, by shape. The
structure check parses each file with markdown-it-py, as a renderer does, and reports
what a renderer would show other than the author meant: a code fence that never
closes or closes on a line with text after it, and table rows that fall out of their
table.
"""

from __future__ import annotations

import os
import re
import subprocess
import sys
import tempfile
from collections.abc import Iterator
from pathlib import Path

from markdown_it import MarkdownIt
from sybil import Document, Example, Sybil
from sybil.parsers.markdown import CodeBlockParser, PythonCodeBlockParser, SkipParser

ROOT = Path(__file__).resolve().parents[2]
# Folders that hold no Markdown of the project's own.
_NOT_SCANNED = {".git", ".venv", "build", "dist", ".pytest_cache", ".hypothesis", ".mypy_cache", "node_modules"}

SHELL_LANGUAGES = ("sh", "bash", "shell")
SHAPE_DIRECTIVE = "<!-- output: shape -->"
_PROMPT = "$ "
_SKIP_WITHOUT_REASON = re.compile(r"<!--\s*skip:\s*next\s*-->")


def markdown_files() -> list[Path]:
    """Every Markdown file of the project, sorted, relative paths from the root."""
    found = []
    for folder, subfolders, files in os.walk(ROOT):
        subfolders[:] = sorted(d for d in subfolders if d not in _NOT_SCANNED)
        found += [Path(folder, name).relative_to(ROOT) for name in files if name.endswith(".md")]
    return sorted(found)


def example_files() -> list[Path]:
    """The files whose examples run: the README and the docs."""
    return [path for path in markdown_files() if path == Path("README.md") or path.parts[0] == "docs"]


# --- structure --------------------------------------------------------------------------


def _fence_line(marker: str) -> re.Pattern[str]:
    """Lines that a renderer takes for a fence of the same character as `marker`."""
    return re.compile(rf" {{0,3}}{re.escape(marker[0])}{{3,}}")


def structure_errors(text: str) -> list[str]:
    """What a Markdown renderer would show other than the author meant."""
    errors = []
    lines = text.splitlines()
    for token in MarkdownIt("commonmark").enable("table").parse(text):
        if token.map is None:
            continue
        first, end = token.map
        if token.type == "fence":
            closing = lines[end - 1] if end - 1 > first else ""
            marker = token.markup
            if not re.fullmatch(rf" {{0,3}}{re.escape(marker[0])}{{{len(marker)},}}\s*", closing):
                errors.append(f"line {first + 1}: the code fence does not close")
            same_kind = _fence_line(marker)
            for number in range(first + 1, end - 1):
                if same_kind.match(lines[number]):
                    errors.append(
                        f"line {number + 1}: a fence line inside the code block that opens at line {first + 1} "
                        "(a closing fence takes nothing after it)"
                    )
        elif token.type == "paragraph_open":
            for number in range(first, end):
                if lines[number].lstrip().startswith("|"):
                    errors.append(f"line {number + 1}: a table row outside a table (a blank line or text broke it off)")
    if _SKIP_WITHOUT_REASON.search(text):
        errors.append('a skip directive without its reason: write <!-- skip: next "why it is not run" -->')
    return errors


# --- shell examples ---------------------------------------------------------------------


def _shape(text: str) -> str:
    """Text with every hex digit (so every decimal digit) made one placeholder: values
    that change per run keep only their form."""
    return re.sub(r"[0-9A-Fa-f]", "x", text)


def _session(source: str) -> Iterator[tuple[str, list[str]]]:
    """The commands of a shell block written as a session ("$ command" lines, each
    followed by its output), with the output lines shown under each."""
    command: str | None = None
    shown: list[str] = []
    lines = iter(source.splitlines())
    for line in lines:
        if line.startswith(_PROMPT):
            if command is not None:
                yield command, shown
            command, shown = line[len(_PROMPT) :], []
            while command.endswith("\\"):
                command = command[:-1] + "\n" + next(lines)
        elif command is not None:
            shown.append(line)
    if command is not None:
        yield command, shown


class ShellRunner:
    """Runs the shell examples of a document in one temporary folder of its own, with
    the interpreter running the tests first on PATH (so `corvane` is the installed
    command)."""

    def __init__(self) -> None:
        self._folders: dict[Document, tempfile.TemporaryDirectory[str]] = {}

    def folder(self, document: Document) -> str:
        if document not in self._folders:
            self._folders[document] = tempfile.TemporaryDirectory(prefix="corvane-doc-")
        return self._folders[document].name

    def close(self) -> None:
        for folder in self._folders.values():
            folder.cleanup()
        self._folders.clear()

    def _run(self, script: str, folder: str, shown: bool) -> subprocess.CompletedProcess[str]:
        """Runs `script`; its stdout and stderr together when they are `shown`, else
        stderr alone (a script may print a million lines)."""
        env = dict(os.environ, PATH=os.path.dirname(sys.executable) + os.pathsep + os.environ.get("PATH", ""))
        return subprocess.run(
            ["bash", "-o", "pipefail", "-c", script],
            cwd=folder,
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE if shown else subprocess.DEVNULL,
            stderr=subprocess.STDOUT if shown else subprocess.PIPE,
            text=True,
            timeout=300,
        )

    def __call__(self, example: Example) -> str | None:
        source: str = example.parsed
        folder = self.folder(example.document)
        if not any(line.startswith(_PROMPT) for line in source.splitlines()):
            # A script: every command must succeed; what it prints is not shown.
            result = self._run("set -e\n" + source, folder, shown=False)
            if result.returncode != 0:
                return f"the script failed with status {result.returncode}:\n{result.stderr}"
            return None
        preceding = example.document.text[: example.start].rstrip().splitlines()
        by_shape = bool(preceding) and preceding[-1].strip() == SHAPE_DIRECTIVE
        for command, shown in _session(source):
            got = self._run(command, folder, shown=True).stdout.splitlines()
            same = [_shape(x) for x in got] == [_shape(x) for x in shown] if by_shape else got == shown
            if not same:
                expected = "\n".join(shown)
                printed = "\n".join(got)
                how = "by shape" if by_shape else "exactly"
                return f"$ {command}\nexpected ({how}):\n{expected}\nprinted:\n{printed}"
        return None


SHELL = ShellRunner()


def _parsers() -> list[object]:
    return [
        PythonCodeBlockParser(),
        *(CodeBlockParser(language, SHELL) for language in SHELL_LANGUAGES),
        SkipParser(),
    ]


def examples(path: Path) -> list[Example]:
    """The examples of one file, in order; they share the file's namespace and folder."""
    sybil = Sybil(parsers=_parsers(), path=str(ROOT))  # type: ignore[arg-type]
    document = sybil.parse(ROOT / path)  # an absolute path stays as it is
    return list(document.examples())
