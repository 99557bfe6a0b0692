// devsim's moves: a site that changes by poll cycle, counted from the requests the device hears,
// and the option texts that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devsim/bus.h"
#include "devsim/moves.h"
#include "support/frames.h"

namespace {

using devsim::Move;

std::string poll(std::uint8_t cid1, std::uint8_t cid2) { return support::frame(0x01, cid1, cid2, "FF"); }

// One poll cycle of a two-block device as a host asks it: each request once per block, in turn.
std::vector<std::string> cycle(devsim::Bus& bus) {
    std::vector<std::string> replies;
    for (const auto& [cid1, cid2] : {std::pair{0x40, 0x42}, {0x42, 0x42}, {0x40, 0x44}, {0x80, 0x42}})
        for (int block = 0; block < 2; ++block)
            replies.push_back(bus.answer(poll(static_cast<std::uint8_t>(cid1), static_cast<std::uint8_t>(cid2))));
    return replies;
}

Move move(Move::Kind kind, const std::string& text) {
    std::string why;
    const auto m = devsim::parse_move(kind, text, why);
    EXPECT_TRUE(m.has_value()) << text << ": " << why;
    return m.value_or(Move{});
}

TEST(DevsimMoves, ValuesAndAlarmsChangeAtTheirCycles) {
    devsim::Bus bus({1});
    devsim::clear_alarms(bus.device(1).site());
    bus.add_move(move(Move::Kind::Drift, "5:+3@2"));     // unit 0's first module value
    bus.add_move(move(Move::Kind::Step, "156@3=4000"));  // unit 1's signal 6
    bus.add_move(move(Move::Kind::Raise, "110@2-4"));    // unit 0's module state
    bus.add_move(move(Move::Kind::Raise, "107@3"));      // the device's state code, never cleared
    const devsim::Site start = bus.device(1).site();
    struct Want {
        int s5_delta;
        std::uint16_t unit1_s6;
        std::uint8_t state, device_state;
    } want[] = {
        {0, start.modules[1].s6, 0, 0},  // cycle 1
        {3, start.modules[1].s6, 1, 0}, {6, 4000, 1, 1}, {9, 4000, 0, 1}, {12, 4000, 0, 1},
    };
    for (std::size_t c = 0; c < std::size(want); ++c) {
        cycle(bus);
        const devsim::Site& s = bus.device(1).site();
        EXPECT_EQ(bus.cycle_of(0), static_cast<int>(c + 1));
        EXPECT_EQ(s.modules[0].s5, start.modules[0].s5 + want[c].s5_delta) << "cycle " << c + 1;
        EXPECT_EQ(s.modules[1].s6, want[c].unit1_s6) << "cycle " << c + 1;
        EXPECT_EQ(s.modules[0].state, want[c].state) << "cycle " << c + 1;
        EXPECT_EQ(s.modules[1].state, 0) << "cycle " << c + 1;  // only unit 0's was raised
        EXPECT_EQ(s.states42.s, want[c].device_state) << "cycle " << c + 1;
    }
}

TEST(DevsimMoves, AMutedDeviceAnswersNothingFromItsCycleOnAndTheOtherStillDoes) {
    devsim::Bus bus({1, 2});
    bus.add_move(move(Move::Kind::Mute, "3"));
    for (int c = 1; c <= 4; ++c) {
        for (const std::string& reply : cycle(bus)) EXPECT_EQ(reply.empty(), c >= 3) << "cycle " << c;
    }
    // Device 2 counts its own cycles: it has heard none yet, and answers.
    EXPECT_FALSE(bus.answer(support::frame(0x02, 0x40, 0x42, "FF")).empty());
}

TEST(DevsimMoves, AllClearLeavesNoAlarmTheRealisticSiteReports) {
    devsim::Site s = devsim::Site::realistic();
    ASSERT_NE(s.modules[1].state, 0);  // the realistic site reports some
    devsim::clear_alarms(s);
    EXPECT_EQ(s.modules[1].state, 0);
    EXPECT_EQ(s.modules[1].status[0], 0);
    EXPECT_EQ(s.modules[1].trailer, 0);
    EXPECT_EQ(s.modules41[0].s116, 0);
    EXPECT_EQ(s.states42.s, 0);
    for (const auto b : s.states42.units) EXPECT_EQ(b, 0);
    EXPECT_EQ(s.batteries[1].s104, 0);
    EXPECT_EQ(s.state8044, 0);
}

TEST(DevsimMoves, TextsThatAreNoMoveAreRefusedWithTheReason) {
    struct Case {
        Move::Kind kind;
        const char* text;
        const char* said;
    } cases[] = {
        {Move::Kind::Drift, "5", "N:D[@C]"},
        {Move::Kind::Drift, "5:x", "N:D[@C]"},
        {Move::Kind::Drift, "5:1@0", "N:D[@C]"},               // cycles count from 1
        {Move::Kind::Drift, "17:1", "no value devsim moves"},  // a setting, not a reading
        {Move::Kind::Step, "5@2", "N@C=V"},
        {Move::Kind::Step, "-5@2=1", "N@C=V"},
        {Move::Kind::Raise, "110@5-5", "E after C"},
        {Move::Kind::Raise, "5@2", "no alarm or state devsim raises"},
        {Move::Kind::Mute, "0", "wants C"},
        {Move::Kind::Mute, "3x", "wants C"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(devsim::parse_move(c.kind, c.text, why).has_value()) << c.text;
        EXPECT_NE(why.find(c.said), std::string::npos) << c.text << ": " << why;
    }
    // A unit the site does not report is found before the first request.
    EXPECT_NE(devsim::unreached(move(Move::Kind::Raise, "410@2"), devsim::Site::realistic()).find("unit 2"), std::string::npos);
    EXPECT_EQ(devsim::unreached(move(Move::Kind::Raise, "260@2"), devsim::Site::realistic()), "");
}

}  // namespace
