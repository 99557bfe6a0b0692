/*
 * Each public decoder checks its four characters before joining them into a word and scaling it,
 * and the paired names share one signed or unsigned helper.
 */
#include "codec/info_decode.h"

namespace codec {

namespace {

bool has_number_characters(const char* text) {
    // Stops at the first low character, so text that ends early is not read past its terminating
    // zero. Letters beyond F pass: "00G1" gives 0x0001.
    for (int i = 0; i < 4; ++i)
        if (static_cast<unsigned char>(text[i]) <= '/') return false;
    return true;
}

std::uint16_t word_at(const char* text) { return static_cast<std::uint16_t>(AscToHex(text) << 8 | AscToHex(text + 2)); }

float signed_word(const char* text, int scale) {
    if (!has_number_characters(text)) return 0.0f;
    // The cast makes the top bit the sign: "FF9C" is 65436 unsigned, -100 here.
    const auto value = static_cast<std::int16_t>(word_at(text));
    return static_cast<float>(value) / static_cast<float>(scale);
}

float unsigned_word(const char* text, int scale) {
    if (!has_number_characters(text)) return 0.0f;
    return static_cast<float>(word_at(text)) / static_cast<float>(scale);
}

}  // namespace

float INT2_FLOAT(const char* text, int scale) { return signed_word(text, scale); }
float str_float(const char* text, int scale) { return signed_word(text, scale); }
float UINT2_FLOAT(const char* text, int scale) { return unsigned_word(text, scale); }
float ustr_float(const char* text, int scale) { return unsigned_word(text, scale); }

float str_float_temp(const char* text, int scale) {
    if (!has_number_characters(text)) return 0.0f;
    // Tested before scaling, since 0x55AA is also an ordinary positive word: 21930, or 219.3 at
    // scale 100.
    if (word_at(text) == 0x55AA) return kNoReading;
    return signed_word(text, scale);
}

}  // namespace codec
