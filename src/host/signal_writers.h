// The writers through which every result reaches the signal table.
//
//   SIGNAL_value     stores a value; never consults `disabled`
//   ALARM_flag       sets (1.0) or clears (0.0) a state with its event value; -1 when disabled
//   Alarm_Value_RST  threshold evaluation with return difference (offered to the host)
//   SIGNAL_ID        the address of a signal's 12-byte identifier text
//
// Signal numbers of 150 and above reach the following blocks (see host/device_block.h).
#pragma once

#include <cstdint>

#include "host/device_block.h"

namespace host {

inline constexpr int kSet = 1;
inline constexpr int kCleared = 2;
inline constexpr int kUnchanged = 0;
inline constexpr int kDisabled = -1;

void SIGNAL_value(DeviceBlock* block, int n, double v);
int ALARM_flag(DeviceBlock* block, int n, std::uint8_t state, double event_value);
int Alarm_Value_RST(DeviceBlock* block, int n, float x, std::uint8_t mode);
char* SIGNAL_ID(DeviceBlock* block, int n);

inline bool is_disabled(DeviceBlock* block, int n) { return config(block, n).disabled == 1; }
inline void set_disabled(DeviceBlock* block, int n, bool out_of_use) { config(block, n).disabled = out_of_use ? 1 : 0; }

}  // namespace host
