// uuid.UUID and datetime.datetime objects to and from plain values, through the
// bound-type cache that _bind() fills.
#pragma once

#include <cstdint>

#include "errors.hpp"
#include "python.hpp"

namespace corvane::py {

// Attribute names interned once per process.
enum class Name : std::uint8_t { Int, IsSafe, All, DunderName };
// A borrowed reference to the interned name, or null with `error` filled.
PyObject* interned(Name name, Error& error) noexcept;

// uuid.UUID from 16 RFC-order bytes, without running the class's constructor.
PyObject* make_uuid(const std::uint8_t* bytes, Error& error) noexcept;
// The 16 RFC-order bytes of obj.int.
[[nodiscard]] bool read_uuid(PyObject* obj, std::uint8_t* bytes, Error& error) noexcept;
// An aware UTC datetime.datetime for Unix milliseconds.
PyObject* make_utc_datetime(std::uint64_t unix_millis, Error& error) noexcept;

}  // namespace corvane::py
