// UUID text in the forms of uuid_text.hpp. The canonical writer goes through a table of
// the 256 two-digit pairs, so a row costs 16 two-byte stores and four hyphens.
#include "uuid_text.hpp"

#include <array>
#include <cstring>

#include "uuid_constants.hpp"

namespace corvane {

namespace {

constexpr std::array<char, 512> make_pairs() noexcept {
    constexpr char kDigits[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (int b = 0; b < 256; ++b) {
        pairs[static_cast<std::size_t>(2 * b)] = kDigits[b >> 4];
        pairs[static_cast<std::size_t>(2 * b + 1)] = kDigits[b & 0x0F];
    }
    return pairs;
}

constexpr std::array<char, 512> kPairs = make_pairs();

// Where each byte's two digits start in the canonical form.
constexpr std::size_t kDigitsAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
constexpr std::size_t kHyphensAt[4] = {8, 13, 18, 23};

// The digit's value, or -1 when c is no hex digit.
constexpr int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

constexpr bool is_decimal(char c) noexcept { return c >= '0' && c <= '9'; }

// 32 hex digits, each byte's two at `at[i]`; false if any is no digit.
bool read_digits(const char* text, const std::size_t* at, std::uint8_t* out) noexcept {
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        const int high = hex_value(text[at[i]]);
        const int low = hex_value(text[at[i] + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    std::memcpy(out, bytes, 16);
    return true;
}

bool read_canonical(const char* text, std::uint8_t* out) noexcept {
    for (const std::size_t at : kHyphensAt) {
        if (text[at] != '-') return false;
    }
    return read_digits(text, kDigitsAt, out);
}

bool read_plain(const char* text, std::uint8_t* out) noexcept {
    constexpr std::size_t kPlainAt[16] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
    return read_digits(text, kPlainAt, out);
}

// Decimal digits (all of them are) to a 128-bit value; false past 2^128 - 1.
bool read_decimal(const char* text, std::size_t len, std::uint8_t* out) noexcept {
    constexpr uint128_t kMax = ~uint128_t{0};
    uint128_t value = 0;
    for (std::size_t i = 0; i < len; ++i) {
        const auto digit = static_cast<unsigned>(text[i] - '0');
        if (value > (kMax - digit) / 10) return false;
        value = value * 10 + digit;
    }
    for (int i = 15; i >= 0; --i, value >>= 8) out[i] = static_cast<std::uint8_t>(value);
    return true;
}

bool has_urn_prefix(const char* text) noexcept {
    constexpr char kPrefix[] = "urn:uuid:";
    for (std::size_t i = 0; i + 1 < sizeof kPrefix; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPrefix[i]) return false;
    }
    return true;
}

}  // namespace

void write_canonical_text(const std::uint8_t* uuid, char* out) noexcept {
    for (int i = 0; i < 16; ++i) std::memcpy(out + kDigitsAt[i], &kPairs[2 * std::size_t{uuid[i]}], 2);
    for (const std::size_t at : kHyphensAt) out[at] = '-';
}

TextReading read_uuid_text(const char* text, std::size_t len, std::uint8_t* out) noexcept {
    while (len > 0 && is_blank(*text)) ++text, --len;
    while (len > 0 && is_blank(text[len - 1])) --len;
    bool decimal = len > 0;
    for (std::size_t i = 0; i < len && decimal; ++i) decimal = is_decimal(text[i]);
    if (decimal && len != 32) return read_decimal(text, len, out) ? TextReading::Ok : TextReading::NotUuid;
    bool read = false;
    if (len == 36) {
        read = read_canonical(text, out);
    } else if (len == 38) {
        read = text[0] == '{' && text[37] == '}' && read_canonical(text + 1, out);
    } else if (len == 45) {
        read = has_urn_prefix(text) && read_canonical(text + 9, out);
    } else if (len == 32) {
        std::uint8_t as_hex[16];
        read = read_plain(text, as_hex);
        if (read && decimal) {
            std::uint8_t as_int[16];
            // 32 decimal digits are at most 10^32 - 1, below 2^128: the reading cannot fail.
            if (!read_decimal(text, len, as_int) || std::memcmp(as_hex, as_int, 16) != 0) {
                return TextReading::Ambiguous;
            }
        }
        if (read) std::memcpy(out, as_hex, 16);
    }
    return read ? TextReading::Ok : TextReading::NotUuid;
}

}  // namespace corvane
