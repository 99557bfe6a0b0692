// What a reply decoder gets from the intake, and what it answers.
#pragma once

#include <cstdint>

#include "analyser/reply.h"
#include "analyser/result_text.h"
#include "host/device_block.h"
#include "protocol/commands.h"

namespace analyser {

// What DataAnalyse_0960 answers; the values are the host's.
enum class Analysis : int {
    NotOurs = 0,         // the reply belongs to another block
    Taken = 1,           // decoded (as far as the reply reaches)
    Rejected = 2,        // length, checksum, RTN, CID1 or gate refused it, or no route takes it
    NoFrame = 3,         // no "~" ... CR frame in the receive area
    SerialFallback = 4,  // too many missed replies: the serial settings were reset
};

struct ReplyContext {
    const Reply& reply;         // the frame after intake, read only through its bounds
    DeviceBlock* block;         // the signal table the decoder writes
    std::uint8_t own_sub;       // ownSubIndex: this block's unit within a multi-unit reply
    std::uint8_t own_index;     // hundreds digit of deviceCode
    std::uint8_t serial;        // command serial of the request in flight
    protocol::Command command;  // the request in flight
    TextBuilder& text;          // resultText, empty on entry
};

// A decoder runs after the intake has checked framing, length, checksum, RTN and the route's CID1
// and gate, and never refuses a reply: it writes what the reply holds, as far as it reaches, and
// the reply counts as taken.
using Decoder = void (*)(const ReplyContext&);

}  // namespace analyser
