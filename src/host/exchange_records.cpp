/*
 * Reads the roles packed into deviceCode, to tell whether a block transmits and whether a tag is
 * its own, and resets a port's buffers and serial settings in place.
 */
#include "host/exchange_records.h"

#include "platform/zero_fill.h"

namespace host {

int Check_Send_Out(const DeviceBlock* block) {
    if (block->deviceCode < 100) return -1;
    // Code 123 has units digit 3 and gives 3; 120 and 121 both give 1.
    const std::uint8_t sub = Read_Own_S_INDEX(block);
    return sub >= 2 && sub <= 9 ? sub : 1;
}

int Check_OwnData(const DeviceBlock* block, std::int32_t tag) {
    if (block->deviceCode < 100) return -1;
    // An index is one decimal digit, so an owner byte above 9 never matches.
    if (tag_owner(tag) != Read_Own_INDEX(block)) return -1;
    return Read_Own_S_INDEX(block);
}

void ClearRecvBuf(PortBuffers* port) {
    platform::zero_fill(port->receiveArea);
    port->receiveLength = 0;
}

void ClearSendBuf(PortBuffers* port) {
    platform::zero_fill(port->transmitArea);
    port->transmitLength = 0;
}

int Bauset(SerialSettings* serial, std::uint32_t baud, std::uint8_t data_bits, std::uint8_t stop_bits, std::uint8_t parity) {
    serial->baudRate = baud;
    serial->dataBits = data_bits;
    serial->stopBits = stop_bits;
    serial->parity = parity;
    serial->changed = 1;
    return 1;
}

}  // namespace host
