// Group 0xD0 replies: the unit's code, a plain read, and the list of identifiers that the device
// reports, turned into a text for the host.
#pragma once

#include "analyser/decoder.h"

namespace analyser::group_d0 {

int unit_code(ReplyContext& context);    // 0xD043: signal 16 from the own unit's code byte
int plain_read(ReplyContext& context);   // 0xD044: nothing to decode
int identifiers(ReplyContext& context);  // 0xD047: "PSetid..." identifier text

}  // namespace analyser::group_d0
