// Date texts and seconds.
#pragma once

#include <cstdint>

namespace files {

// "%Y-%m-%d %H:%M:%S" in the system's local time zone -> seconds since 1970-01-01 00:00:00 UTC,
// or -1 when the time cannot be converted, among them every time that does not fit in a signed
// 32-bit count (after 2038-01-19 03:14:07 UTC), whatever the width of time_t.
std::int32_t strtotime(const char* text);

}  // namespace files
