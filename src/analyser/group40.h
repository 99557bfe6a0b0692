// Group 0x40 replies: module values, module states and the device's clock.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group40 {

int module_values(ReplyContext& context);  // 0x4042: signals 5, 7, 6
int module_states(ReplyContext& context);  // 0x4044: signals 62, 61, 110, 109
int clock_read(ReplyContext& context);     // 0x404D: signals 10, 2 and the unit's clock

}  // namespace analyser::group40
