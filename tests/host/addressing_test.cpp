/*
 * Checks how device codes and message tags are taken apart and put together, and how the port
 * buffers and serial settings are written. A device code yields the own index that a tag carries
 * in its top byte, which links the first three tests. The last two check that clearing a buffer
 * spares its neighbours and that new settings are marked.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/exchange_records.h"
#include "support/host_records.h"

namespace {

// Worked example: 1205 / 100 = 12 is the address, its last digit 2 the own index, and the last
// digit of the code, 5, the sub-index. For 25701 the quotient 257 gives own index 7, but the
// address keeps one byte: 257 - 256 = 1. Codes below 100 have no right to send (-1), and sub-index
// 0 sends as 1.
TEST(Addressing, DeviceCodeGivesIndexSubIndexAddressAndSendRight) {
    // clang-format off
    struct Case { int code; int own; int sub; int adr; int send_out; } cases[] = {
        {99, 0, 9, 99, -1},   {100, 1, 0, 1, 1},   {101, 1, 1, 1, 1},    {102, 1, 2, 1, 2},    {105, 1, 5, 1, 5},
        {109, 1, 9, 1, 9},    {1205, 2, 5, 12, 5}, {25701, 7, 1, 1, 1},  {201, 2, 1, 2, 1},
        {0, 0, 0, 0, -1},     {-5, 0, 251, 251, -1},
    };
    // clang-format on
    for (const auto& c : cases) {
        support::HostRecords host(c.code);
        EXPECT_EQ(host::Read_Own_INDEX(host.block()), c.own) << c.code;
        EXPECT_EQ(host::Read_Own_S_INDEX(host.block()), c.sub) << c.code;
        EXPECT_EQ(host::unit_address(*host.block()), c.adr) << c.code;
        EXPECT_EQ(host::Check_Send_Out(host.block()), c.send_out) << c.code;
    }
}

// A match returns the sub-index in these cases, so 0 for code 1900 is a match and only -1 means
// another owner. Code 99 has own index 0, yet even a tag with owner byte 0 is refused.
TEST(Addressing, CheckOwnDataComparesTheTagOwnerByte) {
    support::HostRecords host(101);
    EXPECT_EQ(host::Check_OwnData(host.block(), 0x01D04700), 1);
    EXPECT_EQ(host::Check_OwnData(host.block(), 0x02D04700), -1);
    host.block()->deviceCode = 99;
    EXPECT_EQ(host::Check_OwnData(host.block(), 0x01D04700), -1);
    EXPECT_EQ(host::Check_OwnData(host.block(), 0x00D04700), -1);
    host.block()->deviceCode = 25701;  // own index 7, sub-index 1
    EXPECT_EQ(host::Check_OwnData(host.block(), 0x07404200), 1);
    host.block()->deviceCode = 1900;  // own index 9: a tag owner byte of 0x89 is not 9
    EXPECT_EQ(host::Check_OwnData(host.block(), static_cast<std::int32_t>(0x89404200u)), -1);
    EXPECT_EQ(host::Check_OwnData(host.block(), 0x09404200), 0);
}

// The owner is shifted into the top byte and the type is added, with carries lost: 0x1FF leaves
// 0xFF000000, and adding 0x01000000 wraps to 0. Reading a negative tag must not let its sign
// spread into type or serial.
TEST(Addressing, TagsWrapIn32Bits) {
    EXPECT_EQ(host::CMD_Send_Set(1, 0x404200), 0x01404200);
    EXPECT_EQ(host::CMD_Send_Set(0xFF, 0xD58C00), static_cast<std::int32_t>(0xFFD58C00u));
    EXPECT_EQ(host::CMD_Send_Set(0x1FF, 0x01000000), static_cast<std::int32_t>(0x00000000u));
    EXPECT_EQ(host::tag_type(static_cast<std::int32_t>(0xFFD58C81u)), 0xD58C);
    EXPECT_EQ(host::tag_serial(static_cast<std::int32_t>(0xFFD58C81u)), 0x81);
}

TEST(Addressing, ClearingTouchesOnlyItsAreaAndLength) {
    support::HostRecords host(101);
    PortBuffers* p = host.port();
    // A non-zero pattern everywhere makes both a missed byte and a stray clear visible.
    std::memset(p, 0x5A, sizeof *p);
    host::ClearRecvBuf(p);
    EXPECT_EQ(p->receiveLength, 0u);
    for (char c : p->receiveArea) ASSERT_EQ(c, 0);
    EXPECT_EQ(p->transmitLength, 0x5A5A5A5Au);
    EXPECT_EQ(static_cast<unsigned char>(p->transmitArea[1023]), 0x5Au);
    EXPECT_EQ(p->host0[4099], 0x5A);
    host::ClearSendBuf(p);
    EXPECT_EQ(p->transmitLength, 0u);
    for (char c : p->transmitArea) ASSERT_EQ(c, 0);
    EXPECT_EQ(p->host5128[3], 0x5A);
}

TEST(Addressing, BausetStoresTheSettingsAndMarksThemChanged) {
    SerialSettings s{};
    EXPECT_EQ(host::Bauset(&s, 9600, 8, 1, 0), 1);
    EXPECT_EQ(s.baudRate, 9600u);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.stopBits, 1);
    EXPECT_EQ(s.parity, 0);
    EXPECT_EQ(s.changed, 1);
    EXPECT_EQ(host::Bauset(&s, 115200, 7, 2, 3), 1);
    EXPECT_EQ(s.changed, 1);
    EXPECT_EQ(s.baudRate, 115200u);
}

}  // namespace
