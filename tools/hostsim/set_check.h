// Set-requests as a field engineer raises them: a setpoint is checked against the signal map
// before anything goes out (what became of each one raised: fates.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/host.h"

namespace hostsim {

// A setpoint that may be sent, or why not.
struct SetpointCheck {
    double value = 0;
    std::string error;  // empty when the setpoint may be sent
    // Said, not refused: the setpoint reaches the device as another value, since the plug-in
    // truncates setpoint x scale (1.15 x 100 gives 114, sent as 1.14).
    std::string note;
    bool ok() const { return error.empty(); }
};

// Checks the setpoint text for slot `slot` of the block with this deviceCode: a plain decimal
// number (no NaN, no infinity, no hex), a signal the map lists as settable by the host, one of
// its allowed values or inside the range that its set command carries and its read-back shows.
// A signal the view shows as an alarm or a state whose set command writes a setting is refused
// with what would be written: --unchecked-set sends it.
// The error names the signal, the value and the range; the note says when a setpoint in range
// goes out as another value.
SetpointCheck check_setpoint(const Catalogue& map, int device_code, int slot, std::string_view text);

// A setpoint as given, for --unchecked-set: a decimal number, NaN or an infinity (no hex).
SetpointCheck parse_unchecked_setpoint(std::string_view text);

// What a setpoint becomes on the line, by the set command's rule in the map: the value the
// plug-in converts it to (the setpoint x multiply, truncated, saturating, wrapped to 16 bits where
// the rule says so), the INFO bytes that carry it and the setpoint the device reads back from
// them. Empty info when the map gives the command no INFO bytes.
struct Carried {
    std::vector<unsigned> info;
    std::optional<double> value;  // what the device reads, nullopt when the encoding is not known
};
Carried carried_setpoint(const SetRule& rule, double setpoint, unsigned own_index);
// The setpoint that INFO bytes carry, by the rule's encoding and multiply; nullopt when unknown.
std::optional<double> carried_value(const SetRule& rule, const std::vector<unsigned>& info);

// For --unchecked-set, said before the line is opened: what the device will read.
std::string unchecked_note(const Catalogue* map, int device_code, int slot, double setpoint);

}  // namespace hostsim
