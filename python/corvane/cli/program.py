"""The run of one command line: parse it, run the subcommand, turn every way a run
can end into one exit status (and at most one line on stderr)."""

from __future__ import annotations

import argparse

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
from .options import Parser, build_parser
from .reading import operand_chunks, stdin_chunks
from .streams import OutputFailed, binary_stdin, binary_stdout, report, silence_stdout, write_text


def _parse(
    parser: argparse.ArgumentParser, subparsers: dict[str, Parser], argv: list[str] | None
) -> argparse.Namespace:
    args, extra = parser.parse_known_args(argv)
    # argparse fills a trailing list of positionals at its first chance only, so
    # UUIDs that follow an option ("inspect A --json B", "convert to-sql --v7 -- -x")
    # come back unparsed; after "--" they may start with "-". A "--" with nothing
    # after it ends the options of any command, so that `cmd ... -- "$@"` runs with
    # no arguments too.
    options_end = extra.index("--") if "--" in extra else len(extra)
    before, after = extra[:options_end], extra[options_end + 1 :]
    operands = before + after
    if operands and (args.command == "new" or any(item.startswith("-") for item in before)):
        raise UsageError(f"unrecognized arguments: {shown(' '.join(extra))}", subparsers[args.command].format_usage())
    if operands:
        args.uuids = args.uuids + operands
    return args


def _run(argv: list[str] | None) -> int:
    parser, subparsers = build_parser()
    args = None
    out = None
    try:
        try:
            args = _parse(parser, subparsers, argv)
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
