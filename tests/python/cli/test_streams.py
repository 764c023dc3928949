"""Help, the entry points, pipes and signals, run in child processes."""

import re
import shlex
import shutil
import signal
import subprocess
import sys
import sysconfig
import uuid

import pytest

import corvane
from support.cli import GOOD, SAMPLE_V7, run


def help_text(capsys, monkeypatch, *command):
    code, lines, _ = run(capsys, monkeypatch, *command, "--help")
    assert code == 0
    return "\n".join(lines)


def test_help_documents_exit_codes(capsys, monkeypatch):
    text = help_text(capsys, monkeypatch)
    for code in ("0", "1", "2", "130", "141"):
        assert re.search(rf"^\s+{code}\s+\S", text, re.MULTILINE), code


@pytest.mark.parametrize("command", [[], ["new"], ["inspect"], ["convert"]])
def test_help_examples_run(capsys, monkeypatch, command):
    # Every example shown without a redirection or a pipe must run as written.
    examples = [
        re.split(r"\s{2,}", line.strip())[0]
        for line in help_text(capsys, monkeypatch, *command).splitlines()
        if line.startswith("  corvane ")
    ]
    runnable = [e for e in examples if not set(e) & set("<>|")]
    assert runnable, examples
    for example in runnable:
        code, lines, err = run(capsys, monkeypatch, *shlex.split(example)[1:], stdin="")
        assert code == 0 and lines and err == "", example


def console_script():
    """The installed `corvane` command: a script beside the interpreter, or on Windows
    corvane.exe in the installation's Scripts folder."""
    return shutil.which("corvane", path=sysconfig.get_path("scripts"))


# What a user meets through either way in, with the exit statuses: 0 for a run, 1 for bad
# data, 2 for a command line that cannot run (on Windows, corvane.exe under wine).
ENTRY_CASES = [
    (["convert", "to-sql", "--v7"], f"{GOOD}\n", 0, lambda out, err: out == f"{corvane.v7_to_sql_order(SAMPLE_V7)}\n"),
    (["--version"], None, 0, lambda out, err: out.strip() == f"corvane {corvane.__version__}"),
    (["new", "7", "-n", "3"], None, 0, lambda out, err: [uuid.UUID(line).version for line in out.split()] == [7] * 3),
    (["inspect", GOOD], None, 0, lambda out, err: " version=7 " in out),
    (["convert", "to-sql", "--v7", "xyz"], None, 1, lambda out, err: "argument 1: not a UUID: 'xyz'" in err),
    (["new", "4", "--at", "0"], None, 2, lambda out, err: "usage: corvane new" in err),
]


@pytest.mark.parametrize("entry", ["module", "script"])
def test_entry_points_run_the_same_command_line(entry):
    command = [sys.executable, "-m", "corvane"] if entry == "module" else [console_script()]
    for argv, stdin, status, good in ENTRY_CASES:
        proc = subprocess.run(command + argv, input=stdin, capture_output=True, text=True, timeout=60)
        assert proc.returncode == status and good(proc.stdout, proc.stderr), (argv, proc.stdout, proc.stderr)


@pytest.mark.parametrize("argv", [["new", "7", "-n", "2000000"], ["new", "4", "-n", "500000"], ["inspect"]])
def test_closed_pipe_ends_quietly(tmp_path, argv):
    # Input from a file: enough for `inspect` to write well past any pipe buffer.
    source = tmp_path / "in.txt"
    source.write_text((GOOD + "\n") * 200_000)
    with open(source, "rb") as stdin:
        proc = subprocess.Popen(
            [sys.executable, "-m", "corvane", *argv], stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
    first = proc.stdout.readline()
    proc.stdout.close()
    err = proc.stderr.read().decode()
    assert proc.wait(timeout=120) == 141
    assert uuid.UUID(first.decode().split()[0]) and err == ""


@pytest.mark.posix("SIGINT is sent with send_signal")
def test_interrupt_exits_130_without_traceback():
    # The child gets SIGINT at its default disposition whatever this run inherited: a shell
    # without job control starts background commands with it ignored, and CPython keeps an
    # ignored SIGINT ignored.
    proc = subprocess.Popen(
        [sys.executable, "-m", "corvane", "new", "4", "-n", "100000000"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL),
    )
    proc.stdout.readline()  # it is minting now
    proc.send_signal(signal.SIGINT)
    _, err = proc.communicate(timeout=120)
    assert proc.returncode == 130 and b"Traceback" not in err
