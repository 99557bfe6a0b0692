// Group 0x40 replies: module values, module states and the device's clock.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group40 {

namespace read {
void module_values(const ReplyContext& context);  // ModuleValues: signals 5, 7, 6
void module_states(const ReplyContext& context);  // ModuleStates: signals 62, 61, 110, 109
void clock_read(const ReplyContext& context);     // ClockRead: signals 10, 2; the unit's clock is set to what it reads
}  // namespace read

// The routes name these: each reader bound to the replies of family 0x40.
inline constexpr FamilyDecoder<0x40> module_values{read::module_values};
inline constexpr FamilyDecoder<0x40> module_states{read::module_states};
inline constexpr FamilyDecoder<0x40> clock_read{read::clock_read};

}  // namespace analyser::group40
