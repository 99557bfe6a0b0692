// The host's records as the plug-in sees them: layouts (declared once, in the public header),
// signal-number addressing across consecutive blocks, deviceCode arithmetic and command tags.
//
// Every other file reaches a host record through the names here; none of them knows a byte
// position.
#pragma once

#include <cstdint>

#include "Lithium_Battey.h"

namespace host {

inline constexpr int kSignalsPerBlock = DRV0960_SIGNALS_PER_BLOCK;
inline constexpr std::uint32_t kTransmitAreaSize = DRV0960_TRANSMIT_AREA_SIZE;
inline constexpr std::uint32_t kReceiveAreaSize = DRV0960_RECEIVE_AREA_SIZE;
inline constexpr std::uint32_t kResultTextSize = DRV0960_RESULT_TEXT_SIZE;

// Signal number n lives in block n / 150 counted from the block passed in, slot n % 150.
// Numbers are never negative; they are taken as unsigned so that the division truncates alike
// everywhere.
inline DeviceBlock& block_of(DeviceBlock* base, int n) { return base[static_cast<unsigned>(n) / kSignalsPerBlock]; }
inline unsigned slot_of(int n) { return static_cast<unsigned>(n) % kSignalsPerBlock; }

inline SignalRecord& signal(DeviceBlock* base, int n) { return block_of(base, n).signal[slot_of(n)]; }
inline ThresholdRecord& limit(DeviceBlock* base, int n) { return block_of(base, n).limit[slot_of(n)]; }
inline SignalConfigRecord& config(DeviceBlock* base, int n) { return block_of(base, n).config[slot_of(n)]; }
inline char* signal_id(DeviceBlock* base, int n) { return block_of(base, n).signalId[slot_of(n)]; }

// deviceCode arithmetic: truncating division on the signed value, results kept in 8 bits. The own
// index and sub-index are host::Read_Own_INDEX and host::Read_Own_S_INDEX (host/exchange_records.h).
inline std::uint8_t unit_address(const DeviceBlock& b) {
    return static_cast<std::uint8_t>(b.deviceCode > 99 ? b.deviceCode / 100 : b.deviceCode);
}

// A command tag: own index << 24 | CID1 << 16 | CID2 << 8 | serial, wrapping in 32 bits; it is
// made by host::CMD_Send_Set (host/exchange_records.h).
inline std::uint8_t tag_owner(std::int32_t tag) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(tag) >> 24); }
inline std::uint8_t tag_serial(std::int32_t tag) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(tag) & 0xFFu); }
inline std::uint16_t tag_type(std::int32_t tag) { return static_cast<std::uint16_t>((static_cast<std::uint32_t>(tag) >> 8) & 0xFFFFu); }
// CID1 x 65536 + CID2 x 256 + serial, the argument of CMD_Send_Set.
inline constexpr int type_and_serial(std::uint8_t cid1, std::uint8_t cid2, std::uint8_t serial) {
    return (cid1 << 16) | (cid2 << 8) | serial;
}

}  // namespace host
