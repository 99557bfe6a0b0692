/*
 * Checks how the analyser decodes the 0x40 replies for module values, module states and the
 * device's clock. For the two module replies a builder turns nested vectors into INFO text, a
 * writes function lists the signals the own module should set, and a needs function counts the
 * INFO characters each write waits for. Modules and items vary in length, so the own module is
 * found only by stepping over everything before it, and builder and needs must agree on every
 * width. The random test delivers such replies whole and cut. The clock tests replace the date
 * program and fix the time zone, so that both the command and the stored seconds can be compared
 * exactly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/reply_support.h"
#include "support/frames.h"
#include "support/host_records.h"

namespace {

using namespace analyser_test;

// ---- 0x4042: module values ----------------------------------------------------------------------

struct ValueItem {
    // The members are named after the signals they feed and stand in the order of the wire, where
    // 7 comes before 6.
    std::uint16_t s5, s7, s6;
    unsigned k;  // 8 x k characters follow the item's fixed part
};
using ValueModule = std::vector<ValueItem>;

// reported: the module count M the reply gives, when it is not the number of modules it carries.
std::string values_info(const std::vector<ValueModule>& modules, std::mt19937& rng, int reported = -1) {
    // reported lets the count disagree with the modules that follow, so a test can carry a module
    // the count leaves out. A negative value means the true number.
    std::string info = filler(rng, 2) + hex_byte(reported < 0 ? static_cast<unsigned>(modules.size()) : static_cast<unsigned>(reported));
    for (const ValueModule& m : modules) {
        info += hex_byte(static_cast<unsigned>(m.size()));
        for (const ValueItem& it : m)
            info += hex_word(it.s5) + filler(rng, 8) + hex_word(it.s7) + hex_word(it.s6) + filler(rng, 56) + hex_byte(it.k) +
                    filler(rng, 8 * it.k);
    }
    return info;
}

Writes values_writes(const std::vector<ValueModule>& modules, unsigned own, int reported) {
    const std::size_t count = reported < 0 ? modules.size() : static_cast<std::size_t>(reported);
    // The own module must be within both the reported count and the modules carried, and must have
    // an item. Otherwise no signal is written and the old values stay.
    if (own >= count || own >= modules.size() || modules[own].empty()) return {};
    const ValueItem& it = modules[own][0];
    // Only the first item counts. The order 5, 7, 6 is that of the words in the reply and must
    // match the ends given by values_needs, so that a cut reply leaves a prefix of these writes.
    return {value(5, stored(5, it.s5, own)), value(7, stored(7, it.s7, own)), value(6, stored(6, it.s6, own))};
}

// For each write of values_writes: the INFO characters up to the end of its word (the own module's
// first item starts after the counts and the items of the modules before it).
std::vector<std::size_t> values_needs(const std::vector<ValueModule>& modules, unsigned own) {
    if (own >= modules.size() || modules[own].empty()) return {};
    // Two unread characters, the module count and the first module's item count come before the
    // first item.
    std::size_t item = 6;
    for (unsigned i = 0; i < own; ++i) {
        // An item's fixed part is three words of 4, gaps of 8 and 56 and the two digits of k, 78
        // characters in all. With k = 3 the item takes 102.
        for (const ValueItem& it : modules[i]) item += 78 + 8 * it.k;
        // Steps over the item count of the next module, so that item again points at an item and
        // not at a count.
        item += 2;
    }
    // The first word ends at 4. Eight unread characters follow, and the next two words end at 16
    // and 20.
    return {item + 4, item + 16, item + 20};
}

TEST(ModuleValues, StoresTheFirstItemOfTheOwnModule) {
    std::mt19937 rng(4042);
    // b has the top bit set in two of its words, which shows up a mistaken sign. z and widest push
    // the next item far away, widest by 78 + 8 x 255 = 2118 characters.
    const ValueItem a{100, 500, 1234, 0}, b{0xFFFF, 0x8000, 7, 3}, z{1, 2, 3, 40}, widest{4, 5, 6, 255};
    struct Case {
        const char* name;
        std::vector<ValueModule> modules;
        unsigned own;
        int reported = -1;
    } cases[] = {
        {"own first, one module", {{a}}, 0},
        {"own first of three", {{a, b}, {z}, {b}}, 0},
        {"own in the middle", {{a, z}, {b, a}, {z}}, 1},
        {"own last, counts at their limits", {{widest, b}, {a}, {b, z, a}}, 2},
        {"own module has no items", {{a}, {}, {b}}, 1},
        {"own module not reported", {{a}, {b}}, 2},
        {"own module beyond the count, though the reply carries it", {{a}, {b}}, 1, 1},
        {"no modules", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecords host = primed(c.own);
        const auto o = analyse(host, 0x4042, support::reply(0x40, values_info(c.modules, rng, c.reported)));
        EXPECT_EQ(o.result, 1);
        const Writes want = values_writes(c.modules, c.own, c.reported);
        // A module with an item changes all three signals and any other changes none; there is no
        // partial case in a whole reply.
        EXPECT_EQ(o.changed, want.empty() ? fields({}) : fields({5, 6, 7}));
        EXPECT_EQ(differences_from_all(o.before[0], want, *host.block()), fields({}));
        EXPECT_TRUE(host.canaries_intact());
    }
    // The table compares with the model, while these checks name the words outright: 100, 500 and
    // 1234 differ, so two swapped signals would be noticed.
    HostRecords host = primed(0);
    analyse(host, 0x4042, support::reply(0x40, values_info({{a}}, rng)));
    EXPECT_EQ(host.value(5), stored(5, 100));
    EXPECT_EQ(host.value(7), stored(7, 500));
    EXPECT_EQ(host.value(6), stored(6, 1234));
}

TEST(ModuleValues, TheSecondModuleFollowsTheFirstModulesItems) {
    std::mt19937 rng(1);
    const std::string frame = support::reply(0x40, values_info({{{1, 2, 3, 0}}, {{0x0BCD, 4, 5, 0}}}, rng));
    // Module 0's item starts at 19 in the frame, 13 of header and 6 of INFO, and takes 78
    // characters with k = 0. Module 1's count is therefore at 97 and its first word at 99.
    EXPECT_EQ(frame.substr(97, 2), "01");  // module 1's item count
    EXPECT_EQ(frame.substr(99, 4), "0BCD");
    HostRecords host = primed(1);
    analyse(host, 0x4042, frame);
    // Signal 5 holds the word unscaled, 3021 here.
    EXPECT_EQ(host.value(5), 0x0BCD);
}

// ---- 0x4044: module states ----------------------------------------------------------------------

struct StateItem {
    // The three bytes are tested together: a 1 in any of them sets signal 62 and a 2 sets signal
    // 61, so {1, 2, 0} sets both.
    std::uint8_t status[3];
    std::uint8_t state;
    unsigned x, y;  // bytes that follow, not read
};
struct StateModule {
    std::vector<StateItem> items;
    // Signal 109 is written only if there are more than three bytes here, and then only the first
    // one is looked at.
    std::vector<std::uint8_t> trailer;  // z = its size
};

std::string states_info(const std::vector<StateModule>& modules, std::mt19937& rng) {
    std::string info = filler(rng, 2) + hex_byte(static_cast<unsigned>(modules.size()));
    for (const StateModule& m : modules) {
        info += hex_byte(static_cast<unsigned>(m.items.size()));
        for (const StateItem& it : m.items)
            info += hex_byte(it.status[0]) + hex_byte(it.status[1]) + hex_byte(it.status[2]) + hex_byte(it.state) + hex_byte(it.x) +
                    filler(rng, 2 * it.x) + hex_byte(it.y) + filler(rng, 2 * it.y);
        info += hex_byte(static_cast<unsigned>(m.trailer.size()));
        for (const std::uint8_t t : m.trailer) info += hex_byte(t);
    }
    return info;
}

bool any_is(const StateItem& it, std::uint8_t v) { return it.status[0] == v || it.status[1] == v || it.status[2] == v; }

Writes states_writes(const std::vector<StateModule>& modules, unsigned own) {
    Writes w;
    if (own >= modules.size()) return w;
    const StateModule& m = modules[own];
    for (const StateItem& it : m.items) {
        // Every item writes the three states again, so the last item decides what remains. The
        // earlier writes are still listed, because a cut reply may end after any of them.
        w.push_back(state(62, any_is(it, 1)));
        w.push_back(state(61, any_is(it, 2)));
        w.push_back(state(110, it.state != 0));
    }
    // With z of 3 or less 109 is not cleared but left as it was, even when the first byte is 0x80.
    if (m.trailer.size() > 3) w.push_back(state(109, m.trailer[0] == 0x80));
    return w;
}

// For each write of states_writes: the INFO characters the decoder has read when it makes it. An
// item's states follow the read of its x; the trailer's state follows the read of its first byte.
std::vector<std::size_t> states_needs(const std::vector<StateModule>& modules, unsigned own) {
    std::vector<std::size_t> needs;
    if (own >= modules.size()) return needs;
    std::size_t at = 4;  // the first module's P
    for (unsigned i = 0; i <= own; ++i) {
        const StateModule& m = modules[i];
        at += 2;
        for (const StateItem& it : m.items) {
            if (i == own)
                for (int k = 0; k < 3; ++k) needs.push_back(at + 10);
            // Six bytes are fixed: three of status, the state, x and y. With x = 3 and y = 5 the
            // next item starts 28 characters on.
            at += 2 * (it.x + it.y + 6);
        }
        // Two characters for z and two for the first trailer byte; the remaining trailer bytes may
        // be missing.
        if (i == own && m.trailer.size() > 3) needs.push_back(at + 4);
        // The trailer's own count is the extra byte, and it is there even when z is 0.
        at += 2 * (m.trailer.size() + 1);
    }
    return in_order(needs);
}

TEST(ModuleStates, TheOwnModulesLastItemAndTrailerDecide) {
    std::mt19937 rng(4044);
    const StateItem ones_and_twos{{1, 2, 0}, 0, 0, 0};
    const StateItem only_one{{0, 1, 0}, 7, 2, 1};
    const StateItem none{{0, 0, 3}, 0, 0, 0};
    // Each of these items takes 2 x (255 + 255 + 6) = 1032 characters, so a wrong step over them
    // lands far from the own module.
    const StateItem wide{{2, 2, 2}, 1, 255, 255};
    const std::vector<std::uint8_t> set_trailer{0x80, 1, 2, 3}, clear_trailer{0x81, 0, 0, 0, 0}, short_trailer{0x80, 0, 0};
    // clang-format off
    struct Case {
        const char* name;
        std::vector<StateModule> modules;
        unsigned own;
        std::set<std::string> changed;
    } cases[] = {
        {"status 1 and 2 in one item", {{{ones_and_twos}, short_trailer}}, 0, fields({}, {62, 61, 110})},
        {"the second item clears", {{{only_one, none}, set_trailer}}, 0, fields({}, {62, 61, 110, 109})},
        {"z of 3 leaves 109", {{{none}, short_trailer}}, 0, fields({}, {62, 61, 110})},
        {"own in the middle, wide counts", {{{wide, wide}, clear_trailer}, {{wide, only_one}, clear_trailer},
                                             {{none}, set_trailer}}, 1, fields({}, {62, 61, 110, 109})},
        {"own last", {{{wide}, {}}, {{none}, short_trailer}, {{only_one}, set_trailer}}, 2,
         fields({}, {62, 61, 110, 109})},
        {"own module without items", {{{wide}, {}}, {{}, set_trailer}}, 1, fields({}, {109})},
        {"own module not reported", {{{wide}, set_trailer}}, 1, fields({})},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecords host = primed(c.own);
        const auto o = analyse(host, 0x4044, support::reply(0x40, states_info(c.modules, rng)));
        EXPECT_EQ(o.result, 1);
        // The primed values differ from 0.0, so a state that is cleared is in the changed set just
        // like one that is set. The check against the model after it tells the two apart.
        EXPECT_EQ(o.changed, c.changed);
        EXPECT_EQ(differences_from_all(o.before[0], states_writes(c.modules, c.own), *host.block()), fields({}));
        EXPECT_TRUE(host.canaries_intact());
    }
    // The same reply as "the second item clears", now with plain numbers: the first item sets 62,
    // the second takes it back, and the trailer sets 109 together with its event value.
    HostRecords host = primed(0);
    analyse(host, 0x4044, support::reply(0x40, states_info({{{only_one, none}, set_trailer}}, rng)));
    EXPECT_EQ(host.value(62), 0.0);
    EXPECT_EQ(host.value(109), 1.0);
    EXPECT_EQ(host.event_value(109), 1.0);
}

TEST(ModuleStates, TheSecondItemStartsAfterTheFirstItemsCounts) {
    std::mt19937 rng(3);
    const StateItem first{{0, 0, 0}, 0, 3, 5};
    const StateItem second{{0, 0, 1}, 0, 2, 0};
    const std::string frame = support::reply(0x40, states_info({{{first, second}, {}}}, rng));
    // The first item starts at 19, and x = 3 with y = 5 makes it 28 characters long, so the second
    // starts at 47. Its y stands behind the two x bytes, which is the extra 4 below.
    const std::size_t s = 19 + 2 * (3 + 5 + 6);
    EXPECT_EQ(frame.substr(s, 6), "000001");
    EXPECT_EQ(frame.substr(s + 8, 2), "02");       // x
    EXPECT_EQ(frame.substr(s + 10 + 4, 2), "00");  // y
    HostRecords host = primed(0);
    analyse(host, 0x4044, frame);
    // The first item has no 1 in its status bytes, so this value can only come from the third
    // status byte of the second.
    EXPECT_EQ(host.value(62), 1.0);
}

// ---- 0x4040 family, random replies --------------------------------------------------------------

ValueItem random_value_item(std::mt19937& rng) {
    return {static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF)), static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF)),
            static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF)), pick(rng, 0, 1) ? pick(rng, 0, 3) : pick(rng, 0, 40)};
}

std::uint8_t random_status(std::mt19937& rng) {
    // Three draws in four stay between 0 and 2, because only 1 and 2 mean something; over the full
    // range they would hardly turn up.
    return static_cast<std::uint8_t>(pick(rng, 0, 3) == 0 ? pick(rng, 0, 255) : pick(rng, 0, 2));
}

StateItem random_state_item(std::mt19937& rng) {
    return {{random_status(rng), random_status(rng), random_status(rng)},
            static_cast<std::uint8_t>(pick(rng, 0, 1) ? 0 : pick(rng, 0, 255)),
            pick(rng, 0, 6),
            pick(rng, 0, 6)};
}

ModelCase random_case(std::mt19937& rng, unsigned own) {
    // The own index is drawn from 0 to 6 and there are at most 6 modules, so many rounds ask for a
    // module the reply does not have, and own 6 never has one.
    const unsigned m = pick(rng, 0, 6);
    if (pick(rng, 0, 1)) {
        std::vector<ValueModule> modules(m);
        for (ValueModule& mod : modules) {
            mod.resize(pick(rng, 0, 3));
            for (ValueItem& it : mod) it = random_value_item(rng);
        }
        return {0x4042, values_info(modules, rng), values_writes(modules, own, -1), values_needs(modules, own)};
    }
    std::vector<StateModule> modules(m);
    for (StateModule& mod : modules) {
        mod.items.resize(pick(rng, 0, 3));
        for (StateItem& it : mod.items) it = random_state_item(rng);
        mod.trailer.resize(pick(rng, 0, 6));
        // Half the bytes are 0x80, so that signal 109 is found set about as often as cleared.
        for (std::uint8_t& t : mod.trailer) t = static_cast<std::uint8_t>(pick(rng, 0, 1) ? 0x80 : pick(rng, 0, 255));
    }
    return {0x4044, states_info(modules, rng), states_writes(modules, own), states_needs(modules, own)};
}

TEST(Family40Random, WellFormedRepliesWriteTheModelsSignalsAndCutRepliesWhatTheyHold) {
    std::mt19937 rng(0x40);
    for (int round = 0; round < 300; ++round) {
        const unsigned own = pick(rng, 0, 6);
        const ModelCase c = random_case(rng, own);
        // Six modules of three items with k = 40 would take over 7000 characters, more than the
        // receive area. Only value replies can grow that long. The check comes after the draw, so
        // a skipped round still moves the generator on.
        if (support::reply(0x40, c.info).size() > 4096) continue;
        SCOPED_TRACE(testing::Message() << "round " << round << " type " << std::hex << c.type << " own " << own);
        // None of the expected writes depends on this index, so it may be drawn freely.
        const unsigned whole_index = pick(rng, 1, 9);
        expect_whole_and_cut(rng, 0x40, c, own, whole_index, 1);
    }
}

// ---- 0x404D: the device's clock -----------------------------------------------------------------

std::string clock_info(unsigned year, unsigned mon, unsigned day, unsigned h, unsigned m, unsigned s) {
    // The year is a word and the other five are bytes, 14 characters in all: 2024-12-31 23:59:59
    // becomes 07E80C1F173B3B.
    return hex_word(year) + hex_byte(mon) + hex_byte(day) + hex_byte(h) + hex_byte(m) + hex_byte(s);
}

TEST(ClockRead, SetsTheUnitsClockAndStoresTheEpochSeconds) {
    struct Case {
        const char* zone;
        std::int32_t want;
    } cases[] = {
        {"UTC0", 1735689599},   // 2025-01-01 00:00:00 UTC is 1735689600
        {"CET-1", 1735685999},  // an hour earlier in a zone one hour east
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // The device's numbers are taken as local time. In a TZ string the sign runs against
        // common use, so CET-1 lies one hour east and the epoch is 3600 lower, while the text
        // given to the date program stays the same.
        Zone zone(c.zone);
        FakeDate date;
        HostRecords host = primed(3);  // whatever the sub-index
        const auto o = analyse(host, 0x404D, support::reply(0x40, clock_info(2024, 12, 31, 23, 59, 59)));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(date.calls(), std::vector<std::string>{"[-s][2024-12-31 23:59:59]"});
        EXPECT_EQ(o.changed, fields({2, 10}));
        EXPECT_EQ(host.value(2), static_cast<double>(c.want));
        EXPECT_EQ(host.value(10), static_cast<double>(c.want));
    }
}

// The first row also gives the longest text these fields can produce, 25 characters, which is why
// the canaries are checked here. The last row is one second past 2147483647, the greatest signed
// 32-bit count.
TEST(ClockRead, OddNumbersArePassedOnAsTheyCome) {
    Zone zone("UTC0");
    // The command gets the numbers as they come; the stored epoch is -1 for a text that names no
    // real time (a field out of range, a day the month lacks) and the seconds of a real one.
    struct Case {
        unsigned year, mon, day, h, m, s;
        const char* text;
        double epoch;
    } cases[] = {
        {65535, 255, 255, 255, 255, 255, "65535-255-255 255:255:255", -1.0},
        {0, 0, 0, 0, 0, 0, "0000-00-00 00:00:00", -1.0},
        {2024, 2, 30, 24, 60, 61, "2024-02-30 24:60:61", -1.0},
        {2024, 2, 30, 0, 0, 0, "2024-02-30 00:00:00", -1.0},  // not 2024-03-01
        {2024, 2, 29, 12, 0, 0, "2024-02-29 12:00:00", 1709208000.0},
        {2038, 1, 19, 3, 14, 8, "2038-01-19 03:14:08", -1.0},  // past the 32-bit count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Created anew for each row, so calls() holds the one line of that row.
        FakeDate date;
        HostRecords host = primed(0);
        const auto o = analyse(host, 0x404D, support::reply(0x40, clock_info(c.year, c.mon, c.day, c.h, c.m, c.s)));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(date.calls(), std::vector<std::string>{std::string("[-s][") + c.text + "]"});
        EXPECT_EQ(host.value(2), c.epoch);
        EXPECT_EQ(host.value(10), c.epoch);
        EXPECT_TRUE(host.canaries_intact());
    }
}

TEST(ClockRead, AnotherGroupOrAShortReplyLeavesTheClockAlone) {
    Zone zone("UTC0");
    FakeDate date;
    const std::string info = clock_info(2024, 12, 31, 23, 59, 59);
    HostRecords host = primed(0);
    auto o = analyse(host, 0x404D, support::reply(0x41, info));
    // A reply of another group is refused with 2, whereas the cut replies below are accepted with
    // 1 and simply write nothing.
    EXPECT_EQ(o.result, 2);
    EXPECT_EQ(o.changed, fields({}));
    // Runs through every length from empty to 13 characters, including those that end in the
    // middle of a byte. One host serves them all, since each round must leave it unchanged.
    for (std::size_t keep = 0; keep < info.size(); ++keep) {
        o = analyse(host, 0x404D, support::reply(0x40, info.substr(0, keep)));
        EXPECT_EQ(o.result, 1) << keep;
        EXPECT_EQ(o.changed, fields({})) << keep;
    }
    // One FakeDate covers all the calls above, so an empty list means that none of them, the
    // refused reply or a cut one, ran the command.
    EXPECT_TRUE(date.calls().empty());
}

}  // namespace
