// Group 0x41 replies: one fixed-length record per module, the own module's read directly.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group41 {

void module_modes(const ReplyContext& context);   // ModuleModes: signals 116, 60
void module_alarms(const ReplyContext& context);  // ModuleAlarms: signals 113, 114, 115

}  // namespace analyser::group41
