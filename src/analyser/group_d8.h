// Group 0xD8 replies: unit counts, the settings of up to seven units, and the acknowledgements of
// the per-unit set commands.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group_d8 {

int unit_count_42(ReplyContext& context);  // 0xD842: "D842M_NUM=%d" from position 21
int unit_count_43(ReplyContext& context);  // 0xD843: "D843M_NUM=%d" from position 17
int unit_settings(ReplyContext& context);  // 0xD847: signals 17.., 70.., 77.., 84.., 91.., 118.., 125.. and their disabled bytes
int unit_set_ack(ReplyContext& context);   // 0xD849 and 0xD883: "Setok:1;<identifier>" by command serial

}  // namespace analyser::group_d8
