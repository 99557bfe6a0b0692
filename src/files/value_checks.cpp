#include "files/value_checks.h"

#include <cstdlib>
#include <cstring>

namespace files {

namespace {

constexpr std::size_t kShortestAddress = 7;  // "1.2.3.4"
constexpr std::size_t kLongestAddress = 15;  // "255.255.255.255"
constexpr int kLargestPart = 255;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One number of an address as "%d" reads it: white space, a sign, at least one digit. Its value
// stops growing once it is past 255 (such a part is refused anyway), so no length of digits can
// overflow it. Answers the text after the digits, or nullptr when there are none.
const char* read_part(const char* p, int& part) {
    while (is_space(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!is_digit(*p)) return nullptr;
    int n = 0;
    for (; is_digit(*p); ++p) {
        if (n <= kLargestPart) n = 10 * n + (*p - '0');
    }
    part = negative ? -n : n;
    return p;
}

}  // namespace

int IPINFO_CHECK(const char* text, std::uint8_t* out) {
    if (text == nullptr) return 0;
    const std::size_t length = strnlen(text, kLongestAddress + 1);
    if (length < kShortestAddress || length > kLongestAddress) return 0;
    int n[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != '.') return 0;
        p = read_part(p, n[i]);
        if (p == nullptr) return 0;
    }
    if (std::strcmp(text, "0.0.0.0") == 0 || std::strcmp(text, "255.255.255.255") == 0) return 0;
    for (const int part : n) {
        if (part < 0 || part > kLargestPart) return 0;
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
