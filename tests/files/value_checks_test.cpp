#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "files/value_checks.h"

namespace {

using Bytes = std::array<std::uint8_t, 4>;
constexpr Bytes kUntouched{0xEE, 0xEE, 0xEE, 0xEE};

TEST(IpinfoCheck, AcceptsDottedAddressesInTheStandardReadersManner) {
    // clang-format off
    struct Case { const char* text; int want; Bytes bytes; } cases[] = {
        {"192.168.1.10", 1, {0xC0, 0xA8, 0x01, 0x0A}},
        {"1.2.3.4", 1, {1, 2, 3, 4}},                 // 7 characters, the shortest
        {"255.255.255.254", 1, {255, 255, 255, 254}},  // 15, the longest
        {"1.2.3.4.5", 1, {1, 2, 3, 4}},                // what follows the fourth number is ignored
        {"10.0.0.1 abc", 1, {10, 0, 0, 1}},
        {"1.1.1.1.1.1.1.1", 1, {1, 1, 1, 1}},
        {"000.0.0.0", 1, {0, 0, 0, 0}},                // only the exact text "0.0.0.0" is refused
        {" 1.2.3.4", 1, {1, 2, 3, 4}},                 // white space and a sign before a number
        {"+1.2.+3.4", 1, {1, 2, 3, 4}},
        {"\t1. 2.\n3. -0", 1, {1, 2, 3, 0}},
        {"1.2.3", 0, kUntouched},
        {"0.0.0.0", 0, kUntouched},
        {"255.255.255.255", 0, kUntouched},
        {"256.1.1.1", 0, kUntouched},
        {"1.1.1.256", 0, kUntouched},
        {"-1.1.1.1", 0, kUntouched},
        {"1.2.3.4567890123", 0, kUntouched},           // 16 characters
        {"10.20.30.40abcde", 0, kUntouched},           // 16 characters, though the fourth number ends at 11
        {"10.20.30.40abcdefghij", 0, kUntouched},      // longer still
        {"\r10.0.0.1", 1, {10, 0, 0, 1}},              // a carriage return is white space too
        {"1.2.3.2550", 0, kUntouched},                 // a part grows past 255 by its last digit
        {"1.2.3.", 0, kUntouched},
        {"a.b.c.d", 0, kUntouched},
        {"1..2.3.4", 0, kUntouched},
        {"", 0, kUntouched},
        {"999999999.1.1.1", 0, kUntouched},           // the largest number that fits in 15
        {"123456789012345", 0, kUntouched},           // past every integer type: read, not overflowed
        {"-99999999999.1.", 0, kUntouched},
        {"1.2.3.+", 0, kUntouched},                   // a sign without digits
        {"1.2.3. ", 0, kUntouched},
    };
    // clang-format on
    for (const auto& c : cases) {
        Bytes out = kUntouched;
        EXPECT_EQ(files::IPINFO_CHECK(c.text, out.data()), c.want) << c.text;
        EXPECT_EQ(out, c.bytes) << c.text;
    }
    Bytes out = kUntouched;
    EXPECT_EQ(files::IPINFO_CHECK(nullptr, out.data()), 0);
    EXPECT_EQ(out, kUntouched);
}

// The accepted range runs from space (0x20) to tilde (0x7E); 0x1F and 0x7F lie just outside it.
// One byte beyond it refuses the whole text, and empty or null text gives 0 too.
TEST(CheckIsString, PrintableAsciiOnly) {
    struct Case {
        const char* text;
        int want;
    } cases[] = {
        {"ABC-123", 1},      {" ", 1},           {"~ !", 1},   {"", 0}, {"a\tb", 0}, {"line\n", 0}, {"\x7F", 0},
        {"\xE4\xB8\xAD", 0}, {"caf\xC3\xA9", 0}, {"x\x1F", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(files::Check_is_string(c.text), c.want) << c.text;
    EXPECT_EQ(files::Check_is_string(nullptr), 0);
}

// Reading stops at the first character that is no digit, so "1.9" gives 1. The value is clamped,
// not cut to its low bits: "-4294967299" is -(2^32 + 3), which would wrap to -3 but must give
// INT32_MIN.
TEST(DecimalInteger, StandardConversionSaturatedAt32Bits) {
    struct Case {
        const char* text;
        std::int32_t want;
    } cases[] = {
        {"42", 42},
        {"  -7", -7},
        {"+3x", 3},
        {"259", 259},
        {"abc", 0},
        {"", 0},
        {"1.9", 1},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-4294967299", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(files::decimal_integer(c.text), c.want) << c.text;
}

}  // namespace
