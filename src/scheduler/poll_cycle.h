// The poll cycle: 21 read requests and a closing row, one per turn when no higher rung has work.
#pragma once

#include <cstdint>

#include "protocol/commands.h"
#include "scheduler/request.h"

namespace scheduler {

struct PollStep {
    protocol::Command command;
    bool info_ff;          // INFO is the one byte 0xFF; otherwise INFO is empty
    std::int8_t stand_in;  // for a block whose own index is not 1: the step whose request goes instead (0: none)
};

// Advances pollStep, encodes the request of the step it names and answers Sent::Request.
Sent poll_cycle_turn(Request& request);

}  // namespace scheduler
