/*
 * Drives the functions that store alarm states and measured values in a device block, and checks
 * their results together with the value and eventValue fields. Limits, return differences and the
 * disabled mark are set in the block first, since the writers read them from there. The last test
 * compares whole blocks, to show that nothing else changes.
 */
#include "host/signal_writers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/block_diff.h"
#include "support/host_records.h"

namespace {

using support::HostRecords;

// Results are 1 for set, 2 for cleared and -1 for a disabled signal. Setting stores 1.0 and
// clearing 0.0 in value, while the last argument goes to eventValue.
TEST(SignalWriters, AlarmFlagSetsClearsAndRespectsOnlyDisabledOne) {
    HostRecords host(101);
    DeviceBlock* b = host.block();
    EXPECT_EQ(host::ALARM_flag(b, 7, 0x01, 0.0), 1);
    EXPECT_EQ(host.value(7), 1.0);
    EXPECT_EQ(host.event_value(7), 0.0);
    EXPECT_EQ(host::ALARM_flag(b, 7, 0x00, 5.5), 2);
    EXPECT_EQ(host.value(7), 0.0);
    EXPECT_EQ(host.event_value(7), 5.5);
    EXPECT_EQ(host::ALARM_flag(b, 7, 0x80, 1.0), 1);  // any non-zero state sets

    // Values that the call would never store itself, so that finding them afterwards proves
    // neither field was written.
    host::signal(b, 8).value = 42.0;
    host::signal(b, 8).eventValue = 43.0;
    host::config(b, 8).disabled = 1;
    EXPECT_EQ(host::ALARM_flag(b, 8, 1, 1.0), -1);
    EXPECT_EQ(host.value(8), 42.0);
    EXPECT_EQ(host.event_value(8), 43.0);
    host::config(b, 8).disabled = 2;  // only exactly 1 marks a signal out of use
    EXPECT_EQ(host::ALARM_flag(b, 8, 1, 1.0), 1);
    EXPECT_EQ(host.value(8), 1.0);
}

// A block holds 150 signals, so number 151 lands on signal 1 of the second block. That needs a
// host with two blocks.
TEST(SignalWriters, SignalValueIgnoresDisabledAndReachesTheNextBlock) {
    HostRecords host(101, 2);
    host::config(host.block(), 3).disabled = 1;
    host::SIGNAL_value(host.block(), 3, 12.340000152587890625);
    EXPECT_EQ(host.value(3), 12.340000152587890625);
    host::SIGNAL_value(host.block(), 151, -1.5);
    EXPECT_EQ(host::signal(host.block(1), 1).value, -1.5);
    EXPECT_EQ(host::SIGNAL_ID(host.block(), 150), host.block(1)->signalId[0]);
    EXPECT_TRUE(host.canaries_intact());
}

// One reading x against threshold t and return difference d. stored is the value before the call;
// want is 1 for set, 2 for cleared and 0 for left alone.
struct ThresholdCase {
    std::uint8_t mode;
    float t, d, x;
    double stored;
    int want;
    double want_value;
};

// In mode 0 with threshold 50 and difference -5, 50.5 sets the alarm, 44 clears it (below 50 - 5 =
// 45), and 47 keeps the state. A negative stored value is no settled state: 47 or exactly 50
// clears it as well. Mode 2 mirrors this: below 10 sets, above 10 + 2 = 12 clears.
TEST(SignalWriters, AlarmValueRstFollowsItsHysteresis) {
    const double nan = std::nan("");
    // clang-format off
    const ThresholdCase cases[] = {
        // mode 0: above 50, return band below 45
        {0, 50, -5, 50.5f, 0.0, 1, 1.0},  {0, 50, -5, 44, 1.0, 2, 0.0},   {0, 50, -5, 47, 1.0, 0, 1.0},
        {0, 50, -5, 47, 0.0, 0, 0.0},     {0, 50, -5, 47, -1.0, 2, 0.0},  {0, 50, -5, 50, 1.0, 0, 1.0},
        {0, 50, -5, 50, -1.0, 2, 0.0},    {0, 50, 0, 49.9f, 1.0, 2, 0.0}, {0, 50, 0, 50, 1.0, 0, 1.0},
        {0, 50, 0, 50, -0.5, 2, 0.0},
        // mode 2: below 10, return band above 12
        {2, 10, 2, 9, 0.0, 1, 1.0},       {2, 10, 2, 12.5f, 1.0, 2, 0.0}, {2, 10, 2, 11, 1.0, 0, 1.0},
        {2, 10, 2, 11, -3.0, 2, 0.0},     {2, 10, 2, 10, -1.0, 2, 0.0},
        // other modes never write value
        {1, 10, 2, 99, 0.25, 0, 0.25},    {3, 10, 2, 99, 0.25, 0, 0.25},
        // NaN compares false everywhere; only a negative stored value clears... and x <= T is false too
        {0, 50, -5, static_cast<float>(nan), -1.0, 0, -1.0},
    };
    // clang-format on
    for (const auto& c : cases) {
        HostRecords host(101);
        DeviceBlock* b = host.block();
        host::limit(b, 20).threshold = c.t;
        host::config(b, 20).returnDifference = c.d;
        host::signal(b, 20).value = c.stored;
        EXPECT_EQ(host::Alarm_Value_RST(b, 20, c.x, c.mode), c.want) << int(c.mode) << " x=" << c.x << " v=" << c.stored;
        EXPECT_EQ(host.value(20), c.want_value) << int(c.mode) << " x=" << c.x;
        // NaN is unequal even to itself, so comparing it would fail whatever was stored.
        if (!std::isnan(c.x)) {
            EXPECT_EQ(host.event_value(20), static_cast<double>(c.x));
        }
    }
}

// Unlike ALARM_flag, which leaves both fields of a disabled signal alone, this writer still
// records the reading and only holds back value.
TEST(SignalWriters, AlarmValueRstWritesEventValueEvenWhenDisabled) {
    HostRecords host(101);
    DeviceBlock* b = host.block();
    host::config(b, 9).disabled = 1;
    host::signal(b, 9).value = 7.0;
    EXPECT_EQ(host::Alarm_Value_RST(b, 9, 99.25f, 0), -1);
    EXPECT_EQ(host.value(9), 7.0);
    EXPECT_EQ(host.event_value(9), 99.25);
}

}  // namespace

namespace {

TEST(SignalWriters, WritersTouchOnlyTheirFields) {
    support::HostRecords host(101);
    // Taken before any writer runs. The arguments below must differ from what the block already
    // holds, since a write of the same value would not show as a change.
    const auto before = support::snapshot(host.block());
    host::ALARM_flag(host.block(), 62, 1, 1.0);
    host::SIGNAL_value(host.block(), 5, 3.0);
    // Mode 1 leaves value alone, so only eventValue may appear in the list. Signal 149 is the last
    // of the block, where a wrong index would run into what follows.
    host::Alarm_Value_RST(host.block(), 149, 1.0f, 1);
    EXPECT_EQ(support::changed_fields(before.data(), host.block()),
              (std::set<std::string>{"value[62]", "eventValue[62]", "value[5]", "eventValue[149]"}));
}

}  // namespace
