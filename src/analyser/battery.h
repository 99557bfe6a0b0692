// Battery group (0x46) replies: unit identifiers and values, unit states, two parameters.
#pragma once

#include "analyser/decoder.h"

namespace analyser::battery {

void identifiers(const ReplyContext& context);  // BatteryIdentifiers: identifier list, signals 65, 66, 12
void states(const ReplyContext& context);       // BatteryStates: signals 105, 104, 99, 101, 102, 103, 106
void parameters(const ReplyContext& context);   // BatteryParameters: signals 3, 4

}  // namespace analyser::battery
