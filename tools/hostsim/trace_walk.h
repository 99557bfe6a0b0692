// The trace of a walking reply (0x4042, 0x4044, 0x4242, 0x8042): the records the walk passes,
// each with its position and length, and the own record's variables, so that the signal map's
// positions ("19 + w", "S + 6", ...) place the own record's fields as they do for fixed layouts.
// The walk is the test side's (testkit/walk.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/map_expression.h"

namespace hostsim {

// One row of the trace's table of INFO fields.
struct TracedField {
    long long position = 0;  // of its first character, from "~"
    int width = 0;           // bytes of INFO
    std::string raw, decoded, fills;
};

// The records of the reply `frame` (from "~") for the block with this deviceCode; the own
// record's variables go into `vars`, a walk cut short into `notes`. Nothing for another type.
std::vector<TracedField> trace_walk(std::string_view frame, std::uint16_t type, int device_code, testkit::MapVariables& vars,
                                    std::vector<std::string>& notes);

}  // namespace hostsim
