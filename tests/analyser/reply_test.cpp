#include "analyser/reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analyser/result_text.h"
#include "codec/info_decode.h"

namespace {

using analyser::Reply;

TEST(Reply, ReadsStopBeforeTheChecksum) {
    const std::string frame = "~1001460000041234ABCD\r";  // INFO "1234", CHKSUM "ABCD"
    const Reply r(frame.data(), static_cast<std::uint32_t>(frame.size()));
    EXPECT_EQ(r.byte_at(13), 0x12);
    EXPECT_EQ(r.byte_at(15), 0x34);
    EXPECT_FALSE(r.byte_at(16));  // its second character is the checksum's
    EXPECT_FALSE(r.byte_at(17));
    EXPECT_EQ(r.word_at(13, codec::UINT2_FLOAT, 1), 0x1234);
    EXPECT_FALSE(r.word_at(14, codec::UINT2_FLOAT, 1));
    EXPECT_FALSE(r.byte_at(SIZE_MAX));
    EXPECT_FALSE(r.word_at(SIZE_MAX - 1, codec::UINT2_FLOAT, 1));
    const Reply empty(frame.data(), 3);
    EXPECT_FALSE(empty.byte_at(0));
}

TEST(Reply, ZeroPaddedBytesStopAtTheReceiveLength) {
    const std::string frame = "~1001460000041234";
    const Reply r(frame.data(), 17);
    EXPECT_EQ(r.zero_padded_byte(13), 0x12);
    EXPECT_EQ(r.zero_padded_byte(15), 0x34);  // inside the length, checksum or not
    EXPECT_EQ(r.zero_padded_byte(16), 0);     // its second character lies at the length
    EXPECT_EQ(r.zero_padded_byte(17), 0);
    EXPECT_EQ(r.zero_padded_byte(SIZE_MAX), 0);
}

TEST(Reply, TextsEndAtTheirFirstZeroByte) {
    //                          13  "AB" 00 "C"   CHKSUM
    const std::string frame = "~100146000008414200434142ABCD\r";
    const Reply r(frame.data(), static_cast<std::uint32_t>(frame.size()));
    char text[8];
    std::memset(text, 'Q', sizeof text);
    ASSERT_TRUE(r.text_at(13, 4, text));
    EXPECT_STREQ(text, "AB");
    ASSERT_TRUE(r.text_at(19, 3, text));  // "C" "A" "B": no zero byte, all of them
    EXPECT_STREQ(text, "CAB");
    std::memset(text, 'Q', sizeof text);
    EXPECT_FALSE(r.text_at(19, 4, text));  // its last byte is the checksum's
    EXPECT_EQ(text[0], 'Q');
    EXPECT_FALSE(r.text_at(SIZE_MAX - 1, 1, text));

    // The read-back rule: bytes at or past the receive length count as 0 and end the text.
    const Reply cut(frame.data(), 23);  // the byte at 23 is not wholly inside
    cut.zero_padded_text(19, 6, text);
    EXPECT_STREQ(text, "CA");
    cut.zero_padded_text(SIZE_MAX - 1, 2, text);
    EXPECT_STREQ(text, "");
}

TEST(TextBuilder, AppendsAtItsEndAndNeverPastTheBuffer) {
    char buffer[16];
    std::memset(buffer, 'Q', sizeof buffer);
    analyser::TextBuilder t(buffer, 12);
    t.assign("AB%d;", 12);
    t.append("%s:", "xyz");
    EXPECT_STREQ(buffer, "AB12;xyz:");
    t.append("%s", "0123456789");
    EXPECT_STREQ(buffer, "AB12;xyz:01");
    EXPECT_EQ(t.size(), 11u);
    t.append("more");
    EXPECT_STREQ(buffer, "AB12;xyz:01");
    for (int i = 12; i < 16; ++i) EXPECT_EQ(buffer[i], 'Q');
    t.assign("new");
    EXPECT_STREQ(buffer, "new");
}

}  // namespace
