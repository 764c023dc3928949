// The known answers of the C++ suites (tests/known_answers.inc, which pytest reads too) as
// constants of namespace corvane_facts, so that no test takes a limit from the code under
// test: corvane_facts::V7_MAX_MILLIS, corvane_facts::V7_SAMPLE and so on.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane_facts {

#define KNOWN_NUMBER(name, value) inline constexpr std::uint64_t name = value;
#define KNOWN_TEXT(name, text) inline constexpr std::string_view name = text;
#include "known_answers.inc"
#undef KNOWN_NUMBER
#undef KNOWN_TEXT

}  // namespace corvane_facts
