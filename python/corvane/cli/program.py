"""The run of one command line: parse it, run the subcommand, turn every way a run
can end into one exit status (and at most one line on stderr)."""

from __future__ import annotations

import argparse
import sys

from .commands import run_convert, run_inspect, run_new
from .exit_status import (
    EXIT_BAD_DATA,
    EXIT_BROKEN_PIPE,
    EXIT_INTERRUPTED,
    EXIT_OK,
    EXIT_USAGE,
    PREFIX,
    DataError,
    ShowText,
    UsageError,
    is_internal_failure,
    shown,
)
from .options import MarkedOperands, Parser, build_parser
from .reading import operand_chunks, stdin_chunks
from .streams import OutputFailed, binary_stdin, binary_stdout, report, silence_stdout, write_text


def _parse(
    parser: argparse.ArgumentParser, subparsers: dict[str, Parser], command_line: MarkedOperands
) -> argparse.Namespace:
    args, extra = parser.parse_known_args(command_line.argv)
    # argparse fills a trailing list of positionals at its first chance only, so UUIDs
    # that follow an option ("inspect A --json B", "convert to-sql --v7 -- -x") come back
    # unparsed, after the ones it took and in the order given. Of what comes back, an
    # unknown option starts with "-"; an operand after "--" was marked, and does not. The
    # first "--" may come back anywhere, and is dropped: every later one was marked. So a
    # "--" with nothing after it ends the options of any command, and `cmd ... -- "$@"`
    # runs with no arguments too.
    extra = [item for item in extra if item != "--"]
    unrecognized = extra if args.command == "new" else [item for item in extra if item.startswith("-")]
    if unrecognized:
        listed = " ".join(shown(command_line.unmarked(item)) for item in unrecognized)
        raise UsageError(f"unrecognized arguments: {listed}", subparsers[args.command].format_usage())
    if args.command != "new":
        args.uuids = [command_line.unmarked(item) for item in args.uuids + extra if item != "--"]
    return args


def _run(argv: list[str] | None) -> int:
    command_line = MarkedOperands(sys.argv[1:] if argv is None else list(argv))
    parser, subparsers = build_parser(command_line.unmarked)
    args = None
    out = None
    try:
        try:
            args = _parse(parser, subparsers, command_line)
        except ShowText as shown_text:
            write_text(shown_text.text)
            return EXIT_OK
        out = binary_stdout()
        if args.command == "new":
            run_new(args, out)
        else:
            if args.uuids:
                chunks, flush_each = operand_chunks(args.uuids, args.input_format), False
            else:
                stdin, flush_each = binary_stdin()
                chunks = stdin_chunks(stdin, flush_each, args.input_format)
            run = run_inspect if args.command == "inspect" else run_convert
            run(args, chunks, out, flush_each)
    except UsageError as error:
        usage = error.usage
        if usage is None and args is not None:  # found after parsing: the subcommand's
            usage = subparsers[args.command].format_usage()
        report(f"{usage or ''}{PREFIX}{error}\n")
        return EXIT_USAGE
    except DataError as error:
        if out is not None:
            out.flush()
        report(f"{PREFIX}{error}\n")
        return EXIT_BAD_DATA
    out.flush()
    return EXIT_OK


def main(argv: list[str] | None = None) -> int:
    """Runs the command line `argv` (default sys.argv[1:]); returns the exit status."""
    try:
        return _run(argv)
    except BrokenPipeError:
        silence_stdout()
        return EXIT_BROKEN_PIPE
    except KeyboardInterrupt:
        return EXIT_INTERRUPTED
    except (OutputFailed, RuntimeError) as error:
        # A failed write (a full disk, say), or the system's random source failing
        # inside the library: one line, like bad data. Output that could not be
        # written is dropped rather than retried at exit.
        silence_stdout()
        report(f"{PREFIX}{error}\n")
        return EXIT_BAD_DATA
    except BaseException as error:
        # The module's internal failure derives from BaseException so that it ends a
        # program; the one a user can meet here is an unreadable realtime clock.
        if not is_internal_failure(error):
            raise
        silence_stdout()
        report(f"{PREFIX}{error}\n")
        return EXIT_BAD_DATA
