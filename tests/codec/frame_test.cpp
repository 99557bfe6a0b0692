/*
 * Checks how a command record becomes a transmit frame, and how a received checksum is verified.
 * The encode() helper drives CMDSend and returns exactly the characters it put in the transmit
 * area; other tests call encode_frame and the length, hex and checksum helpers directly. A frame
 * takes 18 fixed characters plus two for each INFO byte, which is the sum behind the sizes
 * expected here.
 */
#include "codec/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/frames.h"
#include "support/host_records.h"

namespace {

std::string encode(std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2, const std::string& info, PortBuffers* port) {
    codec::CommandRecord r;
    r.ADR = adr;
    r.CID1 = cid1;
    r.CID2 = cid2;
    r.infoLength = static_cast<std::uint32_t>(info.size());
    // The copy has no bound of its own, so callers keep info within the record's array; the
    // longest used is kMaxInfo.
    std::memcpy(r.info, info.data(), info.size());
    EXPECT_EQ(codec::CMDSend(&r, port), 1);
    return std::string(port->transmitArea, port->transmitLength);
}

TEST(Frame, EncodesTheWorkedExamples) {
    support::HostRecords host(101);
    // E002 is the length word for two INFO characters. The characters from "1" through "FF" add up
    // to 0x2EF, and 0x10000 - 0x2EF gives the checksum FD11.
    EXPECT_EQ(encode(0x01, 0x40, 0x42, "\xFF", host.port()), "~10014042E002FFFD11\r");
    EXPECT_EQ(host.port()->transmitLength, 20u);
    EXPECT_EQ(encode(0x01, 0x42, 0x47, "", host.port()), "~100142470000FDAD\r");
    EXPECT_EQ(host.port()->transmitLength, 18u);
}

TEST(Frame, AgreesWithTheReferenceBuilderForEveryInfoLength) {
    support::HostRecords host(101);
    for (unsigned n = 0; n <= codec::kMaxInfo; ++n) {
        std::string info;
        // 37 is odd, so the bytes run through all 256 values before repeating, and n shifts where
        // they start.
        for (unsigned i = 0; i < n; ++i) info += static_cast<char>((i * 37 + n) & 0xFF);
        const std::string got = encode(0x0C, 0xD5, 0x8D, info, host.port());
        ASSERT_EQ(got, support::frame(0x0C, 0xD5, 0x8D, support::hex(info))) << n;
        ASSERT_EQ(got.size(), 2 * n + 18) << n;
    }
}

TEST(Frame, LeavesNothingOfAnOlderFrameInTheTransmitArea) {
    support::HostRecords host(101);
    PortBuffers* p = host.port();
    // The marks make leftovers visible: after an 18-character frame, each remaining byte of the
    // area must have been cleared to 0, without the clearing running on into host5128.
    std::memset(p->transmitArea, 'Z', sizeof p->transmitArea);
    std::memset(p->host5128, 0x77, sizeof p->host5128);
    encode(0x01, 0x42, 0x47, "", p);
    for (std::size_t i = 18; i < sizeof p->transmitArea; ++i) ASSERT_EQ(p->transmitArea[i], 0) << i;
    for (const auto b : p->host5128) EXPECT_EQ(b, 0x77);  // canary right behind the area
}

TEST(Frame, EncodesIntoABoundedBufferAndAnswersTheSize) {
    codec::CommandRecord r;
    r.ADR = 0x01;
    r.CID1 = 0x40;
    r.CID2 = 0x42;
    r.infoLength = 1;
    r.info[0] = 0xFF;
    const std::string want = "~10014042E002FFFD11\r";
    for (const std::size_t capacity : {want.size(), want.size() + 5, want.size() - 1, std::size_t{0}}) {
        // The buffer is always 25 bytes, whatever capacity is claimed, so a write past the
        // capacity shows up in the Z's. Capacities 20 and 25 give the frame; 19 and 0 give size 0
        // and no partial output.
        std::string out(want.size() + 5, 'Z');
        const std::size_t n = codec::encode_frame(r, out.data(), capacity);
        if (capacity >= want.size()) {
            EXPECT_EQ(n, want.size()) << capacity;
            EXPECT_EQ(out, want + "ZZZZZ") << capacity;  // nothing written past the frame
        } else {
            EXPECT_EQ(n, 0u) << capacity;
            EXPECT_EQ(out, std::string(want.size() + 5, 'Z')) << capacity;
        }
    }
    // INFO past the longest a frame carries is not encoded, and the longest frame fits its bound.
    r.infoLength = 4000;
    std::string longest(codec::kLongestFrame, 'Z');
    // An infoLength of 4000 is limited to kMaxInfo, so the returned size is the longest frame's
    // and not 8018.
    EXPECT_EQ(codec::encode_frame(r, longest.data(), longest.size()), codec::kLongestFrame);
    EXPECT_EQ(longest.size(), 2 * codec::kMaxInfo + 18);
}

// The low 12 bits hold twice the byte count, and the top digit brings the sum of the four digits
// to a multiple of 16. For 21 bytes: 42 is 0x02A, 2 + 10 = 12, and 16 - 12 = 4 gives 0x402A.
TEST(Frame, LengthWordCarriesItsOwnChecksum) {
    struct Case {
        std::uint8_t len;
        std::uint16_t want;
    } cases[] = {
        {0, 0x0000}, {1, 0xE002}, {21, 0x402A}, {3, 0xA006}, {51, 0x4066}, {118, 0x60EC},
    };
    for (const auto& c : cases) EXPECT_EQ(codec::EnCheckLTH(c.len), c.want) << int(c.len);
}

TEST(Frame, HexHelpersWorkInPlace) {
    // Three bytes spread into six nibbles in the same buffer, so it needs room for twice the
    // input.
    std::uint8_t buf[8] = {0xA5, 0x0F, 0x7E, 0, 0, 0, 0, 0};
    EXPECT_EQ(codec::Data_Open(buf, 3), 6);
    const std::uint8_t nibbles[] = {0xA, 0x5, 0x0, 0xF, 0x7, 0xE};
    EXPECT_EQ(0, std::memcmp(buf, nibbles, 6));
    std::uint8_t vals[17];
    for (int i = 0; i < 16; ++i) vals[i] = static_cast<std::uint8_t>(i);
    vals[16] = 3;
    codec::HexToAsc(vals, 17);  // an odd last value is left alone
    EXPECT_EQ(std::string(reinterpret_cast<char*>(vals), 16), "0123456789ABCDEF");
    EXPECT_EQ(vals[16], 3);
    // The checksum is appended to the text, so the array must have four spare characters: 14
    // become 18.
    std::uint8_t text[20] = "10014042E002FF";
    EXPECT_EQ(codec::EnCheckSum(text, 14), 18);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 18), "10014042E002FFFD11");
}

TEST(Frame, CheckSumAcceptsOneCaseAtATime) {
    const std::string body = "10014042E002FF";
    struct Case {
        std::string sum;
        int want;
    } cases[] = {
        {"FD11", 0}, {"fd11", 0}, {"Fd11", 1}, {"fD11", 1}, {"FD12", 1}, {"FD1", 1},
    };
    for (const auto& c : cases) {
        const std::string text = body + c.sum;
        EXPECT_EQ(codec::CheckSum(text.c_str(), static_cast<int>(text.size())), c.want) << c.sum;
    }
    EXPECT_EQ(codec::CheckSum("0000", 4), 0);  // nothing summed: CHKSUM 0000
    EXPECT_EQ(codec::CheckSum("000", 3), 1);
    // A checksum whose digits are all decimal reads the same in either case.
    const std::string r = support::reply(0x42, "0102");
    // The leading "~" and the final "\r" lie outside the checksum, hence the start at 1 and the
    // length less 2.
    EXPECT_EQ(codec::CheckSum(r.c_str() + 1, static_cast<int>(r.size()) - 2), 0);
}

}  // namespace
