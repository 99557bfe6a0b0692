// The small operations of the host contract: ownership of a block, the serial fall-back and the
// buffer clearing. The library's exported functions of the same names forward here.
#pragma once

#include <cstdint>

#include "host/device_block.h"

namespace host {

// The hundreds digit and the units digit of deviceCode.
inline std::uint8_t Read_Own_INDEX(const DeviceBlock* block) { return static_cast<std::uint8_t>((block->deviceCode / 100) % 10); }
inline std::uint8_t Read_Own_S_INDEX(const DeviceBlock* block) { return static_cast<std::uint8_t>(block->deviceCode % 10); }

// 1 when this block transmits (sub-index 0 or 1), the sub-index 2..9 when it does not,
// -1 for a deviceCode below 100.
int Check_Send_Out(const DeviceBlock* block);

// The block's sub-index when the tag's owner byte is its own index, else -1.
int Check_OwnData(const DeviceBlock* block, std::int32_t tag);

// The command tag of a request: own index << 24 plus CID1 << 16 | CID2 << 8 | serial.
inline int CMD_Send_Set(int own_index, int type_and_serial) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(own_index) << 24) + static_cast<std::uint32_t>(type_and_serial));
}
void ClearRecvBuf(PortBuffers* port);
void ClearSendBuf(PortBuffers* port);
int Bauset(SerialSettings* serial, std::uint32_t baud, std::uint8_t data_bits, std::uint8_t stop_bits, std::uint8_t parity);

}  // namespace host
