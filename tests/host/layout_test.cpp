// Byte positions of the fields the plug-in touches, reached through the signal-number addressing
// (the layouts themselves are held by static assertions in the public header).
#include <gtest/gtest.h>

#include <cstddef>

#include "host/device_block.h"
#include "support/host_records.h"

namespace {

// The header holds sizes and offsets; blocks lie back to back in the host's array, so their
// 64-bit floats stay on 8-byte boundaries only while a block is aligned so.
static_assert(alignof(DeviceBlock) == 8, "a block's 64-bit floats lie on 8-byte boundaries");

std::ptrdiff_t at(DeviceBlock* base, const void* field) { return static_cast<const char*>(field) - reinterpret_cast<const char*>(base); }

TEST(Layout, SignalNumbersReachTheirFieldsAcrossBlocks) {
    support::HostRecords host(101, 2);
    DeviceBlock* b = host.block();
    // clang-format off
    struct Case { int n; const char* field; std::ptrdiff_t want; } cases[] = {
        {0, "signalId", 118},    {0, "value", 1952},        {1, "value", 2040},
        {1, "setpoint", 2056},   {1, "setRequest", 2064},   {5, "threshold", 15452},
        {149, "setRequest", 15088}, {149, "disabled", 103648}, {150, "signalId", 104038},
        {150, "value", 103920 + 1952}, {299, "returnDifference", 103920 + 24648 + 532 * 149},
        {2, "eventValue", 1960 + 2 * 88},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::string f = c.field;
        const void* p = f == "signalId"     ? static_cast<const void*>(host::signal_id(b, c.n))
                        : f == "value"      ? &host::signal(b, c.n).value
                        : f == "eventValue" ? &host::signal(b, c.n).eventValue
                        : f == "setpoint"   ? &host::signal(b, c.n).setpoint
                        : f == "setRequest" ? &host::signal(b, c.n).setRequest
                        : f == "threshold"  ? &host::limit(b, c.n).threshold
                        : f == "disabled"   ? &host::config(b, c.n).disabled
                                            : static_cast<const void*>(&host::config(b, c.n).returnDifference);
        EXPECT_EQ(at(b, p), c.want) << "signal " << c.n << " " << c.field;
    }
}

}  // namespace
