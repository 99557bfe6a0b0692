// Group 0xD0 replies: the unit's code, a plain read, and the list of identifiers that the device
// reports, turned into a text for the host.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group_d0 {

void unit_codes(const ReplyContext& context);         // UnitCodes: signal 16 from the own unit's code byte
void identifier_states(const ReplyContext& context);  // IdentifierStates: nothing to decode
void identifiers(const ReplyContext& context);        // Identifiers: "PSetid..." identifier text

}  // namespace analyser::group_d0
