"""Standard streams: stdout's binary layer, stdin's, and quieting stdout at the end."""

from __future__ import annotations

import io
import os
import sys
from typing import BinaryIO, Protocol, TextIO

from .exit_status import DataError


class Output(Protocol):
    """Where the subcommands write: stdout's binary layer."""

    def write(self, data: bytes | bytearray, /) -> int: ...

    def flush(self) -> None: ...


class _TextAsBinary:
    """For a replaced sys.stdout without a binary layer."""

    def __init__(self, stream: TextIO) -> None:
        self._stream = stream

    def write(self, data: bytes | bytearray, /) -> int:
        return self._stream.write(bytes(data).decode())

    def flush(self) -> None:
        self._stream.flush()


def binary_stdout() -> Output:
    """Stdout's binary layer; a closed stdout (`>&-`) is a DataError."""
    stream = sys.stdout
    if stream is None:
        raise DataError("standard output is closed")
    stream.flush()
    buffer: Output | None = getattr(stream, "buffer", None)
    return buffer if buffer is not None else _TextAsBinary(stream)


def binary_stdin() -> tuple[BinaryIO, bool]:
    """Stdin's binary layer, and whether it is a terminal; a closed stdin (`<&-`) is a
    DataError."""
    stream = sys.stdin
    if stream is None:
        raise DataError("standard input is closed")
    buffer: BinaryIO | None = getattr(stream, "buffer", None)
    if buffer is None:  # a replaced sys.stdin that holds text only
        buffer = io.BytesIO(stream.read().encode("utf-8", "surrogateescape"))
    return buffer, stream.isatty()


def silence_stdout() -> None:
    """Points stdout at /dev/null so that the interpreter's final flush of data the
    closed pipe did not take fails silently instead of printing a warning."""
    try:
        fd = sys.stdout.fileno()
    except (AttributeError, OSError, ValueError):
        return
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        os.dup2(devnull, fd)
    finally:
        os.close(devnull)


def report(message: str) -> None:
    """One line on stderr, if there is a stderr to write to."""
    if sys.stderr is not None:
        sys.stderr.write(message)
        sys.stderr.flush()
