// Replies of device group 0xD8: unit counts (0xD842, 0xD843), the settings of up to seven units
// (0xD847) and the acknowledgements of the per-unit set commands (0xD849, 0xD883).
#pragma once

#include "analyser/decoder.h"

namespace analyser {

int print_unit_count_d842(ReplyContext& ctx);
int print_unit_count_d843(ReplyContext& ctx);
int decode_unit_settings_d847(ReplyContext& ctx);
int acknowledge_unit_set(ReplyContext& ctx);  // 0xD849 and 0xD883, by command serial

}  // namespace analyser
