#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/signal_writers.h"
#include "support/reply_support.h"
#include "support/frames.h"
#include "support/host_records.h"

namespace {

using namespace analyser_test;

// One unit record: the value word, n, and n bytes that are not read.
std::string unit(unsigned word, unsigned tail_bytes, char fill = '7') {
    // A record takes 6 + 2 * tail_bytes characters, so the next one can be found only by reading
    // this record's n.
    return hex_word(word) + hex_byte(tail_bytes) + std::string(2 * tail_bytes, fill);
}

// The count is given apart from the records, so a case can announce more units than it supplies.
std::string units_8042(const std::vector<std::string>& records, unsigned count) {
    std::string info = "00" + hex_byte(count);
    for (const auto& r : records) info += r;
    return info;
}

TEST(Group80, UnitValueOfTheOwnUnitOnly) {
    // clang-format off
    // word: the own unit's value word as it should be stored; none: signal 13 stays.
    struct Case { const char* name; int own; std::string info; std::optional<std::uint16_t> word; } cases[] = {
        {"own 0", 0, units_8042({unit(0x00FA, 0)}, 1), 0x00FA},
        {"own 0, negative", 0, units_8042({unit(0xFF38, 0)}, 1), 0xFF38},
        {"own 0, no reading", 0, units_8042({unit(0x55AA, 0)}, 1), 0x55AA},
        {"own 1 behind a record of n = 2", 1, units_8042({unit(0x0001, 2), unit(0x0064, 0)}, 2), 0x0064},
        {"own 0 of three", 0, units_8042({unit(0x0011, 3), unit(0x0022, 0), unit(0x0033, 1)}, 3), 0x0011},
        {"own 1 of three", 1, units_8042({unit(0x0011, 3), unit(0x0022, 0), unit(0x0033, 1)}, 3), 0x0022},
        {"own 2 of three, last", 2, units_8042({unit(0x0011, 3), unit(0x0022, 0), unit(0x0033, 1)}, 3), 0x0033},
        {"own 9 after long tails", 9,
         units_8042({unit(1, 200), unit(2, 200), unit(3, 200), unit(4, 200), unit(5, 200), unit(6, 200),
                     unit(7, 200), unit(8, 200), unit(9, 200), unit(0x0123, 0)}, 10), 0x0123},
        {"own 1, M = 1: not in the reply", 1, units_8042({unit(0x00FA, 0)}, 1), std::nullopt},
        {"M = 0", 0, units_8042({}, 0), std::nullopt},
        {"M counts more units than the frame holds", 2, units_8042({unit(1, 0), unit(2, 0)}, 255), std::nullopt},
        {"n points past the frame", 1, units_8042({"0001" "FF", unit(2, 0)}, 2), std::nullopt},
        {"cut inside the own record", 1, units_8042({unit(1, 0), "0002"}, 2), std::nullopt},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The host number is 100 plus the own index, which is how the case picks the record to be
        // decoded.
        HostRecords host(100 + c.own);
        ::host::SIGNAL_value(host.block(), 13, kUntouched);
        const auto o = analyse(host, 0x8042, support::reply(0x80, c.info));
        EXPECT_EQ(o.result, 1) << c.name;
        // When no word is expected the primed value must survive, which also rules out a write of
        // zero.
        EXPECT_EQ(host.value(13), c.word ? stored(13, *c.word, static_cast<unsigned>(c.own)) : kUntouched) << c.name;
        EXPECT_EQ(o.changed, c.word ? Fields{"value[13]"} : Fields{}) << c.name;
        EXPECT_EQ(o.text, "") << c.name;
        EXPECT_TRUE(host.canaries_intact()) << c.name;
    }
}

// 0x007B is 123. The division is expected in float and widened afterwards: with a scale of 10 that
// would give about 12.30000019, not the double 12.3, so an exact comparison tells the two apart.
TEST(Group80, ScaledValueIsTheWidened32BitQuotient) {
    HostRecords host(100);
    analyse(host, 0x8042, support::reply(0x80, units_8042({unit(0x007B, 0)}, 1)));
    EXPECT_EQ(host.value(13), static_cast<double>(123.0f / support::scale_of(100, 13)));
}

TEST(Group80, DeviceStateByCode) {
    // Neither 0 nor 1, so each write to a state is visible.
    constexpr double kOld = 0.5;
    struct Case {
        unsigned code;
        // Codes 1 and 2 set one signal each and clear the other, code 0 clears both, and the
        // larger codes tried here leave both as they were.
        double s135, s136;
    } cases[] = {
        {0, 0.0, 0.0}, {1, 0.0, 1.0}, {2, 1.0, 0.0}, {3, kOld, kOld}, {0xFF, kOld, kOld},
    };
    for (const auto& c : cases) {
        for (int own : {0, 4}) {  // every block writes the same two signals
            HostRecords host(100 + own);
            for (int n : {135, 136}) {
                ::host::signal(host.block(), n).value = kOld;
                ::host::signal(host.block(), n).eventValue = kOld;
            }
            const auto o = analyse(host, 0x8044, support::reply(0x80, "0000" + hex_byte(c.code)));
            EXPECT_EQ(o.result, 1);
            EXPECT_EQ(host.value(135), c.s135) << c.code;
            EXPECT_EQ(host.value(136), c.s136) << c.code;
            // The event values drop to 0 for both signals whenever the code is known, also for the
            // signal that becomes 1.
            const bool written = c.code <= 2;
            EXPECT_EQ(host.event_value(135), written ? 0.0 : kOld) << c.code;
            EXPECT_EQ(host.event_value(136), written ? 0.0 : kOld) << c.code;
        }
    }
}

TEST(Group80, DeviceStateRespectsDisabledSignalsAndShortReplies) {
    HostRecords host(100);
    for (int n : {135, 136}) ::host::signal(host.block(), n).value = ::host::signal(host.block(), n).eventValue = 0.5;
    ::host::set_disabled(host.block(), 135, true);
    auto o = analyse(host, 0x8044, support::reply(0x80, "000002"));
    // Code 2 would set 135 to 1; being disabled it keeps both its fields, while 136 goes from 0.5
    // to 0. The extra parentheses keep the comma in the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(o.changed, (Fields{"value[136]", "eventValue[136]"}));  // 135 is out of use
    o = analyse(host, 0x8044, support::reply(0x80, "0000"));          // no code byte
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.changed, Fields{});
}

// Random well-formed replies: several units of random tails, a random own unit, then random cuts.
TEST(Group80, RandomRepliesAndCuts) {
    Random rng(8042);
    for (int round = 0; round < 400; ++round) {
        const unsigned count = below(rng, 12);
        const int own = static_cast<int>(below(rng, 10));
        std::string info = "00" + hex_byte(count);
        // These offsets let the test judge a cut without walking the records a second time.
        std::vector<std::size_t> record_at;  // INFO-relative character offset of each record
        std::vector<unsigned> words;
        for (unsigned i = 0; i < count; ++i) {
            record_at.push_back(info.size());
            words.push_back(below(rng, 0x10000));
            info += unit(words.back(), below(rng, 40), hex_digit(rng));
        }
        std::size_t cut = info.size();
        // The + 1 lets the cut fall at the very end too, which leaves the reply whole.
        if (round % 2 == 1) cut = below(rng, static_cast<unsigned>(info.size()) + 1);
        HostRecords host(100 + own);
        ::host::SIGNAL_value(host.block(), 13, kUntouched);
        const auto o = analyse(host, 0x8042, support::reply(0x80, info.substr(0, cut)));
        ASSERT_EQ(o.result, 1);
        // The own record is decoded when it exists and its count byte arrived whole.
        const bool decoded = static_cast<unsigned>(own) < count && record_at[own] + 6 <= cut;
        double want = kUntouched;
        if (decoded) {
            const unsigned w = words[own];
            want = stored(13, static_cast<std::uint16_t>(w), static_cast<unsigned>(own));
        }
        ASSERT_EQ(host.value(13), want) << "round " << round;
        ASSERT_EQ(o.changed, decoded ? Fields{"value[13]"} : Fields{}) << "round " << round;
        ASSERT_TRUE(host.canaries_intact());
    }
}

}  // namespace
