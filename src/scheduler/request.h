// What every rung of CMDSend_0960 works with: the block, the port, the command record whose VER
// and ADR are set, the own index read once for the call, and the request folder whose setting is
// read once for the call (when the first rung asks for a path).
#pragma once

#include <cstdint>

#include "codec/frame.h"
#include "files/request_folder.h"
#include "host/device_block.h"

namespace scheduler {

inline constexpr int kNothingToSend = 0;
inline constexpr int kRequestSent = 1;  // poll, clock or key request
inline constexpr int kSetSent = 66;     // set command or configuration command

struct Request {
    DeviceBlock* block;
    PortBuffers* port;
    codec::CommandRecord record;
    std::uint8_t own_index;
    files::RequestFolder folder;
};

// Stores the tag, fills CID1/CID2/INFO and encodes the frame into the transmit area.
void encode(Request& request, std::uint8_t cid1, std::uint8_t cid2, std::uint8_t serial,
            const std::uint8_t* info, std::uint32_t info_length);

// The same, for a request whose tag names another CID1 than the one sent (tag_cid1).
void encode_tagged(Request& request, std::uint8_t tag_cid1, std::uint8_t cid1, std::uint8_t cid2,
                   std::uint8_t serial, const std::uint8_t* info, std::uint32_t info_length);

}  // namespace scheduler
