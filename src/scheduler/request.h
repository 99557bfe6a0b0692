// What every rung of CMDSend_0960 works with: the block, the port, the command record whose VER
// and ADR are set, the own index read once for the call, and the request folder whose setting is
// read once for the call (when the first rung asks for a path).
#pragma once

#include <cstdint>

#include "codec/frame.h"
#include "files/request_folder.h"
#include "host/device_block.h"

namespace scheduler {

// What CMDSend_0960 and each of its rungs answer; the values are the host's.
enum class Sent : int {
    Nothing = 0,      // nothing to send (a rung: the walk goes on)
    Request = 1,      // poll, clock or key request
    SetCommand = 66,  // set command or configuration command
};

struct Request {
    // Only what is read before it is written is set: the record's fields (codec/frame.h) and
    // the folder's state, not its buffers.
    Request(DeviceBlock* b, PortBuffers* p) : block(b), port(p) {}

    DeviceBlock* block;
    PortBuffers* port;
    codec::CommandRecord record;
    std::uint8_t own_index = 0;
    files::RequestFolder folder;
};

}  // namespace scheduler
