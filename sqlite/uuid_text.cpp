// UUID text: SQLite's uuid extension's grammar, which corvane's readers share but for
// the braces (uuid_text.hpp).
#include "uuid_text.hpp"

namespace corvane::sql {
namespace {

// The digit's value, or -1 when c is no hex digit.
constexpr int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool parse_uuid_text(const char* text, std::size_t len, Braces braces, std::uint8_t* out) noexcept {
    const char* p = text;
    const char* const end = text + len;
    const bool opened = p < end && *p == '{';
    if (opened) ++p;
    for (int i = 0; i < 16; ++i) {
        if (p < end && *p == '-') ++p;
        if (end - p < 2) return false;
        const int high = hex_value(p[0]);
        const int low = hex_value(p[1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
        p += 2;
    }
    const bool closed = p < end && *p == '}';
    if (closed) ++p;
    return p == end && (braces == Braces::EachOptional || opened == closed);
}

}  // namespace corvane::sql
