// The clock and key rungs, asked for by request files: the device's clock set to a given time or
// to the unit's own time, and a 6-character key forwarded to the device.
#pragma once

#include "scheduler/request.h"

namespace scheduler {

// Both answer Sent::Request when a request went out, else Sent::Nothing (the walk goes on).
Sent clock_requests(Request& request);
Sent key_request(Request& request);

}  // namespace scheduler
