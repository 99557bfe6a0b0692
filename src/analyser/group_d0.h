// Replies of device group 0xD0: the unit's code (0xD043), a plain read (0xD044) and the list of
// identifiers that the device reports (0xD047), turned into a text for the host.
#pragma once

#include "analyser/decoder.h"

namespace analyser {

int decode_unit_code_d043(ReplyContext& ctx);
int accept_d044(ReplyContext& ctx);
int decode_identifiers_d047(ReplyContext& ctx);

}  // namespace analyser
