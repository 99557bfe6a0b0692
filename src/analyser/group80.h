// Group 0x80 replies: the per-unit value and the device state.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group80 {

int unit_values(ReplyContext& context);   // 0x8042: signal 13 from the own unit
int device_state(ReplyContext& context);  // 0x8044: signals 135, 136

}  // namespace analyser::group80
