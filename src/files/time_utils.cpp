#include "files/time_utils.h"

#include <cstdint>
#include <ctime>

namespace files {

std::int32_t strtotime(const char* text) {
    std::tm broken{};
    // What does not match leaves the fields read so far and zeros elsewhere; no error is reported.
    strptime(text, "%Y-%m-%d %H:%M:%S", &broken);
    broken.tm_isdst = -1;  // the system decides whether daylight saving applies
    const std::time_t t = std::mktime(&broken);
    if (t == static_cast<std::time_t>(-1)) return -1;
    if (t > INT32_MAX || t < INT32_MIN) return -1;
    return static_cast<std::int32_t>(t);
}

}  // namespace files
