// Group 0x41 replies: one fixed-length record per module, the own module's read directly.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group41 {

int module_mode(ReplyContext& context);    // 0x4143: signals 116, 60
int module_alarms(ReplyContext& context);  // 0x4144: signals 113, 114, 115

}  // namespace analyser::group41
