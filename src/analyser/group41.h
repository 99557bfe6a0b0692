// Group 0x41 replies: one fixed-length record per module, the own module's read directly.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group41 {

namespace read {
void module_modes(const ReplyContext& context);   // ModuleModes: signals 116, 60
void module_alarms(const ReplyContext& context);  // ModuleAlarms: signals 113, 114, 115
}  // namespace read

// The routes name these: each reader bound to the replies of family 0x41.
inline constexpr FamilyDecoder<0x41> module_modes{read::module_modes};
inline constexpr FamilyDecoder<0x41> module_alarms{read::module_alarms};

}  // namespace analyser::group41
