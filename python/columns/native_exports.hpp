// The C exports of the loaded corvane._native file that the column functions mint
// through, so that they share its one v7 sequence counter.
#pragma once

#include "corvane.h"
#include "native/errors.hpp"

namespace corvane::columns {

struct NativeExports {
    decltype(&uuid_new_v5) new_v5 = nullptr;
    decltype(&uuid_new_v6_batch) new_v6_batch = nullptr;
    decltype(&uuid_new_v7_batch) new_v7_batch = nullptr;
    decltype(&uuid_v6_unix_millis_in) v6_unix_millis_in = nullptr;
    decltype(&uuid_v7_unix_millis_in) v7_unix_millis_in = nullptr;
    decltype(&uuid_v6_to_sql_order) v6_to_sql_order = nullptr;
    decltype(&uuid_v6_to_rfc_order) v6_to_rfc_order = nullptr;
    decltype(&uuid_v7_to_sql_order) v7_to_sql_order = nullptr;
    decltype(&uuid_v7_to_rfc_order) v7_to_rfc_order = nullptr;
};

// Imports corvane._native and looks the exports up in the file the process loaded it
// from, which is never loaded a second time. False, with `error` set, when that fails
// or the file lacks one of them.
[[nodiscard]] bool find_native_exports(NativeExports* out, py::Error& error) noexcept;

}  // namespace corvane::columns
