#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/reply_support.h"
#include "support/frames.h"
#include "support/host_records.h"

namespace {

using namespace analyser_test;

// ---- 0x4143: one mode byte per module -----------------------------------------------------------

// Records of 4 x (N + 5) characters: the mode byte, two bytes, N, the rest.
std::string mode_info(unsigned m, const std::vector<std::uint8_t>& modes, unsigned n, std::mt19937& rng) {
    std::string info = filler(rng, 2) + hex_byte(m) + filler(rng, 2);
    // A record has 8 characters up to the end of its N, so the rest is 4 x (n + 5) - 8: 12 for N =
    // 0, where the whole record takes 20.
    for (const std::uint8_t mode : modes) info += hex_byte(mode) + filler(rng, 4) + hex_byte(n) + filler(rng, 4 * (n + 5) - 8);
    return info;
}

Writes mode_writes(unsigned m, const std::vector<std::uint8_t>& modes, unsigned own) {
    // own equal to M is still accepted if the reply carries that record, hence > and not >=.
    // Without the record nothing is written.
    if (own > m || own >= modes.size()) return {};
    const bool one = modes[own] == 1;
    // 116 is a state, which its disabled byte can block; 60 is a plain value, 4 for mode 1 and 3
    // for any other, and is written regardless.
    return {state(116, one), value(60, one ? 4.0 : 3.0)};
}

// Both writes follow the reads of M, N (at 12) and the own record's mode byte.
std::vector<std::size_t> mode_needs(unsigned m, const std::vector<std::uint8_t>& modes, unsigned n, unsigned own) {
    if (mode_writes(m, modes, own).empty()) return {};
    // The first record's N ends at 14, so own 0 needs 14 although its mode byte already ends at 8.
    // With own 1 and N = 0 the need is 6 + 20 + 2 = 28.
    const std::size_t need = std::max<std::size_t>(14, 6 + own * 4 * (n + 5) + 2);
    return {need, need};
}

TEST(ModuleMode, TheOwnModulesModeByteSetsSignals116And60) {
    std::mt19937 rng(4143);
    struct Case {
        const char* name;
        unsigned m;
        std::vector<std::uint8_t> modes;
        unsigned n, own;
        double want60;  // 0: nothing written
    } cases[] = {
        {"own first, mode 1", 1, {1}, 0, 0, 4.0},
        {"own first, mode 2", 1, {2}, 0, 0, 3.0},
        {"own in the middle, N = 0", 3, {0, 1, 0}, 0, 1, 4.0},
        {"own last, N at its limit", 3, {1, 1, 0}, 255, 2, 3.0},
        {"own equals M: the record after the count", 2, {1, 1, 1}, 2, 2, 4.0},
        {"own beyond M", 1, {1, 1, 1}, 0, 2, 0.0},
        {"own equals M, reply ends before its record", 2, {1, 1}, 0, 2, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecords host = primed(c.own);
        const auto o = analyse(host, 0x4143, support::reply(0x41, mode_info(c.m, c.modes, c.n, rng)));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.changed, c.want60 == 0.0 ? fields({}) : fields({60}, {116}));
        EXPECT_EQ(differences_from_all(o.before[0], mode_writes(c.m, c.modes, c.own), *host.block()), fields({}));
        if (c.want60 != 0.0) {
            EXPECT_EQ(host.value(60), c.want60);
            EXPECT_EQ(host.value(116), c.want60 == 4.0 ? 1.0 : 0.0);
            EXPECT_EQ(host.event_value(116), c.want60 == 4.0 ? 1.0 : 0.0);
        }
        EXPECT_TRUE(host.canaries_intact());
    }
}

TEST(ModuleMode, TheOwnRecordStartsOneRecordLengthOnAndADisabledAlarmStillGetsItsMode) {
    std::mt19937 rng(1);
    const std::string frame = support::reply(0x41, mode_info(2, {0, 1}, 0, rng));
    // Module 1's record starts at 13 + 6 + 20 = 39 in the frame.
    EXPECT_EQ(frame.substr(39, 2), "01");  // L = 20
    HostRecords host = primed(1);
    // Has to be set before the call, so that the state write to 116 is dropped while the value
    // write to 60 goes through.
    host.block()->config[116].disabled = 1;
    const auto o = analyse(host, 0x4143, frame);
    EXPECT_EQ(o.changed, fields({60}));
    EXPECT_EQ(host.value(60), 4.0);
}

// ---- 0x4144: three alarm bytes per module -------------------------------------------------------

struct AlarmRecord {
    // The members stand in the order of the reply, 115 before 114, while the writes go 113, 114,
    // 115. The braces in the tests follow the reply.
    std::uint8_t s113, s115, s114;
};

// Records of 2 x (N + 3) characters (N of 4 or more): 113, N, two bytes, 115, a byte, 114, the rest.
std::string alarm_info(unsigned m, const std::vector<AlarmRecord>& records, unsigned n, std::mt19937& rng) {
    std::string info = filler(rng, 2) + hex_byte(m) + filler(rng, 2);
    // The parts before the last filler take 14 characters, the whole record for N = 4. A smaller N
    // would make the filler length wrap round to a huge unsigned number.
    for (const AlarmRecord& r : records)
        info += hex_byte(r.s113) + hex_byte(n) + filler(rng, 4) + hex_byte(r.s115) + filler(rng, 2) + hex_byte(r.s114) +
                filler(rng, 2 * (n + 3) - 14);
    return info;
}

Writes alarm_writes(unsigned m, const std::vector<AlarmRecord>& records, unsigned own) {
    if (own > m || own >= records.size()) return {};
    const AlarmRecord& r = records[own];
    return {state(113, r.s113 != 0), state(114, r.s114 != 0), state(115, r.s115 != 0)};
}

// After M and N (at 8): 113 at the record's start, then 114 at 12 and 115 at 8 in it.
std::vector<std::size_t> alarm_needs(unsigned m, const std::vector<AlarmRecord>& records, unsigned n, unsigned own) {
    if (alarm_writes(m, records, own).empty()) return {};
    const std::size_t record = 6 + own * 2 * (n + 3);
    // For own 0 and N = 5 the raw needs are 10, 20 and 16: 115 is written last but stands before
    // 114 in the record, so the list does not rise by itself and goes through in_order.
    return in_order({std::max<std::size_t>(10, record + 2), record + 14, record + 10});
}

TEST(ModuleAlarms, TheOwnRecordsThreeBytes) {
    std::mt19937 rng(4144);
    const AlarmRecord on{1, 2, 255}, off{0, 0, 0}, mixed{0, 7, 0};
    struct Case {
        const char* name;
        unsigned m;
        std::vector<AlarmRecord> records;
        unsigned n, own;
        bool written;
    } cases[] = {
        {"own first", 2, {on, off}, 4, 0, true},
        {"own in the middle", 3, {off, mixed, on}, 10, 1, true},
        {"own last, N at its limit", 3, {on, on, mixed}, 255, 2, true},
        {"M = 0 and own 0: the first record is still taken", 0, {mixed}, 5, 0, true},
        {"M = 1 and own 2", 1, {on, on, on}, 5, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecords host = primed(c.own);
        const auto o = analyse(host, 0x4144, support::reply(0x41, alarm_info(c.m, c.records, c.n, rng)));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.changed, c.written ? fields({}, {113, 114, 115}) : fields({}));
        EXPECT_EQ(differences_from_all(o.before[0], alarm_writes(c.m, c.records, c.own), *host.block()), fields({}));
        EXPECT_TRUE(host.canaries_intact());
    }
}

TEST(ModuleAlarms, OwnTwoWithNFiveReadsAt51And63And59) {
    std::mt19937 rng(2);
    // With N = 5 a record has 16 characters, so record 2 starts at 13 + 6 + 32 = 51; 114 lies 12
    // further on and 115 lies 8 further on.
    const std::string frame = support::reply(0x41, alarm_info(3, {{0, 0, 0}, {0, 0, 0}, {1, 0, 3}}, 5, rng));
    EXPECT_EQ(frame.substr(51, 2), "01");
    EXPECT_EQ(frame.substr(63, 2), "03");
    EXPECT_EQ(frame.substr(59, 2), "00");
    HostRecords host = primed(2);
    analyse(host, 0x4144, frame);
    EXPECT_EQ(host.value(113), 1.0);
    EXPECT_EQ(host.value(114), 1.0);
    EXPECT_EQ(host.value(115), 0.0);
    EXPECT_EQ(host.event_value(115), 0.0);
}

// ---- random replies -----------------------------------------------------------------------------

TEST(Family41Random, WellFormedRepliesWriteTheModelsSignalsAndCutRepliesWhatTheyHold) {
    std::mt19937 rng(0x41);
    for (int round = 0; round < 300; ++round) {
        const unsigned own = pick(rng, 0, 9);
        const unsigned m = pick(rng, 0, 9);
        // Either M records or one more, so own equal to M is met both with and without a record
        // behind it.
        const std::size_t present = m + pick(rng, 0, 1);
        const bool mode = pick(rng, 0, 1) == 0;
        ModelCase c{mode ? std::uint16_t{0x4143} : std::uint16_t{0x4144}, "", {}, {}};
        if (mode) {
            std::vector<std::uint8_t> modes(present);
            for (std::uint8_t& b : modes) b = static_cast<std::uint8_t>(pick(rng, 0, 1) ? pick(rng, 0, 2) : pick(rng, 0, 255));
            const unsigned n = pick(rng, 0, 20);
            c.info = mode_info(m, modes, n, rng);
            c.writes = mode_writes(m, modes, own);
            c.needs = mode_needs(m, modes, n, own);
        } else {
            std::vector<AlarmRecord> records(present);
            for (AlarmRecord& r : records)
                r = {static_cast<std::uint8_t>(pick(rng, 0, 2)), static_cast<std::uint8_t>(pick(rng, 0, 2)),
                     static_cast<std::uint8_t>(pick(rng, 0, 255))};
            // Starts at 4, the smallest N that alarm_info can build.
            const unsigned n = pick(rng, 4, 30);
            c.info = alarm_info(m, records, n, rng);
            c.writes = alarm_writes(m, records, own);
            c.needs = alarm_needs(m, records, n, own);
        }
        SCOPED_TRACE(testing::Message() << "round " << round << " type " << std::hex << c.type << " own " << own);
        // The longest INFO here is a mode reply of ten records with N = 20, 6 + 10 x 100 = 1006
        // characters, so no round is left out for its length.
        expect_whole_and_cut(rng, 0x41, c, own, 1, 1);
    }
}

}  // namespace
