// PyInit__native: ties the module to the first interpreter that imports it, creates it
// once per process and registers its functions one by one.
#include <atomic>
#include <cstdint>

#include "stdlib_objects.hpp"
#include "core/uuid_constants.hpp"
#include "errors.hpp"
#include "functions.hpp"
#include "once.hpp"
#include "python.hpp"

namespace corvane::py {

// Builds the _native extension module once per process and gives the same module to later imports
// from the interpreter that first loaded it. PyInit__native calls init, which claims
// owner_interpreter with a compare-exchange and then fills module_cell through create_module. A
// different interpreter is refused with ImportError. populate turns each PyMethodDef entry into a
// builtin function bound to the module. It sets that function as an attribute and appends its name
// to __all__ in table order, ending with the MAX_V7_BATCH constant.
extern const std::string_view kExtensionName = "corvane._native";

namespace {

constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

template <class F>
PyCFunction as_cfunction(F entry) noexcept {
    // The interpreter calls each entry through the signature its flags announce.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry));
}

// #name makes the Python name equal the C++ identifier. The no-argument macro takes a string
// instead, which lets bind_types appear as _bind. Each docstring's first line, up to the "--"
// separator, is what the interpreter reports as the text signature.
#define CORVANE_FAST(name, doc) {#name, as_cfunction(&fast_entry<&name>), kFast, doc}
#define CORVANE_NOARGS(name, body, doc) {name, as_cfunction(&noargs_entry<&body>), METH_NOARGS, doc}

// Registration order is the order of __all__.
PyMethodDef functions[] = {
    CORVANE_NOARGS("new_v4", new_v4, "new_v4()\n--\n\n"),
    CORVANE_FAST(new_v5, "new_v5(namespace, name)\n--\n\n"),
    CORVANE_FAST(new_v6, "new_v6(unix_millis=None)\n--\n\n"),
    CORVANE_FAST(new_v7, "new_v7(unix_millis=None)\n--\n\n"),
    CORVANE_FAST(new_v6_batch, "new_v6_batch(count, unix_millis=None)\n--\n\n"),
    CORVANE_FAST(new_v7_batch, "new_v7_batch(count, unix_millis=None)\n--\n\n"),
    CORVANE_FAST(fill_v6_bytes, "fill_v6_bytes(buffer, unix_millis=None)\n--\n\n"),
    CORVANE_FAST(fill_v7_bytes, "fill_v7_bytes(buffer, unix_millis=None)\n--\n\n"),
    CORVANE_FAST(v6_timestamp, "v6_timestamp(uuid_value, layout=1)\n--\n\n"),
    CORVANE_FAST(v7_timestamp, "v7_timestamp(uuid_value, layout=1)\n--\n\n"),
    CORVANE_FAST(v6_unix_millis,
                 "v6_unix_millis(uuid_value)\n--\n\n"
                 "The embedded timestamp as the integer the core returns \u2014 Unix-epoch milliseconds \u2014 with\n"
                 "no `datetime` built around it."),
    CORVANE_FAST(v7_unix_millis, "v7_unix_millis(uuid_value)\n--\n\n"),
    CORVANE_FAST(v6_unix_millis_in, "v6_unix_millis_in(uuid_value, layout)\n--\n\n"),
    CORVANE_FAST(v7_unix_millis_in, "v7_unix_millis_in(uuid_value, layout)\n--\n\n"),
    CORVANE_FAST(version,
                 "version(uuid_value, layout=1)\n--\n\n"
                 "The version of a UUID held in `layout`'s byte order: the nibble, 0-15, in RFC 9562 order;\n"
                 "in SQL Server order 6 or 7 for bytes that form a SQL-ordered v6/v7, 0 for bytes that don't."),
    CORVANE_FAST(variant,
                 "variant(uuid_value)\n--\n\n"
                 "The variant of an RFC 9562-ordered UUID as its core code: 1 NCS, 2 RFC 9562, 3 Microsoft,\n"
                 "4 future."),
    // The fixed docstring speaks of the package's wrapper: corvane.is_rfc answers False for a
    // version above 15 itself. Called directly, this function takes any version up to 255
    // and answers False for those above 15.
    CORVANE_FAST(is_rfc,
                 "is_rfc(uuid_value, version, layout=1)\n--\n\n"
                 "Whether a UUID held in `layout`'s byte order is an RFC 9562 UUID of `version`. `corvane`\n"
                 "answers `False` itself for a version past the nibble, so one never reaches here."),
    CORVANE_FAST(get_timestamp,
                 "get_timestamp(uuid_value, layout=1)\n--\n\n"
                 "The version-agnostic timestamp: the embedded UTC `datetime` of an RFC 9562 version 6 or 7\n"
                 "UUID held in `layout`'s byte order, or `None` for anything else \u2014 another version, or a 6\n"
                 "or 7 nibble under a variant that isn't RFC 9562's. One core call, which checks the variant\n"
                 "and version and reads the timestamp together."),
    CORVANE_FAST(v6_to_sql_order, "v6_to_sql_order(uuid_value)\n--\n\n"),
    CORVANE_FAST(v6_from_sql_order, "v6_from_sql_order(uuid_value)\n--\n\n"),
    CORVANE_FAST(v7_to_sql_order, "v7_to_sql_order(uuid_value)\n--\n\n"),
    CORVANE_FAST(v7_from_sql_order, "v7_from_sql_order(uuid_value)\n--\n\n"),
    CORVANE_NOARGS("native_version", native_version,
                   "native_version()\n--\n\n"
                   "This library's version as `\"major.minor.patch\"`, decoded from the same packed\n"
                   "`corvane_version` export every other binding probes."),
    CORVANE_NOARGS("_bind", bind_types,
                   "_bind()\n--\n\n"
                   "Caches `uuid.UUID` and `SafeUUID.unknown` for the pinned fast constructor, and\n"
                   "`datetime.datetime` and `timezone.utc` for the timestamps."),
};

#undef CORVANE_FAST
#undef CORVANE_NOARGS

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_native",
    "",  // __doc__ is "", not None
    0,   // no per-module state: every cache is process-wide
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The first interpreter to run PyInit__native owns the module for the life of the process.
std::atomic<std::int64_t> owner_interpreter{-1};
// Holds the single module reference. A failed creation leaves the cell empty, so a later import
// from the owning interpreter tries again.
OnceCell module_cell;

constexpr std::string_view kSubinterpreters =
    "corvane._native is already loaded by another interpreter of this process: single-phase "
    "extension modules like it do not yet support subinterpreters (see docs/subinterpreters.md "
    "in the corvane repository)";

// Appends `name` to the module's __all__ and sets the attribute.
bool add(PyObject* module, PyObject* name, PyObject* value, Error& error) noexcept {
    PyObject* all_name = interned(Name::All, error);
    if (all_name == nullptr) return false;
    // __all__ is created on first use. An AttributeError means the module has none yet; any other
    // lookup error is reported as it is.
    PyObject* all = PyObject_GetAttr(module, all_name);
    if (all == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
            error = Error::fetch();
            return false;
        }
        PyErr_Clear();
        all = PyList_New(0);
        if (all == nullptr) {
            error = Error::api_failure();
            return false;
        }
        if (PyObject_SetAttr(module, all_name, all) < 0) {
            Py_DECREF(all);
            error = Error::fetch();
            return false;
        }
    }
    // An __all__ that is not a list is refused with a cast error instead of being appended to.
    if (!PyList_Check(all)) {
        error = cast_error(all, "list");
        Py_DECREF(all);
        return false;
    }
    int appended = PyList_Append(all, name);
    Py_DECREF(all);
    if (appended < 0) {
        // PyErr_Print writes the append's exception to stderr and clears it, and a fixed internal
        // error is reported in its place.
        PyErr_Print();
        error = Error::internal("could not append __name__ to __all__");
        return false;
    }
    if (PyObject_SetAttr(module, name, value) < 0) {
        error = Error::fetch();
        return false;
    }
    return true;
}

bool add_function(PyObject* module, PyObject* module_name, PyMethodDef* def, Error& error) noexcept {
    PyObject* dunder_name = interned(Name::DunderName, error);
    if (dunder_name == nullptr) return false;
    // The function's self is the module and its __module__ is module_name. The name added to
    // __all__ is read back from the function's __name__ and must be a str.
    PyObject* function = PyCMethod_New(def, module, module_name, nullptr);
    if (function == nullptr) {
        error = Error::fetch();
        return false;
    }
    bool ok = false;
    if (PyObject* name = PyObject_GetAttr(function, dunder_name)) {
        if (PyUnicode_Check(name)) {
            ok = add(module, name, function, error);
        } else {
            error = cast_error(name, "str");
        }
        Py_DECREF(name);
    } else {
        error = Error::fetch();
    }
    // add took its own references, so this call's reference to the function is dropped on every
    // path.
    Py_DECREF(function);
    return ok;
}

bool populate(PyObject* module, Error& error) noexcept {
    PyObject* module_name = PyModule_GetNameObject(module);
    if (module_name == nullptr) {
        error = Error::fetch();
        return false;
    }
    bool ok = true;
    // The loop stops at the first entry that fails; create_module then discards the partly filled
    // module.
    for (PyMethodDef& def : functions) {
        ok = add_function(module, module_name, &def, error);
        if (!ok) break;
    }
    Py_DECREF(module_name);
    if (!ok) return false;

    // Added after every function, so the constant is the last entry of __all__.
    PyObject* name = PyUnicode_FromString("MAX_V7_BATCH");
    if (name == nullptr) {
        error = Error::api_failure();
        return false;
    }
    PyObject* limit = PyLong_FromUnsignedLong(kMaxV7Batch);
    if (limit == nullptr) {
        Py_DECREF(name);
        error = Error::fetch();
        return false;
    }
    ok = add(module, name, limit, error);
    Py_DECREF(limit);
    Py_DECREF(name);
    return ok;
}

PyObject* create_module(Error& error) noexcept {
    PyObject* module = PyModule_Create2(&module_def, PYTHON_ABI_VERSION);
    if (module == nullptr) {
        error = Error::fetch();
        return nullptr;
    }
#ifdef Py_GIL_DISABLED
    // Every function may run in parallel: the core's counter is one atomic, the caches are
    // set once under their guards, a fill pins its buffer. Without this the import would
    // turn the interpreter lock back on.
    if (PyUnstable_Module_SetGIL(module, Py_MOD_GIL_NOT_USED) < 0) {
        Py_DECREF(module);
        error = Error::fetch();
        return nullptr;
    }
#endif
    if (!populate(module, error)) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;  // the cell keeps this reference for the life of the process
}

PyObject* init(Error& error) noexcept {
    const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id == -1) {
        error = Error::fetch();
        return nullptr;
    }
    std::int64_t expected = -1;
    // The first interpreter stores its id. A later call from that interpreter fails the exchange
    // but finds its own id in expected and continues. Example: the main interpreter, id 0, imports
    // first, so the owner becomes 0. A subinterpreter with id 1 then sees expected 0, not 1, and
    // gets ImportError. The owner stays claimed even if creation below fails.
    if (!owner_interpreter.compare_exchange_strong(expected, id) && expected != id) {
        error = Error::deferred(PyExc_ImportError, kSubinterpreters);
        return nullptr;
    }
    // The lambda writes into this call's error, so a creation failure is reported by this import.
    // After a success, every later import returns the cached module.
    PyObject* module = module_cell.get_or_init([&error] { return create_module(error); });
    if (module == nullptr) return nullptr;
    // The cell keeps its own reference, so each import returns a new one.
    Py_INCREF(module);
    return module;
}

}  // namespace

}  // namespace corvane::py

PyMODINIT_FUNC PyInit__native(void) {
    corvane::py::Error error;
    return corvane::py::finish(corvane::py::init(error), error);
}
