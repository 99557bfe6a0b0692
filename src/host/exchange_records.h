// The small operations of the host contract: deviceCode arithmetic, ownership of a block, command
// tags, the serial fall-back and the buffer clearing. The library's exported functions of the
// same names forward here.
#pragma once

#include <cstdint>

#include "host/device_block.h"

namespace host {

// deviceCode arithmetic: truncating division on the signed value, results kept in 8 bits.
// The hundreds digit and the units digit of deviceCode, and the address a request goes to.
inline std::uint8_t Read_Own_INDEX(const DeviceBlock* block) { return static_cast<std::uint8_t>((block->deviceCode / 100) % 10); }
inline std::uint8_t Read_Own_S_INDEX(const DeviceBlock* block) { return static_cast<std::uint8_t>(block->deviceCode % 10); }
inline std::uint8_t unit_address(const DeviceBlock& b) {
    return static_cast<std::uint8_t>(b.deviceCode > 99 ? b.deviceCode / 100 : b.deviceCode);
}

// 1 when this block transmits (sub-index 0 or 1), the sub-index 2..9 when it does not,
// -1 for a deviceCode below 100.
int Check_Send_Out(const DeviceBlock* block);

// The block's sub-index when the tag's owner byte is its own index, else -1.
int Check_OwnData(const DeviceBlock* block, std::int32_t tag);

// A command tag: own index << 24 plus CID1 << 16 | CID2 << 8 | serial, wrapping in 32 bits.
inline int CMD_Send_Set(int own_index, int type_and_serial) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(own_index) << 24) + static_cast<std::uint32_t>(type_and_serial));
}
// CID1 x 65536 + CID2 x 256 + serial, the argument of CMD_Send_Set.
inline constexpr int type_and_serial(std::uint8_t cid1, std::uint8_t cid2, std::uint8_t serial) {
    return (cid1 << 16) | (cid2 << 8) | serial;
}
inline std::uint8_t tag_owner(std::int32_t tag) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(tag) >> 24); }
inline std::uint8_t tag_serial(std::int32_t tag) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(tag) & 0xFFu); }
inline std::uint16_t tag_type(std::int32_t tag) { return static_cast<std::uint16_t>((static_cast<std::uint32_t>(tag) >> 8) & 0xFFFFu); }

void ClearRecvBuf(PortBuffers* port);
void ClearSendBuf(PortBuffers* port);
int Bauset(SerialSettings* serial, std::uint32_t baud, std::uint8_t data_bits, std::uint8_t stop_bits, std::uint8_t parity);

}  // namespace host
