"""Standard streams: stdout's binary layer, stdin's, help text, error lines, and
quieting a stream whose writes failed. A failed read or write names its stream."""

from __future__ import annotations

import contextlib
import io
import os
import sys
from collections.abc import Iterator
from typing import Protocol, TextIO

from .exit_status import DataError


class Output(Protocol):
    """Where the subcommands write: stdout's binary layer."""

    def write(self, data: bytes | bytearray, /) -> int: ...

    def flush(self) -> None: ...


class OutputFailed(Exception):
    """A write to stdout failed (other than a closed pipe): one line, status 1."""


@contextlib.contextmanager
def _writing() -> Iterator[None]:
    try:
        yield
    except BrokenPipeError:
        raise
    except OSError as error:
        raise OutputFailed(f"cannot write standard output: {error.strerror or error}") from None


@contextlib.contextmanager
def _reading() -> Iterator[None]:
    try:
        yield
    except OSError as error:
        raise DataError(f"cannot read standard input: {error.strerror or error}") from None


class _Stdout:
    """Stdout's binary layer, its failures named."""

    def __init__(self, stream: Output) -> None:
        self._stream = stream

    def write(self, data: bytes | bytearray, /) -> int:
        with _writing():
            return self._stream.write(data)

    def flush(self) -> None:
        with _writing():
            self._stream.flush()


class Input(Protocol):
    """What `inspect` and `convert` read: stdin's binary layer."""

    def read1(self, size: int, /) -> bytes: ...

    def readline(self, size: int, /) -> bytes: ...


class _Stdin:
    """Stdin's binary layer, its failures named."""

    def __init__(self, stream: Input) -> None:
        self._stream = stream

    def read1(self, size: int, /) -> bytes:
        with _reading():
            return self._stream.read1(size)

    def readline(self, size: int, /) -> bytes:
        with _reading():
            return self._stream.readline(size)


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
    with _writing():
        stream.flush()
    buffer: Output | None = getattr(stream, "buffer", None)
    return _Stdout(buffer if buffer is not None else _TextAsBinary(stream))


def binary_stdin() -> tuple[Input, bool]:
    """Stdin's binary layer, and whether it is a terminal; a closed stdin (`<&-`) is a
    DataError."""
    stream = sys.stdin
    if stream is None:
        raise DataError("standard input is closed")
    buffer: Input | None = getattr(stream, "buffer", None)
    if buffer is None:  # a replaced sys.stdin that holds text only
        with _reading():
            buffer = io.BytesIO(stream.read().encode("utf-8", "surrogateescape"))
    return _Stdin(buffer), stream.isatty()


def write_text(text: str) -> None:
    """Text on stdout (help and version), flushed so that a failed write is seen."""
    if sys.stdout is None:
        raise DataError("standard output is closed")
    with _writing():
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
