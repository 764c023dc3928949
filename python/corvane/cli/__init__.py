"""The ``corvane`` command: mint, inspect and convert UUIDs from the shell.

One module per job: ``options`` (the command line and its help), ``commands`` (the
three subcommands), ``text_forms`` (the UUID text forms read and printed, and the
whitespace allowed around any value read), ``reading`` (UUIDs from operands and stdin),
``numbers`` (whole numbers of any length), ``times`` (``--at`` and ISO 8601 output),
``minting`` (chunks for ``new``), ``inspection`` (what ``inspect`` reports), ``reorder``
(byte orders of whole chunks), ``formatting`` (output forms), ``streams`` (the standard
streams), ``exit_status`` (exit statuses and errors) and ``program`` (one run, start to
end).
"""

from .program import main

__all__ = ["main"]
