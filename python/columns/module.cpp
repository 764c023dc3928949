// PyInit__columns: finds the C exports of the loaded corvane._native file, then creates
// the module of column fills.
#include "arrow_functions.hpp"
#include "column_functions.hpp"
#include "native/errors.hpp"
#include "native/python.hpp"

namespace corvane::py {

extern const std::string_view kExtensionName = "corvane._columns";

}  // namespace corvane::py

namespace corvane::columns {

namespace {

using py::fast_entry;

constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

template <class F>
PyCFunction as_cfunction(F entry) noexcept {
    // The interpreter calls each entry through the signature its flags announce.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry));
}

#define CORVANE_FAST(name, doc) {#name, as_cfunction(&fast_entry<&name>), kFast, doc}
// The helpers of corvane.arrow, whose names start with an underscore.
#define CORVANE_PRIVATE(name, args) {"_" #name, as_cfunction(&fast_entry<&name>), kFast, "_" #name args "\n--\n\n"}

PyMethodDef functions[] = {
    CORVANE_FAST(fill_v4, "fill_v4(buffer)\n--\n\n"),
    CORVANE_FAST(fill_v6, "fill_v6(buffer, unix_millis=None)\n--\n\n"),
    CORVANE_FAST(fill_v7, "fill_v7(buffer, unix_millis=None)\n--\n\n"),
    CORVANE_FAST(fill_v6_times, "fill_v6_times(buffer, unix_millis)\n--\n\n"),
    CORVANE_FAST(fill_v7_times, "fill_v7_times(buffer, unix_millis)\n--\n\n"),
    {"_fill_v6_at", as_cfunction(&fast_entry<&fill_v6_at>), kFast,
     "_fill_v6_at(buffer, unix_millis, valid, per_milli=1)\n--\n\n"},
    {"_fill_v7_at", as_cfunction(&fast_entry<&fill_v7_at>), kFast,
     "_fill_v7_at(buffer, unix_millis, valid, per_milli=1)\n--\n\n"},
    {"_read_unix_millis", as_cfunction(&fast_entry<&read_unix_millis>), kFast,
     "_read_unix_millis(uuids, out, version)\n--\n\n"},
    {"_reorder", as_cfunction(&fast_entry<&reorder>), kFast, "_reorder(buffer, version, layout)\n--\n\n"},
    CORVANE_PRIVATE(arrow_to_text, "(column, offsets, data, width, /)"),
    CORVANE_PRIVATE(arrow_from_text, "(column, out, validity, nulls, /)"),
    CORVANE_PRIVATE(arrow_versions, "(column, out, layout, /)"),
    CORVANE_PRIVATE(arrow_variants, "(column, out, /)"),
    CORVANE_PRIVATE(arrow_rfc_flags, "(column, out, version, layout, /)"),
    CORVANE_PRIVATE(arrow_unix_millis, "(column, out, validity, layout, /)"),
    CORVANE_PRIVATE(arrow_reorder, "(column, out, validity, layout, nulls, /)"),
    CORVANE_PRIVATE(arrow_sql_server_keys, "(column, out, /)"),
    CORVANE_PRIVATE(arrow_v7_in_range, "(column, out, layout, start, end, /)"),
    CORVANE_PRIVATE(arrow_v5, "(column, namespace, out, /)"),
    CORVANE_PRIVATE(arrow_uuid_views, "(data, views, /)"),
    CORVANE_PRIVATE(arrow_validity, "(column, out, /)"),
    {nullptr, nullptr, 0, nullptr},
};

#undef CORVANE_FAST
#undef CORVANE_PRIVATE

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "corvane._columns",
    "Fills of any writable buffer with UUIDs, minted through corvane._native's C exports.",
    0,  // no state: the exports are the process's, found once
    functions,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

PyObject* init(py::Error& error) noexcept {
    if (!bind_native_exports(error)) return nullptr;
    PyObject* module = PyModule_Create2(&module_def, PYTHON_ABI_VERSION);
    if (module == nullptr) {
        error = py::Error::fetch();
        return nullptr;
    }
#ifdef Py_GIL_DISABLED
    // The fills pin their buffers and mint through the core's atomic counter, so they may
    // run in parallel; without this the import would turn the interpreter lock back on.
    if (PyUnstable_Module_SetGIL(module, Py_MOD_GIL_NOT_USED) < 0) {
        Py_DECREF(module);
        error = py::Error::fetch();
        return nullptr;
    }
#endif
    PyObject* all = Py_BuildValue("[sssss]", "fill_v4", "fill_v6", "fill_v7", "fill_v6_times", "fill_v7_times");
    const int added = all != nullptr ? PyModule_AddObjectRef(module, "__all__", all) : -1;
    Py_XDECREF(all);
    if (added < 0) {
        Py_DECREF(module);
        error = py::Error::fetch();
        return nullptr;
    }
    return module;
}

}  // namespace

}  // namespace corvane::columns

PyMODINIT_FUNC PyInit__columns(void) {
    corvane::py::Error error;
    return corvane::py::finish(corvane::columns::init(error), error);
}
