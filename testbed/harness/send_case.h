// A sequence of CMDSend_0960 calls as the fuzz target and the replay tests see it: the block's
// configuration, then any number of signal entries that the host wrote before the first call.
//
//   bytes 0-1  deviceCode, little-endian (0..65535)
//   bytes 2-5  pollStep, little-endian, signed
//   byte 6     fullPoll
//   byte 7     mode of every call (3 asks for nothing)
//   byte 8     number of calls, 1 + byte % 4
//   then 10 bytes per entry: signal number (byte % 150), its setRequest byte (any value; 1 means
//   pending), its setpoint (a 64-bit float, little-endian: NaN, infinities and huge values too)
//
// Shorter inputs are padded with zero bytes; a partial last entry is dropped. The request folder
// is empty throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "harness/exact_records.h"

namespace fuzzing {

struct SendEntry {
    int signal = 0;
    std::uint8_t set_request = 0;
    double setpoint = 0;
};

struct SendCase {
    std::uint16_t device_code = 101;
    std::int32_t poll_step = 0;
    std::uint8_t full_poll = 1;
    std::uint8_t mode = 0;
    int calls = 1;
    std::vector<SendEntry> entries;

    static constexpr std::size_t kHeader = 9;
    static constexpr std::size_t kEntry = 10;
    static SendCase parse(const std::uint8_t* data, std::size_t size);
    std::vector<std::uint8_t> serialize() const;
};

// Runs the calls in the exact records and checks after each what must hold whatever the
// set-requests and setpoints are. Answers "" or the first violation.
std::string run_and_check(ExactRecords& records, const SendCase& c);

// The signals of the set-request rungs (per-unit groups, then the global ones), in walk order.
const std::vector<int>& set_request_signals();

}  // namespace fuzzing
