// From a catalogue command to the frame in the transmit area, with the command tag that the reply
// is later matched against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/frame.h"
#include "protocol/commands.h"
#include "scheduler/request.h"

namespace scheduler {

// Stores the tag (own index, the command's tag type, serial) and the record's CID1 and CID2.
void address(Request& request, protocol::Command command, std::uint8_t serial);

// Encodes the record into the transmit area.
void send(const Request& request);

// The request of command with this serial and the first info_length (at most N) bytes of info as
// its INFO, encoded into the transmit area. The buffer's size is what bounds the copy: a record
// holds any INFO buffer that compiles, and the encoder never reads past the record's INFO.
template <std::size_t N>
void encode(Request& request, protocol::Command command, std::uint8_t serial, const std::uint8_t (&info)[N], std::uint32_t info_length) {
    static_assert(N <= codec::kMaxInfo, "INFO longer than a request can carry");
    address(request, command, serial);
    std::memcpy(request.record.info, info, N);
    request.record.infoLength = info_length;
    send(request);
}

}  // namespace scheduler
