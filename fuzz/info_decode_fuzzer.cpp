// libFuzzer target: the INFO decoders, each on an exact heap copy of the characters it may read
// (two for AscToHex, four for the number decoders), compared bit for bit with decoders written
// here from their definition (a character that is no hex digit has the codec's declared nibble),
// for the scales the reply decoders use (1, 10, 100).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec/info_decode.h"

namespace {

[[noreturn]] void fail(const char* what, const std::uint8_t* t, int scale) {
    std::fprintf(stderr, "invariant violated: %s (%02X %02X %02X %02X, scale %d)\n", what, t[0], t[1], t[2], t[3], scale);
    std::abort();
}

// A character that is no hex digit has the one nibble the codec declares for it.
int nibble(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return codec::kNonDigitNibble;
}

float reference_word(const unsigned char* t, bool is_signed, bool temp, int scale) {
    for (int i = 0; i < 4; ++i)
        if (t[i] <= 0x2F) return 0.0f;
    const int hi = nibble(t[0]) << 4 | nibble(t[1]);
    const int lo = nibble(t[2]) << 4 | nibble(t[3]);
    if (temp && hi == 0x55 && lo == 0xAA) return -999999.0f;
    int v = hi * 256 + lo;
    if (is_signed && v > 32767) v -= 65536;
    return static_cast<float>(v) / static_cast<float>(scale);
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    static const int kScales[] = {1, 10, 100};
    const int scale = kScales[data[0] % 3];
    const unsigned char* chars = data + 1;

    auto* two = static_cast<char*>(std::malloc(2));
    std::memcpy(two, chars, 2);
    const std::uint8_t byte = codec::AscToHex(two);
    std::free(two);
    if (byte != ((nibble(chars[0]) << 4 | nibble(chars[1])) & 0xFF)) fail("AscToHex", chars, scale);

    auto* four = static_cast<char*>(std::malloc(4));
    std::memcpy(four, chars, 4);
    struct Decoder {
        const char* name;
        float (*fn)(const char*, int);
        bool is_signed;
        bool temp;
    };
    static const Decoder kDecoders[] = {
        {"INT2_FLOAT", codec::INT2_FLOAT, true, false},        {"str_float", codec::str_float, true, false},
        {"UINT2_FLOAT", codec::UINT2_FLOAT, false, false},     {"ustr_float", codec::ustr_float, false, false},
        {"str_float_temp", codec::str_float_temp, true, true},
    };
    for (const Decoder& d : kDecoders) {
        if (!same_bits(d.fn(four, scale), reference_word(chars, d.is_signed, d.temp, scale))) fail(d.name, chars, scale);
    }
    std::free(four);
    return 0;
}
