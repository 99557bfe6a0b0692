// The host's records as the plug-in sees them: layouts (declared once, in the public header) and
// signal-number addressing across consecutive blocks. deviceCode arithmetic and command tags are
// in host/exchange_records.h.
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
inline constexpr unsigned block_index_of(int n) { return static_cast<unsigned>(n) / kSignalsPerBlock; }
inline constexpr unsigned slot_of(int n) { return static_cast<unsigned>(n) % kSignalsPerBlock; }
inline DeviceBlock& block_of(DeviceBlock* base, int n) { return base[block_index_of(n)]; }

inline SignalRecord& signal(DeviceBlock* base, int n) { return block_of(base, n).signal[slot_of(n)]; }
inline ThresholdRecord& limit(DeviceBlock* base, int n) { return block_of(base, n).limit[slot_of(n)]; }
inline SignalConfigRecord& config(DeviceBlock* base, int n) { return block_of(base, n).config[slot_of(n)]; }
inline char* signal_id(DeviceBlock* base, int n) { return block_of(base, n).signalId[slot_of(n)]; }

}  // namespace host
