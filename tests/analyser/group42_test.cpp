#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/reply_support.h"
#include "support/frames.h"
#include "support/host_records.h"

namespace {

using namespace analyser_test;

// ---- 0x4242: unit values ------------------------------------------------------------------------

struct ValueUnit {
    // Raw words as they travel in the frame; stored() turns them into the value expected in the
    // block.
    std::uint16_t s8, s9;
    unsigned a, b;  // word counts, not read
};

// Units from 19: three bytes, signal 8, signal 9, a, a words, b, b words.
std::string values_info(unsigned m, const std::vector<ValueUnit>& units, std::mt19937& rng) {
    // Filler is random so that a decoder taking an unread byte for a field gives a wrong result
    // instead of a lucky one.
    std::string info = filler(rng, 2) + hex_byte(m) + filler(rng, 2);
    // Every given unit goes into the frame, even those past m, so a case can supply a unit that
    // the count excludes.
    for (const ValueUnit& u : units)
        info +=
            filler(rng, 6) + hex_word(u.s8) + hex_word(u.s9) + hex_byte(u.a) + filler(rng, 4 * u.a) + hex_byte(u.b) + filler(rng, 4 * u.b);
    return info;
}

// The count m decides, not the data: with m = 1 and two units in the frame, own 1 gets no writes.
// Signal 9 is expected for unit 0 alone, although each unit carries a word for it.
Writes values_writes(unsigned m, const std::vector<ValueUnit>& units, unsigned own) {
    if (own >= m || own >= units.size()) return {};
    Writes w{value(8, stored(8, units[own].s8, own))};
    if (own == 0) w.push_back(value(9, stored(9, units[own].s9)));
    return w;
}

// Both writes of the own unit follow the read of its b; the units before it are walked by their
// a and b.
std::vector<std::size_t> values_needs(unsigned m, const std::vector<ValueUnit>& units, unsigned own) {
    // Taking the count from values_writes keeps the two lists equally long, also when nothing is
    // written.
    const std::size_t count = values_writes(m, units, own).size();
    if (count == 0) return {};
    std::size_t w = 0;
    // A unit takes 6 + 4 + 4 + 2 + 4a + 2 + 4b characters, which is 4 (a + b + 5) - 2: 18 with no
    // words, 30 with a = 1 and b = 2.
    for (unsigned i = 0; i < own; ++i) w += 4 * (units[i].a + units[i].b + 5) - 2;
    // The 24 is the 6 characters before the first unit plus 18 of the own unit up to the end of b,
    // its a words not counted. The parentheses matter: braces would build a list of the two
    // numbers instead of count copies.
    return std::vector<std::size_t>(count, w + 24 + 4 * units[own].a);
}

TEST(UnitValues, TheOwnUnitsValuesAndSignal9ForUnit0Only) {
    std::mt19937 rng(4242);
    // The wide unit has the largest counts a byte can hold, so stepping over it means 18 + 4 * 510
    // = 2058 characters.
    const ValueUnit u{1234, 0xFF9C, 0, 0}, v{0xFFFF, 5, 1, 2}, wide{7, 8, 255, 255};
    struct Case {
        const char* name;
        unsigned m;
        std::vector<ValueUnit> units;
        unsigned own;
        std::set<std::string> changed;
    } cases[] = {
        {"no units", 0, {u}, 0, fields({})},
        {"own 1 of one unit", 1, {u, v}, 1, fields({})},
        {"own first", 3, {u, v, wide}, 0, fields({8, 9})},
        {"own in the middle, wide counts before it", 3, {wide, v, u}, 1, fields({8})},
        {"own last", 3, {v, wide, u}, 2, fields({8})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecords host = primed(c.own);
        const auto o = analyse(host, 0x4242, support::reply(0x42, values_info(c.m, c.units, rng)));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.changed, c.changed);
        // The check of changed covers which fields moved; this one applies the model's writes to
        // the state before the call and so covers their values too.
        EXPECT_EQ(differences_from_all(o.before[0], values_writes(c.m, c.units, c.own), *host.block()), fields({}));
        EXPECT_TRUE(host.canaries_intact());
    }
    HostRecords host = primed(0);
    analyse(host, 0x4242, support::reply(0x42, values_info(1, {u}, rng)));
    EXPECT_EQ(host.value(8), stored(8, u.s8));
    EXPECT_EQ(host.value(9), stored(9, u.s9));
}

// Unit 0 starts at 19 and takes 30 characters, so unit 1 starts at 49. Its three unread bytes put
// the word of signal 8 at 55, which the substr check confirms before the decoder is run.
TEST(UnitValues, UnitOnesFieldsLie30CharactersOnWhenUnit0HasOneAndTwoWords) {
    std::mt19937 rng(1);
    const std::string frame = support::reply(0x42, values_info(2, {{1, 2, 1, 2}, {0x2710, 3, 0, 0}}, rng));
    EXPECT_EQ(frame.substr(55, 4), "2710");
    HostRecords host = primed(1);
    const auto o = analyse(host, 0x4242, frame);
    EXPECT_EQ(o.changed, fields({8}));
    EXPECT_EQ(host.value(8), stored(8, 0x2710, 1));
}

// ---- 0x4244: unit states ------------------------------------------------------------------------

std::string states_info(unsigned s, unsigned skip, unsigned reported, const std::vector<std::uint8_t>& states, std::mt19937& rng) {
    // The skip count moves everything behind it: B ends 10 + 2 * skip characters into INFO, so at
    // 520 for skip = 255.
    std::string info = filler(rng, 4) + hex_byte(s) + hex_byte(skip) + filler(rng, 2 * skip) + hex_byte(reported);
    for (const std::uint8_t b : states) info += hex_byte(b);
    return info;
}

// The order is part of the model: all seven units go out of use first, then the reported ones come
// back. A unit not reported therefore ends out of use without any write to its state.
Writes states_writes(unsigned s, unsigned reported, const std::vector<std::uint8_t>& states) {
    Writes w;
    // 107 and 108 are written as a pair: both 0 for s = 0, one of them 1 for s = 1 or 2. A larger
    // s writes neither.
    if (s <= 2) {
        w.push_back(state(107, s == 1));
        w.push_back(state(108, s == 2));
    }
    for (int n = 53; n <= 59; ++n) w.push_back(disabled(n, true));
    // B may announce more than the seven units that have signals, so k is also held below 7; with
    // B = 9 the last two state bytes have no effect.
    for (unsigned k = 0; k < reported && k < 7 && k < states.size(); ++k) {
        w.push_back(disabled(53 + static_cast<int>(k), false));
        w.push_back(state(53 + static_cast<int>(k), states[k] != 0));
    }
    return w;
}

// s decides 107 and 108; the seven out-of-use marks follow the read of B; each unit's mark in use
// precedes the read of its state byte, its state follows it.
std::vector<std::size_t> states_needs(unsigned s, unsigned skip, unsigned reported, const std::vector<std::uint8_t>& states) {
    std::vector<std::size_t> needs;
    // Adds the number 6 twice, once for each of 107 and 108: four unread characters and the two of
    // s.
    if (s <= 2) needs.insert(needs.end(), 2, 6);
    const std::size_t first_state = 10 + 2 * skip;
    needs.insert(needs.end(), 7, first_state);
    for (unsigned k = 0; k < reported && k < 7 && k < states.size(); ++k) {
        // Marking unit k in use needs nothing beyond the previous byte, while its state needs two
        // characters more. With skip = 0 and k = 1 that is 12 for the mark and 14 for the state.
        needs.push_back(first_state + 2 * k);
        needs.push_back(first_state + 2 * k + 2);
    }
    return needs;
}

TEST(UnitStates, ReportedUnitsAreInUseAndTheOthersOutOfUse) {
    std::mt19937 rng(4244);
    // More states than there are signals, with 2 and 255 among them because every non-zero byte
    // counts as 1.
    const std::vector<std::uint8_t> nine{1, 0, 2, 0, 255, 0, 1, 1, 1};
    struct Case {
        const char* name;
        unsigned s, skip, reported;
        std::vector<std::uint8_t> states;
        // In the expected sets, the second list of fields() holds the states and the third the
        // out-of-use marks that differ afterwards. A reported unit is marked out and in again
        // within one reply, so its mark is not listed.
        std::set<std::string> changed;
    } cases[] = {
        {"s = 0, three units", 0, 2, 3, {1, 0, 1}, fields({}, {107, 108, 53, 54, 55}, {56, 57, 58, 59})},
        {"s = 1, B = 0", 1, 0, 0, {}, fields({}, {107, 108}, {53, 54, 55, 56, 57, 58, 59})},
        {"s = 2, B = 9: only 53 to 59", 2, 255, 9, nine, fields({}, {107, 108, 53, 54, 55, 56, 57, 58, 59})},
        {"s = 3 leaves 107 and 108", 3, 1, 7, {0, 0, 0, 0, 0, 0, 0}, fields({}, {53, 54, 55, 56, 57, 58, 59})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecords host = primed(c.s % 3);  // every block decodes the same signals
        const auto o = analyse(host, 0x4244, support::reply(0x42, states_info(c.s, c.skip, c.reported, c.states, rng)));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.changed, c.changed);
        EXPECT_EQ(differences_from_all(o.before[0], states_writes(c.s, c.reported, c.states), *host.block()), fields({}));
        EXPECT_TRUE(host.canaries_intact());
    }
}

TEST(UnitStates, AUnitOutOfUseKeepsItsStateUntilReportedAgain) {
    std::mt19937 rng(3);
    HostRecords host = primed(0);
    for (int n = 53; n <= 59; ++n) host.block()->config[n].disabled = 2;  // in use: only 1 means out of use
    auto o = analyse(host, 0x4244, support::reply(0x42, states_info(0, 0, 7, {1, 1, 1, 1, 1, 1, 1}, rng)));
    // The marks are listed here although the units were in use before: they go from 2 to 0.
    EXPECT_EQ(o.changed, fields({}, {107, 108, 53, 54, 55, 56, 57, 58, 59}, {53, 54, 55, 56, 57, 58, 59}));
    o = analyse(host, 0x4244, support::reply(0x42, states_info(0, 0, 2, {0, 0}, rng)));
    // 107 and 108 are absent because s is 0 again and they already hold 0. Units 55 to 59 change
    // only their marks.
    EXPECT_EQ(o.changed, fields({}, {53, 54}, {55, 56, 57, 58, 59}));
    EXPECT_EQ(host.value(55), 1.0);  // out of use, as last reported
    EXPECT_EQ(host.value(53), 0.0);
    o = analyse(host, 0x4244, support::reply(0x42, states_info(0, 0, 7, {0, 0, 0, 0, 0, 0, 0}, rng)));
    // 53 and 54 were already 0 and in use, so only the five returning units show a change, in both
    // state and mark.
    EXPECT_EQ(o.changed, fields({}, {55, 56, 57, 58, 59}, {55, 56, 57, 58, 59}));
}

// A reply cut inside the states stops where it stands, as every decoder does: the unit whose
// state byte is missing has already been marked in use (its state stays as it was), the units
// after it stay out of use.
TEST(UnitStates, AReplyCutInsideTheStatesStopsAfterMarkingTheUnitItCannotRead) {
    std::mt19937 rng(4);
    HostRecords host = primed(0);
    // B announces three units but only one state byte follows, so reading fails at unit 54.
    const auto o = analyse(host, 0x4244, support::reply(0x42, states_info(0, 0, 3, {1}, rng)));
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.changed, fields({}, {107, 108, 53}, {55, 56, 57, 58, 59}));
    // The mark was set with all the others and then cleared before the failed read, so it ends at
    // 0 and does not appear in changed.
    EXPECT_EQ(host.block()->config[54].disabled, 0);
    EXPECT_EQ(host.value(54), kOldValue);
    EXPECT_EQ(host.value(53), 1.0);
}

// ---- 0x4247: parameters -------------------------------------------------------------------------

struct Parameters {
    // One word, s133, feeds both signal 133 and signal 134. The fields code, w135 and w139 have an
    // effect only when p is 6.
    std::uint16_t s1, s133;
    unsigned p, code;
    std::uint16_t w135, w139;
};

// Counted from the start of INFO, the fields end at 12 (s1), 76 (s133), 110 (p), 122 (code), 126
// (w135) and 130 (w139); parameters_needs relies on these sums.
std::string parameters_info(const Parameters& q, std::mt19937& rng) {
    return filler(rng, 8) + hex_word(q.s1) + filler(rng, 60) + hex_word(q.s133) + filler(rng, 32) + hex_byte(q.p) + filler(rng, 10) +
           hex_byte(q.code) + hex_word(q.w135) + hex_word(q.w139) + filler(rng, 4);
}

// Signal 1 after its word; 133 and 134 after P; the code's pair after the code; then the words.
std::vector<std::size_t> parameters_needs(const Parameters& q) {
    // The word of 133 and 134 is complete at 76, yet a reply cut between there and 110 leaves both
    // signals alone, because p is read before they are written.
    std::vector<std::size_t> needs{12, 110, 110};
    if (q.p != 6) return needs;
    if (q.code < 3) needs.insert(needs.end(), 2, 122);
    needs.insert(needs.end(), {126, 126, 130, 130});
    return needs;
}

// The entries must stay in the order of parameters_needs, including the pair that drops out when
// code is 3 or more.
Writes parameters_writes(const Parameters& q) {
    Writes w{value(1, stored(1, q.s1)), value(133, stored(133, q.s133)), value(134, stored(134, q.s133))};
    if (q.p != 6) return w;
    if (q.code < 3) {
        // The value is computed from the code and does not pass through stored(): code 0 gives
        // 252, code 1 gives 253 and code 2 gives 254.
        w.push_back(value(144, 252.0 + q.code));
        w.push_back(value(145, 252.0 + q.code));
    }
    for (const Writes::value_type& x : {value(146, stored(146, q.w135)), value(147, stored(147, q.w135)), value(148, stored(148, q.w139)),
                                        value(149, stored(149, q.w139))})
        w.push_back(x);
    return w;
}

TEST(Parameters, SignalPairsAndTheFullSetWhenPIsSix) {
    std::mt19937 rng(4247);
    struct Case {
        const char* name;
        Parameters q;
        std::set<std::string> changed;
    } cases[] = {
        {"P = 5", {0x04D2, 0xFFFF, 5, 0, 1, 2}, fields({1, 133, 134})},
        {"P = 6, code 0", {1, 2, 6, 0, 0xFF9C, 0x8000}, fields({1, 133, 134, 144, 145, 146, 147, 148, 149})},
        {"P = 6, code 2", {1, 2, 6, 2, 3, 4}, fields({1, 133, 134, 144, 145, 146, 147, 148, 149})},
        {"P = 6, code 3", {1, 2, 6, 3, 3, 4}, fields({1, 133, 134, 146, 147, 148, 149})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecords host = primed(1);
        const auto o = analyse(host, 0x4247, support::reply(0x42, parameters_info(c.q, rng)));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.changed, c.changed);
        EXPECT_EQ(differences_from_all(o.before[0], parameters_writes(c.q), *host.block()), fields({}));
    }
    // Code 1 is not among the cases above. The expected results are spelled out here rather than
    // taken from parameters_writes, so an error in the model would not hide them.
    HostRecords host = primed(0);
    analyse(host, 0x4247, support::reply(0x42, parameters_info({1, 2, 6, 1, 0xFF9C, 0x8000}, rng)));
    EXPECT_EQ(host.value(145), 253.0);
    EXPECT_EQ(host.value(147), stored(147, 0xFF9C));
    EXPECT_EQ(host.value(149), stored(149, 0x8000));
}

// ---- 0x4249 and 0x424E: acknowledgements --------------------------------------------------------

TEST(Acknowledgements, NameTheSignalOfTheCommandSerialWhateverTheReplysGroup) {
    // For 0x4249 the serial selects the signal, and one without a signal, such as 0x83, gives no
    // text at all. For 0x424E the answer is signal 2 with either serial.
    struct Case {
        std::uint16_t type;
        std::uint8_t serial;
        const char* want;
    } cases[] = {
        {0x4249, 0x82, "Setok:1;ID-1"},   {0x4249, 0xA9, "Setok:1;ID-145"}, {0x4249, 0xAA, "Setok:1;ID-147"},
        {0x4249, 0xAB, "Setok:1;ID-149"}, {0x4249, 0x92, "Setok:1;ID-134"}, {0x4249, 0x83, ""},
        {0x424E, 0x00, "Setok:1;ID-2"},   {0x424E, 0x82, "Setok:1;ID-2"},
    };
    for (const Case& c : cases) {
        for (const unsigned cid1 : {0x42u, 0x13u}) {
            // The unary plus promotes the serial to int; a bare uint8_t would be printed as a
            // character.
            SCOPED_TRACE(testing::Message() << std::hex << c.type << " serial " << +c.serial << " cid1 " << cid1);
            HostRecords host = primed(0);
            // Each identifier carries its own index, so the text shows which entry was read.
            for (int n = 0; n < 150; ++n) std::strcpy(host.block()->signalId[n], ("ID-" + std::to_string(n)).c_str());
            const auto o = analyse(host, c.type, support::reply(static_cast<std::uint8_t>(cid1), "00"), c.serial);
            EXPECT_EQ(o.result, 1);
            EXPECT_EQ(o.text, c.want);
            EXPECT_EQ(o.changed, fields({}));
        }
    }
}

// The next entry is filled with Y, so reading past the twelve characters would show up in the
// text.
TEST(Acknowledgements, AnIdentifierWithoutItsZeroIsCutAtTwelveCharacters) {
    HostRecords host = primed(0);
    std::memset(host.block()->signalId[2], 'X', 12);
    std::memset(host.block()->signalId[3], 'Y', 12);
    const auto o = analyse(host, 0x424E, support::reply(0x42, ""));
    EXPECT_EQ(o.text, "Setok:1;XXXXXXXXXXXX");
    EXPECT_TRUE(host.canaries_intact());
}

// ---- random replies -----------------------------------------------------------------------------

ModelCase random_case(std::mt19937& rng, unsigned own) {
    switch (pick(rng, 0, 2)) {
        case 0: {
            const unsigned m = pick(rng, 0, 8);
            // Sometimes one unit more than m is in the frame, which tests that own equal to m is
            // refused although its data is there.
            std::vector<ValueUnit> units(m + pick(rng, 0, 1));
            for (ValueUnit& u : units)
                u = {static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF)), static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF)),
                     pick(rng, 0, 1) ? pick(rng, 0, 3) : pick(rng, 0, 60), pick(rng, 0, 1) ? pick(rng, 0, 3) : pick(rng, 0, 60)};
            return {0x4242, values_info(m, units, rng), values_writes(m, units, own), values_needs(m, units, own)};
        }
        case 1: {
            const unsigned s = pick(rng, 0, 4), skip = pick(rng, 0, 1) ? pick(rng, 0, 3) : pick(rng, 0, 255);
            const unsigned reported = pick(rng, 0, 1) ? pick(rng, 0, 9) : pick(rng, 0, 255);
            // All reported states are present here; missing ones arise only from cutting the
            // reply.
            std::vector<std::uint8_t> states(reported);
            for (std::uint8_t& b : states) b = static_cast<std::uint8_t>(pick(rng, 0, 1) ? 0 : pick(rng, 0, 255));
            return {0x4244, states_info(s, skip, reported, states, rng), states_writes(s, reported, states),
                    states_needs(s, skip, reported, states)};
        }
        default: {
            const Parameters q{static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF)), static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF)),
                               pick(rng, 0, 1) ? 6u : pick(rng, 0, 255),         pick(rng, 0, 4),
                               static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF)), static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF))};
            return {0x4247, parameters_info(q, rng), parameters_writes(q), parameters_needs(q)};
        }
    }
}

// The fixed seed makes a failing round repeatable. All rounds share one generator, so adding or
// moving a draw changes every reply after it.
TEST(Family42Random, WellFormedRepliesWriteTheModelsSignalsAndCutRepliesWhatTheyHold) {
    std::mt19937 rng(0x42);
    for (int round = 0; round < 300; ++round) {
        // Own can exceed the number of units, so replies without a unit for this host occur as
        // well.
        const unsigned own = pick(rng, 0, 9);
        const ModelCase c = random_case(rng, own);
        SCOPED_TRACE(testing::Message() << "round " << round << " type " << std::hex << c.type << " own " << own);
        const unsigned whole_index = pick(rng, 1, 9);
        expect_whole_and_cut(rng, 0x42, c, own, whole_index, 1);
    }
}

}  // namespace
