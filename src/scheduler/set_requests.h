// The set-request rungs: a signal's setRequest of 1 becomes one set command built from its
// setpoint. Per-unit requests for units 0..6 first, then the global requests.
#pragma once

#include "scheduler/request.h"

namespace scheduler {

// Both answer Sent::SetCommand when a command went out, Sent::Nothing when no request is pending
// (or every pending one was dropped).
Sent unit_set_requests(Request& request);
Sent global_set_requests(Request& request);

}  // namespace scheduler
