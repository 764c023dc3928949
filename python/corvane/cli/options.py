"""The command line: the parser of the three subcommands, their options and help."""

from __future__ import annotations

import argparse
import ast
import re
from collections.abc import Callable
from typing import Any, NoReturn

import corvane

from .exit_status import ShowText, UsageError, shown
from .formatting import FORMATS
from .inspection import LAYOUTS
from .text_forms import INPUT_FORMS

_MAIN_EPILOG = """\
examples:
  corvane new 7                          one version 7 UUID, now
  corvane new 7 -n 1000000 > ids.txt     a million, strictly increasing
  corvane new 6 --at 2024-05-01T12:00:00Z --sql
  corvane new 5 --namespace dns --name example.com
  corvane inspect 0190163d-8694-739b-aea5-966c26f8ad91
  corvane inspect --json < ids.txt
  corvane convert to-sql --v7 0190163d-8694-739b-aea5-966c26f8ad91

exit status:
  0    success
  1    bad data or a failed run: a UUID (argument or stdin line) that does not
       parse or is of the wrong version, the clock or the counter outside the
       version's range, a failed read or write, a failure of the random source;
       one line on stderr says what, and everything printed before stays printed
  2    usage error: an unknown command or option, a missing or conflicting
       option, an option value that does not parse or is out of range
  130  interrupted (Ctrl-C)
  141  the reader of stdout went away (for instance `| head`)

Run `corvane COMMAND --help` for the options of each command.
"""

_NEW_EPILOG = """\
Values of one run are distinct; version 7 values of one run strictly increase. With
--at, a version 7 run longer than the counter's 67,108,864 values per millisecond
carries on into the following milliseconds.

Version 5 is deterministic: -n does not apply (give --name several times for several
names, one value each, in order). A name is hashed as the bytes given.

--at takes Unix milliseconds (1714564800000) or ISO 8601 (2024-05-01T12:00:00Z,
2024-05-01T14:00+02:00, 2024-05-01, +10889-08-02T05:31:50.655Z); a time without an
offset is UTC, and a time is taken to the millisecond that holds it (rounded down). A
bare number is milliseconds; one ISO 8601 also reads as a date (2024, 2024122,
20240501) is refused as ambiguous.

formats:
  canonical  0190163d-8694-739b-aea5-966c26f8ad91
  hex        0190163d8694739baea5966c26f8ad91
  int        the 128-bit value in decimal

examples:
  corvane new 4 -n 5
  corvane new 7 -n 1000000 --format hex > ids.txt
  corvane new 7 --at 1714564800000 --sql
  corvane new 5 --namespace url --name https://example.com/ --name https://example.org/
"""

_INSPECT_EPILOG = """\
Each line of output describes one UUID:
  UUID version=N variant=NAME rfc=true|false time=ISO|none unix_ms=MS|none
variant is ncs, rfc9562, microsoft or future; rfc tells whether the value is an
RFC 9562 UUID of its version in the layout read; time and unix_ms are given for
version 6 and 7 values only, unix_ms negative before 1970 (version 6 reaches back
to 1582). --layout sql reads values held in SQL Server order (the output of
`corvane new --sql` or `convert to-sql`). --json prints the same facts as one JSON
object per line, with null for no time. Input may be in any form `corvane new
--format` prints, or canonical in braces or after urn:uuid:. 32 decimal digits are
both hex digits and an integer, and are refused unless --input-format says which (or
both read as the same value); --input-format FORM reads that form only.

examples:
  corvane inspect 0190163d-8694-739b-aea5-966c26f8ad91
  corvane new 7 -n 3 | corvane inspect --json
  corvane new 7 --format int | corvane inspect --input-format int
  corvane inspect --layout sql 26f8ad91-966c-ea75-8e6e-0190163d8694
"""

_CONVERT_EPILOG = """\
to-sql prints the canonical text of the SQL-order value: its 16 bytes are the bytes
SQL Server should store. Use it where bytes go in as they are: a binary(16)
parameter, or CONVERT(uniqueidentifier, 0x...) with the hex of those bytes.

--param prints instead the value to bind as a uniqueidentifier parameter through
Python drivers (pyodbc, pymssql), which store a UUID with its first three fields
byte-swapped: binding the printed value stores exactly the SQL-order bytes. With
from-sql, --param reads values as such a driver returns them from the column.

Input must be of the version named: a version 6 or 7 UUID for to-sql, a value
recognised as SQL-order version 6 or 7 for from-sql. It is read in the forms inspect
reads; --input-format FORM reads that form only.

examples:
  corvane convert to-sql --v7 0190163d-8694-739b-aea5-966c26f8ad91
  corvane convert to-sql --v7 --param < ids.txt
  corvane convert from-sql --v7 26f8ad91-966c-ea75-8e6e-0190163d8694
"""


# argparse quotes the values it refuses with repr(), whatever their length, and names
# an ambiguous option as given, value and all.
_REPR_QUOTED = re.compile(r"'(?:[^'\\]|\\.)*'|" r'"(?:[^"\\]|\\.)*"')
_AMBIGUOUS = re.compile(r"(ambiguous option: )(.*)( could match .*)", re.DOTALL)


def quoted_as_shown(message: str, unmarked: Callable[[str], str] = str) -> str:
    """An argparse error message with the values it names quoted as every error line
    quotes them (see `shown`), each operand's mark taken off (see MarkedOperands)."""

    def requoted(literal: re.Match[str]) -> str:
        try:
            value = ast.literal_eval(literal[0])
        except (ValueError, SyntaxError):  # quotes that are not a repr()
            return literal[0]
        return shown(unmarked(value)) if isinstance(value, str) else literal[0]

    ambiguous = _AMBIGUOUS.fullmatch(message)
    if ambiguous is not None:
        return ambiguous[1] + shown(ambiguous[2]) + ambiguous[3]
    return _REPR_QUOTED.sub(requoted, message)


class MarkedOperands:
    """A command line, its operands after "--" marked for argparse.

    Every argument after the first "--" is an operand, whatever it looks like ("-x" and
    "--" included). argparse knows that, but which later "--" it drops, and from which
    list, differs between Python versions. So argparse sees one "--", and every argument
    after it that starts with "-" behind a mark, a prefix no argument of this command line
    has: a plain operand to every version. `unmarked` takes the mark off again."""

    def __init__(self, argv: list[str]) -> None:
        self.mark = "\0"  # an argument of a real command line holds no NUL
        while any(item.startswith(self.mark) for item in argv):
            self.mark += "\0"
        end = argv.index("--") + 1 if "--" in argv else len(argv)
        self.argv = argv[:end] + [self.mark + item if item.startswith("-") else item for item in argv[end:]]

    def unmarked(self, item: str) -> str:
        return item[len(self.mark) :] if item.startswith(self.mark) else item


class _ShowHelp(argparse.Action):
    def __init__(self, option_strings: list[str], dest: str) -> None:
        super().__init__(option_strings, dest=argparse.SUPPRESS, nargs=0, help="show this help message and exit")

    def __call__(self, parser: argparse.ArgumentParser, *_: object) -> NoReturn:
        raise ShowText(parser.format_help())


class _ShowVersion(argparse.Action):
    def __init__(self, option_strings: list[str], dest: str) -> None:
        super().__init__(option_strings, dest=argparse.SUPPRESS, nargs=0, help="show program's version number and exit")

    def __call__(self, *_: object) -> NoReturn:
        raise ShowText(f"corvane {corvane.__version__}\n")


class Parser(argparse.ArgumentParser):
    """argparse that prints nothing itself: help, version and usage errors come back
    as exceptions, so that the run writes every line and chooses every exit status
    (argparse would write usage on stdout when stderr is closed, and exit 0 when
    stdout is full)."""

    def __init__(self, unmarked: Callable[[str], str] = str, **kwargs: Any) -> None:
        super().__init__(add_help=False, **kwargs)
        self.add_argument("-h", "--help", action=_ShowHelp)
        self._unmarked = unmarked

    def error(self, message: str) -> NoReturn:
        raise UsageError(quoted_as_shown(message, self._unmarked), self.format_usage())


def _add_input_format(parser: Parser) -> None:
    parser.add_argument(
        "--input-format",
        choices=list(INPUT_FORMS),
        help="read the UUIDs in this form only, as `new --format` prints it (default: any form)",
    )


def build_parser(unmarked: Callable[[str], str] = str) -> tuple[Parser, dict[str, Parser]]:
    """The parser and, for usage errors found after parsing, each subcommand's own;
    `unmarked` takes the mark off an operand that a usage error names."""
    raw = argparse.RawDescriptionHelpFormatter
    parser = Parser(
        unmarked=unmarked,
        prog="corvane",
        description="Mint, inspect and convert UUIDs (versions 4, 5, 6 and 7).",
        epilog=_MAIN_EPILOG,
        formatter_class=raw,
    )
    parser.add_argument("--version", action=_ShowVersion)
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)

    new = commands.add_parser(
        "new",
        unmarked=unmarked,
        help="mint UUIDs",
        description="Mint UUIDs, one per line.",
        epilog=_NEW_EPILOG,
        formatter_class=raw,
    )
    new.add_argument("version", choices=["4", "5", "6", "7"], help="UUID version")
    new.add_argument("-n", "--count", metavar="COUNT", help="how many (default 1; versions 4, 6 and 7)")
    new.add_argument("--at", metavar="TIME", help="time to embed instead of now: Unix ms or ISO 8601 (versions 6, 7)")
    new.add_argument("--sql", action="store_true", help="print in SQL Server order (versions 6, 7)")
    new.add_argument("--format", choices=list(FORMATS), default="canonical", help="output form (default canonical)")
    new.add_argument("--namespace", metavar="NS", help="version 5: dns, url, oid, x500 or a UUID (default dns)")
    new.add_argument("--name", metavar="TEXT", action="append", help="version 5: the name, hashed as given; repeatable")

    inspect = commands.add_parser(
        "inspect",
        unmarked=unmarked,
        help="describe UUIDs",
        description="Describe UUIDs given as arguments, or read one per line from stdin.",
        epilog=_INSPECT_EPILOG,
        formatter_class=raw,
    )
    inspect.add_argument("--layout", choices=list(LAYOUTS), default="rfc", help="byte order to read (default rfc)")
    inspect.add_argument("--json", action="store_true", help="one JSON object per line")
    _add_input_format(inspect)
    inspect.add_argument("uuids", nargs="*", metavar="UUID")

    convert = commands.add_parser(
        "convert",
        unmarked=unmarked,
        help="convert v6/v7 UUIDs to or from SQL Server order",
        description="Convert version 6 or 7 UUIDs between RFC order and SQL Server order. "
        "UUIDs come as arguments, or one per line from stdin.",
        epilog=_CONVERT_EPILOG,
        formatter_class=raw,
    )
    convert.add_argument("direction", choices=["to-sql", "from-sql"])
    which = convert.add_mutually_exclusive_group(required=True)
    which.add_argument("--v6", action="store_true", help="the values are version 6")
    which.add_argument("--v7", action="store_true", help="the values are version 7")
    convert.add_argument(
        "--param",
        action="store_true",
        help="to-sql: print the driver parameter form; from-sql: read values as a driver returns them",
    )
    _add_input_format(convert)
    convert.add_argument("uuids", nargs="*", metavar="UUID")
    return parser, {"new": new, "inspect": inspect, "convert": convert}
