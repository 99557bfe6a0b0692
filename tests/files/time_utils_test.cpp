/*
 * Converts local date texts in two time zones and compares the seconds with fixed counts. Each row
 * sets its zone first, then calls files::strtotime, which must give -1 for text outside signed 32
 * bits and for unreadable text. Other negative counts are real results: two seconds before 1970
 * gives -2.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "files/time_utils.h"
#include "support/request_folder.h"

namespace {

TEST(Strtotime, LocalTextToSecondsWithinSigned32Bits) {
    struct Case {
        const char* tz;
        const char* text;
        std::int32_t want;
    } cases[] = {
        {support::kUtc, "1970-01-01 00:00:00", 0},
        {support::kUtc, "2023-11-14 22:13:20", 1700000000},
        {support::kUtc, "2038-01-19 03:14:07", INT32_MAX},
        {support::kUtc, "2038-01-19 03:14:08", -1},  // past the 32-bit count, whatever time_t is
        {support::kUtc, "2100-01-01 00:00:00", -1},
        {support::kUtc, "1901-12-13 20:45:52", INT32_MIN},
        {support::kUtc, "1901-12-13 20:45:51", -1},
        {support::kUtc, "1969-12-31 23:59:58", -2},
        {support::kEightHoursAhead, "1970-01-01 08:00:00", 0},
        {support::kEightHoursAhead, "1970-01-02 08:00:01", 86401},
        {support::kEightHoursAhead, "2023-11-15 06:13:20", 1700000000},
        {support::kEightHoursAhead, "2038-01-19 11:14:07", INT32_MAX},
        {support::kEightHoursAhead, "2038-01-19 11:14:08", -1},
        {support::kUtc, "2024-02-30 00:00:00", 1709251200},  // normalised like any local time: 03-01
        {support::kUtc, "garbage", -1},                      // day 0 of 1900: out of range
    };
    for (const auto& c : cases) {
        // Must be set up before strtotime runs, because the text carries no zone: "1970-01-01
        // 08:00:00" is 0 only when local time is eight hours ahead.
        support::TimeZone zone(c.tz);
        EXPECT_EQ(files::strtotime(c.text), c.want) << c.tz << " " << c.text;
    }
}

}  // namespace
