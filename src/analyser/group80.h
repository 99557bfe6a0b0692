// Replies of device group 0x80: the per-unit value (0x8042) and the device state (0x8044).
#pragma once

#include "analyser/decoder.h"

namespace analyser {

int decode_unit_values_8042(ReplyContext& ctx);
int decode_device_state_8044(ReplyContext& ctx);

}  // namespace analyser
