// The device model: every request of the poll cycle gets a well-formed reply of the layout the
// decoders read, commands change the site, faults spoil replies as named.
#include <gtest/gtest.h>

#include <string>

#include "devsim/device_model.h"
#include "support/frames.h"

namespace {

using devsim::DeviceModel;
using devsim::Fault;
using devsim::ParsedFrame;

// A request to address 1 whose INFO is either the two characters "FF" or empty.
std::string poll(std::uint8_t cid1, std::uint8_t cid2, bool info_ff) { return support::frame(0x01, cid1, cid2, info_ff ? "FF" : ""); }

// The byte of the reply at character position p (counted from "~"), as the decoders read it.
unsigned byte_at(const std::string& frame, std::size_t p) { return static_cast<unsigned>(std::stoul(frame.substr(p, 2), nullptr, 16)); }
// Four hex digits, high byte first: "0217" gives 535. A position at or beyond the end of the frame
// makes substr or stoul throw, which fails the test instead of yielding a number.
unsigned word_at(const std::string& frame, std::size_t p) { return static_cast<unsigned>(std::stoul(frame.substr(p, 4), nullptr, 16)); }

TEST(DeviceModel, AnswersEveryPollRequestWithAWellFormedReply) {
    // clang-format off
    struct Case {
        std::uint8_t cid1, cid2;
        bool info_ff;
        std::size_t min_chars;  // the positions the decoder reads must lie in the frame
    } cases[] = {
        {0x40, 0x42, true, 0},  {0x42, 0x42, true, 0},     {0x42, 0x47, false, 148}, {0x46, 0x42, true, 0},
        {0x41, 0x44, true, 0},  {0x46, 0x47, false, 36},   {0x40, 0x4D, false, 32},  {0xD8, 0x42, true, 28},
        {0xD8, 0x43, true, 24}, {0xD8, 0x47, true, 226},   {0xD5, 0x83, false, 626}, {0xD0, 0x47, false, 58},
        {0xD0, 0x44, true, 0},  {0x42, 0x44, true, 0},     {0x40, 0x44, true, 0},    {0x46, 0x44, true, 0},
        {0xD0, 0x43, true, 0},  {0x80, 0x44, true, 24},    {0xD8, 0x8A, true, 0},    {0xD5, 0x8C, false, 1618},
        {0x41, 0x43, true, 0},  {0x80, 0x42, true, 0},
    };
    // clang-format on
    DeviceModel device;
    // One device answers the whole table, so the count of received requests at the end can be held
    // against the number of rows. A min_chars of 0 leaves just the frame checks for that row.
    for (const auto& c : cases) {
        const std::string reply = device.answer(poll(c.cid1, c.cid2, c.info_ff));
        SCOPED_TRACE(reply);
        const ParsedFrame p = devsim::parse_frame(reply);
        // Fatal, because the lines below dereference cid1 and cid2 and cut the checksum out of the
        // reply by position.
        ASSERT_TRUE(p.well_formed());
        EXPECT_EQ(*p.cid1, c.cid1);
        EXPECT_EQ(*p.cid2, 0x00);  // RTN
        EXPECT_GE(reply.size(), c.min_chars);
        // Checked against the test's own checksum, not the model's.
        EXPECT_EQ(support::hex_word(support::checksum_of(reply.substr(1, reply.size() - 6))), reply.substr(reply.size() - 5, 4));
    }
    EXPECT_EQ(device.received().size(), std::size(cases));
}

// Exact lengths, where the poll test asks only for a minimum.
TEST(DeviceModel, ReadBackRepliesHaveTheirFullLength) {
    DeviceModel device;
    EXPECT_EQ(device.answer(poll(0xD5, 0x83, false)).size(), 626u);
    EXPECT_EQ(device.answer(poll(0xD5, 0x8C, false)).size(), 1618u);
    // 26 characters for each of 7 units and 44 around them: 226, the minimum the poll test has for
    // this reply.
    EXPECT_EQ(device.answer(poll(0xD8, 0x47, true)).size(), 26u * 7 + 44);
    const std::size_t n = device.site().identifiers.size();
    // The length grows by 58 characters per identifier, so four of them give 290.
    EXPECT_EQ(device.answer(poll(0xD0, 0x47, false)).size(), 58 * n + 58);
    EXPECT_EQ(device.site().station.devid.size(), 20u);
}

TEST(DeviceModel, RepliesPlaceTheSiteWhereTheDecodersRead) {
    DeviceModel device;
    const devsim::Site& s = device.site();

    const std::string d847 = device.answer(poll(0xD8, 0x47, true));
    const unsigned m = byte_at(d847, 15);
    // Fatal, since m bounds the loop and indexes settings.
    ASSERT_EQ(m, 7u);
    // The values are stored in columns, one field for all units before the next field. With m = 7
    // the columns start at 109, 123, 137, 165 and 193; the first two hold 2 characters per unit,
    // the rest 4. The last s17 word is at 217 to 220, directly before the checksum at 221 of the
    // 226-character reply.
    for (unsigned u = 0; u < m; ++u) {
        EXPECT_EQ(byte_at(d847, 10 * m + 39 + 2 * u), s.settings[u].code1);
        EXPECT_EQ(byte_at(d847, 12 * m + 39 + 2 * u), s.settings[u].code2);
        EXPECT_EQ(word_at(d847, 14 * m + 39 + 4 * u), s.settings[u].s125);
        EXPECT_EQ(word_at(d847, 18 * m + 39 + 4 * u), s.settings[u].s118);
        EXPECT_EQ(word_at(d847, 22 * m + 39 + 4 * u), s.settings[u].s17);
    }

    // Unit 1 of 0x4242: the walk steps 4 (a + b + 5) - 2 characters per unit.
    const std::string u42 = device.answer(poll(0x42, 0x42, true));
    // b comes after a words of 4 characters, so its place depends on a. With a = 2 and b = 3, b
    // would be at 43, the step 38 and unit 1's first word at 63.
    const unsigned a = byte_at(u42, 33), b = byte_at(u42, 35 + 4 * a);
    EXPECT_EQ(word_at(u42, 25), s.units42[0].s8);
    EXPECT_EQ(word_at(u42, 25 + 4 * (a + b + 5) - 2), s.units42[1].s8);

    // 0x4642: unit 1's value after unit 0's record of 90 + 4 (a + b + d) characters.
    const std::string b46 = device.answer(poll(0x46, 0x42, true));
    EXPECT_EQ(byte_at(b46, 17), 2u);
    // Each count is found by way of the earlier ones: b0 after a0 words, d0 after a0 + b0 words
    // and a fixed stretch.
    const unsigned a0 = byte_at(b46, 79), b0 = byte_at(b46, 81 + 4 * a0), d0 = byte_at(b46, 107 + 4 * (a0 + b0));
    // The b0 temperatures start at 83 + 4 a0, so the last of them is 4 (b0 - 1) further, which is
    // this position. The casts compare the 16-bit pattern in the frame: a value of -5 travels as
    // FFFB, read here as 65531.
    EXPECT_EQ(word_at(b46, 79 + 4 * a0 + 4 * b0), static_cast<std::uint16_t>(s.batteries[0].temps.back()));
    EXPECT_EQ(word_at(b46, 91 + 4 * (a0 + b0)), static_cast<std::uint16_t>(s.batteries[0].totals[2]));
    // Unit 1 has counts of its own, so a1 and b1 are read again at the shifted positions and not
    // taken over from unit 0.
    const std::size_t w1 = 90 + 4 * (a0 + b0 + d0);
    const unsigned a1 = byte_at(b46, 79 + w1), b1 = byte_at(b46, 81 + w1 + 4 * a1);
    EXPECT_EQ(word_at(b46, 79 + w1 + 4 * a1 + 4 * b1), static_cast<std::uint16_t>(s.batteries[1].temps.back()));

    // 0x4644: m and P from the first record, unit 1 at 2 (m + P + 34) characters further.
    const std::string s46 = device.answer(poll(0x46, 0x44, true));
    const unsigned mm = byte_at(s46, 85), pp = byte_at(s46, 105 + 2 * mm);
    // Records start at 19. If m were 10 and P 5, a record would be 98 characters long and unit 1
    // would begin at 117.
    const std::size_t r1 = 19 + 2 * (mm + pp + 34);
    EXPECT_GT(pp, 1u);
    EXPECT_EQ(byte_at(s46, r1 + 74 + 2 * mm), s.batteries[1].s104);
    EXPECT_EQ(byte_at(s46, r1 + 88 + 2 * mm), s.batteries[1].code101_102);
    // The same offset in unit 0's record, so a wrong record length cannot pass by reading unit 0
    // twice when the two codes differ.
    EXPECT_EQ(byte_at(s46, 19 + 88 + 2 * mm), s.batteries[0].code101_102);

    // 0xD043: code bytes 2K + 14 characters apart.
    const std::string d043 = device.answer(poll(0xD0, 0x43, true));
    // k sets the distance between the code bytes: with k = 10 it is 34, and the second one is at
    // 57.
    const unsigned k = byte_at(d043, 31);
    EXPECT_EQ(byte_at(d043, 23), s.codes_d043[0]);
    EXPECT_EQ(byte_at(d043, 23 + 2 * k + 14), s.codes_d043[1]);

    // 0x4143 / 0x4144: records of 4 (N + 5) and 2 (N + 3) characters.
    const std::string m43 = device.answer(poll(0x41, 0x43, true));
    // N is read from the first record and gives the length of both: with N = 4 that is 36
    // characters, which puts unit 1's byte at 55.
    EXPECT_EQ(byte_at(m43, 19 + 4 * (byte_at(m43, 25) + 5)), s.modules41[1].s116);
    const std::string m44 = device.answer(poll(0x41, 0x44, true));
    // With N = 4 a record is 14 characters, so the byte at 31 in unit 0 has its counterpart in
    // unit 1 at 45.
    const std::size_t l44 = 2 * (byte_at(m44, 21) + 3);
    EXPECT_EQ(byte_at(m44, 31 + l44), s.modules41[1].s114);

    // The network read-back: DATAPORT0 at 21/23, the module text at 471.
    const std::string net = device.answer(poll(0xD5, 0x83, false));
    // High byte first: port 8080 is 1F90, read as 31 * 256 + 144.
    EXPECT_EQ(byte_at(net, 21) * 256 + byte_at(net, 23), s.network.dataport0);
    EXPECT_EQ(byte_at(net, 471), static_cast<unsigned>(s.network.module[0]));
    // The last INFO byte of the 626-character reply: the checksum starts at 621.
    EXPECT_EQ(byte_at(net, 619), s.network.reg4g);
}

// Commands exactly as the plug-in sends them (frames for unit address 1).
TEST(DeviceModel, CommandsChangeTheSite) {
    // The values can be read off the frames. In the first, 05 01 0217 puts 0x0217 = 535 into the
    // first unit's s17. In the D883 frame, 0C and 22 are 12 and 34, which make 1234 in the third
    // unit. 14E6 is 5350, and 07E7 0B 0E 16 0D 14 is 2023-11-14 22:13:20. The last frame fills its
    // text with zero bytes, and jfid must end before them.
    struct Case {
        const char* frame;
        std::uint8_t cid1;
        bool (*check)(const devsim::Site&);
    } cases[] = {
        {"~1001D849800805010217FBF5\r", 0xD8, [](const devsim::Site& s) { return s.settings[0].s17 == 535; }},
        {"~1001D849A00681010FFC3E\r", 0xD8, [](const devsim::Site& s) { return s.settings[0].control == 0x0F; }},
        {"~1001D883400C0103010C2200FB24\r", 0xD8, [](const devsim::Site& s) { return s.settings[2].d883[0] == 1234; }},
        {"~10014249A0068214E6FC4A\r", 0x42, [](const devsim::Site& s) { return s.params42.s1 == 5350 + 0; }},
        {"~10014649A006820064FC5C\r", 0x46, [](const devsim::Site& s) { return s.battery_params.s3 == 100; }},
        {"~1001424E200E07E70B0E160D14FA7E\r", 0x42, [](const devsim::Site& s) { return s.clock == 1700000000; }},
        {"~1001D58B600A80C0A8010AFB4E\r", 0xD5,
         [](const devsim::Site& s) {
             return s.network.local_ip == devsim::Ip{192, 168, 1, 10};
         }},
        {"~1001D584A006811388FC45\r", 0xD5, [](const devsim::Site& s) { return s.network.dataport0 == 5000; }},
        {"~1001D584C0049D03FCA2\r", 0xD5, [](const devsim::Site& s) { return s.network.operater == 3; }},
        {"~1001D58DF03E80524F4F4D2D41000000000000000000000000000000000000000000000000F145\r", 0xD5,
         [](const devsim::Site& s) { return s.station.jfid == "ROOM-A"; }},
    };
    // A new device for each frame, so that no check can pass on what an earlier command left
    // behind.
    for (const auto& c : cases) {
        DeviceModel device;
        // A running clock could move past 1700000000 before the check.
        device.site().clock_running = false;
        // Cleared, so that 5350 can come only from the command and not from the site's starting
        // value.
        device.site().params42.s1 = 0;
        const std::string reply = device.answer(c.frame);
        // An accepted command is acknowledged with an empty INFO under the request's own CID1.
        EXPECT_EQ(reply, support::reply(c.cid1, "")) << c.frame;
        EXPECT_TRUE(c.check(device.site())) << c.frame;
    }
}

TEST(DeviceModel, KeyAndClockTravelBack) {
    DeviceModel device;
    device.site().clock_running = false;
    device.answer(support::frame(0x01, 0xD0, 0x49, "83" + support::hex("K7Q2ZX")));
    // The key is looked up in the site itself, while the clock below is read back through a reply.
    EXPECT_EQ(device.site().key, "K7Q2ZX");
    device.answer("~1001424E200E07E70B0E160D14FA7E\r");
    // 2023-11-14 22:13:20 comes back as it was set.
    EXPECT_EQ(device.answer(poll(0x40, 0x4D, false)), support::reply(0x40, "07E70B0E160D14"));
}

TEST(DeviceModel, RefusesWhatADeviceRefuses) {
    DeviceModel device;
    EXPECT_EQ(device.answer(poll(0x40, 0x99, false)), support::reply(0x40, "", 0x04));  // unknown CID2
    // The correct checksum for this request ends in FD11, so the frame is off by one in its last
    // digit.
    EXPECT_EQ(device.answer("~10014042E002FFFD12\r"), support::reply(0x40, "", 0x02));  // request checksum
    // 05 01 without the value that has to follow it; 05 01 0217 is a complete command of this
    // kind.
    EXPECT_EQ(device.answer(support::frame(0x01, 0xD8, 0x49, "0501")), support::reply(0xD8, "", 0x05));
    EXPECT_EQ(device.answer(support::frame(0x01, 0xD8, 0x49, "110107")), support::reply(0xD8, "", 0x06));
    // Silence and not a refusal: on a shared line the addressed device answers, and a second reply
    // would collide with it.
    EXPECT_EQ(device.answer(support::frame(0x02, 0x40, 0x42, "FF")), "");  // another address
    EXPECT_EQ(device.answer("no frame here\r"), "");
}

TEST(DeviceModel, FaultsSpoilRepliesAsNamed) {
    const std::string request = poll(0x80, 0x42, true);
    // A device without faults gives the reply that the spoiled ones are compared with.
    const std::string good = DeviceModel().answer(request);
    struct Case {
        Fault fault;
        bool (*check)(const std::string& good, const std::string& got);
    } cases[] = {
        {Fault::None, [](const std::string& g, const std::string& r) { return r == g; }},
        {Fault::BadChecksum,
         [](const std::string& g, const std::string& r) {
             // Leaves out the CR and the last checksum digit, so the damage must lie in that one
             // digit and the rest stay as it was.
             return r.size() == g.size() && !devsim::parse_frame(r).checksum_ok && r.substr(0, r.size() - 2) == g.substr(0, g.size() - 2);
         }},
        {Fault::Rtn04, [](const std::string&, const std::string& r) { return r == support::reply(0x80, "", 0x04); }},
        {Fault::StrayByte, [](const std::string& g, const std::string& r) { return r.size() == g.size() + 1 && r.substr(1) == g; }},
        {Fault::TrailingLineFeed, [](const std::string& g, const std::string& r) { return r == g + "\n"; }},
        {Fault::LowerCaseChecksum,
         [](const std::string&, const std::string& r) {
             const ParsedFrame p = devsim::parse_frame(r);
             // The value of the checksum still fits; what differs is the case of its hex letters.
             return p.checksum_ok && p.checksum_lower;
         }},
        {Fault::SpacesInInfo,
         [](const std::string& g, const std::string& r) {
             const ParsedFrame p = devsim::parse_frame(r);
             // parse_frame reports the spaces separately, and the INFO it returns equals that of
             // the reply without them.
             return p.well_formed() && p.spaces && p.info == devsim::parse_frame(g).info;
         }},
        {Fault::CutShort,
         [](const std::string& g, const std::string& r) { return !r.empty() && r.size() < g.size() && r.find('\r') == std::string::npos; }},
        {Fault::Garbage,
         [](const std::string&, const std::string& r) { return r.size() > 13 && r.find('~') == std::string::npos && r.back() == '\r'; }},
        {Fault::Silence, [](const std::string&, const std::string& r) { return r.empty(); }},
        {Fault::Late, [](const std::string& g, const std::string& r) { return r == g; }},  // held back by the server
    };
    for (const auto& c : cases) {
        DeviceModel device;
        device.inject(c.fault);
        // The first answer after inject, and so the one that carries the fault.
        EXPECT_TRUE(c.check(good, device.answer(request))) << devsim::fault_name(c.fault);
        // late() speaks of the latest answer: true after a late one and false again after the
        // next. The model returns the text at once, and whoever serves it has to wait.
        EXPECT_EQ(device.late(), c.fault == Fault::Late) << devsim::fault_name(c.fault);
        // inject without a count covers a single reply, so the same request now gets the unspoiled
        // text.
        EXPECT_EQ(device.answer(request), good) << "only the next reply: " << devsim::fault_name(c.fault);
        EXPECT_FALSE(device.late()) << devsim::fault_name(c.fault);
        // The name must lead back to the same fault, for whoever picks faults by name.
        EXPECT_EQ(devsim::fault_from_name(devsim::fault_name(c.fault)), c.fault);
    }
}

TEST(DeviceModel, FaultsByCountAndEveryNth) {
    const std::string request = poll(0x80, 0x44, true);
    DeviceModel device;
    device.inject(Fault::Silence, 3);
    // The count is used up by replies: three stay out and the fourth is normal.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(device.answer(request), "");
    EXPECT_NE(device.answer(request), "");

    device.inject_every(Fault::BadChecksum, 3);
    std::string pattern;
    for (int i = 0; i < 7; ++i) pattern += devsim::parse_frame(device.answer(request)).checksum_ok ? 'g' : 'B';
    // Replies 3 and 6 are spoiled, counted from inject_every. Four requests had been answered or
    // dropped before it; a count from the device's first request would spoil the 6th and 9th and
    // give "gBggBgg" instead.
    EXPECT_EQ(pattern, "ggBggBg");
    device.clear_faults();
    EXPECT_TRUE(devsim::parse_frame(device.answer(request)).checksum_ok);
}

}  // namespace
