"""corvane: fast UUIDs (v4, v5, v6, v7) backed by one native library.

The functions are those of the extension modules ``corvane._native`` and
``corvane._columns`` (fills of any writable buffer). The type stubs
give each one a short docstring (what editors and type checkers show);
docs/python-api.md is the full reference, with every error each one raises. UUIDs come
back as ``uuid.UUID`` and timestamps as aware UTC ``datetime.datetime`` objects. ``Layout`` names the two byte orders a v6 or
v7 value can be held in; its members are ints, so they go wherever a layout does.
"""

import operator
import os
import uuid

from . import _columns, _native

# The module builds UUID and datetime objects through types it looks up once.
_native._bind()

# The public names are those of the extension modules (their __all__) and the package's
# own below; __init__.pyi declares them all, and stubtest keeps it in step.
from . import sqlserver  # noqa: E402,F401  (corvane.sqlserver after a plain `import corvane`)
from ._bounds import v7_bounds  # noqa: E402
from ._columns import *  # noqa: E402,F403
from ._layout import Layout  # noqa: E402
from ._native import *  # noqa: E402,F403

__version__: str = _native.native_version()


_NIBBLE_MAX = 15


# In place of the module's own is_rfc, which the star import bound.
def is_rfc(uuid_value: uuid.UUID, version: int, layout: int = 1) -> bool:
    """Whether a UUID held in `layout`'s byte order is an RFC 9562 UUID of `version`.

    A version past the 4-bit nibble can never match: it is answered here, after the
    UUID and the layout have been checked exactly as for any other version.
    """
    if not isinstance(version, int) and hasattr(type(version), "__index__"):
        version = operator.index(version)  # once: the module gets the int
    if isinstance(version, int) and version > _NIBBLE_MAX:
        _native.version(uuid_value, layout)  # raises what is_rfc raises for them
        return False
    return _native.is_rfc(uuid_value, version, layout)


def library_path() -> str:
    """The path of the shared object behind this package, which also exports the C
    functions (``uuid_new_v7`` and the rest).

    Load it (ctypes, cffi) to call the C functions in the same process as Python code:
    both then share one v7 sequence counter. Another copy of the library keeps a
    counter of its own.
    """
    return os.path.abspath(_native.__file__)


__all__ = ["library_path", "v7_bounds", "Layout"]
__all__ += _native.__all__
__all__ += _columns.__all__
__all__.remove("_bind")
