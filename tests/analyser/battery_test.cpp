/*
 * Builds replies to the three 0x46 commands as hex text, has the analyser decode them and compares
 * the signals and text it leaves with a model kept here. For 0x4642 and 0x4644 a builder lays out
 * the records, a writes function lists the signals expected in order, and a needs function gives
 * the INFO characters that must have arrived before each write. The three describe one layout, so
 * a changed width has to be carried through all of them. Tables cover chosen replies; the random
 * test joins the three parts into a ModelCase and delivers it whole and cut.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/reply_support.h"
#include "support/frames.h"
#include "support/host_records.h"

namespace {

using namespace analyser_test;

// ---- 0x4642: identifiers and unit values --------------------------------------------------------

struct BatteryUnit {
    std::string identifier;  // 30 bytes at most; zero-padded on the wire
    // a and d count words of four characters that the model only steps over. Each count goes out
    // as one byte, so 255 is the most it can hold.
    unsigned a;
    std::vector<std::uint16_t> b_words;  // the last is the unit's value
    std::uint16_t third;                 // the third of the six words
    unsigned d;
};

std::string unit_record(const BatteryUnit& u, std::mt19937& rng) {
    // Each byte takes two characters, so the field is 60 wide. The subtraction is unsigned: an
    // identifier of 31 bytes would wrap it and ask for an impossibly long string.
    std::string r = hex(u.identifier) + std::string(2 * (30 - u.identifier.size()), '0');
    r += hex_byte(u.a) + filler(rng, 4 * u.a) + hex_byte(static_cast<unsigned>(u.b_words.size()));
    for (const std::uint16_t w : u.b_words) r += hex_word(w);
    r += filler(rng, 8) + hex_word(u.third) + filler(rng, 12) + hex_byte(u.d) + filler(rng, 4 * u.d);
    return r;
}

// m is written as given, and the model functions index units up to m, so m must not exceed
// units.size().
std::string units_info(unsigned m, const std::vector<BatteryUnit>& units, std::mt19937& rng) {
    std::string info = filler(rng, 4) + hex_byte(m);
    for (const BatteryUnit& u : units) info += unit_record(u, rng);
    return info;
}

// What precedes the identifier's first zero byte.
std::string text_of(const std::string& identifier) { return identifier.substr(0, identifier.find('\0')); }

// The list a block of sub-index 0 writes (the reply holding all M records).
std::string identifier_list(unsigned own_index, unsigned m, const std::vector<BatteryUnit>& units) {
    std::string t = "726SOBSetid" + std::to_string(own_index) + "_" + std::to_string(m) + "UID:";
    for (unsigned i = 0; i < m; ++i) {
        const std::string id = text_of(units[i].identifier);
        // An identifier of three characters or fewer ends the list instead of being skipped: with
        // "ABCD", "" and "ABCD" only unit 0 is listed.
        if (id.size() <= 3) break;
        t += "BUID" + std::to_string(own_index) + "_" + std::to_string(i) + ":" + id + ";";
    }
    return t;
}

// The order is 65, 12, 66, and unit_value_needs must push its entries under the same conditions,
// because the two vectors are matched by position. A unit without b words gives no 65 or 66, while
// 12 comes from a fixed word and is written whenever unit 0 exists.
Writes unit_value_writes(unsigned m, const std::vector<BatteryUnit>& units) {
    Writes w;
    for (unsigned i = 0; i < m && i < 2; ++i) {
        if (!units[i].b_words.empty())
            w.push_back(value(65 + static_cast<int>(i), stored(65 + static_cast<int>(i), units[i].b_words.back())));
        if (i == 0) w.push_back(value(12, stored(12, units[i].third)));
    }
    return w;
}

// Where each unit's record starts in INFO, and the characters up to the end of its count d.
std::size_t record_at(const std::vector<BatteryUnit>& units, unsigned i) {
    // Four unread characters and the two of M come before the first record.
    std::size_t at = 6;
    // The fixed part is 60 for the identifier, 2 for each of the three counts and 24 for the six
    // words, 90 in all. With a = 1, two b words and d = 2 a record takes 90 + 4 x 5 = 110
    // characters, so unit 1 begins at 116.
    for (unsigned k = 0; k < i; ++k) at += 90 + 4 * (units[k].a + units[k].b_words.size() + units[k].d);
    return at;
}
std::size_t counts_end(const std::vector<BatteryUnit>& units, unsigned i) {
    // The 90 already includes the two digits of d, which stand after the a and b words; the d
    // words themselves are left out.
    return record_at(units, i) + 90 + 4 * (units[i].a + units[i].b_words.size());
}

// A block of sub-index 0 lists the identifiers first: the list's head once M is read, each entry
// once its record's counts are; the list ends at the first short identifier, read whole.
std::vector<std::pair<std::size_t, std::size_t>> list_needs(unsigned own_index, unsigned m, const std::vector<BatteryUnit>& units) {
    const std::string head = "726SOBSetid" + std::to_string(own_index) + "_" + std::to_string(m) + "UID:";
    // Each pair holds the INFO characters needed and the length the text has once they are there.
    // With m = 0 this first pair is the only one, so back() is valid for the caller.
    std::vector<std::pair<std::size_t, std::size_t>> needs{{6, head.size()}};
    std::size_t length = needs[0].second;
    for (unsigned i = 0; i < m; ++i) {
        if (text_of(units[i].identifier).size() <= 3) {
            // Reading the 30 identifier bytes is enough to see that it is short, so the need ends
            // at 60 and not at the counts. The length repeats, but the pair matters: its need is
            // the point at which the list is finished, which random_case takes from back().
            needs.emplace_back(record_at(units, i) + 60, length);
            break;
        }
        length += ("BUID" + std::to_string(own_index) + "_" + std::to_string(i) + ":" + text_of(units[i].identifier) + ";").size();
        needs.emplace_back(counts_end(units, i), length);
    }
    return needs;
}

// The values of units 0 and 1 follow their counts, and, in a block of sub-index 0, the whole list.
std::vector<std::size_t> unit_value_needs(unsigned m, const std::vector<BatteryUnit>& units, std::size_t list_need) {
    std::vector<std::size_t> needs;
    for (unsigned i = 0; i < m && i < 2; ++i) {
        // In a block of sub-index 0 no value is expected before the list is complete, so a later
        // record can hold back the values of unit 0. Other blocks pass 0 for list_need and depend
        // on the unit's own counts alone.
        const std::size_t need = std::max(list_need, counts_end(units, i));
        if (!units[i].b_words.empty()) needs.push_back(need);
        if (i == 0) needs.push_back(need);
    }
    return in_order(needs);
}

// Each text is checked against a literal and against identifier_list, which ties the model used by
// the random test to known strings. The value writes are checked as well: in the case with the
// empty second identifier, signal 66 is still expected from that unit although the list stopped
// there.
TEST(BatteryIdentifiers, TheListEndsBeforeTheFirstShortIdentifier) {
    std::mt19937 rng(4642);
    const BatteryUnit abcd{"ABCD", 1, {5, 0x00C8}, 0x0019, 2};
    const BatteryUnit three{"XYZ", 0, {0xFF38}, 7, 0};
    const BatteryUnit empty{"", 2, {1}, 1, 1};
    // Thirty characters fill the field and leave no zero byte to end the text, so the reader has
    // to stop at the field's width.
    const BatteryUnit widest{std::string(30, 'W'), 255, {1, 2, 3}, 0xFFFF, 255};
    // The string is joined from pieces because a literal converted from const char* would end at
    // the zero byte and lose the "JUNK" behind it.
    const BatteryUnit tail_after_zero{std::string("LONGER", 6) + std::string(1, '\0') + "JUNK", 0, {}, 4, 0};
    // clang-format off
    struct Case {
        const char* name;
        unsigned own_index, m;
        std::vector<BatteryUnit> units;
        const char* text;
    } cases[] = {
        {"one unit", 1, 1, {abcd}, "726SOBSetid1_1UID:BUID1_0:ABCD;"},
        {"three characters", 1, 1, {three}, "726SOBSetid1_1UID:"},
        {"second empty: unit 2 not listed", 2, 3, {abcd, empty, abcd}, "726SOBSetid2_3UID:BUID2_0:ABCD;"},
        {"no units", 3, 0, {}, "726SOBSetid3_0UID:"},
        {"widest counts, bytes after the zero", 9, 3, {widest, tail_after_zero, abcd},
         "726SOBSetid9_3UID:BUID9_0:WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW;BUID9_1:LONGER;BUID9_2:ABCD;"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecords host = primed(0, c.own_index);
        const auto o = analyse(host, 0x4642, support::reply(0x46, units_info(c.m, c.units, rng)));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(o.text, identifier_list(c.own_index, c.m, c.units));
        EXPECT_EQ(differences_from_all(o.before[0], unit_value_writes(c.m, c.units), *host.block()), fields({}));
        EXPECT_TRUE(host.canaries_intact());
    }
}

TEST(BatteryIdentifiers, UnitValuesInEveryBlockTheListOnlyInUnit0s) {
    std::mt19937 rng(1);
    // Unit 2 carries a value too, but only units 0 and 1 have signals, so its 9 must not show up
    // among the changes.
    const std::vector<BatteryUnit> units{{"ABCD", 1, {5, 0x00C8}, 0x0019, 2}, {"EFGH", 0, {0xFF38}, 7, 1}, {"IJKL", 0, {9}, 9, 0}};
    HostRecords host = primed(3);
    auto o = analyse(host, 0x4642, support::reply(0x46, units_info(3, units, rng)));
    EXPECT_EQ(o.text, "");
    EXPECT_EQ(o.changed, fields({65, 66, 12}));
    EXPECT_EQ(host.value(65), stored(65, 0x00C8));
    EXPECT_EQ(host.value(66), stored(66, 0xFF38));
    EXPECT_EQ(host.value(12), stored(12, 0x0019));

    // No words of b in unit 0: signal 65 stays, signal 12 does not.
    const std::vector<BatteryUnit> no_b{{"ABCD", 0, {}, 3, 0}};
    // The same host is used again, so the changes are counted from the values the first reply
    // left: 12 goes from the word 0x0019 to 3.
    o = analyse(host, 0x4642, support::reply(0x46, units_info(1, no_b, rng)));
    EXPECT_EQ(o.changed, fields({12}));
}

// M claims 255 units but the area holds 45: 6 + 45 x 90 + 18 = 4074, and one more record would
// pass 4096. The text is then 20 characters of head, ten entries of 39 and 35 entries of 40,
// together 1810.
TEST(BatteryIdentifiers, AReceiveAreaFullOfUnitsKeepsTheTextInItsBuffer) {
    std::mt19937 rng(2);
    std::vector<BatteryUnit> units;
    std::string info = filler(rng, 4) + hex_byte(255);
    for (;;) {  // as many 90-character records with 30-character identifiers as the area holds
        const BatteryUnit u{std::string(30, static_cast<char>('A' + units.size() % 26)), 0, {}, 0, 0};
        const std::string r = unit_record(u, rng);
        // The 18 stands for the frame's characters around INFO, 13 of which come before it.
        if (info.size() + r.size() + 18 > 4096) break;
        info += r;
        units.push_back(u);
    }
    HostRecords host = primed(0, 9);
    const auto o = analyse(host, 0x4642, support::reply(0x46, info));
    EXPECT_EQ(o.result, 1);
    std::string want = "726SOBSetid9_255UID:";
    for (std::size_t i = 0; i < units.size(); ++i) want += "BUID9_" + std::to_string(i) + ":" + units[i].identifier + ";";
    EXPECT_EQ(o.text, want);  // the walk stopped at the end of the frame, unit 45 of 255
    EXPECT_LT(o.text.size(), 2596u);
    EXPECT_TRUE(host.canaries_intact());
}

// ---- 0x4644: unit states ------------------------------------------------------------------------

struct StateBytes {
    // The members are named after the signals they feed, except code, which decides both 101 and
    // 102.
    std::uint8_t s105, s104, s99, code, s103, s106;
};

// Records are taken to be 2 x (m + P + 34) characters; the fields of each lie at R + 72 + 2m and on.
std::string states_info(unsigned m, unsigned p, const std::vector<StateBytes>& units, std::mt19937& rng) {
    // With m = 2 and P = 4 the step is 80. It is at least 68, while the fields written per unit
    // span 24 characters, so the fields of neighbouring units never overlap.
    const std::size_t step = 2 * (m + p + 34);
    const std::size_t size = 19 + (units.empty() ? 0 : (units.size() - 1) * step) + 96 + 2 * m;
    // The 13 dashes stand in for the frame header, so that the offsets below count from the start
    // of the frame. They are cut off again on return.
    std::string frame_text = std::string(13, '-') + filler(rng, size - 13);
    auto put = [&](std::size_t at, unsigned byte) { frame_text.replace(at, 2, hex_byte(byte)); };
    put(17, static_cast<unsigned>(units.size()));
    put(85, m);
    // m and P are written once, inside the first record, and hold for all of them. P falls between
    // the s99 and code bytes of unit 0, at 86 + 2m from the record's start.
    put(105 + 2 * m, p);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::size_t at = 19 + i * step + 2 * m;
        const StateBytes& u = units[i];
        put(at + 72, u.s105);
        put(at + 74, u.s104);
        put(at + 84, u.s99);
        put(at + 88, u.code);
        put(at + 92, u.s103);
        put(at + 94, u.s106);
    }
    return frame_text.substr(13);
}

Writes states_writes(unsigned p, const std::vector<StateBytes>& units, unsigned own) {
    // Only units 0 and 1 have a block that takes their states, and the reply must also carry the
    // unit.
    if (own > 1 || own >= units.size()) return {};
    const StateBytes& u = units[own];
    Writes w{state(105, u.s105 != 0), state(104, u.s104 != 0), state(99, u.s99 != 0)};
    if (p <= 1) return w;
    // 101 and 102 are both written for every code, so code 3 clears the two of them. They pass 0.0
    // as the event value even when set, unlike the other states.
    for (const auto& x : {state(101, u.code == 2, 0.0), state(102, u.code == 1, 0.0), state(103, u.s103 != 0), state(106, u.s106 != 0)})
        w.push_back(x);
    return w;
}

// Every state follows the reads of M, m and P, and its own byte in the own record.
std::vector<std::size_t> states_needs(unsigned m, unsigned p, const std::vector<StateBytes>& units, unsigned own) {
    const std::size_t count = states_writes(p, units, own).size();
    const std::size_t record = 6 + own * 2 * (m + p + 34) + 2 * m;
    std::vector<std::size_t> needs;
    // 88 appears twice because 101 and 102 come from the same byte. The list is cut to the number
    // of writes, so P of 0 or 1 leaves three entries and a unit without writes none.
    for (const std::size_t offset : {72, 74, 84, 88, 88, 92, 94})
        if (needs.size() < count) needs.push_back(std::max<std::size_t>(94 + 2 * m, record + offset + 2));
    return in_order(needs);
}

TEST(BatteryStates, Units0And1Only) {
    std::mt19937 rng(4644);
    const StateBytes all{1, 2, 3, 2, 4, 5}, none{0, 0, 0, 0, 0, 0}, code1{0, 9, 0, 1, 0, 1}, code3{1, 0, 1, 3, 1, 0};
    // The changed sets name cleared states too: the primed values differ from 0.0, so writing a
    // zero also counts as a change.
    struct Case {
        const char* name;
        unsigned m, p;
        std::vector<StateBytes> units;
        unsigned own;
        std::set<std::string> changed;
    } cases[] = {
        {"own 0, code 2", 0, 2, {all, none}, 0, fields({}, {105, 104, 99, 101, 102, 103, 106})},
        {"own 1, m = 2, P = 4", 2, 4, {none, code1, all}, 1, fields({}, {105, 104, 99, 101, 102, 103, 106})},
        {"code 3 clears 101 and 102", 5, 3, {code3}, 0, fields({}, {105, 104, 99, 101, 102, 103, 106})},
        {"P = 1: only the first three", 1, 1, {all}, 0, fields({}, {105, 104, 99})},
        {"own 2 writes nothing", 3, 4, {all, all, all}, 2, fields({})},
        {"own 1 of one unit", 3, 4, {all}, 1, fields({})},
        {"counts at their limits", 255, 255, {code1, all}, 1, fields({}, {105, 104, 99, 101, 102, 103, 106})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecords host = primed(c.own);
        const auto o = analyse(host, 0x4644, support::reply(0x46, states_info(c.m, c.p, c.units, rng)));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.changed, c.changed);
        EXPECT_EQ(differences_from_all(o.before[0], states_writes(c.p, c.units, c.own), *host.block()), fields({}));
        EXPECT_TRUE(host.canaries_intact());
    }
}

TEST(BatteryStates, UnitOnesRecordBegins80CharactersOnAndEventValuesFollowTheTable) {
    std::mt19937 rng(5);
    const std::string info = states_info(2, 4, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 1, 0}}, rng);
    const std::string frame = support::reply(0x46, info);
    // The header and the first six INFO characters put unit 0 at 19, and the step of 80 puts unit
    // 1 at 99. The last 4 is 2m.
    EXPECT_EQ(frame.substr(99 + 72 + 4, 2), "01");  // signal 105 of unit 1, whose record is at 99
    HostRecords host = primed(1);
    const auto o = analyse(host, 0x4644, frame);
    EXPECT_EQ(host.value(105), 1.0);
    EXPECT_EQ(host.event_value(105), 1.0);
    EXPECT_EQ(host.value(102), 1.0);
    EXPECT_EQ(host.event_value(102), 0.0);  // set with event value 0.0
    EXPECT_EQ(host.value(101), 0.0);
    EXPECT_EQ(host.value(103), 1.0);
    EXPECT_EQ(host.event_value(103), 1.0);
}

// ---- 0x4647: parameters -------------------------------------------------------------------------

TEST(BatteryParameters, TwoSignedWords) {
    std::mt19937 rng(4647);
    // 0xFFCE has its top bit set and stands for -50, so reading it as unsigned would give 65486.
    const std::string info = filler(rng, 10) + hex_word(0x0035) + hex_word(0xFFCE);
    HostRecords host = primed(4);
    auto o = analyse(host, 0x4647, support::reply(0x46, info));
    EXPECT_EQ(o.changed, fields({3, 4}));
    EXPECT_EQ(host.value(3), stored(3, 0x0035));
    EXPECT_EQ(host.value(4), stored(4, 0xFFCE));

    HostRecords cut = primed(0);
    // INFO has 18 characters, ten unread and two words of four, so 17 leave the second word one
    // digit short.
    o = analyse(cut, 0x4647, support::reply(0x46, info.substr(0, 17)));  // signal 4's word cut short
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.changed, fields({3}));
}

// ---- random replies -----------------------------------------------------------------------------

std::string random_identifier(std::mt19937& rng) {
    std::string s(pick(rng, 0, 1) ? pick(rng, 4, 30) : pick(rng, 0, 30), 'x');
    for (char& c : s) c = static_cast<char>(pick(rng, 1, 255));
    // A zero byte put into the first four places shortens the text to three characters or fewer,
    // which makes the list end early even for a long identifier.
    if (!s.empty() && pick(rng, 0, 5) == 0) s[pick(rng, 0, static_cast<unsigned>(s.size() - 1))] = '\0';
    return s;
}

ModelCase random_case(std::mt19937& rng, unsigned own, unsigned own_index) {
    switch (pick(rng, 0, 2)) {
        case 0: {
            // Six units with all counts at 40 take 6 x 570 characters, so these replies stay
            // within the 4096 of the receive area without a size check.
            std::vector<BatteryUnit> units(pick(rng, 0, 6));
            for (BatteryUnit& u : units) {
                u.identifier = random_identifier(rng);
                u.a = pick(rng, 0, 1) ? pick(rng, 0, 3) : pick(rng, 0, 40);
                u.b_words.resize(pick(rng, 0, 1) ? pick(rng, 0, 3) : pick(rng, 0, 40));
                for (std::uint16_t& w : u.b_words) w = static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF));
                u.third = static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF));
                u.d = pick(rng, 0, 1) ? pick(rng, 0, 3) : pick(rng, 0, 40);
            }
            const unsigned m = static_cast<unsigned>(units.size());
            if (own != 0) return {0x4642, units_info(m, units, rng), unit_value_writes(m, units), unit_value_needs(m, units, 0)};
            // Only a block of sub-index 0 writes the list, and the need of its last pair is passed
            // on as the earliest point for the values.
            const auto text_needs = list_needs(own_index, m, units);
            return {0x4642,
                    units_info(m, units, rng),
                    unit_value_writes(m, units),
                    unit_value_needs(m, units, text_needs.back().first),
                    identifier_list(own_index, m, units),
                    text_needs};
        }
        case 1: {
            const unsigned m = pick(rng, 0, 1) ? pick(rng, 0, 4) : pick(rng, 0, 255);
            const unsigned p = pick(rng, 0, 1) ? pick(rng, 0, 4) : pick(rng, 0, 255);
            // Four units with m and P at 255 give a frame of fewer than 4096 characters, so no
            // case has to be dropped here either.
            std::vector<StateBytes> units(pick(rng, 0, 4));
            const auto b = [&] { return static_cast<std::uint8_t>(pick(rng, 0, 1) ? 0 : pick(rng, 0, 3)); };
            for (StateBytes& u : units) u = {b(), b(), b(), b(), b(), b()};
            return {0x4644, states_info(m, p, units, rng), states_writes(p, units, own), states_needs(m, p, units, own)};
        }
        default: {
            const auto w3 = static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF));
            const auto w4 = static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF));
            return {0x4647,
                    filler(rng, 10) + hex_word(w3) + hex_word(w4) + filler(rng, pick(rng, 0, 8)),
                    {value(3, stored(3, w3)), value(4, stored(4, w4))},
                    {14, 18}};
        }
    }
}

TEST(BatteryRandom, WellFormedRepliesWriteTheModelsSignalsAndCutRepliesWhatTheyHold) {
    std::mt19937 rng(0x46);
    for (int round = 0; round < 300; ++round) {
        // Two draws in three pick 0 or 1, the sub-indexes with signals in the battery states; the
        // rest also reach blocks that must stay untouched.
        const unsigned own = pick(rng, 0, 2) == 0 ? pick(rng, 0, 9) : pick(rng, 0, 1);
        const unsigned own_index = pick(rng, 1, 9);
        const ModelCase c = random_case(rng, own, own_index);
        SCOPED_TRACE(testing::Message() << "round " << round << " type " << std::hex << c.type << " own " << own);
        // Both index arguments are own_index because the expected list text was built with it.
        expect_whole_and_cut(rng, 0x46, c, own, own_index, own_index);
    }
}

}  // namespace
