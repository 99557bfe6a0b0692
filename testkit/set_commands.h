// The set commands as the test side reads them: which signal's set-request each one serves, the
// command type and serial it goes out with, whether its reply names the signal in an
// acknowledgement, and the poll request that reads it back. The fuzz harness, the set-request tests and the check of the signal map take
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
    std::uint16_t then;  // the poll request that reads the setting back: the cycle goes on with it
};

// In the order the plug-in walks the set-requests: for each unit the per-unit rungs, then the
// global ones.
//  signal units      type    serial then
// clang-format off
inline constexpr SetRung kSetRungs[] = {
    {137, kSetUnits, 0xD849, 0x81, 0xD843},
    {17,  kSetUnits, 0xD849, 0x50, 0xD847},
    {29,  kSetUnits, 0xD883, 0x00, 0xD88A},
    {111, kSetUnits, 0xD883, 0xF0, 0xD88A},
    {84,  kSetUnits, 0xD849, 0x10, 0xD843},
    {91,  kSetUnits, 0xD849, 0x20, 0xD843},
    {118, kSetUnits, 0xD849, 0x40, 0xD847},
    {125, kSetUnits, 0xD849, 0x30, 0xD847},
    {1,   1,         0x4249, 0x82, 0x4247},
    {145, 1,         0x4249, 0xA9, 0x4247},
    {147, 1,         0x4249, 0xAA, 0x4247},
    {149, 1,         0x4249, 0xAB, 0x4247},
    {134, 1,         0x4249, 0x92, 0x4247},
    {3,   1,         0x8049, 0x80, 0x4647},
    {4,   1,         0x8049, 0x81, 0x4647},
};
// clang-format on

// The pollStep a block holds after the rung's command went out: the step before its read-back's,
// so that the next turn asks the read-back.
constexpr int poll_step_after_set(const SetRung& r) { return step_of(r.then) - 1; }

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

// The rung that serves signal n and n's unit in it (0 for a global rung), or nullptr.
struct RungOf {
    const SetRung* rung;
    int unit;
};
RungOf rung_of(int n);

// The acknowledged signal, or -1 when a reply to this type and serial acknowledges nothing.
int acknowledged_signal(std::uint16_t type, std::uint8_t serial);

// True for the command types whose replies are acknowledgements of a set command.
constexpr bool is_set_acknowledgement(std::uint16_t type) {
    const int i = command_index(type);
    return i >= 0 && kCommands[i].intake == Intake::Acknowledged;
}

namespace detail {

// Every rung names a set command read back by a step of the poll cycle, and a serial of one type
// serves one signal only.
constexpr bool rungs_fit() {
    for (const SetRung& r : kSetRungs) {
        if (command_index(r.type) < 0 || row(r.type).origin != Origin::SetRequest) return false;
        if (step_of(r.then) == 0) return false;
        for (const SetRung& o : kSetRungs) {
            if (&o == &r || o.type != r.type) continue;
            if (r.first_serial < o.first_serial + o.units && o.first_serial < r.first_serial + r.units) return false;
        }
    }
    return is_set_acknowledgement(kClockSet.type);
}

}  // namespace detail

static_assert(detail::rungs_fit(), "a set rung of no set command, read back by no poll step, or two rungs sharing a serial");

}  // namespace testkit
