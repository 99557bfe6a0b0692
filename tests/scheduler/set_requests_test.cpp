/*
 * Checks how a pending setRequest and its setpoint become a set command. A send call returns 66
 * when it sends a set command and 1 when it serves the poll cycle, and pending set requests go
 * before polling. After a set command, pollStep is moved so that the next poll reads the setting
 * back. Fixed examples pin whole frames; a seeded random test then compares many calls with a
 * model that truncates the setpoint, encodes the INFO text and adds the command data from testkit.
 * The tests keep a RequestFolder alive throughout, so that no other request gets in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/frames.h"
#include "support/host_records.h"
#include "support/request_folder.h"
#include "testkit/commands.h"
#include "testkit/set_commands.h"

namespace {

using support::HostRecords;

// The request of this step of the poll cycle (the closing row for 0) as a block of unit address
// adr and own index adr sends it.
std::string poll_frame(int adr, int poll_step) {
    // The CID1 on the wire is looked up because it can differ from the one in the type: the
    // commands tagged 0x8049 go out with CID1 46. The type must be in testkit's catalogue, as the
    // lookup result is used without a null test.
    const testkit::PollStep& step = testkit::poll_request(poll_step, static_cast<unsigned>(adr));
    return support::frame(static_cast<std::uint8_t>(adr), testkit::find_command(step.type)->wire_cid1, testkit::cid2_of(step.type),
                          step.info_ff ? "FF" : "");
}

// The request that reads signal n's setting back, as a block of this unit address sends it.
std::string read_back_request(int n, int adr) {
    // For a signal without a rung the message takes the place of the frame, so the caller's
    // comparison fails with the reason in its output.
    const testkit::RungOf r = testkit::rung_of(n);
    if (r.rung == nullptr) return "no set rung serves signal " + std::to_string(n);
    return poll_frame(adr, testkit::step_of(r.rung->then));
}

// The pollStep the test side expects after signal n's set command went out.
int poll_step_after_set(int n) {
    // A call advances pollStep before it picks a request, so for the read-back to go out next, the
    // expected value has to be the step just before it.
    const testkit::RungOf r = testkit::rung_of(n);
    if (r.rung == nullptr) {
        ADD_FAILURE() << "no set rung serves signal " << n;
        return -1;
    }
    return testkit::poll_step_after_set(*r.rung);
}

// ---- The device documentation's worked examples ------------------------------------------------

TEST(SetRequests, WorkedExamples) {
    const auto d849 = [](const char* info) { return support::frame(1, 0xD8, 0x49, info); };
    // The tag is own index, type and serial: 0x01D84950 is own index 1, type 0xD849, serial 0x50.
    // In the INFO text, 53.5 for signal 17 is sent in tenths as 535, hex 0217. 0.29 for signal 118
    // becomes 28 (1C) and not 29, because 0.29 * 100 lies just below 29 in a double and is
    // truncated.
    struct Case {
        int signal;
        double setpoint;
        std::string frame;
        std::uint32_t tag;
    } cases[] = {
        {17, 53.5, "~1001D849800805010217FBF5\r", 0x01D84950},
        {137, 1, "~1001D849A00681010FFC3E\r", 0x01D84981},
        {137, 2, d849("8101F0"), 0x01D84981},
        {31, 1234, "~1001D883400C0103010C2200FB24\r", 0x01D88302},
        {113, 1234, support::frame(1, 0xD8, 0x83, "0103010C2201"), 0x01D883F2},
        {118, 0.29, d849("0401001C"), 0x01D84940},
        {125, -1, d849("030100FF"), 0x01D84930},
        {125, -300, d849("0301FFD4"), 0x01D84930},
        {84, 43, d849("010101"), 0x01D84910},
        {84, 7, d849("010107"), 0x01D84910},
        {84, 300, d849("01012C"), 0x01D84910},
        {97, 203, d849("620102"), 0x01D84926},
        {147, 40000, support::frame(1, 0x42, 0x49, "AA9D40"), 0x014249AA},
        {3, 100, "~10014649A006820064FC5C\r", 0x01804980},
        {3, 300, "~10014649A00682FF2CFC25\r", 0x01804980},
        {3, -5, support::frame(1, 0x46, 0x49, "82FFFB"), 0x01804980},
        {4, 239, support::frame(1, 0x46, 0x49, "8300EF"), 0x01804981},
        {1, 53.5, "~10014249A0068214E6FC4A\r", 0x01424982},
        {145, 253, support::frame(1, 0x42, 0x49, "A901"), 0x014249A9},
    };
    support::RequestFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << " setpoint " << c.setpoint);
        // Each case needs a new host, since the previous one has already moved its pollStep and
        // tag.
        HostRecords host = support::polling_host(101);
        host.request_set(c.signal, c.setpoint);
        const support::Sent s = support::send_captured(host);
        EXPECT_EQ(s.result, 66);
        EXPECT_EQ(host.transmitted(), c.frame);
        EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), c.tag);
        EXPECT_EQ(host.block()->pollStep, poll_step_after_set(c.signal));
        // The request is used up by the call that sends it; were it still set, the next call would
        // repeat the command instead of polling.
        EXPECT_EQ(host.block()->signal[c.signal].setRequest, 0);
        // The next turn reads the setting back.
        EXPECT_EQ(support::send_captured(host).result, 1);
        EXPECT_EQ(host.transmitted(), read_back_request(c.signal, 1));
        EXPECT_TRUE(host.canaries_intact());
    }
}

TEST(SetRequests, DroppedRequestsLetTheWalkGoOn) {
    support::RequestFolder folder;
    {  // signal 137 asks for neither 1 nor 2: dropped, the poll cycle is served
        HostRecords host = support::polling_host(101);
        // A dropped request is cleared just like a sent one. Otherwise it would be examined again
        // on every later call.
        host.request_set(137, 3);
        EXPECT_EQ(support::send_captured(host).result, 1);
        EXPECT_EQ(host.transmitted(), poll_frame(1, 1));
        EXPECT_EQ(host.block()->signal[137].setRequest, 0);
    }
    {  // signal 145 not 252..254: dropped, and 147 goes out in the same call
        HostRecords host(101);
        // Signal 145 comes before 147 in the serving order, so the call has to pass over the bad
        // request to reach the good one. The result 66 shows that the drop did not end the call.
        host.request_set(145, 100);
        host.request_set(147, 5);
        EXPECT_EQ(support::send_captured(host).result, 66);
        EXPECT_EQ(host.transmitted(), support::frame(1, 0x42, 0x49, "AA0005"));
        EXPECT_EQ(host.block()->signal[145].setRequest, 0);
        EXPECT_EQ(host.block()->signal[147].setRequest, 0);
    }
}

TEST(SetRequests, OneRequestPerCallAllOfAUnitBeforeTheNext) {
    support::RequestFolder folder;
    // The tags are listed in the order they must go out, whatever the order of the requests. The
    // third row marks its signals in exactly the reverse of that order. In 0x01D84953 the serial
    // 0x53 is the first serial 0x50 plus unit 3, for signal 20 counted from 17.
    struct Case {
        std::vector<int> pending;
        std::vector<std::uint32_t> tags;
    } cases[] = {
        {{18, 125}, {0x01D84930, 0x01D84951}},  // 125 (unit 0) before 18 (unit 1)
        {{1, 20}, {0x01D84953, 0x01424982}},    // every unit before the global requests
        {{4, 3, 134, 149, 147, 145, 1}, {0x01424982, 0x014249A9, 0x014249AA, 0x014249AB, 0x01424992, 0x01804980, 0x01804981}},
        {{143, 137}, {0x01D84981, 0x01D84987}},
    };
    for (const auto& c : cases) {
        HostRecords host = support::polling_host(101);
        // A setpoint of 1 would be dropped for signal 145, which takes only 252 to 254, and its
        // tag would never appear.
        for (const int n : c.pending) host.request_set(n, n == 145 ? 252 : 1);
        for (const std::uint32_t tag : c.tags) {
            EXPECT_EQ(support::send_captured(host).result, 66);
            EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), tag);
        }
        EXPECT_EQ(support::send_captured(host).result, 1);  // then polling again, from the step after the last one written
    }
}

// ---- An independent model of the set-request rungs, against random setpoints ---------------------

std::int32_t model_truncate(double x) {
    // NaN compares false with both limits, so it must be caught first. Values beyond the limits
    // saturate before the cast, which would be undefined for them: 2147483648.0 gives the maximum
    // and -2147483649.0 the minimum.
    if (std::isnan(x)) return 0;
    if (x > 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (x < -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::trunc(x));
}
std::int32_t model_16(std::int32_t v) {
    // Keeps the low 16 bits and reads them as signed: 40000 becomes -25536, 65536 becomes 0, and a
    // value saturated at the 32-bit maximum becomes -1.
    const std::int32_t low = v & 0xFFFF;
    return low >= 0x8000 ? low - 0x10000 : low;
}
std::string hb(long v) { return support::hex_byte(static_cast<unsigned>(v & 0xFF)); }
// Division truncates toward zero, so for negative values this is not a plain split into two bytes.
// -300 gives -1 and -44, hence FFD4, where the bit pattern would be FED4. Replacing it with shifts
// would break the expected frames.
std::string pair_hex(std::int32_t v) { return hb(v / 256) + hb(v % 256); }
// Splits by decimal hundreds, each part then written as a hex byte: 1234 gives 12 and 34, so 0C22.
std::string decimal_hex(std::int32_t v) { return hb(v / 100) + hb(v % 100); }

// CID1 is kept twice because the frame and the tag can disagree: signal 3 sends 46 but is tagged
// with 80.
struct Expectation {
    unsigned cid1_sent, cid1_tag, cid2, serial;
    std::string info;
    int poll_step;
};

// The value and INFO of signal n's set command as the device documentation's tables ask for them
// (unit u of its rung); nullopt when the request is dropped.
std::optional<std::string> model_info(int first_signal, int u, double sp, const std::string& o) {
    // Scaling happens in double before truncation, and each scaled value saturates by itself. A
    // setpoint of 21474836.48 still fits unscaled and times 10, but times 100 it reaches the
    // 32-bit limit.
    const auto t = model_truncate(sp);
    const auto x10 = model_truncate(sp * 10.0);
    const auto x100 = model_truncate(sp * 100.0);
    switch (first_signal) {
        case 137:
            if (t != 1 && t != 2) return std::nullopt;
            return hb(0x81 + u) + o + (t == 1 ? "0F" : "F0");
        case 17: return hb(16 * u + 5) + o + pair_hex(x10);
        case 29:
        // Both rungs share one layout and differ only in the last byte. Signal 31 is unit 2 of the
        // rung starting at 29, so with 1234 and own index 1 it gives 0103010C2200.
        case 111: return o + hb(u + 1) + "01" + decimal_hex(t) + (first_signal == 29 ? "00" : "01");
        // Three setpoints are mapped to codes, 41 to 0, 43 to 1 and 54 to 2; other values pass
        // through as their low byte, so 7 stays 07 and 300 becomes 2C.
        case 84: return hb(16 * u + 1) + o + hb(t == 43 ? 1 : t == 54 ? 2 : t == 41 ? 0 : t);
        case 91: return hb(16 * u + 2) + o + hb(t == 202 ? 1 : t == 203 ? 2 : t == 201 ? 0 : t);
        case 118: return hb(16 * u + 4) + o + pair_hex(x100);
        case 125: return hb(16 * u + 3) + o + pair_hex(t);
        case 1: return "82" + pair_hex(x100);
        case 145:
            if (t < 252 || t > 254) return std::nullopt;
            return "A9" + hb(t - 252);
        // Wrapping to 16 bits before the split changes the high byte: 40000 gives 9D40 here, but
        // would give 9C40 unwrapped. Signal 1 above is split without wrapping, so the two cannot
        // be merged.
        case 147: return "AA" + pair_hex(model_16(t));
        case 149: return "AB" + pair_hex(model_16(x100));
        case 134: return "92" + pair_hex(model_16(x100));
        case 3:
        case 4: {
            // The high byte only tells whether the wrapped value lies in 0 to 239; it is not the
            // value's own high byte. 239 gives 00EF, 300 gives FF2C and -5 gives FFFB.
            const auto v = model_16(t);
            return (first_signal == 3 ? "82" : "83") + std::string(v >= 0 && v <= 239 ? "00" : "FF") + hb(v % 256);
        }
        default: break;
    }
    // A rung without a model is reported as a failure, so that the nullopt cannot pass for a
    // dropped request.
    ADD_FAILURE() << "no model for the rung of signal " << first_signal;
    return std::nullopt;
}

// What goes out for signal n: the rung's command, serial and read-back from testkit, INFO from the
// model above; nullopt when the request is dropped.
std::optional<Expectation> model(int n, double sp, int own) {
    const testkit::RungOf r = testkit::rung_of(n);
    if (r.rung == nullptr) {
        ADD_FAILURE() << "no set rung serves signal " << n;
        return std::nullopt;
    }
    const std::optional<std::string> info = model_info(r.rung->first_signal, r.unit, sp, hb(own));
    if (!info) return std::nullopt;
    const std::uint16_t type = r.rung->type;
    return Expectation{testkit::find_command(type)->wire_cid1,
                       testkit::cid1_of(type),
                       testkit::cid2_of(type),
                       static_cast<unsigned>(r.rung->first_serial + r.unit),
                       *info,
                       testkit::poll_step_after_set(*r.rung)};
}

// Mixes ordinary setpoints with values at the edges of the conversions. The results depend on the
// sequence of draws from the generator, so an added or moved draw changes all later setpoints of
// the seeded run.
double random_setpoint(std::mt19937_64& rng) {
    // clang-format off
    static const double kSpecial[] = {
        0.29, 0.57, -0.5, 1, 2, 3, 43, 54, 41, 201, 202, 203, 252, 253, 254, 239, 240, 32767, 32768, 65535,
        65536, -32769, 2147483647.0, 2147483647.9, 2147483648.0, -2147483648.0, -2147483648.9, -2147483649.0,
        21474836.47, 21474836.48, 214748364.7, 214748364.8, -21474836.49,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(),
    };
    // clang-format on
    const auto unit = [&] { return static_cast<double>(rng() >> 11) * 0x1.0p-53; };  // [0, 1)
    const double sign = (rng() & 1) ? -1.0 : 1.0;
    switch (rng() % 7) {
        case 0: return static_cast<double>(static_cast<std::int64_t>(rng() % 70400) - 400);
        case 1: return sign * (static_cast<double>(rng() % 5000) + static_cast<double>(rng() % 100) / 100.0);
        // The exponent runs from 20 to 1019, so the setpoint itself stays finite, though
        // multiplying it by 100 may overflow to infinity, which must saturate as well.
        case 2: return sign * std::ldexp(1.0 + unit(), static_cast<int>(rng() % 1000) + 20);  // huge
        case 3: return kSpecial[rng() % std::size(kSpecial)];
        case 4: {  // any bit pattern: NaNs with payloads, subnormals, infinities
            const std::uint64_t bits = rng();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case 5: return sign * unit() * 1e6;
        // Reaches past 2147483647 on both sides, so some of these saturate without any scaling.
        default: return sign * unit() * 3e9;
    }
}

TEST(SetRequests, EveryPendingRequestMatchesTheModel) {
    support::RequestFolder folder;  // empty: nothing but set-requests and polling
    std::mt19937_64 rng(0x0960u);
    const std::vector<int>& order = testkit::set_request_signals();
    int commands = 0, dropped = 0;
    for (int round = 0; round < 300; ++round) {
        const int own = 1 + static_cast<int>(rng() % 3);
        HostRecords host = support::polling_host(own * 100 + 1);
        std::vector<bool> pending(150, false);
        for (const int n : order) {
            // Signals that are not pending get a setpoint too, so a command built from the wrong
            // signal's setpoint shows up in the frame.
            host.block()->signal[n].setpoint = random_setpoint(rng);
            if (rng() % 4 == 0) {
                host.block()->signal[n].setRequest = 1;
                pending[static_cast<std::size_t>(n)] = true;
            }
        }
        host.request_set(2, 1);  // no clock file: stays pending throughout
        pending[2] = true;

        for (int call = 0; call < 70; ++call) {
            SCOPED_TRACE(testing::Message() << "round " << round << " call " << call);
            std::optional<Expectation> want;
            int taken = -1;
            // Replays what one call should do: go through the signals in serving order, use up
            // each pending request, and stop at the first one that yields a command. Requests
            // dropped on the way are cleared within the same call.
            for (const int n : order) {
                if (!pending[static_cast<std::size_t>(n)]) continue;
                pending[static_cast<std::size_t>(n)] = false;
                want = model(n, host.block()->signal[n].setpoint, own);
                if (want) {
                    taken = n;
                    break;
                }
                ++dropped;
            }
            const int poll_before = host.block()->pollStep;
            const support::Sent s = support::send_captured(host);
            for (int n = 0; n < 150; ++n) {
                // Stops the test at the first mismatch, because once the flags and the model's
                // list disagree, the expectations for later calls mean nothing.
                ASSERT_EQ(host.block()->signal[n].setRequest, pending[static_cast<std::size_t>(n)] ? 1 : 0) << "signal " << n;
            }
            // No command left means the call polls, advancing pollStep by one, and the round is
            // over.
            if (!want) {
                EXPECT_EQ(s.result, 1);
                EXPECT_EQ(host.block()->pollStep, poll_before + 1);
                break;
            }
            ++commands;
            SCOPED_TRACE(testing::Message() << "signal " << taken << " setpoint " << host.block()->signal[taken].setpoint);
            EXPECT_EQ(s.result, 66);
            EXPECT_EQ(host.transmitted(), support::frame(static_cast<std::uint8_t>(own), static_cast<std::uint8_t>(want->cid1_sent),
                                                         static_cast<std::uint8_t>(want->cid2), want->info));
            // Built with the CID1 of the type and not the one sent, unlike the frame compared
            // above.
            EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag),
                      static_cast<std::uint32_t>(own) << 24 | want->cid1_tag << 16 | want->cid2 << 8 | want->serial);
            EXPECT_EQ(host.block()->pollStep, want->poll_step);
        }
        EXPECT_TRUE(host.canaries_intact());
    }
    EXPECT_GT(commands, 3000);  // the seed exercises the tables, not just the poll cycle
    EXPECT_GT(dropped, 100);
}

}  // namespace
