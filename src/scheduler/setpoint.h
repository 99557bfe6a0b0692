// From a host's setpoint (a 64-bit float) to the integer v that a set command carries, and from v
// to INFO bytes. Every step is defined for every input, NaN and infinities included, and gives
// the same bytes on every target.
#pragma once

#include <cstdint>

#include "protocol/set_commands.h"

namespace scheduler {

// Truncation toward zero, saturated at the signed 32-bit limits; NaN gives 0.
std::int32_t truncate_to_int32(double x);

using protocol::Derivation;
using protocol::kTimes10;
using protocol::kTimes100;
using protocol::kTimes100And16;
using protocol::kTruncated;
using protocol::kTruncated16;
using protocol::Scale;

// setpoint x 10.0 or x 100.0 in 64-bit floating point, without rounding, then truncated.
std::int32_t derive(double setpoint, Derivation way);

std::int32_t wrap_16(std::int32_t v);
inline std::uint8_t low_8(std::int32_t v) { return static_cast<std::uint8_t>(v); }

struct BytePair {
    std::uint8_t first;
    std::uint8_t second;
};

// v / 256, v % 256 and v / 100, v % 100: division truncated toward zero, each part's low 8 bits.
// Not two's complement for negative v: byte_pair(-300) is FF D4.
inline BytePair byte_pair(std::int32_t v) { return {low_8(v / 256), low_8(v % 256)}; }
inline BytePair decimal_pair(std::int32_t v) { return {low_8(v / 100), low_8(v % 100)}; }

}  // namespace scheduler
