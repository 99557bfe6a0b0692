// Which signal the acknowledgement of a set command names: kept for its users, the set commands
// themselves are in testkit/set_commands.h.
#pragma once

#include "testkit/set_commands.h"
