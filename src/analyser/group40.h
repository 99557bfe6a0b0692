// Group 0x40 replies: module values, module states and the device's clock.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group40 {

void module_values(const ReplyContext& context);  // ModuleValues: signals 5, 7, 6
void module_states(const ReplyContext& context);  // ModuleStates: signals 62, 61, 110, 109
void clock_read(const ReplyContext& context);     // ClockRead: signals 10, 2 and the unit's clock

}  // namespace analyser::group40
