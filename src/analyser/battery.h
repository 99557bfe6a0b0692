// Battery group (0x46) replies: unit identifiers and values, unit states, two parameters.
#pragma once

#include "analyser/decoder.h"

namespace analyser::battery {

int identifiers_and_values(ReplyContext& context);  // 0x4642: identifier list, signals 65, 66, 12
int unit_states(ReplyContext& context);             // 0x4644: signals 105, 104, 99, 101, 102, 103, 106
int parameters(ReplyContext& context);              // 0x4647: signals 3, 4

}  // namespace analyser::battery
