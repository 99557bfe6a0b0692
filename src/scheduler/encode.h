// From a catalogue command to the frame in the transmit area, with the command tag that the reply
// is later matched against.
#pragma once

#include <cstdint>

#include "protocol/commands.h"
#include "scheduler/request.h"

namespace scheduler {

// Stores the tag (own index, the command's tag type, serial), fills CID1/CID2/INFO and encodes the
// frame into the transmit area.
void encode(Request& request, protocol::Command command, std::uint8_t serial, const std::uint8_t* info, std::uint32_t info_length);

}  // namespace scheduler
