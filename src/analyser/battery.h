// Battery group (0x46) replies: unit identifiers and values, unit states, two parameters.
#pragma once

#include "analyser/decoder.h"

namespace analyser::battery {

namespace read {
void identifiers(const ReplyContext& context);  // BatteryIdentifiers: identifier list, signals 65, 66, 12
void states(const ReplyContext& context);       // BatteryStates: signals 105, 104, 99, 101, 102, 103, 106
void parameters(const ReplyContext& context);   // BatteryParameters: signals 3, 4
}  // namespace read

// The routes name these: each reader bound to the replies of family 0x46.
inline constexpr FamilyDecoder<0x46> identifiers{read::identifiers};
inline constexpr FamilyDecoder<0x46> states{read::states};
inline constexpr FamilyDecoder<0x46> parameters{read::parameters};

}  // namespace analyser::battery
