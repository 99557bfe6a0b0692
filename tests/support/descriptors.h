// The descriptors this process has open, for the tests that show a call leaves none open and
// closes none of the process's.
#pragma once

#include <set>

namespace support {

std::set<int> open_descriptors();

}  // namespace support
