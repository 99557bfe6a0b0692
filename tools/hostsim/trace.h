// The dissector behind --trace: every frame field by field, and the INFO of each reply and set
// command as fields with their character position (from "~" = 0), width, raw hex, decoded value
// and the signal they fill, all taken from the signal map. RTN codes are named.
#pragma once

#include <string>
#include <string_view>

#include "hostsim/catalogue.h"
#include "hostsim/host.h"

namespace hostsim {

// The name of a reply's return code ("00 ok", "04 CID1/CID2 not served", ...).
std::string rtn_name(unsigned rtn);

// The INFO fields of a reply of this command type for the block with this deviceCode. Signals
// are numbered within the device: first_signal is the number of the block's slot 0 (150 for a
// device's second block).
std::string trace_reply_fields(std::string_view reply, std::uint16_t type, int device_code, int first_signal, const Catalogue& map);
// The INFO bytes of a set command and the setpoint they carry.
std::string trace_set_fields(std::string_view request, std::uint16_t tag_type, std::uint8_t serial, int device_code, int first_signal,
                             const Catalogue& map);

// The whole trace of one exchange: request and reply field by field (map may be nullptr: the
// frame's fields alone).
std::string format_trace(const Exchange& ex, int device_code, int first_signal, const Catalogue* map);

}  // namespace hostsim
