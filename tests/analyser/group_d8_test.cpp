#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/signal_writers.h"
#include "support/reply_support.h"
#include "support/frames.h"
#include "support/host_records.h"

namespace {

using namespace analyser_test;

// The two types read different bytes of one layout: for INFO 00 00 03 00 07, 0x42 prints the fifth
// byte, 7, and 0x43 the third, 3. A frame that ends before its byte still gives result 1 but
// prints nothing.
TEST(GroupD8, UnitCountsArePrintedOnly) {
    struct Case {
        std::uint8_t cid2;
        std::string info;
        std::string printed;
    } cases[] = {
        {0x42, "0000030007", "D842M_NUM=7"},
        {0x43, "0000030007", "D843M_NUM=3"},
        {0x42, "00000300FF", "D842M_NUM=255"},
        {0x42, "00000300", ""},  // the count is not in the frame
        {0x43, "0000", ""},
    };
    for (const auto& c : cases) {
        HostRecords host(102);
        const auto o = analyse(host, static_cast<std::uint16_t>(0xD800 | c.cid2), support::reply(0xD8, c.info));
        EXPECT_EQ(o.result, 1) << c.info;
        EXPECT_EQ(o.printed, c.printed) << c.info;
        EXPECT_EQ(o.changed, Fields{}) << c.info;
        EXPECT_EQ(o.text, "");
    }
}

// ---- 0xD847 -----------------------------------------------------------------------------------

struct UnitSettings {
    // For unit u, first feeds signals 70+u and 84+u, second 77+u and 91+u, word1 125+u, word100
    // 118+u and word10 17+u.
    unsigned first, second, word1, word100, word10;
};

// M, 11 + 5 M unread bytes, then the five arrays of M entries.
std::string settings_d847(unsigned count, const std::vector<UnitSettings>& units) {
    // The filler digits decode to 0xCC, so a read at a wrong offset gives a visible value instead
    // of a zero. Header and filler take 4 + 2 * (11 + 5M) = 10M + 26 characters, where the first
    // array starts. The filler follows count, not units.size(), so a case can announce more units
    // than it carries.
    std::string info = "00" + hex_byte(count) + std::string(2 * (11 + 5 * count), 'C');
    for (const auto& u : units) info += hex_byte(u.first);
    for (const auto& u : units) info += hex_byte(u.second);
    for (const auto& u : units) info += hex_word(u.word1);
    for (const auto& u : units) info += hex_word(u.word100);
    for (const auto& u : units) info += hex_word(u.word10);
    return info;
}

// Base numbers: unit u (0 to 6) uses base + u, so the seven runs of seven signals do not overlap.
constexpr int kUnitSignals[] = {17, 70, 77, 84, 91, 118, 125};

// The expected table after a reply, by the decoding rules read straight from the INFO text.
struct Expected {
    // Holds just the signals the reply writes; a signal missing here must keep its value.
    std::map<int, double> values;
    std::map<int, std::uint8_t> disabled;
    std::string printed;
};

// Stops at the first array entry that is not wholly inside INFO and keeps what was written up to
// there. A cut reply can therefore leave one unit partly filled and the units after it disabled.
Expected model_d847(const std::string& info, const std::map<int, std::uint8_t>& disabled_before) {
    Expected e;
    e.disabled = disabled_before;
    const auto held = [&](std::size_t at, std::size_t width) { return at + width <= info.size(); };
    const auto byte = [&](std::size_t at) { return byte_of(info[at], info[at + 1]); };
    const auto word = [&](std::size_t at) { return static_cast<std::uint16_t>(byte(at) * 256u + byte(at + 2)); };
    // Without the M byte nothing is printed and the flags stay as they were, unlike M = 0, which
    // disables all seven units.
    if (!held(2, 2)) return e;
    const unsigned m = byte(2);
    e.printed = "D847M_NUM=" + std::to_string(m);
    for (int u = 0; u < 7; ++u)
        for (int s : kUnitSignals) e.disabled[s + u] = 1;
    const double first[] = {41, 43, 54}, second[] = {201, 202, 203};
    // INFO offsets: the arrays begin at 10 M + 26.
    for (unsigned u = 0; u < m && u < 7; ++u) {
        const int n = static_cast<int>(u);
        // The flag is cleared before the length checks, so a unit whose first code is cut off
        // still counts as in use.
        for (int s : kUnitSignals) e.disabled[s + n] = 0;
        std::size_t at = 10 * m + 26 + 2 * u;
        if (!held(at, 2)) return e;
        // Code 2 gives 54; a code of 3 or more writes 0 rather than leaving the old value.
        e.values[70 + n] = e.values[84 + n] = byte(at) < 3 ? first[byte(at)] : 0;
        at = 12 * m + 26 + 2 * u;
        if (!held(at, 2)) return e;
        e.values[77 + n] = e.values[91 + n] = byte(at) < 3 ? second[byte(at)] : 0;
        at = 14 * m + 26 + 4 * u;
        if (!held(at, 4)) return e;
        e.values[125 + n] = stored(125 + n, word(at));
        at = 18 * m + 26 + 4 * u;
        if (!held(at, 4)) return e;
        e.values[118 + n] = stored(118 + n, word(at));
        at = 22 * m + 26 + 4 * u;
        if (!held(at, 4)) return e;
        e.values[17 + n] = stored(17 + n, word(at));
    }
    return e;
}

// Runs a 0xD847 reply and checks the table field by field against the model.
void expect_d847(HostRecords& host, const std::string& info, const std::string& name) {
    std::map<int, std::uint8_t> before;
    for (int u = 0; u < 7; ++u)
        for (int s : kUnitSignals) before[s + u] = ::host::config(host.block(), s + u).disabled;
    // Every written signal must appear in the changed set, so this relies on kUntouched differing
    // from any value the reply can store.
    for (int n = 0; n < 150; ++n) ::host::SIGNAL_value(host.block(), n, kUntouched);
    const Expected e = model_d847(info, before);
    const auto o = analyse(host, 0xD847, support::reply(0xD8, info));
    // A failed ASSERT leaves this helper only, so the caller's loop goes on with its next case.
    ASSERT_EQ(o.result, 1) << name;
    ASSERT_EQ(o.printed, e.printed) << name;
    Fields want;
    for (const auto& [n, v] : e.values) {
        want.insert("value[" + std::to_string(n) + "]");
        ASSERT_EQ(host.value(n), v) << name << " signal " << n;
    }
    for (const auto& [n, d] : e.disabled) {
        // A flag counts as changed when its number differs, so a start value of 2 that becomes 1
        // is expected in the set although the signal was not in use before either.
        if (d != before[n]) want.insert("disabled[" + std::to_string(n) + "]");
        ASSERT_EQ(::host::config(host.block(), n).disabled, d) << name << " signal " << n;
    }
    ASSERT_EQ(o.changed, want) << name;
    ASSERT_EQ(o.text, "") << name;
    ASSERT_TRUE(host.canaries_intact()) << name;
}

TEST(GroupD8, UnitSettingsSpotChecks) {
    // M = 2: unit 1's first code at 61, its signal-18 word at 87.
    std::string info = settings_d847(2, {{0, 0, 0, 0x0FA0, 0x0FA0}, {2, 1, 7, 0, 0x1234}});
    // In a frame 13 characters precede INFO, so position 61 is INFO offset 48 = 10 * 2 + 26 + 2.
    ASSERT_EQ(info.substr(61 - 13, 2), "02");
    ASSERT_EQ(info.substr(87 - 13, 4), "1234");
    HostRecords host(100);
    const auto o = analyse(host, 0xD847, support::reply(0xD8, info));
    EXPECT_EQ(o.printed, "D847M_NUM=2");
    EXPECT_EQ(host.value(118), stored(118, 0x0FA0));
    EXPECT_EQ(host.value(17), stored(17, 0x0FA0));
    EXPECT_EQ(host.value(71), 54.0);
    EXPECT_EQ(host.value(85), 54.0);
    EXPECT_EQ(host.value(78), 202.0);
    EXPECT_EQ(host.value(126), stored(126, 7));
    EXPECT_EQ(host.value(18), stored(18, 0x1234));
    EXPECT_EQ(host.event_value(71), 0.0);  // values only: no alarm, no event value
    for (int u = 0; u < 7; ++u)
        for (int s : kUnitSignals) EXPECT_EQ(::host::is_disabled(host.block(), s + u), u >= 2) << s + u;
}

TEST(GroupD8, UnitSettingsCases) {
    // Unit d holds 3, the first code past the tables, and 255, the largest one; b has the largest
    // words and c zero words.
    const UnitSettings a{0, 0, 1, 100, 10}, b{1, 1, 0xFFFF, 0xFFFF, 0xFFFF}, c{2, 2, 0, 0, 0}, d{3, 255, 9, 9, 9};
    struct Case {
        const char* name;
        std::string info;
        std::uint8_t disabled_before;
    } cases[] = {
        {"M = 0: every unit out of use", settings_d847(0, {}), 0},
        {"M = 1", settings_d847(1, {b}), 1},
        {"unit 3 codes 2 and 0", settings_d847(4, {a, a, a, {2, 0, 0, 0, 0}}), 0},
        {"codes beyond the tables write 0", settings_d847(2, {d, d}), 2},
        {"M = 7", settings_d847(7, {a, b, c, d, a, b, c}), 1},
        {"M = 9: seven units, arrays placed for nine", settings_d847(9, {a, b, c, d, a, b, c, d, a}), 0},
        {"M = 255 in a short frame", settings_d847(255, {a, b}).substr(0, 300), 1},
        {"no M byte", "00", 1},
        {"cut inside the array of signals 118 on: unit 0 stops there",
         settings_d847(4, {a, b, c, d}).substr(0, 4 + 2 * (11 + 20) + 16 + 8 + 10), 0},
        {"cut right after the first codes", settings_d847(3, {a, b, c}).substr(0, 4 + 2 * (11 + 15) + 6), 0},
    };
    // In the last case M is 3 and INFO ends at 4 + 52 + 6 = 62, just where the second array would
    // start. Unit 0 gets signals 70 and 84 and stops the decoding, so units 1 and 2 stay disabled
    // although their first codes arrived.
    for (const auto& k : cases) {
        HostRecords host(105);  // the own sub-index plays no part
        for (int u = 0; u < 7; ++u)
            for (int s : kUnitSignals) ::host::config(host.block(), s + u).disabled = k.disabled_before;
        expect_d847(host, k.info, k.name);
    }
    // M = 9 has a frame of 278 characters, unit 0's first code at 129.
    const std::string nine = support::reply(0xD8, settings_d847(9, std::vector<UnitSettings>(9, c)));
    EXPECT_EQ(nine.size(), 278u);
    EXPECT_EQ(nine.substr(129, 2), "02");
}

TEST(GroupD8, RandomUnitSettingsAndCuts) {
    Random rng(0xD847);
    for (int round = 0; round < 300; ++round) {
        const unsigned count = below(rng, 13);
        std::vector<UnitSettings> units;
        // Braces evaluate the draws from left to right, so the fixed seed gives the same units
        // with every compiler.
        for (unsigned u = 0; u < count; ++u)
            units.push_back({below(rng, 5), below(rng, 5), below(rng, 0x10000), below(rng, 0x10000), below(rng, 0x10000)});
        std::string info = settings_d847(count, units);
        // Odd rounds cut INFO anywhere from nothing to its full length, also in the middle of a
        // byte or word.
        if (round % 2 == 1) info.resize(below(rng, static_cast<unsigned>(info.size()) + 1));
        HostRecords host(100 + static_cast<int>(below(rng, 10)));
        for (int u = 0; u < 7; ++u)
            for (int s : kUnitSignals) ::host::config(host.block(), s + u).disabled = static_cast<std::uint8_t>(below(rng, 3));
        expect_d847(host, info, "round " + std::to_string(round));
    }
}

// ---- Acknowledgements ---------------------------------------------------------------------------

TEST(GroupD8, AcknowledgementsBySerial) {
    // Under 0x49 a serial's high digit picks a run of seven signals and its low digit the unit:
    // 0x52 is 17 + 2 = 19. The run at 0x81 counts from 1, so 0x80 and 0x88 fall outside it. Type
    // 0x83 has its own runs, which is why 0x52 finds nothing there. An unmatched serial still
    // gives result 1, with an empty text.
    constexpr int kNone = -1;
    // clang-format off
    struct Case { std::uint8_t cid2, serial; int signal; } cases[] = {
        {0x49, 0x52, 19},  {0x49, 0x17, kNone}, {0x49, 0x81, 137}, {0x49, 0x87, 143}, {0x49, 0x88, kNone},
        {0x49, 0x80, kNone}, {0x49, 0x50, 17}, {0x49, 0x56, 23}, {0x49, 0x57, kNone}, {0x49, 0x10, 84},
        {0x49, 0x16, 90},  {0x49, 0x20, 91},   {0x49, 0x26, 97},  {0x49, 0x40, 118}, {0x49, 0x46, 124},
        {0x49, 0x30, 125}, {0x49, 0x36, 131},  {0x49, 0x00, kNone}, {0x49, 0xF0, kNone},
        {0x83, 0x00, 29},  {0x83, 0x03, 32},   {0x83, 0x06, 35},  {0x83, 0x07, kNone}, {0x83, 0xF0, 111},
        {0x83, 0xF6, 117}, {0x83, 0xF7, kNone}, {0x83, 0x52, kNone}, {0x83, 0x81, kNone},
    };
    // clang-format on
    for (const auto& c : cases) {
        for (int reply_cid1 : {0xD8, 0x00}) {  // the reply's CID1 is not compared
            HostRecords host(103);
            // Distinct identifiers make a wrong signal number show in the text.
            for (int n = 0; n < 150; ++n) {
                const std::string id = "SIG" + std::to_string(n);
                std::memcpy(::host::SIGNAL_ID(host.block(), n), id.c_str(), id.size() + 1);
            }
            const auto o = analyse(host, static_cast<std::uint16_t>(0xD800 | c.cid2),
                                   support::reply(static_cast<std::uint8_t>(reply_cid1), "00"), c.serial);
            EXPECT_EQ(o.result, 1);
            EXPECT_EQ(o.text, c.signal == kNone ? "" : "Setok:1;SIG" + std::to_string(c.signal))
                << std::hex << int{c.cid2} << " " << int{c.serial};
            EXPECT_EQ(o.changed, Fields{});
            EXPECT_EQ(o.printed, "");
        }
    }
}

TEST(GroupD8, AcknowledgementOfAnUnendedIdentifierStopsAtItsTwelveBytes) {
    HostRecords host(100);
    std::memset(::host::SIGNAL_ID(host.block(), 19), 'Q', 12);
    // The neighbouring identifier has another letter, so a read that ran on into it would show as
    // R in the text.
    std::memset(::host::SIGNAL_ID(host.block(), 20), 'R', 12);
    const auto o = analyse(host, 0xD849, support::reply(0xD8, ""), 0x52);
    EXPECT_EQ(o.text, "Setok:1;" + std::string(12, 'Q'));
}

}  // namespace
