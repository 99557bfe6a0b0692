// An independent check of a request frame in the transmit area, written from the frame's
// definition (not with the codec under test).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Lithium_Battey.h"

namespace fuzzing {

struct RequestFrame {
    std::uint8_t ver = 0, adr = 0, cid1 = 0, cid2 = 0;
    std::vector<std::uint8_t> info;
};

// Answers "" and fills frame when the transmit area holds one well-formed request frame of the
// transmit length (and only zero bytes behind it); otherwise what is wrong.
std::string check_request_frame(const PortBuffers& port, RequestFrame& frame);

}  // namespace fuzzing
