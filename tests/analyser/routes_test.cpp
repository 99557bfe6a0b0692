// The dispatch rows of every family: the CID1 each command's reply must show and the gates,
// right and wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "support/reply_support.h"
#include "support/frames.h"
#include "support/host_records.h"

namespace {

using namespace analyser_test;

// Each row sends one reply to the request named by type, on a host with the given device code, and
// expects 1 when the reply is taken or 2 when it is refused. Rows for one command mostly differ in
// a single input, so a wrong result points to the gate concerned: the reply's CID1, the device
// code or the frame length.
TEST(Routes, Cid1AndGates) {
    // Forty INFO characters plus the 18 fixed ones of a frame make the 58 expected below for rows
    // whose length is 0.
    const std::string info(40, '0');
    // clang-format off
    struct Case { std::uint16_t type; int code; std::uint8_t reply_cid1; std::size_t length; int want; } cases[] = {
        {0x4042, 100, 0x40, 0, 1}, {0x4042, 100, 0x41, 0, 2}, {0x4044, 102, 0x40, 0, 1}, {0x4044, 102, 0x42, 0, 2},
        {0x404D, 100, 0x41, 0, 2}, {0x4143, 100, 0x41, 0, 1}, {0x4143, 101, 0x40, 0, 2}, {0x4144, 100, 0x41, 0, 1},
        {0x4144, 100, 0x46, 0, 2}, {0x4242, 100, 0x42, 0, 1}, {0x4242, 100, 0x46, 0, 2}, {0x4244, 100, 0x42, 0, 1},
        {0x4244, 100, 0x41, 0, 2}, {0x4247, 100, 0x42, 0, 1}, {0x4247, 100, 0x41, 0, 2}, {0x4642, 100, 0x46, 0, 1},
        {0x4642, 100, 0x47, 0, 2}, {0x4644, 101, 0x46, 0, 1}, {0x4644, 101, 0x42, 0, 2}, {0x4647, 100, 0x46, 0, 1},
        {0x4647, 100, 0x80, 0, 2},
        {0x8042, 100, 0x80, 0, 1}, {0x8042, 100, 0x81, 0, 2}, {0x8044, 103, 0x80, 0, 1}, {0x8044, 103, 0x46, 0, 2},
        {0xD043, 100, 0xD0, 0, 1}, {0xD043, 100, 0xD8, 0, 2}, {0xD044, 100, 0xD0, 0, 1}, {0xD044, 100, 0x40, 0, 2},
        // identifier list: unit 0 of any own index
        {0xD047, 100, 0xD0, 0, 1}, {0xD047, 200, 0xD0, 0, 1}, {0xD047, 101, 0xD0, 0, 2}, {0xD047, 109, 0xD0, 0, 2},
        {0xD047, 100, 0xD5, 0, 2},
        // network read-back: own index 1, sub-index 0
        {0xD583, 100, 0xD5, 0, 1}, {0xD583, 110, 0xD5, 0, 1}, {0xD583, 101, 0xD5, 0, 2}, {0xD583, 200, 0xD5, 0, 2},
        {0xD583, 1100, 0xD5, 0, 1}, {0xD583, 100, 0xD8, 0, 2},
        // station read-back: the same, and more than 1024 characters
        {0xD58C, 100, 0xD5, 1025, 1}, {0xD58C, 100, 0xD5, 1024, 2}, {0xD58C, 100, 0xD5, 4096, 1},
        {0xD58C, 101, 0xD5, 1025, 2}, {0xD58C, 200, 0xD5, 1025, 2}, {0xD58C, 100, 0xD0, 1025, 2},
        {0xD842, 100, 0xD8, 0, 1}, {0xD842, 100, 0xD0, 0, 2}, {0xD843, 100, 0xD8, 0, 1}, {0xD843, 100, 0x80, 0, 2},
        {0xD847, 100, 0xD8, 0, 1}, {0xD847, 100, 0xD0, 0, 2},
        // acknowledgements: CID1 not compared
        {0xD849, 100, 0xD8, 0, 1}, {0xD849, 100, 0x00, 0, 1}, {0xD883, 104, 0xD8, 0, 1}, {0xD883, 104, 0x46, 0, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A new host per row keeps the writes of an accepted reply out of the next row's
        // comparison.
        HostRecords host(c.code);
        // A length other than 0 is that of the whole frame, so the INFO is 18 shorter: 1025 takes
        // 1007 zeros and 1024 takes 1006, one on each side of the station read-back's limit.
        const std::string frame = support::reply(c.reply_cid1, c.length == 0 ? info : std::string(c.length - 18, '0'));
        // Checked before the call, since a frame of another size would test a different side of
        // the length gate.
        ASSERT_EQ(frame.size(), c.length == 0 ? 58u : c.length);
        const auto o = analyse(host, c.type, frame, 0x52);
        const std::string name = support::hex_word(c.type) + " code " + std::to_string(c.code) + " CID1 " +
                                 support::hex_byte(c.reply_cid1) + " length " + std::to_string(frame.size());
        EXPECT_EQ(o.result, c.want) << name;
        if (c.want == 2) {  // rejected: nothing decoded, written or printed
            EXPECT_EQ(o.changed, std::set<std::string>{}) << name;
            EXPECT_EQ(o.text, "") << name;
            EXPECT_EQ(o.printed, "") << name;
        }
    }
}

}  // namespace
