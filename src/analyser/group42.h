// Group 0x42 replies: unit values, unit states and parameters. The acknowledgements of the
// parameter and clock settings come from the set-command table (analyser/table_writes.h).
#pragma once

#include "analyser/decoder.h"

namespace analyser::group42 {

namespace read {
void unit_values(const ReplyContext& context);  // UnitValues: signals 8, 9
void unit_states(const ReplyContext& context);  // UnitStates: signals 107, 108, 53..59 and their disabled bytes
void parameters(const ReplyContext& context);   // Parameters: signals 1, 133, 134, 144..149
}  // namespace read

// The routes name these: each reader bound to the replies of family 0x42.
inline constexpr FamilyDecoder<0x42> unit_values{read::unit_values};
inline constexpr FamilyDecoder<0x42> unit_states{read::unit_states};
inline constexpr FamilyDecoder<0x42> parameters{read::parameters};

}  // namespace analyser::group42
