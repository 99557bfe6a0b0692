// Decoders of INFO characters: two characters make a byte, four make a 16-bit word, high byte
// first. The number decoders answer 0.0 when any of their four characters is "/" (0x2F) or below
// (a control character, the terminating zero, "-" or "."), and otherwise divide the word by the
// scale in 32-bit float arithmetic:
//
//   "04D2", scale 100  ->  1234 / 100  ->  12.34f  (12.340000152587890625 once widened)
//   "FFFF", scale 100  ->  signed -0.01f, unsigned 655.35f
//   "55AA", any scale  ->  str_float_temp: -999999 (no reading)
//
// They read exactly as many characters as they say; bounds are the caller's (see the reply
// reader of the analyser).
#pragma once

#include <array>
#include <cstdint>

namespace codec {

// The nibble of a character that is no hex digit: one fixed value.
inline constexpr std::uint8_t kNonDigitNibble = 0;
inline constexpr float kNoReading = -999999.0f;

namespace detail {
constexpr std::array<std::uint8_t, 256> make_nibbles() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = kNonDigitNibble;
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    return t;
}
inline constexpr std::array<std::uint8_t, 256> kNibble = make_nibbles();
}  // namespace detail

// The byte of two hex characters, high nibble first. Inline: every reply decoder reads its INFO
// byte by byte through it.
inline std::uint8_t AscToHex(const char* text) {
    return static_cast<std::uint8_t>(detail::kNibble[static_cast<unsigned char>(text[0])] << 4 |
                                     detail::kNibble[static_cast<unsigned char>(text[1])]);
}
// Signed and unsigned words. Each comes under two names that decode alike; a reply family calls the
// one its field's layout names, so that a decoder reads like the layout it follows.
float INT2_FLOAT(const char* text, int scale);
float str_float(const char* text, int scale);  // as INT2_FLOAT
float UINT2_FLOAT(const char* text, int scale);
float ustr_float(const char* text, int scale);  // as UINT2_FLOAT
float str_float_temp(const char* text, int scale);

}  // namespace codec
