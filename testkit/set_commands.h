// The set commands as the test side reads them: which signal's set-request each one serves, the
// command type and serial it goes out with, and whether its reply names the signal in an
// acknowledgement. The fuzz harness, the set-request tests and the check of the signal map take
// them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "testkit/commands.h"

namespace testkit {

// The per-unit rungs serve units 0 to kSetUnits - 1: signal first_signal + u, serial first_serial + u.
inline constexpr int kSetUnits = 7;

struct SetRung {
    int first_signal;
    int units;  // kSetUnits for a per-unit rung, else 1
    std::uint16_t type;
    std::uint8_t first_serial;
};

// In the order the plug-in walks the set-requests: for each unit the per-unit rungs, then the
// global ones.
// clang-format off
inline constexpr SetRung kSetRungs[] = {
    {137, kSetUnits, 0xD849, 0x81},
    {17,  kSetUnits, 0xD849, 0x50},
    {29,  kSetUnits, 0xD883, 0x00},
    {111, kSetUnits, 0xD883, 0xF0},
    {84,  kSetUnits, 0xD849, 0x10},
    {91,  kSetUnits, 0xD849, 0x20},
    {118, kSetUnits, 0xD849, 0x40},
    {125, kSetUnits, 0xD849, 0x30},
    {1,   1,         0x4249, 0x82},
    {145, 1,         0x4249, 0xA9},
    {147, 1,         0x4249, 0xAA},
    {149, 1,         0x4249, 0xAB},
    {134, 1,         0x4249, 0x92},
    {3,   1,         0x8049, 0x80},
    {4,   1,         0x8049, 0x81},
};
// clang-format on

// The clock is set from its request file, not by a set-request rung; its acknowledgement names
// the clock signal whatever the serial.
struct ClockSet {
    int signal;
    std::uint16_t type;
    std::uint8_t serial;
};
inline constexpr ClockSet kClockSet{2, 0x424E, 0x01};

// The signals of the set-request rungs, in walk order.
const std::vector<int>& set_request_signals();

// True when some set-request rung serves signal n.
bool has_set_rung(int n);

// The acknowledged signal, or -1 when a reply to this type and serial acknowledges nothing.
int acknowledged_signal(std::uint16_t type, std::uint8_t serial);

// True for the command types whose replies are acknowledgements of a set command.
constexpr bool is_set_acknowledgement(std::uint16_t type) {
    const int i = command_index(type);
    return i >= 0 && kCommands[i].intake == Intake::Acknowledged;
}

namespace detail {

// Every rung names a set command, and a serial of one type serves one signal only.
constexpr bool rungs_fit() {
    for (const SetRung& r : kSetRungs) {
        if (command_index(r.type) < 0 || row(r.type).origin != Origin::SetRequest) return false;
        for (const SetRung& o : kSetRungs) {
            if (&o == &r || o.type != r.type) continue;
            if (r.first_serial < o.first_serial + o.units && o.first_serial < r.first_serial + r.units) return false;
        }
    }
    return is_set_acknowledgement(kClockSet.type);
}

}  // namespace detail

static_assert(detail::rungs_fit(), "a set rung of no set command, or two rungs sharing a serial");

}  // namespace testkit
