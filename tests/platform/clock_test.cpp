#include "platform/clock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <cstdint>
#include <string>
#include <vector>

#include "support/request_folder.h"
#include "testkit/environment.h"

namespace {

// Central European time with its daylight saving (last Sunday of March 02:00 to last Sunday of
// October 03:00), written out so that no zone database is needed.
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(Strtotime, LocalTextToSecondsWithinSigned32Bits) {
    struct Case {
        const char* tz;
        const char* text;
        std::int32_t want;
    } cases[] = {
        {support::kUtc, "1970-01-01 00:00:00", 0},
        {support::kUtc, "2023-11-14 22:13:20", 1700000000},
        {support::kUtc, "2024-02-29 00:00:00", 1709164800},  // a leap day
        {support::kUtc, "2027-12-31 23:59:59", 1830297599},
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
        {kCentralEurope, "2027-03-28 01:59:59", 1806195599},  // the last second before the clocks go forward
        {kCentralEurope, "2027-03-28 03:00:00", 1806195600},  // ... and the next one after
        {support::kUtc, "2027-1-2 3:4:5", 1798859045},        // the system's reader takes single digits
    };
    for (const auto& c : cases) {
        support::TimeZone zone(c.tz);
        EXPECT_EQ(platform::strtotime(c.text), c.want) << c.tz << " " << c.text;
    }
}

TEST(Strtotime, TextThatNamesNoRealTimeGivesMinusOne) {
    struct Case {
        const char* tz;
        const char* text;
    } cases[] = {
        {support::kUtc, "2027-13-01 00:00:00"},  // month out of range
        {support::kUtc, "2027-00-01 00:00:00"},
        {support::kUtc, "2027-01-00 00:00:00"},  // day out of range
        {support::kUtc, "2027-01-32 00:00:00"},
        {support::kUtc, "2027-02-30 00:00:00"},  // days the month does not have
        {support::kUtc, "2027-02-29 00:00:00"},
        {support::kUtc, "2027-04-31 00:00:00"},
        {support::kUtc, "2027-01-02 24:00:00"},  // hour, minute, second out of range
        {support::kUtc, "2027-01-02 00:60:00"},
        {support::kUtc, "2027-01-02 00:00:60"},
        {support::kUtc, "2027-01-02"},  // missing time
        {support::kUtc, "2027-01-02 00:00"},
        {support::kUtc, "2027-01-02 00:00:00 and more"},  // text after the seconds
        {support::kUtc, ""},
        {support::kUtc, "garbage"},
        {support::kUtc, "65535-255-255 255:255:255"},  // the widest text of a clock reply
        {support::kUtc, "0000-00-00 00:00:00"},
        {kCentralEurope, "2027-03-28 02:30:00"},  // skipped: the clocks go from 02:00 to 03:00
    };
    for (const auto& c : cases) {
        support::TimeZone zone(c.tz);
        EXPECT_EQ(platform::strtotime(c.text), -1) << c.tz << " " << c.text;
    }
}

TEST(Strtotime, AnHourThatComesTwiceIsOneOfItsTwoTimes) {
    support::TimeZone zone(kCentralEurope);
    const std::int32_t t = platform::strtotime("2027-10-31 02:30:00");  // summer time ends at 03:00
    EXPECT_TRUE(t == 1824942600 || t == 1824946200) << t;
}

// The date text is one argument of `date`, whatever it holds: no shell ever reads it.
TEST(SystemClock, RunsDateWithTheTextAsOneArgument) {
    const testkit::StandInDate date(testkit::StandInDate::Path::Alone);
    ASSERT_TRUE(date.ready());
    for (const char* text : {"2024-12-31 23:59:59", "2024-12-31 23:59:59'; echo \""}) {
        date.forget();
        std::string argument = text;
        platform::set_system_clock(argument.data());
        EXPECT_EQ(date.calls(), std::vector<std::string>{std::string("[-s][") + text + "]"});
    }
}

volatile sig_atomic_t g_signals = 0;
void count_signal(int) { g_signals = g_signals + 1; }

// A signal that interrupts the wait for `date` does not end it: the call returns once `date` has
// finished, with no child left behind. This stand-in signals its caller while the caller waits,
// then finishes a moment later.
TEST(SystemClock, ASignalDuringTheWaitDoesNotEndIt) {
    char dir[] = "/tmp/drv0960-slow-date-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string script = std::string(dir) + "/date";
    const std::string finished = std::string(dir) + "/finished";
    std::ofstream(script) << "#!/bin/sh\nsleep 0.1\nkill -USR1 $PPID\nsleep 0.1\n: > '" << finished << "'\n";
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path != nullptr ? old_path : "/usr/bin:/bin";
    setenv("PATH", (std::string(dir) + ":/usr/bin:/bin").c_str(), 1);
    struct sigaction action {
    }, previous{};
    action.sa_handler = count_signal;  // no SA_RESTART: the wait is interrupted
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    g_signals = 0;
    std::string argument = "2024-12-31 23:59:59";
    platform::set_system_clock(argument.data());
    const bool done = access(finished.c_str(), F_OK) == 0;
    errno = 0;
    const pid_t left = waitpid(-1, nullptr, WNOHANG);
    const int why = errno;
    sigaction(SIGUSR1, &previous, nullptr);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(g_signals, 1);
    EXPECT_TRUE(done);
    EXPECT_EQ(left, -1);
    EXPECT_EQ(why, ECHILD);
    unlink(finished.c_str());
    unlink(script.c_str());
    rmdir(dir);
}

}  // namespace
