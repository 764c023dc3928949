"""Standard streams: stdout's binary layer, stdin's, help text, error lines, and
quieting a stream whose writes failed."""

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


def write_text(text: str) -> None:
    """Text on stdout (help and version), flushed so that a failed write is seen."""
    if sys.stdout is None:
        raise DataError("standard output is closed")
    sys.stdout.write(text)
    sys.stdout.flush()


def _silence(stream: TextIO | None) -> None:
    """Points `stream`'s file descriptor at /dev/null, so that the interpreter's final
    flush of data that could not be written fails silently instead of printing a
    warning and changing the exit status."""
    try:
        fd = stream.fileno()  # type: ignore[union-attr]
    except (AttributeError, OSError, ValueError):
        return
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        os.dup2(devnull, fd)
    finally:
        os.close(devnull)


def silence_stdout() -> None:
    _silence(sys.stdout)


def report(message: str) -> None:
    """One line on stderr. When stderr is closed or its write fails, nothing is said
    anywhere else: the exit status alone tells what happened."""
    stream = sys.stderr
    if stream is None:
        return
    try:
        stream.write(message)
        stream.flush()
    except (OSError, ValueError):
        _silence(stream)
