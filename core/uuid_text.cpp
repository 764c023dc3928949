// UUID text in the forms of uuid_text.hpp. The canonical writer makes all 32 digits in
// two SSE2 vectors on x86-64, eight at a time in a 64-bit word elsewhere; either way a
// row costs six stores and four hyphens.
#include "uuid_text.hpp"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_order.hpp"
#include "uuid_constants.hpp"

namespace corvane {

namespace {

#if !defined(__SSE2__)
// The 8 lower-case hex digits of 4 bytes, the first in the highest byte: each nibble is
// spread to a byte of its own, and digits past 9 moved up to 'a', eight at a time.
std::uint64_t hex_digits(const std::uint8_t* bytes) noexcept {
    std::uint64_t v = load_be32(bytes);
    v = (v | v << 16) & 0x0000'FFFF'0000'FFFFu;
    v = (v | v << 8) & 0x00FF'00FF'00FF'00FFu;
    v = (v | v << 4) & 0x0F0F'0F0F'0F0F'0F0Fu;
    const std::uint64_t letters = (v + 0x0606'0606'0606'0606u) >> 4 & 0x0101'0101'0101'0101u;
    return v + 0x3030'3030'3030'3030u + letters * ('a' - '0' - 10);
}

// Where each byte's two digits start in the canonical form.
constexpr std::size_t kDigitsAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
#endif

constexpr std::size_t kHyphensAt[4] = {8, 13, 18, 23};

// Each byte's value as a hex digit, or 0xFF for a byte that is none: a row's digits are
// read without a branch, and any bad one shows in the OR of them all.
constexpr std::array<std::uint8_t, 256> make_hex_values() noexcept {
    std::array<std::uint8_t, 256> values{};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9') {
            values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
        } else {
            values[static_cast<std::size_t>(c)] = 0xFF;
        }
    }
    return values;
}

constexpr std::array<std::uint8_t, 256> kHexValues = make_hex_values();

std::uint8_t hex_value(char c) noexcept { return kHexValues[static_cast<unsigned char>(c)]; }

constexpr bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

constexpr bool is_decimal(char c) noexcept { return c >= '0' && c <= '9'; }

// 32 hex digits, each byte's two at `at[i]`; false if any is no digit.
bool read_digits(const char* text, const std::size_t* at, std::uint8_t* out) noexcept {
    std::uint8_t bytes[16];
    unsigned bad = 0;
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t high = hex_value(text[at[i]]);
        const std::uint8_t low = hex_value(text[at[i] + 1]);
        bad |= high | low;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (bad > 0x0F) return false;
    std::memcpy(out, bytes, 16);
    return true;
}

#if defined(__SSE2__)
// Sixteen characters' hex values; `digits` gets a bit for each character that is a hex digit.
__m128i hex_nibbles(__m128i chars, int* digits) noexcept {
    const __m128i lower = _mm_or_si128(chars, _mm_set1_epi8(0x20));
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(chars, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(chars, _mm_set1_epi8('9' + 1)));
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
    *digits = _mm_movemask_epi8(_mm_or_si128(digit, letter));
    // '0'-'9' end in the nibbles 0-9, 'a'-'f' and 'A'-'F' in 1-6.
    return _mm_add_epi8(_mm_and_si128(chars, _mm_set1_epi8(0x0F)), _mm_and_si128(letter, _mm_set1_epi8(9)));
}

// Byte i: the value of the two digits at i and i + 1.
__m128i digit_pairs(__m128i nibbles) noexcept {
    return _mm_or_si128(_mm_slli_epi16(nibbles, 4), _mm_srli_si128(nibbles, 1));
}

// The bytes at the even places of two vectors of pairs, or (`odd`) at the odd places,
// as two words: the first vector's in the low one.
void pick_pairs(__m128i first, __m128i second, bool odd, std::uint64_t* low, std::uint64_t* high) noexcept {
    const __m128i mask = _mm_set1_epi16(0x00FF);
    first = odd ? _mm_srli_epi16(first, 8) : _mm_and_si128(first, mask);
    second = odd ? _mm_srli_epi16(second, 8) : _mm_and_si128(second, mask);
    const __m128i packed = _mm_packus_epi16(first, second);
    *low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed));
    *high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(packed, packed)));
}

// The canonical form's 36 characters as three vectors (0-15, 16-31, 20-35), each checked
// against the places of its digits; each byte is then the pair where its digits start.
bool read_canonical(const char* text, std::uint8_t* out) noexcept {
    for (const std::size_t at : kHyphensAt) {
        if (text[at] != '-') return false;
    }
    int digits[3];
    __m128i pairs[3];
    for (int i = 0; i < 3; ++i) {
        const auto* from = reinterpret_cast<const __m128i*>(text + (i == 2 ? 20 : 16 * i));
        pairs[i] = digit_pairs(hex_nibbles(_mm_loadu_si128(from), &digits[i]));
    }
    // Hyphens at 8 and 13; at 18 and 23; at 23.
    if (digits[0] != 0xDEFF || digits[1] != 0xFF7B || digits[2] != 0xFFF7) return false;
    std::uint64_t even0, even1, odd0, odd1, even2, unused;
    pick_pairs(pairs[0], pairs[1], false, &even0, &even1);
    pick_pairs(pairs[0], pairs[1], true, &odd0, &odd1);
    pick_pairs(pairs[2], pairs[2], false, &even2, &unused);
    // Bytes 0-3 start at 0-6, 4-5 at 9 and 11, 6 at 14, 7 at 16, 8-9 at 19 and 21,
    // 10-13 at 24-30 and 14-15 at 32 and 34 (12 and 14 of the third vector).
    const std::uint64_t head = (even0 & 0xFFFF'FFFFu) | (odd0 >> 32 & 0xFFFF) << 32 | (even0 >> 56) << 48 | even1 << 56;
    const std::uint64_t tail = (odd1 >> 8 & 0xFFFF) | (even1 >> 32) << 16 | (even2 >> 48) << 48;
    store_native64(out, head);
    store_native64(out + 8, tail);
    return true;
}
#else
bool read_canonical(const char* text, std::uint8_t* out) noexcept {
    for (const std::size_t at : kHyphensAt) {
        if (text[at] != '-') return false;
    }
    return read_digits(text, kDigitsAt, out);
}
#endif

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

namespace {

#if defined(__SSE2__)
// The 32 digits of a value in two vectors: each byte's high and low nibbles interleaved,
// then moved up to '0'-'9' and 'a'-'f' sixteen at a time.
inline void canonical_text(const std::uint8_t* uuid, char* out) noexcept {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(uuid));
    const __m128i low = _mm_and_si128(value, nibble);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(value, 4), nibble);
    const auto ascii = [](__m128i digits) {
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(digits, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
        return _mm_add_epi8(_mm_add_epi8(digits, _mm_set1_epi8('0')), letters);
    };
    const __m128i first = ascii(_mm_unpacklo_epi8(high, low));
    const __m128i second = ascii(_mm_unpackhi_epi8(high, low));
    // The machine is little-endian: a word's lowest byte is the first digit.
    const auto head = static_cast<std::uint64_t>(_mm_cvtsi128_si64(first));
    const auto middle = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(first, first)));
    const auto clock = static_cast<std::uint64_t>(_mm_cvtsi128_si64(second));
    const auto node = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(second, second)));
    auto* at = reinterpret_cast<std::uint8_t*>(out);
    const auto store32 = [](std::uint8_t* p, std::uint64_t v) {
        const auto word = static_cast<std::uint32_t>(v);
        std::memcpy(p, &word, 4);
    };
    store_native64(at, head);
    store32(at + 9, middle);
    store32(at + 14, middle >> 32);
    store32(at + 19, clock);
    store32(at + 24, clock >> 32);
    store_native64(at + 28, node);
    for (const std::size_t hyphen : kHyphensAt) out[hyphen] = '-';
}
#else
inline void canonical_text(const std::uint8_t* uuid, char* out) noexcept {
    // Each word is stored straight to its place: no copy reads back a store just made.
    auto* at = reinterpret_cast<std::uint8_t*>(out);
    const std::uint64_t middle = hex_digits(uuid + 4);
    const std::uint64_t clock = hex_digits(uuid + 8);
    store_be64(at, hex_digits(uuid));
    store_be32(at + 9, static_cast<std::uint32_t>(middle >> 32));
    store_be32(at + 14, static_cast<std::uint32_t>(middle));
    store_be32(at + 19, static_cast<std::uint32_t>(clock >> 32));
    store_be32(at + 24, static_cast<std::uint32_t>(clock));
    store_be64(at + 28, hex_digits(uuid + 12));
    for (const std::size_t hyphen : kHyphensAt) out[hyphen] = '-';
}
#endif

}  // namespace

void write_canonical_text(const std::uint8_t* uuid, char* out) noexcept { canonical_text(uuid, out); }

void write_canonical_texts(const std::uint8_t* uuids, std::size_t count, char* out) noexcept {
    for (std::size_t i = 0; i < count; ++i) canonical_text(uuids + 16 * i, out + kCanonicalTextLength * i);
}

TextReading read_uuid_text(const char* text, std::size_t len, std::uint8_t* out) noexcept {
    // The canonical form first, the one nearly every text is in, before any trimming: 36
    // characters with a hyphen at 8 that are not that form are no form once trimmed either,
    // being shorter then than every form that holds a hyphen.
    if (len == 36 && text[8] == '-') return read_canonical(text, out) ? TextReading::Ok : TextReading::NotUuid;
    while (len > 0 && is_blank(*text)) ++text, --len;
    while (len > 0 && is_blank(text[len - 1])) --len;
    if (len == 36 && text[8] == '-') return read_canonical(text, out) ? TextReading::Ok : TextReading::NotUuid;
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
