#include "platform/clock.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace platform {

namespace {

constexpr char kTimeFormat[] = "%Y-%m-%d %H:%M:%S";

// mktime normalises what it converts (day 30 of February becomes a day of March, 02:30 of the
// night the clocks go forward 03:30): a time that was not already normal named no real time.
bool same_time(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour && a.tm_min == b.tm_min &&
           a.tm_sec == b.tm_sec;
}

}  // namespace

std::int32_t strtotime(const char* text) {
    std::tm broken{};
    const char* end = strptime(text, kTimeFormat, &broken);
    if (end == nullptr || *end != '\0') return -1;  // a field missing or out of its range, or more text
    broken.tm_isdst = -1;                           // the system decides whether daylight saving applies
    const std::tm asked = broken;
    const std::time_t t = std::mktime(&broken);
    if (t == static_cast<std::time_t>(-1) || !same_time(asked, broken)) return -1;
    if (t > INT32_MAX || t < INT32_MIN) return -1;
    return static_cast<std::int32_t>(t);
}

void set_system_clock(char* date_text) {
    char program[] = "date";
    char option[] = "-s";
    char* const argv[] = {program, option, date_text, nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace platform
