#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/signal_writers.h"
#include "support/reply_support.h"
#include "support/frames.h"
#include "support/host_records.h"

namespace {

using namespace analyser_test;

// 0xD043: M at 15, K at 31; unit s's code byte at 23 + s (2 K + 14). Every other byte is 0x11.
std::string codes_d043(unsigned count, unsigned k, const std::vector<unsigned>& codes) {
    // INFO starts at 13, so the positions here are 13 lower than those in the frame. Eleven bytes
    // reach past K and each further unit adds K + 7; the test for an empty list keeps size() - 1
    // from wrapping round.
    std::string info(2 * (11 + (codes.empty() ? 0 : (codes.size() - 1) * (k + 7))), '1');
    info.replace(2, 2, hex_byte(count));
    // K lies behind unit 0's code but sets the distance between all the codes.
    info.replace(18, 2, hex_byte(k));
    for (std::size_t s = 0; s < codes.size(); ++s) info.replace(10 + s * (2 * k + 14), 2, hex_byte(codes[s]));
    return info;
}

TEST(GroupD0, UnitCodeOfTheOwnUnit) {
    // Indexed by the code; the cases below show that 9 and 255 give 16.
    const double table[] = {7, 8, 15, 9, 6, 214, 216};
    for (unsigned code = 0; code < 7; ++code) {
        HostRecords host(100);
        const auto o = analyse(host, 0xD043, support::reply(0xD0, codes_d043(1, 0, {code})));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(host.value(16), table[code]) << code;
    }
    struct Case {
        const char* name;
        int own;
        std::string info;
        double want;
    } cases[] = {
        {"code 9", 0, codes_d043(1, 0, {9}), 16},
        {"code 255", 0, codes_d043(1, 0, {255}), 16},
        {"own 1, K = 3: code at 43", 1, codes_d043(2, 3, {0, 5}), 214},
        {"own last of three", 2, codes_d043(3, 1, {0, 1, 6}), 216},
        {"M = 0, own 0 still taken", 0, codes_d043(0, 0, {2}), 15},
        {"own equal to M still taken", 2, codes_d043(2, 0, {0, 0, 3}), 9},
        {"M = 0, own 1", 1, codes_d043(0, 0, {2, 2}), kUntouched},
        {"own above M", 3, codes_d043(2, 0, {1, 1, 1, 1}), kUntouched},
        {"own code past the frame", 2, codes_d043(5, 4, {1, 1}), kUntouched},
        {"K = 255 and own 9", 9, codes_d043(9, 255, {1}), kUntouched},
        {"no K byte", 0, "0001000000000000", kUntouched},
        {"no M byte", 0, "00", kUntouched},
    };
    for (const auto& c : cases) {
        HostRecords host(100 + c.own);
        ::host::SIGNAL_value(host.block(), 16, kUntouched);
        const auto o = analyse(host, 0xD043, support::reply(0xD0, c.info));
        EXPECT_EQ(o.result, 1) << c.name;
        EXPECT_EQ(host.value(16), c.want) << c.name;
        // A refused unit must leave the whole block alone, not just signal 16.
        EXPECT_EQ(o.changed, c.want == kUntouched ? Fields{} : Fields{"value[16]"}) << c.name;
        EXPECT_EQ(o.printed, "") << c.name;
        EXPECT_TRUE(host.canaries_intact()) << c.name;
    }
}

TEST(GroupD0, PlainReadChangesNothing) {
    HostRecords host(103);
    const auto o = analyse(host, 0xD044, support::reply(0xD0, "0001020304"));
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.changed, Fields{});
    EXPECT_EQ(o.text, "");
    EXPECT_EQ(o.printed, "");
}

// 0xD047: 19 unread bytes, N, then identifiers of 29 bytes (their text, then zero bytes).
std::string identifiers_d047(unsigned count, const std::vector<std::string>& ids) {
    // Each identifier fills 58 characters whatever its text. An id may have at most 29 characters,
    // or the padding length would wrap round.
    std::string info = std::string(38, 'E') + hex_byte(count);
    for (const auto& id : ids) info += hex(id + std::string(29 - id.size(), '\0'));
    return info;
}

// The count printed is the announced one, while the list holds only what was taken, so the two
// differ for a cut reply.
std::string id_text(unsigned own_index, unsigned count, const std::vector<std::string>& ids) {
    std::string t = "PSetid" + std::to_string(own_index) + "_" + std::to_string(count) + "UID:";
    for (std::size_t k = 0; k < ids.size(); ++k) t += "PUID" + std::to_string(k) + ":" + ids[k] + ";";
    return t;
}

TEST(GroupD0, IdentifierText) {
    const std::string z29(29, 'Z');
    struct Case {
        const char* name;
        int code;
        unsigned count;
        std::vector<std::string> ids;
    } cases[] = {
        {"none", 100, 0, {}},
        {"ABC and 29 letters", 100, 2, {"ABC", z29}},
        {"empty identifier", 100, 1, {""}},
        {"bytes as they are", 200, 3, {"a%s;b", "\x01\xFF\x7F", std::string(28, '\x80')}},
        {"own index 9", 900, 1, {"X"}},
    };
    for (const auto& c : cases) {
        HostRecords host(c.code);
        const auto o = analyse(host, 0xD047, support::reply(0xD0, identifiers_d047(c.count, c.ids)));
        const std::string want = id_text(static_cast<unsigned>(c.code / 100), c.count, c.ids);
        EXPECT_EQ(o.result, 1) << c.name;
        EXPECT_EQ(o.text, want) << c.name;
        EXPECT_EQ(o.changed, Fields{}) << c.name;
    }
    // The expected text is written out once, so that the layout does not rest on id_text() alone.
    HostRecords host(100);
    const auto o = analyse(host, 0xD047, support::reply(0xD0, identifiers_d047(2, {"ABC", z29})));
    EXPECT_EQ(o.text, "PSetid1_2UID:PUID0:ABC;PUID1:" + z29 + ";");
}

TEST(GroupD0, IdentifierCutShortStopsBeforeIt) {
    // Two identifiers announced, the second lacks its last byte: the text holds the first piece and
    // the first identifier, and nothing is printed.
    HostRecords host(100);
    std::string info = identifiers_d047(2, {"ONE", "TWO"});
    // The byte removed is only padding behind TWO, yet the identifier is dropped: all 29 bytes
    // must have arrived.
    info.resize(info.size() - 2);
    const auto o = analyse(host, 0xD047, support::reply(0xD0, info));
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.text, "PSetid1_2UID:PUID0:ONE;");
    EXPECT_EQ(o.printed, "");
    // No count byte at all: nothing.
    const auto none = analyse(host, 0xD047, support::reply(0xD0, std::string(38, 'E')));
    EXPECT_EQ(none.result, 1);
    EXPECT_EQ(none.text, "");
}

// The largest texts: the receive area full of identifiers of 29 non-zero bytes each.
TEST(GroupD0, FullReceiveAreaOfIdentifiersStaysInsideResultText) {
    // 70 is about what fits and 255 the most a byte can announce; both must end after the same 69
    // identifiers.
    for (unsigned count : {70u, 255u}) {
        std::vector<std::string> ids(70, std::string(29, 'W'));
        std::string info = identifiers_d047(count, ids);
        // The 18 are the frame's characters outside INFO. Of the 4078 left, 40 go to the unread
        // bytes and the count, and 4038 / 58 gives 69 whole identifiers.
        info.resize(4096 - 18);  // the frame fills the receive area: identifier 69 is cut
        HostRecords host(900);
        const auto o = analyse(host, 0xD047, support::reply(0xD0, info));
        ids.resize(69);
        const std::string want = id_text(9, count, ids);
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.text, want);
        // An entry is 7 characters plus its 29 letters while its index has one digit, and one more
        // from index 10 on. With count 70 that makes 14 + 360 + 2183 = 2557.
        EXPECT_EQ(o.text.size(), count == 70 ? 2557u : 2558u);  // 14 or 15, 10 x 36, 59 x 37
        EXPECT_TRUE(host.canaries_intact());
    }
}

// Random identifier lists (random bytes, each ended early or not), random own index, random cuts.
TEST(GroupD0, RandomIdentifierListsAndCuts) {
    Random rng(0xD047);
    for (int round = 0; round < 300; ++round) {
        const unsigned count = below(rng, 40);
        std::vector<std::string> ids;
        std::string info = std::string(38, hex_digit(rng)) + hex_byte(count);
        for (unsigned k = 0; k < count; ++k) {
            std::string raw(29, '\0');
            for (char& b : raw) b = static_cast<char>(below(rng, 256));
            const std::size_t end = below(rng, 31);  // 29 or 30: no zero byte inside
            if (end < 29) raw[end] = '\0';
            // The text ends at the first zero byte, which may come before the one placed at end
            // because the other bytes are random too. Without any zero, find gives npos and all 29
            // bytes are kept.
            ids.push_back(raw.substr(0, raw.find('\0')));
            info += hex(raw);
        }
        const bool cut = round % 2 == 1;
        const std::size_t length = cut ? below(rng, static_cast<unsigned>(info.size()) + 1) : info.size();
        const int own_index = 1 + static_cast<int>(below(rng, 9));
        HostRecords host(own_index * 100);
        const auto o = analyse(host, 0xD047, support::reply(0xD0, info.substr(0, length)));
        ASSERT_EQ(o.result, 1);
        ASSERT_TRUE(host.canaries_intact());
        // 38 unread characters and two for the count make 40; a length of 39 holds half a count
        // byte and gives no text either.
        if (length < 40) {  // the count byte is missing
            ASSERT_EQ(o.text, "");
            continue;
        }
        // Identifier k is taken when its 58 characters arrived whole.
        const std::size_t whole = (length - 40) / 58;
        const std::size_t taken = whole < count ? whole : count;
        const std::vector<std::string> got(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(taken));
        const std::string want = id_text(static_cast<unsigned>(own_index), count, got);
        ASSERT_EQ(o.text, want) << "round " << round;
        ASSERT_EQ(o.changed, Fields{});
    }
}

}  // namespace
