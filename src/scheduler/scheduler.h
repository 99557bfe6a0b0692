// CMDSend_0960: picks at most one request per call, in a fixed order of precedence, and has it
// encoded into the transmit area.
#pragma once

#include "host/device_block.h"
#include "scheduler/request.h"

namespace scheduler {

Sent CMDSend_0960(int mode, DeviceBlock* block, PortBuffers* port);

}  // namespace scheduler
