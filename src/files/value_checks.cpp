#include "files/value_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace files {

namespace {

constexpr std::size_t kShortestAddress = 7;  // "1.2.3.4"
constexpr std::size_t kLongestAddress = 15;  // "255.255.255.255"

}  // namespace

int IPINFO_CHECK(const char* text, std::uint8_t* out) {
    if (text == nullptr) return 0;
    const std::size_t length = strnlen(text, kLongestAddress + 1);
    if (length < kShortestAddress || length > kLongestAddress) return 0;
    // Within 15 characters no number can reach the limits of int: "%d" cannot overflow.
    int n[4];
    if (std::sscanf(text, "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]) != 4) return 0;
    if (std::strcmp(text, "0.0.0.0") == 0 || std::strcmp(text, "255.255.255.255") == 0) return 0;
    for (const int part : n) {
        if (part < 0 || part > 255) return 0;
    }
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(n[i]);
    return 1;
}

int Check_is_string(const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte > 0x7E) return 0;
    }
    return 1;
}

std::int32_t decimal_integer(const char* text) {
    const long long n = std::strtoll(text, nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(n);
}

}  // namespace files
