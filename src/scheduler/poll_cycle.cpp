#include "scheduler/poll_cycle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "scheduler/encode.h"
#include "scheduler/poll_steps.h"

namespace scheduler {

namespace {

using protocol::Command;

// The only step while fullPoll is 0: the identifier list.
constexpr int kPinnedStep = static_cast<int>(index_of(Command::Identifiers)) + 1;
static_assert(index_of(Command::Identifiers) < kCycleLength, "the pinned request is a step of the cycle");

// Every request of the cycle expects a reply that the intake takes; a stand-in is a step that
// every block asks, found by its command, and each command is asked by one step only.
constexpr bool cycle_is_sound() {
    for (std::size_t i = 0; i < kCycleLength; ++i) {
        const PollStep& step = kSteps[i];
        if (protocol::facts(step.command).reply_cid1 == protocol::kNoRoute) return false;
        if (index_of(step.command) != i) return false;
        const std::size_t stand_in = index_of(step.stand_in);
        if (stand_in == kCycleLength || kSteps[stand_in].stand_in != step.stand_in) return false;
    }
    return protocol::facts(kClosingRow.command).reply_cid1 != protocol::kNoRoute && index_of(kClosingRow.command) == kCycleLength;
}
static_assert(cycle_is_sound(), "a poll step whose reply nothing would take, a repeated request or an unknown stand-in");

// By step, the request a block of another own index sends: the stand-ins resolved to their steps.
constexpr auto kOtherBlocksSteps = [] {
    std::array<const PollStep*, kCycleLength> steps{};
    for (std::size_t i = 0; i < kCycleLength; ++i) steps[i] = &kSteps[index_of(kSteps[i].stand_in)];
    return steps;
}();

const PollStep& step_for(int poll_step, std::uint8_t own_index) {
    const auto i = static_cast<unsigned>(poll_step) - 1;
    return own_index == 1 ? kSteps[i] : *kOtherBlocksSteps[i];
}

}  // namespace

Sent poll_cycle_turn(Request& request) {
    DeviceBlock& block = *request.block;
    // Wraps like the host's 32-bit counter instead of overflowing.
    block.pollStep = static_cast<std::int32_t>(static_cast<std::uint32_t>(block.pollStep) + 1u);
    if (block.fullPoll == 0) block.pollStep = kPinnedStep;

    const PollStep* step = &kClosingRow;
    if (static_cast<std::uint32_t>(block.pollStep) - 1u < kCycleLength) {
        step = &step_for(block.pollStep, request.own_index);
    } else {
        block.pollStep = 0;
    }
    static constexpr std::uint8_t kInfoFF[] = {0xFF};
    encode(request, step->command, 0, kInfoFF, step->info_ff ? 1u : 0u);
    return Sent::Request;
}

}  // namespace scheduler
