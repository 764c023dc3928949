// The library version, packed as corvane_version returns it: major << 16 | minor << 8 | patch.
#pragma once

#include <cstdint>

namespace corvane {

inline constexpr std::uint32_t kVersionMajor = 0;
inline constexpr std::uint32_t kVersionMinor = 9;
inline constexpr std::uint32_t kVersionPatch = 0;
inline constexpr std::uint32_t kPackedVersion = kVersionMajor << 16 | kVersionMinor << 8 | kVersionPatch;

}  // namespace corvane
