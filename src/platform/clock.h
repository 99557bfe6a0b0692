// The clock's edge: local-time texts read into seconds, and the one program the plug-in starts,
// `date -s`, which sets the unit's clock. Nothing else in the library turns a time text into
// seconds or starts a program.
#pragma once

#include <cstdint>

namespace platform {

// "%Y-%m-%d %H:%M:%S" as the system's time-text reader takes it, the whole text and nothing after
// it, read in the local time zone (TZ) -> seconds since 1970-01-01 00:00:00 UTC. -1 when the text
// names no real time: a field out of its range (month 1-12, day 1-31, hour 0-23, minute and
// second 0-59), a day the month does not have, a local time the zone skips (the hour the clocks
// go forward), a missing or unread field, text after the seconds, or a time that does not fit
// in a signed 32-bit count (before 1901-12-13 20:45:52 or after 2038-01-19 03:14:07 UTC),
// whatever the width of time_t.
// text must not be null.
std::int32_t strtotime(const char* text);

// Runs the program "date" found on PATH with "-s" and the date text, directly (no shell), in this
// process's environment, and waits for it; its outcome is not looked at. The caller flushes its
// own buffered output first, so that the program's output comes after it.
void set_system_clock(char* date_text);

}  // namespace platform
