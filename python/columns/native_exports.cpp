// Finding the exports in the already loaded module file: the only platform code of the
// column module. The file is named to the system as the system named it to Python, bytes
// in the filesystem encoding on POSIX and UTF-16 on Windows, so that any folder the
// package is installed under will do, whether or not its name is valid UTF-8.
#include "native_exports.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
// glibc 2.34 moved dlopen, dlsym and dlclose into libc under new symbol versions; bound to
// those, the module would need glibc 2.34 where the rest of the wheel needs 2.25. Their
// first versions resolve on every glibc: from libc since 2.34, and before that from
// libdl, which CPython itself loads extension modules through and so has always loaded.
#if defined(__GLIBC__) && defined(__x86_64__)
__asm__(".symver dlopen,dlopen@GLIBC_2.2.5");
__asm__(".symver dlsym,dlsym@GLIBC_2.2.5");
__asm__(".symver dlclose,dlclose@GLIBC_2.2.5");
#elif defined(__GLIBC__) && defined(__aarch64__)
__asm__(".symver dlopen,dlopen@GLIBC_2.17");
__asm__(".symver dlsym,dlsym@GLIBC_2.17");
__asm__(".symver dlclose,dlclose@GLIBC_2.17");
#endif
#endif

namespace corvane::columns {

namespace {

template <class F>
bool as_function(void* symbol, F* out) noexcept {
    *out = reinterpret_cast<F>(reinterpret_cast<void (*)()>(symbol));
    return symbol != nullptr;
}

// Looks up every export the column module uses with `find(name)`.
template <class Find>
bool find_all(Find find, NativeExports* out) noexcept {
    return as_function(find("uuid_new_v5"), &out->new_v5) &&
           as_function(find("uuid_new_v6_batch"), &out->new_v6_batch) &&
           as_function(find("uuid_new_v7_batch"), &out->new_v7_batch) &&
           as_function(find("uuid_v6_unix_millis_in"), &out->v6_unix_millis_in) &&
           as_function(find("uuid_v7_unix_millis_in"), &out->v7_unix_millis_in) &&
           as_function(find("uuid_v6_to_sql_order"), &out->v6_to_sql_order) &&
           as_function(find("uuid_v6_to_rfc_order"), &out->v6_to_rfc_order) &&
           as_function(find("uuid_v7_to_sql_order"), &out->v7_to_sql_order) &&
           as_function(find("uuid_v7_to_rfc_order"), &out->v7_to_rfc_order);
}

// Whether the file named `path` (a str) is loaded and has the exports; false with
// *failed set when `path` cannot be converted (a Python exception is then set).
#if defined(_WIN32)
bool resolve_loaded(PyObject* path, NativeExports* out, bool* failed) noexcept {
    // Unpaired surrogates, which Windows allows in names, stay as they are in UTF-16.
    wchar_t* wide = PyUnicode_AsWideCharString(path, nullptr);
    *failed = wide == nullptr;
    if (*failed) return false;
    // GetModuleHandle finds a loaded module only and takes no reference to it.
    HMODULE module = GetModuleHandleW(wide);
    PyMem_Free(wide);
    if (module == nullptr) return false;
    return find_all([module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); }, out);
}
#else
bool resolve_loaded(PyObject* path, NativeExports* out, bool* failed) noexcept {
    // The bytes the name was decoded from, undecodable bytes included (surrogateescape).
    PyObject* bytes = PyUnicode_EncodeFSDefault(path);
    *failed = bytes == nullptr;
    if (*failed) return false;
    // RTLD_NOLOAD finds the copy Python loaded and never maps a second one, whose counter
    // would be another.
    void* handle = dlopen(PyBytes_AsString(bytes), RTLD_NOW | RTLD_NOLOAD);
    Py_DECREF(bytes);
    if (handle == nullptr) return false;
    const bool found = find_all([handle](const char* name) { return dlsym(handle, name); }, out);
    // Python never unloads an extension module, so the pointers outlive this reference.
    dlclose(handle);
    return found;
}
#endif

}  // namespace

bool find_native_exports(NativeExports* out, py::Error& error) noexcept {
    PyObject* native = PyImport_ImportModule("corvane._native");
    if (native == nullptr) {
        error = py::Error::fetch();
        return false;
    }
    PyObject* path = PyObject_GetAttrString(native, "__file__");
    Py_DECREF(native);
    if (path == nullptr) {
        error = py::Error::fetch();
        return false;
    }
    bool failed = false;
    const bool found = resolve_loaded(path, out, &failed);
    if (!found) {
        if (!failed) {
            PyErr_Format(PyExc_ImportError,
                         "corvane._columns cannot find the C exports of the loaded corvane._native file %R", path);
        }
        error = py::Error::fetch();
    }
    Py_DECREF(path);
    return found;
}

}  // namespace corvane::columns
