/*
 * Checks what the analyser does with a received frame before any type-specific decoding: the
 * timeout fallback, whose command it answers, framing repairs, length, checksum and return code,
 * and the CID1 check. Each test puts a command in flight on a host, places bytes in the receive
 * area and calls analyse. The results seen here are 0 for a reply that is not this block's, 1 for
 * one taken, 2 for a rejected one, 3 for bad framing and 4 for the timeout fallback.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "support/frames.h"
#include "support/host_records.h"

namespace {

using support::HostRecords;
using support::reply;

// A reply that every block of own index 1 takes without decoding: the acknowledgement of a
// configuration command.
HostRecords configured(int code = 101) {
    HostRecords host(code);
    host.in_flight(0xD5, 0x8B, 0x80);
    return host;
}

// Three missed replies trigger the fallback even though a good reply is waiting: that reply is not
// decoded, the old result text is cleared and the count starts again at 0.
TEST(Intake, MissedRepliesFallBackToDefaultSerialSettings) {
    HostRecords host = configured();
    host.block()->timeoutCount = 3;
    host.block()->timeoutDelay = 250;
    host.receive(reply(0xD5, "80"));
    std::strcpy(host.result_text(), "stale");
    EXPECT_EQ(host.analyse(), 4);
    EXPECT_EQ(host.result(), "");
    EXPECT_EQ(host.block()->timeoutCount, 0);
    const SerialSettings want{9600, 8, 1, 0, 1};
    EXPECT_EQ(0, std::memcmp(host.serial(), &want, sizeof want));

    host.block()->timeoutCount = 2;  // not yet: the reply is taken and the count reset
    // The command is not put in flight again, so this also shows that the fallback left its tag in
    // place.
    host.receive(reply(0xD5, "80"));
    EXPECT_EQ(host.analyse(), 1);
    EXPECT_EQ(host.block()->timeoutCount, 0);
}

TEST(Intake, OnlyTheBlockWhoseTagItIsTakesTheReply) {
    HostRecords host = configured();
    host.receive(reply(0xD5, "80"));
    // The tag's top byte has to fit the block: 02 does not fit device code 101, though the three
    // command bytes below it are the right ones.
    host.block()->commandTag = 0x02D58B80;
    EXPECT_EQ(host.analyse(), 0);
    host.block()->deviceCode = 99;
    host.block()->commandTag = 0x00D58B80;
    EXPECT_EQ(host.analyse(), 0);

    // Code 103 differs from 101 in the last digit only, and that digit plays no part in the match.
    HostRecords unit3(103);  // sub-index 3 of own index 1
    unit3.in_flight(0xD5, 0x8B, 0x80);
    unit3.receive(reply(0xD5, "80"));
    EXPECT_EQ(unit3.analyse(), 1);
}

TEST(Intake, FramingLengthChecksumAndReturnCode) {
    const std::string good = reply(0xD5, "80");  // 20 characters
    std::string lower = good;
    // Covers the four checksum digits and leaves out the carriage return at the end. They are FD26
    // here, so only the letters change.
    for (std::size_t i = lower.size() - 5; i < lower.size() - 1; ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
    struct Case {
        std::string name, bytes;
        int want;
    } cases[] = {
        {"good", good, 1},
        {"stray byte before ~", "x" + good, 1},
        {"line feed after CR", good + "\n", 1},
        {"both repairs", "\x11" + good + "\n", 1},
        {"lower-case checksum", lower, 1},
        {"no ~", "#" + good.substr(1), 3},
        {"no CR", good.substr(0, good.size() - 1) + "0", 3},
        {"13 characters", good.substr(0, 12) + "\r", 3},
        {"14 characters: a frame too short for its fields", good.substr(0, 13) + "\r", 2},
        {"empty", "", 3},
        {"17 characters", "~10015000" + std::string("E002") + "FFFD\r", 2},
        {"bad checksum", good.substr(0, good.size() - 2) + "0\r", 2},
        {"RTN 04", reply(0xD5, "80", 0x04), 2},
    };
    for (const auto& c : cases) {
        HostRecords host = configured();
        // One missed reply stays below the fallback's three, and the 9s are marks that show
        // whether the fail fields were reset.
        host.block()->timeoutCount = 1;
        host.block()->failCount = 9;
        host.block()->failFlag = 9;
        host.receive(c.bytes);
        std::string out;
        int result = 0;
        out = support::capture_stdout([&] { result = host.analyse(); });
        EXPECT_EQ(result, c.want) << c.name;
        // The counters are reset after the frame checks and the return code have passed, so a
        // reply with RTN 04 leaves them alone just as a broken frame does.
        const bool good_reply = c.want == 1;
        EXPECT_EQ(host.block()->timeoutCount, good_reply ? 0 : 1) << c.name;
        EXPECT_EQ(host.block()->failCount, good_reply ? 0u : 9u) << c.name;
        EXPECT_EQ(host.block()->failFlag, good_reply ? 0 : 9) << c.name;
        EXPECT_EQ(out.find("rtn error") != std::string::npos, c.name == "RTN 04") << c.name;
    }
}

// With an empty INFO there remain 13 characters up to the length field, four of checksum and the
// carriage return.
TEST(Intake, EighteenCharactersIsTheShortestReply) {
    HostRecords host = configured();
    host.receive(reply(0xD5, ""));
    EXPECT_EQ(host.port()->receiveLength, 18u);
    EXPECT_EQ(host.analyse(), 1);
}

TEST(Intake, RepairsShortenTheReceiveLength) {
    HostRecords host = configured();
    const std::string good = reply(0xD5, "80");
    host.receive("x" + good + "\n");
    EXPECT_EQ(host.analyse(), 1);
    // Both repairs work in place: 22 received characters become 20, and the frame is moved to the
    // start of the area.
    EXPECT_EQ(host.port()->receiveLength, good.size());
    EXPECT_EQ(std::string(host.port()->receiveArea, good.size()), good);
}

TEST(Intake, SpacesReadAsZerosAfterTheChecksumWasTakenOverThem) {
    HostRecords host = configured();
    const std::string spaced = reply(0xD5, "8 ");
    // The checksum covers the space as 32. A zero counts 48, so the same frame with a zero in that
    // place adds up to 16 more and no longer fits the old checksum, which the last step below
    // relies on.
    host.receive(spaced);
    EXPECT_EQ(host.analyse(), 1);
    EXPECT_EQ(std::string(host.port()->receiveArea, 15), "~1001D500E00280");
    // The same reply with the zeros sent as zeros has another checksum: it was not rewritten first.
    host.receive(spaced.substr(0, 13) + "80" + spaced.substr(15));
    EXPECT_EQ(host.analyse(), 2);
}

TEST(Intake, TypesWithoutRowAndWrongCid1AreRejectedAfterTheCountersReset) {
    // clang-format off
    struct Case { std::uint8_t cid1, cid2; std::uint8_t reply_cid1; int want; } cases[] = {
        {0xD0, 0x49, 0x12, 1},  // key forwarded: CID1 not compared
        {0xD5, 0x84, 0x00, 1}, {0xD5, 0x8B, 0xD5, 1}, {0xD5, 0x8D, 0x77, 1},
        {0xD8, 0x8A, 0xD8, 1}, {0xD8, 0x8A, 0xD5, 2},
        {0x80, 0x49, 0x46, 2},  // the set commands of signals 3 and 4: no decoder
        {0x12, 0x34, 0x12, 2},
    };
    // clang-format on
    for (const auto& c : cases) {
        HostRecords host(101);
        host.in_flight(c.cid1, c.cid2);
        // Two misses stay below the fallback, and the count must be 0 afterwards even for the
        // rejected types: the reset comes before the check of type and CID1.
        host.block()->timeoutCount = 2;
        host.receive(reply(c.reply_cid1, "0102"));
        EXPECT_EQ(host.analyse(), c.want) << std::hex << c.cid1 * 256 + c.cid2;
        EXPECT_EQ(host.block()->timeoutCount, 0);
        EXPECT_EQ(host.result(), "");
    }
}

TEST(Intake, AReceiveLengthBeyondTheAreaIsTakenAsTheArea) {
    HostRecords host = configured();
    std::memset(host.port()->receiveArea, 'x', sizeof host.port()->receiveArea);
    const std::string good = reply(0xD5, "80");
    // The frame fills the area's end exactly: 4096 characters, CR last.
    std::string big = good.substr(0, 13) + std::string(4096 - 18, '0');
    // The first 13 characters of the draft are dropped and built anew, because the length field
    // and checksum must fit the 4078 INFO characters; with the 18 others they make 4096.
    big = support::reply(0xD5, big.substr(13));
    ASSERT_EQ(big.size(), 4096u);
    host.receive(big);
    // A length far past the area must be cut to 4096 before it is used as an index; the carriage
    // return is then found at the area's last byte.
    host.port()->receiveLength = 0xFFFFFFF0u;
    EXPECT_EQ(host.analyse(), 1);
    EXPECT_EQ(host.port()->receiveLength, 4096u);
    host.receive(good);
    host.port()->receiveLength = 5000;
    EXPECT_EQ(host.analyse(), 3);  // the area's last byte is no carriage return
}

}  // namespace
