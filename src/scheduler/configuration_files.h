// The configuration rung: 61 request files, each a network or station setting that becomes one
// configuration command (CID1 0xD5) for the device. Only a block whose own index is 1 sends them.
#pragma once

#include "scheduler/request.h"

namespace scheduler {

// kSetSent when a command went out, kNothingToSend when no file had one to give.
int configuration_requests(Request& request);

}  // namespace scheduler
