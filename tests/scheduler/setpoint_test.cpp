/*
 * Checks the setpoint arithmetic in three stages: truncating a double to a 32-bit integer,
 * deriving a scaled or 16-bit value from a setpoint, and splitting an integer into two bytes by
 * 256 or by 100. The tables lean on the limits, where saturation, NaN, infinity and negative
 * numbers decide the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "scheduler/setpoint.h"

namespace {

using scheduler::derive;
using scheduler::truncate_to_int32;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A value past either end gives the nearest limit and NaN gives 0. A fraction just past the
// maximum, such as 2147483647.99, gives the same result whether it is truncated or saturated.
TEST(Setpoint, TruncatesTowardZeroAndSaturates) {
    // clang-format off
    struct Case { double x; std::int32_t want; } cases[] = {
        {0.0, 0},           {-0.0, 0},           {0.99, 0},             {-0.99, 0},
        {53.5, 53},         {-300.7, -300},      {1700000000.9, 1700000000},
        {2147483647.0, INT32_MAX},  {2147483647.99, INT32_MAX}, {2147483648.0, INT32_MAX}, {1e10, INT32_MAX},
        {-2147483648.0, INT32_MIN}, {-2147483648.99, INT32_MIN}, {-2147483649.0, INT32_MIN}, {-1e10, INT32_MIN},
        {-2147483647.5, -2147483647},
        {kInf, INT32_MAX},  {-kInf, INT32_MIN},  {kNaN, 0},             {-kNaN, 0},
        {std::numeric_limits<double>::denorm_min(), 0},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(truncate_to_int32(c.x), c.want) << c.x;
}

// The 16-bit ways convert to 32 bits first and then keep the low half as signed: 40000 becomes
// 40000 - 65536 = -25536, and 400.0 times 100 ends at the same value.
TEST(Setpoint, ScalesInDoubleWithoutRounding) {
    // clang-format off
    struct Case { double setpoint; scheduler::Derivation way; std::int32_t want; } cases[] = {
        {0.29, scheduler::kTimes100, 28},   // 28.999999999999996
        {0.57, scheduler::kTimes100, 56},   // 56.99999999999999
        {53.5, scheduler::kTimes10, 535},
        {53.5, scheduler::kTimes100, 5350},
        {-0.29, scheduler::kTimes100, -28},
        {21474836.47, scheduler::kTimes100, 2147483647},
        {21474836.48, scheduler::kTimes100, INT32_MAX},
        {kNaN, scheduler::kTimes10, 0},
        {40000, scheduler::kTruncated16, -25536},
        {65535, scheduler::kTruncated16, -1},
        {65536, scheduler::kTruncated16, 0},
        {-32769, scheduler::kTruncated16, 32767},
        {1e10, scheduler::kTruncated16, -1},        // INT32_MAX, low 16 bits
        {-1e10, scheduler::kTruncated16, 0},        // INT32_MIN, low 16 bits
        {400.0, scheduler::kTimes100And16, -25536},
        {1e300, scheduler::kTimes100, INT32_MAX},   // the product overflows to infinity
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(derive(c.setpoint, c.way), c.want) << c.setpoint;
}

// Quotient and remainder are each cut to their low 8 bits, sign and all: -300 by 100 is -3 and 0,
// so FD 00, while 70000 by 256 is 273 and 112, so 11 70.
TEST(Setpoint, PairsDivideTruncatingKeepLow8Bits) {
    // clang-format off
    struct Case { std::int32_t v; unsigned pair_first, pair_second, decimal_first, decimal_second; } cases[] = {
        {0, 0x00, 0x00, 0x00, 0x00},        {1234, 0x04, 0xD2, 0x0C, 0x22},
        {65535, 0xFF, 0xFF, 0x8F, 0x23},    {-1, 0x00, 0xFF, 0x00, 0xFF},
        {-256, 0xFF, 0x00, 0xFE, 0xC8},     {-300, 0xFF, 0xD4, 0xFD, 0x00},
        {70000, 0x11, 0x70, 0xBC, 0x00},    {INT32_MIN, 0x00, 0x00, 0xEC, 0xD0},
        {INT32_MAX, 0xFF, 0xFF, 0x14, 0x2F},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto pair = scheduler::byte_pair(c.v);
        const auto decimal = scheduler::decimal_pair(c.v);
        EXPECT_EQ(pair.first, c.pair_first) << c.v;
        EXPECT_EQ(pair.second, c.pair_second) << c.v;
        EXPECT_EQ(decimal.first, c.decimal_first) << c.v;
        EXPECT_EQ(decimal.second, c.decimal_second) << c.v;
    }
}

}  // namespace
