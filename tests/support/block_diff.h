// What changed in a signal table between two snapshots, field by field, so that a test can say
// "exactly these signals and nothing else".
#pragma once

#include <set>
#include <string>
#include <vector>

#include "Lithium_Battey.h"

namespace support {

// Entries such as "value[5]", "eventValue[62]", "disabled[53]", "setRequest[17]"; any other byte
// of the block that differs shows as "host bytes". Blocks are compared slot by slot (signals
// 0..149 of each block in turn: block k's slot s is signal 150 k + s).
std::set<std::string> changed_fields(const DeviceBlock* before, const DeviceBlock* after, int blocks = 1);

// A copy of the block(s) to compare against later.
std::vector<DeviceBlock> snapshot(const DeviceBlock* blocks, int count = 1);

}  // namespace support
