// Group 0xD0 replies: the unit's code and the list of identifiers that the device reports, turned
// into a text for the host. The identifier states have nothing to decode (the intake takes them).
#pragma once

#include "analyser/decoder.h"

namespace analyser::group_d0 {

namespace read {
void unit_codes(const ReplyContext& context);   // UnitCodes: signal 16 from the own unit's code byte
void identifiers(const ReplyContext& context);  // Identifiers: "PSetid..." identifier text
}  // namespace read

// The routes name these: each reader bound to the replies of family 0xD0.
inline constexpr FamilyDecoder<0xD0> unit_codes{read::unit_codes};
inline constexpr FamilyDecoder<0xD0> identifiers{read::identifiers};

}  // namespace analyser::group_d0
