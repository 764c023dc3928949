"""What test_module checks in a fresh interpreter, as functions that
support.subprocesses.run_function calls there. This module imports only the standard library at top level (uuid_fields
and the known answers it reads import no more): importing the package calls _bind(), so a function that needs the
module unbound loads the extension file itself, and the others import the package when
they start."""

import importlib
import importlib.machinery
import importlib.util
import os
import sys
import tempfile
import threading
import uuid

from support.uuid_fields import v7_counter


def load_unbound(path):
    """The extension module loaded from `path` without the package, so before _bind()."""
    loader = importlib.machinery.ExtensionFileLoader("corvane._native", path)
    module_spec = importlib.util.spec_from_file_location("corvane._native", path, loader=loader)
    module = importlib.util.module_from_spec(module_spec)
    loader.exec_module(module)
    return module


def _outcome(call):
    try:
        result = call()
    except BaseException as e:
        return [type(e).__name__, str(e)]
    return ["ok", repr(result)]


def _fill_counter(m):
    """The counter of a v7 value minted into a buffer, which needs no bound objects."""
    buf = bytearray(16)
    m.fill_v7_bytes(buf, 5)
    return v7_counter(uuid.UUID(bytes=bytes(buf)))


def unbound_outcomes(path):
    """What each call gives before _bind(), how far a failed batch moves the counter, and
    what _bind() and a call after it give."""
    m = load_unbound(path)
    u = uuid.UUID("01890a5d-ac96-774b-bcce-b302099a8057")
    calls = {
        "new_v4": lambda: m.new_v4(),
        "new_v7": lambda: m.new_v7(5),
        "new_v6_batch_0": lambda: m.new_v6_batch(0),
        "new_v7_batch_0": lambda: m.new_v7_batch(0),
        "new_v7_batch_2": lambda: m.new_v7_batch(2, 5),
        "variant": lambda: m.variant(u),
        "variant_str": lambda: m.variant("x"),
        "variant_not_int": lambda: m.variant(type("B", (), {"int": "x"})()),
        "variant_negative": lambda: m.variant(type("B", (), {"int": -1})()),
        "version_bad_layout": lambda: m.version(u, 3),
        "v7_timestamp": lambda: m.v7_timestamp(u),
        "fill_v7_bytes": lambda: m.fill_v7_bytes(bytearray(16), 5),
        "native_version": lambda: m.native_version(),
        "name": lambda: m.__name__,
    }
    results = {name: _outcome(call) for name, call in calls.items()}
    before = _fill_counter(m)
    _outcome(lambda: m.new_v7_batch(2, 5))
    results["counter_step"] = _fill_counter(m) - before
    results["bind"] = _outcome(m._bind)
    results["after_bind"] = _outcome(lambda: m.variant(u))
    return results


def bind_after_a_failed_import(path):
    """The type of the ImportError that _bind() raises when `uuid` cannot be imported."""
    m = load_unbound(path)
    sys.modules["uuid"] = None  # makes "import uuid" raise ImportError
    try:
        m._bind()
    except ImportError as e:
        return type(e).__name__
    return None


def bind_twice_after_the_types_changed():
    """_bind() called twice after the package bound the module and `uuid.UUID` and
    `datetime.datetime` were replaced: what both calls return, whether new_v4 still makes
    the original UUID type, and the type name of a timestamp."""
    import datetime

    import corvane  # noqa: F401  (importing the package calls _bind())
    from corvane import _native as m

    original = uuid.UUID

    class Other(uuid.UUID):
        pass

    uuid.UUID = Other
    datetime.datetime = None
    first = m._bind()
    second = m._bind()
    return [first, second, type(m.new_v4()) is original, type(m.v7_timestamp(original(int=0))).__name__]


def threads_racing_for_the_first_objects():
    """Eight threads released together make the interpreter's first UUIDs; one flag per
    thread: every value a uuid.UUID of the RFC variant."""
    from corvane import _native as m

    barrier = threading.Barrier(8)
    results = []

    def work():
        barrier.wait()
        values = [m.new_v4() for _ in range(200)] + m.new_v7_batch(50)
        results.append([m.variant(v) for v in values] == [2] * 250 and all(type(v) is uuid.UUID for v in values))

    threads = [threading.Thread(target=work) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def reimport_after_changes():
    """After an attribute is added and one deleted, the module is dropped from sys.modules
    and imported again: whether it is the same object and which attributes it has."""
    import corvane._native as m

    m.extra = 1
    del m.variant
    sys.modules.pop("corvane._native")
    again = importlib.import_module("corvane._native")
    return [again is m, hasattr(again, "extra"), hasattr(again, "variant")]


def import_the_package(report):
    """Runs in the subinterpreter: tries the package and writes what happened to `report`."""
    try:
        import corvane  # noqa: F401
    except ImportError as e:
        message = "ImportError: " + str(e)
    else:
        message = "imported"
    with open(report, "w") as f:
        f.write(message)


def import_in_a_subinterpreter():
    """The package imported in the main interpreter, then in a subinterpreter: what the
    subinterpreter's import reported, and whether a reimport in the main interpreter still
    gives the first module."""
    import corvane._native as main_module

    report = os.path.join(tempfile.mkdtemp(), "report")
    code = f"import sys\nsys.path[:0] = {sys.path!r}\nimport {__name__}\n{__name__}.import_the_package({report!r})\n"
    try:
        import _testcapi

        _testcapi.run_in_subinterp(code)
    except ImportError:
        import _xxsubinterpreters as interpreters

        interp = interpreters.create()
        interpreters.run_string(interp, code)
        interpreters.destroy(interp)
    with open(report) as f:
        message = f.read()
    sys.modules.pop("corvane._native")
    import corvane._native as again

    return [message, again is main_module]


def alternate_c_and_python_v7(at, steps):
    """Mints v7 values at millisecond `at`, alternating Python calls with C calls through
    the exports of `corvane.library_path()`; returns their hex texts in minting order."""
    import corvane
    from support.cexports import CBytes, c_exports

    lib = c_exports()
    values = []
    for step in range(steps):
        if step % 2:
            out = CBytes.zeros(16)
            if lib.uuid_new_v7(at, out) != 0:
                raise RuntimeError("uuid_new_v7 failed")
            values.append(bytes(out).hex())
        else:
            values.append(corvane.new_v7(at).hex)
    return values
