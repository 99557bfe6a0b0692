// The poll cycle: its read requests and a closing row, one per turn when no higher rung has work.
#pragma once

#include "scheduler/request.h"

namespace scheduler {

// Advances pollStep, encodes the request of the step it names and answers Sent::Request.
Sent poll_cycle_turn(Request& request);

}  // namespace scheduler
