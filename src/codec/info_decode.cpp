#include "codec/info_decode.h"

#include <array>

namespace codec {

namespace {

constexpr std::array<std::uint8_t, 256> make_nibbles() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = kNonDigitNibble;
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    return t;
}
constexpr std::array<std::uint8_t, 256> kNibble = make_nibbles();

std::uint8_t nibble(char c) { return kNibble[static_cast<unsigned char>(c)]; }

bool has_number_characters(const char* text) {
    for (int i = 0; i < 4; ++i)
        if (static_cast<unsigned char>(text[i]) <= '/') return false;
    return true;
}

std::uint16_t word_at(const char* text) {
    return static_cast<std::uint16_t>(AscToHex(text) << 8 | AscToHex(text + 2));
}

float signed_word(const char* text, int scale) {
    if (!has_number_characters(text)) return 0.0f;
    const auto value = static_cast<std::int16_t>(word_at(text));
    return static_cast<float>(value) / static_cast<float>(scale);
}

float unsigned_word(const char* text, int scale) {
    if (!has_number_characters(text)) return 0.0f;
    return static_cast<float>(word_at(text)) / static_cast<float>(scale);
}

}  // namespace

std::uint8_t AscToHex(const char* text) {
    return static_cast<std::uint8_t>(nibble(text[0]) << 4 | nibble(text[1]));
}

float INT2_FLOAT(const char* text, int scale) { return signed_word(text, scale); }
float str_float(const char* text, int scale) { return signed_word(text, scale); }
float UINT2_FLOAT(const char* text, int scale) { return unsigned_word(text, scale); }
float ustr_float(const char* text, int scale) { return unsigned_word(text, scale); }

float str_float_temp(const char* text, int scale) {
    if (!has_number_characters(text)) return 0.0f;
    if (word_at(text) == 0x55AA) return kNoReading;
    return signed_word(text, scale);
}

}  // namespace codec
