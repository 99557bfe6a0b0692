// The configuration rung: request files (set_local_ip .. set_vpnpsw2), each a network or station setting that becomes one
// configuration command for the device. Only a block whose own index is 1 sends them.
#pragma once

#include "scheduler/request.h"

namespace scheduler {

// Sent::SetCommand when a command went out, Sent::Nothing when no file had one to give.
Sent configuration_requests(Request& request);

}  // namespace scheduler
