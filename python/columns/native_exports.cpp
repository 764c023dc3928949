// Finding the exports in the already loaded module file: the only platform code of the
// column module.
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
    return as_function(find("uuid_new_v6_batch"), &out->new_v6_batch) &&
           as_function(find("uuid_new_v7_batch"), &out->new_v7_batch) &&
           as_function(find("uuid_v6_unix_millis_in"), &out->v6_unix_millis_in) &&
           as_function(find("uuid_v7_unix_millis_in"), &out->v7_unix_millis_in) &&
           as_function(find("uuid_v6_to_sql_order"), &out->v6_to_sql_order) &&
           as_function(find("uuid_v6_to_rfc_order"), &out->v6_to_rfc_order) &&
           as_function(find("uuid_v7_to_sql_order"), &out->v7_to_sql_order) &&
           as_function(find("uuid_v7_to_rfc_order"), &out->v7_to_rfc_order);
}

}  // namespace

#if defined(_WIN32)
bool resolve_native_exports(const char* path, NativeExports* out) noexcept {
    wchar_t wide[32768];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 32768) == 0) return false;
    // GetModuleHandle finds a loaded module only and takes no reference to it.
    HMODULE module = GetModuleHandleW(wide);
    if (module == nullptr) return false;
    return find_all([module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); }, out);
}
#else
bool resolve_native_exports(const char* path, NativeExports* out) noexcept {
    // RTLD_NOLOAD finds the copy Python loaded and never maps a second one, whose counter
    // would be another.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    const bool found = find_all([handle](const char* name) { return dlsym(handle, name); }, out);
    // Python never unloads an extension module, so the pointers outlive this reference.
    dlclose(handle);
    return found;
}
#endif

}  // namespace corvane::columns
