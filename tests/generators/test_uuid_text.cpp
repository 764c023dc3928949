// UUID text: the canonical writer against a byte-by-byte reference on every byte value,
// and the reader's forms and refusals as one table.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "uuid_text.hpp"
#include "hex.hpp"

namespace {

using corvane::read_uuid_text;
using corvane::TextReading;

// The string is pre-sized and filled with '?', and the writer fills it in place. Any position the
// writer skips keeps a '?' and fails the comparison.
std::string canonical(const Bytes16& value) {
    std::string text(corvane::kCanonicalTextLength, '?');
    corvane::write_canonical_text(value.data(), text.data());
    return text;
}

TEST(UuidText, WritesEveryByteValueAtEveryPosition) {
    for (int b = 0; b < 256; ++b) {
        Bytes16 value{};
        // Byte i gets b + 17 * i, truncated to 8 bits. Adding a fixed offset modulo 256 is a
        // one-to-one mapping, so over b = 0..255 every position takes each of the 256 byte values
        // exactly once.
        for (int i = 0; i < 16; ++i) value[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b + 17 * i);
        std::string expected = to_hex(value.data());
        // The hyphens are inserted in ascending order. Each position already counts the hyphens
        // before it, so for example 13 is 8 digits, one hyphen and 4 more digits.
        for (const std::size_t at : {8, 13, 18, 23}) expected.insert(at, "-");
        ASSERT_EQ(canonical(value), expected) << "from byte " << b;
    }
}

// value holds the canonical text the output must print as when found is Ok, and is nullptr
// otherwise.
struct Reading {
    std::string_view text;
    TextReading found;
    const char* value;  // for Ok
};

constexpr const char* kValue = "0123abcd-4567-89ef-0123-456789abcdef";

// Most refusals differ from an accepted row by one character or one wrapper. The explicit length
// of 37 puts a trailing NUL inside the text, so the reader must not stop at a zero byte.
const Reading kReadings[] = {
    {"0123abcd-4567-89ef-0123-456789abcdef", TextReading::Ok, kValue},
    {"0123ABCD-4567-89EF-0123-456789ABCDEF", TextReading::Ok, kValue},
    {"{0123abcd-4567-89ef-0123-456789abcdef}", TextReading::Ok, kValue},
    {"Urn:UUID:0123abcd-4567-89ef-0123-456789abcdef", TextReading::Ok, kValue},
    {"0123abcd456789ef0123456789abcdef", TextReading::Ok, kValue},
    {" \t\r\n\v\f0123abcd-4567-89ef-0123-456789abcdef\n", TextReading::Ok, kValue},
    {"1514442941128811109889164922481004015", TextReading::Ok, kValue},
    {"0001514442941128811109889164922481004015", TextReading::Ok, kValue},
    {"340282366920938463463374607431768211455", TextReading::Ok, "ffffffff-ffff-ffff-ffff-ffffffffffff"},
    {"00000000000000000000000000000007", TextReading::Ok, "00000000-0000-0000-0000-000000000007"},
    {"12345678901234567890123456789012", TextReading::Ambiguous, nullptr},
    {"340282366920938463463374607431768211456", TextReading::NotUuid, nullptr},
    {"", TextReading::NotUuid, nullptr},
    {"  ", TextReading::NotUuid, nullptr},
    {"0123abcd-4567-89ef-0123-456789abcdeg", TextReading::NotUuid, nullptr},
    {"0123abcd-4567-89ef-0123-456789abcd\xc3\xa9", TextReading::NotUuid, nullptr},
    {"0123abcd+4567-89ef-0123-456789abcdef", TextReading::NotUuid, nullptr},
    {" 123abcd-4567-89ef-0123-456789abcdef", TextReading::NotUuid, nullptr},
    {"0123abcd-4567-89ef-0123-456789abcde ", TextReading::NotUuid, nullptr},
    {"0123abcd-4567-89ef-0123-456789abcdef}", TextReading::NotUuid, nullptr},
    {"{0123abcd456789ef0123456789abcdef}", TextReading::NotUuid, nullptr},
    {"urn:uuid:0123abcd456789ef0123456789abcdef", TextReading::NotUuid, nullptr},
    {"urn:uuid:{0123abcd-4567-89ef-0123-456789abcdef}", TextReading::NotUuid, nullptr},
    {std::string_view("0123abcd-4567-89ef-0123-456789abcdef\0", 37), TextReading::NotUuid, nullptr},
    {"-1", TextReading::NotUuid, nullptr},
};

TEST(UuidText, ReadsTheCommandsFormsAndRefusesTheRest) {
    for (const Reading& reading : kReadings) {
        Bytes16 out{};
        // Filling the output with 0xAA lets every row that is not Ok prove that nothing was
        // written.
        out.fill(0xAA);
        const TextReading found = read_uuid_text(reading.text.data(), reading.text.size(), out.data());
        EXPECT_EQ(found, reading.found) << reading.text;
        if (reading.value != nullptr) {
            EXPECT_EQ(canonical(out), reading.value) << reading.text;
        } else {
            Bytes16 untouched{};
            untouched.fill(0xAA);
            EXPECT_EQ(out, untouched) << "written on failure: " << reading.text;
        }
    }
}

}  // namespace
