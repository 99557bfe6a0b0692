#include "scheduler/poll_cycle.h"

#include <array>

#include "scheduler/encode.h"

namespace scheduler {

namespace {

using protocol::Command;

// Step -> request. Rows 11 and 20 are asked only by a block whose own index is 1; any other
// block sends the request of the stand-in step and pollStep stays where it is.
//
//                        command                       INFO FF  stand-in
// clang-format off
constexpr std::array<PollStep, 21> kSteps{{
    /*  1 */ {Command::ModuleValues,       true,  0},
    /*  2 */ {Command::UnitValues,         true,  0},
    /*  3 */ {Command::Parameters,         false, 0},
    /*  4 */ {Command::BatteryIdentifiers, true,  0},
    /*  5 */ {Command::ModuleAlarms,       true,  0},
    /*  6 */ {Command::BatteryParameters,  false, 0},
    /*  7 */ {Command::ClockRead,          false, 0},
    /*  8 */ {Command::UnitCount,          true,  0},
    /*  9 */ {Command::UnitCountShort,     true,  0},
    /* 10 */ {Command::UnitSettings,       true,  0},
    /* 11 */ {Command::NetworkReadBack,    false, 12},
    /* 12 */ {Command::Identifiers,        false, 0},
    /* 13 */ {Command::IdentifierStates,   true,  0},
    /* 14 */ {Command::UnitStates,         true,  0},
    /* 15 */ {Command::ModuleStates,       true,  0},
    /* 16 */ {Command::BatteryStates,      true,  0},
    /* 17 */ {Command::UnitCodes,          true,  0},
    /* 18 */ {Command::DeviceState,        true,  0},
    /* 19 */ {Command::UnitSettingsCheck,  true,  0},
    /* 20 */ {Command::StationReadBack,    false, 21},
    /* 21 */ {Command::ModuleModes,        true,  0},
}};
// clang-format on
// Any other pollStep (0, 22 and above, negative): pollStep back to 0, then this request.
constexpr PollStep kClosingRow{Command::DeviceValues, true, 0};

// Every request of the cycle expects a reply that the intake takes.
constexpr bool all_answered() {
    for (const PollStep& step : kSteps)
        if (protocol::facts(step.command).reply_cid1 == protocol::kNoRoute) return false;
    return protocol::facts(kClosingRow.command).reply_cid1 != protocol::kNoRoute;
}
static_assert(all_answered(), "a poll step whose reply nothing would take");

constexpr int kPinnedStep = 12;  // the only step while fullPoll is 0

const PollStep& step_for(int poll_step, std::uint8_t own_index) {
    const PollStep& row = kSteps[static_cast<unsigned>(poll_step) - 1];
    if (row.stand_in != 0 && own_index != 1) return kSteps[static_cast<unsigned>(row.stand_in) - 1];
    return row;
}

}  // namespace

Sent poll_cycle_turn(Request& request) {
    DeviceBlock& block = *request.block;
    // Wraps like the host's 32-bit counter instead of overflowing.
    block.pollStep = static_cast<std::int32_t>(static_cast<std::uint32_t>(block.pollStep) + 1u);
    if (block.fullPoll == 0) block.pollStep = kPinnedStep;

    const PollStep* step = &kClosingRow;
    if (static_cast<std::uint32_t>(block.pollStep) - 1u < kSteps.size()) {
        step = &step_for(block.pollStep, request.own_index);
    } else {
        block.pollStep = 0;
    }
    static constexpr std::uint8_t kInfoFF = 0xFF;
    encode(request, step->command, 0, &kInfoFF, step->info_ff ? 1u : 0u);
    return Sent::Request;
}

}  // namespace scheduler
