// Version 5 against the RFC example and Python's uuid.uuid5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane.h"
#include "hex.hpp"
#include "test_hooks.hpp"

namespace {

// The name is given as hex so it can hold any bytes, including none at all.
struct V5Vector {
    const char* namespace_uuid;
    const char* name_hex;
    const char* expected;
};

// The rows come from a separate include file.
constexpr V5Vector kPythonVectors[] = {
#include "v5_vectors.inc"
};

// Two hex digits make one byte, parsed with stoi in base 16. A trailing odd digit is dropped, and
// empty text gives an empty vector.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
    std::vector<std::uint8_t> out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    return out;
}

// A nonzero status is recorded as a non-fatal failure. The result is returned as plain hex so it
// compares directly with to_hex of the expected value.
std::string v5(const Bytes16& ns, const std::uint8_t* name, std::uint32_t len) {
    Bytes16 out{};
    EXPECT_EQ(0u, uuid_new_v5(ns.data(), name, len, out.data()));
    return to_hex(out.data());
}

TEST(V5, RfcExample) {
    const Bytes16 dns = hex16("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    const std::string name = "www.example.com";
    EXPECT_EQ(v5(dns, reinterpret_cast<const std::uint8_t*>(name.data()), static_cast<std::uint32_t>(name.size())),
              to_hex(hex16("2ed6657d-e927-568b-95e1-2665a8aea6a2").data()));
}

TEST(V5, AgreesWithPythonUuid5) {
    // The body runs once for each form the hook supplies, and every vector must match under each
    // form.
    corvane_test::for_each_sha1_form([&](int form) {
        for (const auto& v : kPythonVectors) {
            const auto name = from_hex(v.name_hex);
            EXPECT_EQ(v5(hex16(v.namespace_uuid), name.data(), static_cast<std::uint32_t>(name.size())),
                      to_hex(hex16(v.expected).data()))
                << "form " << form << ", name of " << name.size() << " bytes";
        }
    });
}

TEST(V5, EmptyNameMayBeNull) {
    // The first Python vector has an empty name.
    ASSERT_STREQ(kPythonVectors[0].name_hex, "");
    // A null pointer with a length of 0 must give the same value as the empty name in the vector.
    EXPECT_EQ(v5(hex16(kPythonVectors[0].namespace_uuid), nullptr, 0),
              to_hex(hex16(kPythonVectors[0].expected).data()));
}

TEST(V5, NamespaceBytesAreTakenAsTheyStand) {
    Bytes16 ns = hex16("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    const std::uint8_t name[] = {'x'};
    const std::string as_given = v5(ns, name, 1);
    std::swap(ns[0], ns[3]);  // the first field byte-swapped, as a little-endian GUID holds it
    // Swapping only bytes 0 and 3 must change the result, which shows that the namespace bytes
    // enter the hash in the order given.
    EXPECT_NE(v5(ns, name, 1), as_given);
}

}  // namespace
