// The dissector behind --trace: every frame field by field, and the INFO of each reply and set
// command as fields with their character position (from "~" = 0), width, raw hex, decoded value
// and the signal they fill, all taken from the signal map. RTN codes are named.
#pragma once

#include <string>
#include <string_view>

#include "hostsim/catalogue.h"
#include "hostsim/host.h"

namespace hostsim {

// How the trace names a block's signals: numbered within the device, from `first`, the number of
// the block's slot 0 (150 for a device's second block), and on a bus with the device's code in
// front ("200:167"), as every other output and option of hostsim writes them.
struct SignalNaming {
    int first = 0;
    std::string device;  // the device's --device-code; empty in a run of one device
    std::string name(int slot) const;
};

// The INFO fields of a reply of this command type for the block with this deviceCode.
std::string trace_reply_fields(std::string_view reply, std::uint16_t type, int device_code, const SignalNaming& names,
                               const Catalogue& map);
// The INFO bytes of a set command and the setpoint they carry.
std::string trace_set_fields(std::string_view request, std::uint16_t tag_type, std::uint8_t serial, int device_code,
                             const SignalNaming& names, const Catalogue& map);

// The whole trace of one exchange: request and reply field by field (map may be nullptr: the
// frame's fields alone).
std::string format_trace(const Exchange& ex, int device_code, const SignalNaming& names, const Catalogue* map);

}  // namespace hostsim
