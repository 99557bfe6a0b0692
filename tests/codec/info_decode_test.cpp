/*
 * Checks the decoders that turn INFO hex characters into bytes and scaled numbers. Two characters
 * make a byte and four make a 16-bit word, which is read as signed or unsigned and divided by the
 * scale as a 32-bit float. Comparisons are exact, so a change of rounding or width fails.
 */
#include "codec/info_decode.h"

#include <gtest/gtest.h>

namespace {

using namespace codec;

// The literal "\xC1" "1" is split because the hex escape would otherwise take in the following 1.
TEST(InfoDecode, AscToHexTakesEitherCasePerCharacter) {
    // clang-format off
    struct Case { const char* text; unsigned want; } cases[] = {
        {"4A", 0x4A}, {"4a", 0x4A}, {"0F", 15}, {"FF", 255}, {"fF", 255}, {"00", 0}, {"9e", 0x9E},
        {"G1", kNonDigitNibble * 16 + 1}, {"\xC1" "1", kNonDigitNibble * 16 + 1},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(AscToHex(c.text), c.want) << c.text;
}

TEST(InfoDecode, NumberDecodersAreExact32BitQuotients) {
    // clang-format off
    struct Case { const char* text; int scale; float sgn; float uns; } cases[] = {
        {"FFFF", 100, -0.01f, 655.35f}, {"8000", 10, -3276.8f, 3276.8f}, {"04D2", 100, 12.34f, 12.34f},
        {"ff9c", 1, -100.0f, 65436.0f}, {"7FFF", 1, 32767.0f, 32767.0f}, {"0000", 10, 0.0f, 0.0f},
        {"0-12", 1, 0.0f, 0.0f}, {"12.5", 1, 0.0f, 0.0f}, {"12\r0", 1, 0.0f, 0.0f}, {"12 0", 1, 0.0f, 0.0f},
    };
    // clang-format on
    for (const auto& c : cases) {
        // FFFF at scale 100 is -1 / 100 when signed and 65535 / 100 when unsigned. A character
        // below '0' makes the whole number 0.
        EXPECT_EQ(INT2_FLOAT(c.text, c.scale), c.sgn) << c.text;
        EXPECT_EQ(str_float(c.text, c.scale), c.sgn) << c.text;
        EXPECT_EQ(UINT2_FLOAT(c.text, c.scale), c.uns) << c.text;
        EXPECT_EQ(ustr_float(c.text, c.scale), c.uns) << c.text;
    }
    // Widened, the value is the 32-bit float's, not the 64-bit 12.34.
    EXPECT_EQ(static_cast<double>(str_float("04D2", 100)), 12.340000152587890625);
    EXPECT_NE(static_cast<double>(str_float("04D2", 100)), 12.34);
}

TEST(InfoDecode, TemperatureMarksAMissingReading) {
    // The marker is recognised before scaling, so the scale does not alter the result; the plain
    // decoder reads the same word as 21930 / 10.
    EXPECT_EQ(str_float_temp("55AA", 10), -999999.0f);
    EXPECT_EQ(str_float_temp("55aa", 1), -999999.0f);
    EXPECT_EQ(str_float("55AA", 10), 2193.0f);
    EXPECT_EQ(str_float_temp("55AB", 10), 2193.1f);
    EXPECT_EQ(str_float_temp("FF38", 10), -20.0f);
    // '/' is the character just below '0', the edge of the guard.
    EXPECT_EQ(str_float_temp("55A/", 10), 0.0f);
}

TEST(InfoDecode, GuardStopsAtTheFirstLowCharacter) {
    // The terminating zero ends the read: nothing after it is looked at.
    const char text[] = {'1', '\0', 'X', 'X'};
    EXPECT_EQ(str_float(text, 1), 0.0f);
}

}  // namespace
