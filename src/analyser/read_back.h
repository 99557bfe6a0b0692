// The configuration read-back: the device's network configuration (0xD583) and station
// description (0xD58C), turned into texts for the host. The console copy of each text shows every
// password as three asterisks; resultText keeps them.
#pragma once

#include "analyser/decoder.h"

namespace analyser {

int decode_network_d583(ReplyContext& ctx);
int decode_station_d58c(ReplyContext& ctx);

}  // namespace analyser
