// The test-side frame builder against frames worked out by hand, so that the family tests rest on
// frames that are right by construction.
#include <gtest/gtest.h>

#include <string>

#include "support/frames.h"

namespace {

TEST(ReplyBuilder, MatchesFramesWorkedOutByHand) {
    // A poll request: INFO "FF", LENGTH E002 (LCHKSUM E for a length of 2), CHKSUM 65536 - 751.
    EXPECT_EQ(support::frame(0x01, 0x40, 0x42, "FF"),
              "~10014042E002FF"
              "FD11\r");
    // A reply (RTN 00) with four INFO characters: LENGTH C004; the characters after "~" add up to
    // 806, so CHKSUM is 65536 - 806 = 0xFCDA.
    EXPECT_EQ(support::reply(0x46, "0102"),
              "~10014600C0040102"
              "FCDA\r");
    // The clock reply 07E8 0C 1F 17 3B 3B: fourteen characters give LENGTH 200E; the sum 1405
    // gives CHKSUM 0xFA83.
    EXPECT_EQ(support::reply(0x40, "07E80C1F173B3B"),
              "~10014000200E07E80C1F173B3B"
              "FA83\r");
    // An empty INFO: LENGTH 0000, the shortest reply the intake takes (18 characters).
    const std::string empty = support::reply(0xD5, "");
    EXPECT_EQ(empty.size(), 18u);
    EXPECT_EQ(empty,
              "~1001D5000000"
              "FDA5\r");  // 49+48+48+49+68+53+48+48 + 4 x 48 = 603
}

TEST(ReplyBuilder, HexHelpersWriteHighDigitsFirst) {
    EXPECT_EQ(support::hex_byte(0x1AB), "AB");
    EXPECT_EQ(support::hex_word(0x12345), "2345");
    EXPECT_EQ(support::hex("AB\x01"), "414201");
}

}  // namespace
