// Group 0x80 replies: the per-unit value and the device state.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group80 {

namespace read {
void device_values(const ReplyContext& context);  // DeviceValues: signal 13 from the own unit
void device_state(const ReplyContext& context);   // DeviceState: signals 135, 136
}  // namespace read

// The routes name these: each reader bound to the replies of family 0x80.
inline constexpr FamilyDecoder<0x80> device_values{read::device_values};
inline constexpr FamilyDecoder<0x80> device_state{read::device_state};

}  // namespace analyser::group80
