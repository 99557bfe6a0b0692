#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/frames.h"
#include "support/host_records.h"

namespace {

using support::HostRecords;

struct Expected {
    unsigned cid1, cid2;
    bool ff;
};

// The requests of one full cycle, as the device documentation lists them (steps 1..21, closing row).
// clang-format off
constexpr Expected kCycle[22] = {
    {0x40, 0x42, true},  {0x42, 0x42, true},  {0x42, 0x47, false}, {0x46, 0x42, true},  {0x41, 0x44, true},
    {0x46, 0x47, false}, {0x40, 0x4D, false}, {0xD8, 0x42, true},  {0xD8, 0x43, true},  {0xD8, 0x47, true},
    {0xD5, 0x83, false}, {0xD0, 0x47, false}, {0xD0, 0x44, true},  {0x42, 0x44, true},  {0x40, 0x44, true},
    {0x46, 0x44, true},  {0xD0, 0x43, true},  {0x80, 0x44, true},  {0xD8, 0x8A, true},  {0xD5, 0x8C, false},
    {0x41, 0x43, true},  {0x80, 0x42, true},
};
// clang-format on

std::string expected_frame(int adr, const Expected& e) {
    return support::frame(static_cast<std::uint8_t>(adr), static_cast<std::uint8_t>(e.cid1), static_cast<std::uint8_t>(e.cid2),
                          e.ff ? "FF" : "");
}

TEST(PollCycle, TwoFullTurnsForEachDeviceCodeAndFullPollSetting) {
    struct Case {
        int code;
        int adr;
        int own;
        bool sends;
    } cases[] = {
        {101, 1, 1, true},
        {201, 2, 2, true},
        {1205, 12, 2, false},
        {25701, 1, 7, true},
    };
    for (const auto& c : cases) {
        for (const int full_poll : {0, 1}) {
            HostRecords host(c.code);
            host.block()->fullPoll = static_cast<std::uint8_t>(full_poll);
            for (int turn = 0; turn < 44; ++turn) {
                SCOPED_TRACE(testing::Message() << "code " << c.code << " fullPoll " << int(full_poll) << " turn " << turn);
                std::memset(host.port()->receiveArea, 'R', 8);
                host.port()->receiveLength = 8;
                host.block()->timeoutCount = 7;
                const int before = host.block()->pollStep;
                const int result = support::send_captured(host).result;
                EXPECT_EQ(host.block()->timeoutCount, 0);
                if (!c.sends) {
                    EXPECT_EQ(result, 0);
                    EXPECT_EQ(host.port()->receiveLength, 8u);  // a silent block leaves the reply alone
                    EXPECT_EQ(host.block()->pollStep, before);
                    EXPECT_EQ(host.port()->transmitLength, 0u);
                    continue;
                }
                EXPECT_EQ(result, 1);
                EXPECT_EQ(host.port()->receiveLength, 0u);
                EXPECT_EQ(host.port()->receiveArea[0], 0);

                int step = full_poll ? turn % 22 + 1 : 12;  // 22 stands for the closing row
                const int want_poll_step = step == 22 ? 0 : step;
                if (c.own != 1 && (step == 11 || step == 20)) ++step;  // read-backs only for own index 1
                const Expected& e = kCycle[step - 1];
                EXPECT_EQ(host.block()->pollStep, want_poll_step);
                EXPECT_EQ(host.transmitted(), expected_frame(c.adr, e));
                EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag),
                          static_cast<std::uint32_t>(c.own) << 24 | e.cid1 << 16 | e.cid2 << 8);
            }
        }
    }
}

TEST(PollCycle, WorkedFirstRequest) {
    HostRecords host = support::polling_host(101);
    EXPECT_EQ(host.send(), 1);
    EXPECT_EQ(host.block()->pollStep, 1);
    EXPECT_EQ(host.block()->commandTag, 0x01404200);
    EXPECT_EQ(host.transmitted(), "~10014042E002FFFD11\r");
    EXPECT_EQ(host.port()->transmitLength, 20u);
}

TEST(PollCycle, OutOfRangeStepsCloseTheCycle) {
    // 21 + 1 is past the table, -1 + 1 is 0, and the largest step wraps without overflow.
    for (const int start : {21, 22, 1000, -1, -7, INT32_MIN, INT32_MAX}) {
        HostRecords host = support::polling_host(101);
        host.block()->pollStep = start;
        EXPECT_EQ(host.send(), 1) << start;
        EXPECT_EQ(host.block()->pollStep, 0) << start;
        EXPECT_EQ(host.transmitted(), support::frame(1, 0x80, 0x42, "FF")) << start;
        EXPECT_EQ(host.block()->commandTag, 0x01804200) << start;
    }
}

TEST(PollCycle, FullPollZeroPinsToStepTwelveAndResumesAtThirteen) {
    HostRecords host(101);
    host.block()->pollStep = 5;
    host.send();
    EXPECT_EQ(host.block()->pollStep, 12);
    EXPECT_EQ(host.transmitted(), support::frame(1, 0xD0, 0x47, ""));
    host.block()->fullPoll = 3;  // any non-zero value runs the whole cycle
    host.send();
    EXPECT_EQ(host.block()->pollStep, 13);
    EXPECT_EQ(host.transmitted(), support::frame(1, 0xD0, 0x44, "FF"));
}

TEST(PollCycle, OtherOwnIndexSendsTheStandInAndStaysOnTheStep) {
    HostRecords host = support::polling_host(201);
    host.block()->pollStep = 10;
    host.send();
    EXPECT_EQ(host.block()->pollStep, 11);
    EXPECT_EQ(host.transmitted(), support::frame(2, 0xD0, 0x47, ""));
    EXPECT_EQ(host.block()->commandTag, 0x02D04700);
}

TEST(PollCycle, ModeThreeTouchesNothing) {
    HostRecords host(101);
    host.block()->timeoutCount = 5;
    host.block()->commandTag = 0x12345678;
    host.block()->pollStep = 4;
    host.port()->receiveLength = 3;
    std::memset(host.port()->receiveArea, 'Q', 3);
    std::string out = support::capture_stdout([&] { EXPECT_EQ(host.send(3), 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(host.block()->timeoutCount, 5);
    EXPECT_EQ(host.block()->commandTag, 0x12345678);
    EXPECT_EQ(host.block()->pollStep, 4);
    EXPECT_EQ(host.port()->receiveLength, 3u);
    EXPECT_EQ(host.port()->transmitLength, 0u);
}

TEST(PollCycle, BlocksThatMayNotTransmitStillZeroTheirTimeoutCount) {
    for (const int code : {99, 105, 0, -100}) {
        HostRecords host(code);
        host.block()->timeoutCount = 9;
        EXPECT_EQ(support::send_captured(host).result, 0) << code;
        EXPECT_EQ(host.block()->timeoutCount, 0) << code;
        EXPECT_EQ(host.block()->commandTag, 0) << code;
    }
}

}  // namespace
