/*
 * Drives one block's send call through the poll cycle and compares the result with testkit's table
 * of poll steps. The tests share one pattern: build a fresh HostRecords, plant values in its block
 * and port, send, then read the return code, the frame, pollStep and commandTag back from the same
 * records. pollStep carries the state from one call to the next, so tests that send more than once
 * on a host depend on the order of those calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/frames.h"
#include "support/host_records.h"
#include "testkit/commands.h"

namespace {

using support::HostRecords;

// The request a block of this own index sends at pollStep `step` (the closing row outside the steps).
std::string expected_frame(int adr, int step, unsigned own_index) {
    // CID1 is taken straight from the command type, so this suits only commands whose wire CID1
    // equals the one in their type: 0x4042 goes out as 40 and 42.
    const testkit::PollStep& e = testkit::poll_request(step, own_index);
    return support::frame(static_cast<std::uint8_t>(adr), testkit::cid1_of(e.type), testkit::cid2_of(e.type), e.info_ff ? "FF" : "");
}

// The rows fit code / 100 as the unit number. 25701 gives 257, which cut to a byte is address 1
// and whose last decimal digit is own index 7. 1205 leaves 5 rather than 1 after division by 100,
// and that block must stay silent.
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
            for (int turn = 0; turn < 2 * testkit::kExchangesPerCycle; ++turn) {
                SCOPED_TRACE(testing::Message() << "code " << c.code << " fullPoll " << int(full_poll) << " turn " << turn);
                // The reply bytes, their length and the timeout count are planted again on each
                // turn because a successful send clears them; left at zero, they would prove
                // nothing on the next turn.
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

                // The step past the last stands for the closing row.
                const int step = full_poll ? turn % testkit::kExchangesPerCycle + 1 : testkit::kPinnedStep;
                const auto own = static_cast<unsigned>(c.own);
                // With full polling, turn 0 expects step 1, because a call advances pollStep
                // before it picks the request. The host is kept for two laps, so the second lap
                // also proves the return from the closing row to step 1.
                EXPECT_EQ(host.block()->pollStep, testkit::poll_step_after(step));
                EXPECT_EQ(host.transmitted(), expected_frame(c.adr, step, own));
                // The tag holds the own index in the top byte, the type in the middle two and zero
                // in the lowest: own index 7 with type 0x4042 would give 0x07404200.
                EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag),
                          own << 24 | unsigned{testkit::poll_request(step, own).type} << 8);
            }
        }
    }
}

// Literals are used here instead of expected_frame, so this check does not lean on testkit's
// table. The length of 20 counts the leading "~" and the closing carriage return.
TEST(PollCycle, WorkedFirstRequest) {
    HostRecords host = support::polling_host(101);
    EXPECT_EQ(host.send(), 1);
    EXPECT_EQ(host.block()->pollStep, 1);
    EXPECT_EQ(host.block()->commandTag, 0x01404200);
    EXPECT_EQ(host.transmitted(), "~10014042E002FFFD11\r");
    EXPECT_EQ(host.port()->transmitLength, 20u);
}

TEST(PollCycle, OutOfRangeStepsCloseTheCycle) {
    // One past the last step, -1 + 1 is 0, and the largest step wraps without overflow.
    for (const int start : {testkit::kPollSteps, testkit::kPollSteps + 1, 1000, -1, -7, INT32_MIN, INT32_MAX}) {
        HostRecords host = support::polling_host(101);
        host.block()->pollStep = start;
        EXPECT_EQ(host.send(), 1) << start;
        EXPECT_EQ(host.block()->pollStep, 0) << start;
        EXPECT_EQ(host.transmitted(), expected_frame(1, 0, 1)) << start;
        EXPECT_EQ(host.block()->commandTag, 0x01000000 | testkit::kClosingRow.type << 8) << start;
    }
}

// The pinned request overwrites the planted 5, so the full cycle continues after the pinned step
// and not at step 6.
TEST(PollCycle, FullPollZeroPinsTheIdentifierListAndResumesAfterIt) {
    HostRecords host(101);
    host.block()->pollStep = 5;
    host.send();
    EXPECT_EQ(host.block()->pollStep, testkit::kPinnedStep);
    EXPECT_EQ(host.transmitted(), expected_frame(1, testkit::kPinnedStep, 1));
    host.block()->fullPoll = 3;  // any non-zero value runs the whole cycle
    host.send();
    EXPECT_EQ(host.block()->pollStep, testkit::kPinnedStep + 1);
    EXPECT_EQ(host.transmitted(), expected_frame(1, testkit::kPinnedStep + 1, 1));
}

TEST(PollCycle, OtherOwnIndexSendsTheStandInAndStaysOnTheStep) {
    HostRecords host = support::polling_host(201);
    const int read_back = testkit::step_of(0xD583);
    host.block()->pollStep = read_back - 1;
    host.send();
    EXPECT_EQ(host.block()->pollStep, read_back);
    const testkit::PollStep& stand_in = testkit::poll_request(read_back, 2);
    EXPECT_NE(stand_in.type, 0xD583);
    EXPECT_EQ(host.transmitted(), expected_frame(2, read_back, 2));
    EXPECT_EQ(host.block()->commandTag, 0x02000000 | stand_in.type << 8);
}

// Unlike a block that may not transmit, a call in mode 3 must not even zero the timeout count,
// hence the non-zero values planted beforehand.
TEST(PollCycle, ModeThreeTouchesNothing) {
    HostRecords host(101);
    host.block()->timeoutCount = 5;
    host.block()->commandTag = 0x12345678;
    host.block()->pollStep = 4;
    host.port()->receiveLength = 3;
    std::memset(host.port()->receiveArea, 'Q', 3);
    const support::Sent sent = support::send_captured(host, 3);
    EXPECT_EQ(sent.result, 0);
    EXPECT_EQ(sent.out, "");
    EXPECT_EQ(host.block()->timeoutCount, 5);
    EXPECT_EQ(host.block()->commandTag, 0x12345678);
    EXPECT_EQ(host.block()->pollStep, 4);
    EXPECT_EQ(host.port()->receiveLength, 3u);
    EXPECT_EQ(host.port()->transmitLength, 0u);
}

TEST(PollCycle, BlocksThatMayNotTransmitStillZeroTheirTimeoutCount) {
    // None of these codes leaves 1 when divided by 100, as 101 and 201 do.
    for (const int code : {99, 105, 0, -100}) {
        HostRecords host(code);
        host.block()->timeoutCount = 9;
        EXPECT_EQ(support::send_captured(host).result, 0) << code;
        EXPECT_EQ(host.block()->timeoutCount, 0) << code;
        EXPECT_EQ(host.block()->commandTag, 0) << code;
    }
}

}  // namespace
