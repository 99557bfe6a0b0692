// The steps of the poll cycle: which request each pollStep asks, in order. The poll cycle walks
// them; a set command goes on with the step that reads its setting back, found here by command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "protocol/commands.h"

namespace scheduler {

using protocol::Command;

struct PollStep {
    Command command;
    bool info_ff;      // INFO is the one byte 0xFF; otherwise INFO is empty
    Command stand_in;  // for a block whose own index is not 1, the request that goes instead;
                       // the step's own command when every block asks it
};

constexpr PollStep every_block(Command command, bool info_ff) { return {command, info_ff, command}; }
// A request only a block of own index 1 asks: any other block sends the stand-in's request
// (a step of the cycle) and pollStep stays where it is.
constexpr PollStep first_block_only(Command command, bool info_ff, Command stand_in) { return {command, info_ff, stand_in}; }

// pollStep 1, 2, ... -> request, in this order.
//
//                   command                      INFO FF  stand-in
// clang-format off
inline constexpr PollStep kSteps[] = {
    every_block(     Command::ModuleValues,       true),
    every_block(     Command::UnitValues,         true),
    every_block(     Command::Parameters,         false),
    every_block(     Command::BatteryIdentifiers, true),
    every_block(     Command::ModuleAlarms,       true),
    every_block(     Command::BatteryParameters,  false),
    every_block(     Command::ClockRead,          false),
    every_block(     Command::UnitCount,          true),
    every_block(     Command::UnitCountShort,     true),
    every_block(     Command::UnitSettings,       true),
    first_block_only(Command::NetworkReadBack,    false,   Command::Identifiers),
    every_block(     Command::Identifiers,        false),
    every_block(     Command::IdentifierStates,   true),
    every_block(     Command::UnitStates,         true),
    every_block(     Command::ModuleStates,       true),
    every_block(     Command::BatteryStates,      true),
    every_block(     Command::UnitCodes,          true),
    every_block(     Command::DeviceState,        true),
    every_block(     Command::UnitSettingsCheck,  true),
    first_block_only(Command::StationReadBack,    false,   Command::ModuleModes),
    every_block(     Command::ModuleModes,        true),
};
// clang-format on
inline constexpr std::size_t kCycleLength = std::size(kSteps);
// Any other pollStep (0, past the cycle, negative): pollStep back to 0, then this request.
inline constexpr PollStep kClosingRow = every_block(Command::DeviceValues, true);

// The step that asks command c: its index in kSteps, or kCycleLength when none does.
constexpr std::size_t index_of(Command c) {
    std::size_t i = 0;
    while (i < kCycleLength && kSteps[i].command != c) ++i;
    return i;
}

// The pollStep a block holds after a set command whose setting command c reads back: the next
// turn counts up to the step that asks c.
constexpr std::int32_t poll_step_before(Command c) { return static_cast<std::int32_t>(index_of(c)); }

}  // namespace scheduler
