// Group 0x42 replies: unit values, unit states and parameters, and the acknowledgements of the
// parameter and clock settings.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group42 {

int unit_values(ReplyContext& context);        // 0x4242: signals 8, 9
int unit_states(ReplyContext& context);        // 0x4244: signals 107, 108, 53..59 and their disabled bytes
int parameters(ReplyContext& context);         // 0x4247: signals 1, 133, 134, 144..149
int parameter_set_ack(ReplyContext& context);  // 0x4249: "Setok:1;<identifier>" by command serial
int clock_set_ack(ReplyContext& context);      // 0x424E: "Setok:1;<identifier of signal 2>"

}  // namespace analyser::group42
