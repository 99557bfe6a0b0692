// The test side's walk over the walking replies: the own record where the worked examples put
// it, and, over devsim's replies of many record counts, exactly where devsim's builders wrote the
// own record's fields.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "devsim/device_model.h"
#include "devsim/frame.h"
#include "support/frames.h"
#include "testkit/walk.h"

namespace {

using testkit::walk_reply;

std::string reply(std::uint8_t cid1, const std::string& info_bytes) { return devsim::reply_frame(1, cid1, 0, info_bytes); }
unsigned word_at(const std::string& frame, long long p) {
    return static_cast<unsigned>(std::stoul(frame.substr(static_cast<std::size_t>(p), 4), nullptr, 16));
}
unsigned byte_at(const std::string& frame, long long p) {
    return static_cast<unsigned>(std::stoul(frame.substr(static_cast<std::size_t>(p), 2), nullptr, 16));
}

TEST(Walk, TheOwnRecordLiesWhereTheCountsBeforeItPutIt) {
    const std::string item0 = "0000" + std::string(72, '0') + "00";  // k = 0: 78 characters
    struct Case {
        const char* info;
        std::uint16_t type;
        std::string info_hex;
        unsigned own;
        const char* variable;
        long long want;  // the own record's variable
    } cases[] = {
        // two modules, module 0 with one item and k = 0: module 1's count at 97, its item at 99
        {"4042 own 1", 0x4042,
         "0002"
         "01" +
             item0 + "01" + item0,
         1, "w", 80},
        {"4042 own 0", 0x4042,
         "0002"
         "01" +
             item0 + "01" + item0,
         0, "w", 0},
        // two units, unit 0 with a = 1 and b = 2: unit 1 begins 30 characters later
        {"4242 own 1", 0x4242,
         "000200"
         "000000"
         "1111"
         "2222"
         "01"
         "AAAA"
         "02"
         "BBBBCCCC"
         "000000"
         "3333"
         "4444"
         "00"
         "00",
         1, "w", 30},
        // two units, unit 0 with n = 2: unit 1's value at 17 + 10
        {"8042 own 1", 0x8042,
         "0002"
         "00FA"
         "02"
         "0000"
         "FF38"
         "00",
         1, "w", 10},
        // 0x4044: module 0, two items (x, y = 2, 1 and 0, 0), then its trailer z = 4
        {"4044 own 0: S", 0x4044,
         "0001"
         "02"
         "00000000"
         "02"
         "0000"
         "01"
         "00"
         "01000000"
         "00"
         "00"
         "04"
         "80000000",
         0, "S", 19 + 18},
        {"4044 own 0: T", 0x4044,
         "0001"
         "02"
         "00000000"
         "02"
         "0000"
         "01"
         "00"
         "01000000"
         "00"
         "00"
         "04"
         "80000000",
         0, "T", 19 + 30},
    };
    for (const auto& c : cases) {
        const auto walk = walk_reply(c.type, support::reply(static_cast<std::uint8_t>(c.type >> 8), c.info_hex), c.own);
        ASSERT_TRUE(walk.has_value()) << c.info;
        EXPECT_TRUE(walk->stopped.empty()) << c.info << ": " << walk->stopped;
        ASSERT_TRUE(walk->own.count(c.variable)) << c.info;
        EXPECT_EQ(walk->own.at(c.variable), c.want) << c.info;
    }
    // A unit the reply does not hold, and counts that point past the reply.
    EXPECT_FALSE(walk_reply(0x8042,
                            support::reply(0x80,
                                           "0001"
                                           "00FA"
                                           "00"),
                            1)
                     ->own_reached);
    EXPECT_NE(walk_reply(0x8042,
                         support::reply(0x80,
                                        "0003"
                                        "00FA"
                                        "09"),
                         2)
                  ->stopped.find("unit 1"),
              std::string::npos);
    EXPECT_FALSE(walk_reply(0x4247, support::reply(0x42, "00"), 0).has_value());
}

// devsim's builders and the walk agree on every record length: the walk finds each unit's own
// fields where the builder wrote them, for random counts of words and bytes.
TEST(Walk, FindsTheOwnFieldsInDevsimsRepliesOfAnyCounts) {
    std::mt19937 rng(24);
    const auto pick = [&rng](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); };
    for (int round = 0; round < 200; ++round) {
        devsim::Site s = devsim::Site::realistic();
        s.units42.resize(pick(1, 4));
        s.units80.resize(s.units42.size());
        s.modules.resize(s.units42.size());
        for (std::size_t u = 0; u < s.units42.size(); ++u) {
            s.units42[u].s8 = static_cast<std::uint16_t>(pick(0, 0xFFFF));
            s.units42[u].a_words.assign(pick(0, 3), 0x1234);
            s.units42[u].b_words.assign(pick(0, 3), 0x5678);
            s.units80[u].s13 = static_cast<std::uint16_t>(pick(0, 0xFFFF));
            s.units80[u].tail.assign(pick(0, 5), 0x77);
            s.modules[u].s5 = static_cast<std::uint16_t>(pick(0, 0xFFFF));
            s.modules[u].state = static_cast<std::uint8_t>(pick(0, 255));
            s.modules[u].trailer = static_cast<std::uint8_t>(pick(0, 255));
        }
        for (unsigned own = 0; own < s.units42.size(); ++own) {
            const std::string r42 = reply(0x42, devsim::replies::units_4242(s)), r80 = reply(0x80, devsim::replies::units_8042(s));
            const std::string m42 = reply(0x40, devsim::replies::modules_4042(s)), m44 = reply(0x40, devsim::replies::modules_4044(s));
            const auto w42 = walk_reply(0x4242, r42, own)->own.at("w"), w80 = walk_reply(0x8042, r80, own)->own.at("w");
            EXPECT_EQ(word_at(r42, 25 + w42), s.units42[own].s8) << "round " << round << " own " << own;
            EXPECT_EQ(word_at(r80, 17 + w80), s.units80[own].s13) << "round " << round << " own " << own;
            EXPECT_EQ(word_at(m42, 19 + walk_reply(0x4042, m42, own)->own.at("w")), s.modules[own].s5) << "round " << round;
            const auto states = walk_reply(0x4044, m44, own)->own;
            EXPECT_EQ(byte_at(m44, states.at("S") + 6), s.modules[own].state) << "round " << round;
            EXPECT_EQ(byte_at(m44, states.at("T") + 2), s.modules[own].trailer) << "round " << round;
        }
    }
}

}  // namespace
