// Group 0x80 replies: the per-unit value and the device state.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group80 {

void device_values(const ReplyContext& context);  // DeviceValues: signal 13 from the own unit
void device_state(const ReplyContext& context);   // DeviceState: signals 135, 136

}  // namespace analyser::group80
