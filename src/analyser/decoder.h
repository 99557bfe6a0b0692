// What a reply decoder gets from the intake, and what it answers.
#pragma once

#include <cstdint>

#include "analyser/reply.h"
#include "analyser/result_text.h"
#include "host/device_block.h"

namespace analyser {

inline constexpr int kNotOurs = 0;
inline constexpr int kTaken = 1;
inline constexpr int kRejected = 2;
inline constexpr int kNoFrame = 3;
inline constexpr int kSerialFallback = 4;

struct ReplyContext {
    const Reply& reply;        // the frame after intake, read only through its bounds
    DeviceBlock* block;        // the signal table the decoder writes
    std::uint8_t own_sub;      // ownSubIndex: this block's unit within a multi-unit reply
    std::uint8_t own_index;    // hundreds digit of deviceCode
    std::uint8_t serial;       // command serial of the request in flight
    std::uint16_t type;        // command type of the request in flight
    TextBuilder& text;         // resultText, empty on entry
};

// A decoder answers kTaken or kRejected. It runs after the intake has checked framing, length,
// checksum, RTN and the dispatch row's CID1 and gate.
using Decoder = int (*)(ReplyContext&);

}  // namespace analyser
