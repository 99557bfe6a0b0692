// hostsim::Exchange: one request of a block and what became of it, as the host's exchange loop
// (host.h) fills it in and every line (line.h), recording, counter and view reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/serial_line.h"

namespace hostsim {

// How long a reply took, from the moment its request had left the line: to its first byte and to
// the byte that ended it (its CR; for a reply without a CR, its last byte). Negative: not known
// (a missed reply, or a capture without times).
struct ReplyTiming {
    double first_byte_ms = -1;
    double end_ms = -1;
};

// One request and what became of it.
struct Exchange {
    int block = 0;
    int attempt = 0;      // 0 first sending, 1.. repeats after a miss
    int send_result = 0;  // CMDSend_0960: 0 nothing, 1 poll/clock/key, 66 set
    std::int32_t tag = 0;
    std::uint16_t type = 0;  // command type of the tag
    std::uint8_t serial = 0;
    std::int32_t poll_step = 0;  // after CMDSend_0960
    std::string request;         // the transmit area
    std::string reply;           // as received, empty on a miss
    ReplyTiming timing;          // how long the reply took to begin and to end
    std::size_t discarded = 0;   // bytes dropped from the line before the request (late replies, noise)
    int result = -1;             // DataAnalyse_0960, -1 when nothing was sent
    unsigned timeout_count = 0;  // as passed to DataAnalyse_0960
    std::string message;         // resultText after the call
    bool serial_applied = false;
    serial::LineSettings line;  // the line's settings after the call
    // Replay: how the plug-in's request differed from the recording's, one "replay: " line
    // each, and how the replay went on; empty when they agreed (and always on a live line).
    std::string divergence;
    double time = 0;  // seconds since the epoch (system clock) when the call returned

    bool sent() const { return send_result == 1 || send_result == 66; }  // a request went out
};

}  // namespace hostsim
