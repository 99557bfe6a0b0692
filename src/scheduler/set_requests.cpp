#include "scheduler/set_requests.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "host/device_block.h"
#include "diagnostics/diagnostics.h"
#include "protocol/set_commands.h"
#include "scheduler/encode.h"
#include "scheduler/poll_steps.h"
#include "scheduler/setpoint.h"

namespace scheduler {

namespace {

using protocol::CodeMap;
using protocol::Field;
using protocol::Layout;
using protocol::Piece;
using protocol::SetCommand;

std::optional<std::int32_t> apply(const CodeMap& codes, std::int32_t v) {
    for (std::uint8_t i = 0; i < codes.count; ++i) {
        if (codes.from_to[i][0] == v) return codes.from_to[i][1];
    }
    if (codes.others_dropped) return std::nullopt;
    return v;
}

void print(protocol::Print what, std::int32_t v) {
    switch (what) {
        case protocol::Print::None: return;
        case protocol::Print::Value17: diagnostics::diag("17SetValue=%d\r\n", v); return;
        case protocol::Print::Global: diagnostics::diag("sssssssss%d\r\n", v); return;
    }
}

// ---- The walk ----------------------------------------------------------------------------------

std::uint32_t lay_out(const Layout& layout, std::int32_t v, unsigned u, std::uint8_t own_index, std::uint8_t* out) {
    std::uint32_t n = 0;
    for (const Field& f : layout) {
        switch (f.piece) {
            case Piece::End: return n;
            case Piece::Byte: out[n++] = f.arg; break;
            case Piece::Own: out[n++] = own_index; break;
            case Piece::UnitPlus: out[n++] = static_cast<std::uint8_t>(u + f.arg); break;
            case Piece::UnitSlot: out[n++] = static_cast<std::uint8_t>(16 * u + f.arg); break;
            case Piece::Low8: out[n++] = low_8(v); break;
            case Piece::Below240: out[n++] = v >= 0 && v <= 239 ? 0x00 : 0xFF; break;
            case Piece::Pair:
            case Piece::DecimalPair: {
                const BytePair p = f.piece == Piece::Pair ? byte_pair(v) : decimal_pair(v);
                out[n++] = p.first;
                out[n++] = p.second;
                break;
            }
        }
    }
    return n;
}

// ---- Where the poll cycle goes on -------------------------------------------------------------

// By row of a set-command table, the pollStep it leaves: the step before the one that asks its
// read-back, so that the next turn reads the setting back.
template <std::size_t N>
constexpr std::array<std::int32_t, N> poll_steps_of(const SetCommand (&table)[N]) {
    std::array<std::int32_t, N> steps{};
    for (std::size_t i = 0; i < N; ++i) steps[i] = poll_step_before(table[i].then);
    return steps;
}
constexpr auto kUnitPollSteps = poll_steps_of(protocol::kUnitCommands);
constexpr auto kGlobalPollSteps = poll_steps_of(protocol::kGlobalCommands);

constexpr bool read_backs_are_polled(const auto& steps) {
    for (const std::int32_t s : steps)
        if (s < 0 || static_cast<std::size_t>(s) >= kCycleLength) return false;
    return true;
}
static_assert(read_backs_are_polled(kUnitPollSteps) && read_backs_are_polled(kGlobalPollSteps),
              "a set command is read back by a request that no poll step asks");

// Takes the request of command c for unit u when it is pending: Sent::SetCommand when it went
// out, then pollStep left so that the next turn asks the read-back; Sent::Nothing when none was
// pending or it was dropped.
Sent take(Request& request, const SetCommand& c, unsigned u, std::int32_t poll_step) {
    SignalRecord& signal = host::signal(request.block, c.signal + static_cast<int>(u));
    if (signal.setRequest != 1) return Sent::Nothing;
    signal.setRequest = 0;
    const std::optional<std::int32_t> v = apply(*c.codes, derive(signal.setpoint, c.way));
    if (!v) return Sent::Nothing;
    print(c.print, *v);

    std::uint8_t info[protocol::kMaxFields * 2] = {};
    const std::uint32_t length = lay_out(c.info, *v, u, request.own_index, info);
    encode(request, c.command, static_cast<std::uint8_t>(c.serial + u), info, length);
    request.block->pollStep = poll_step;
    return Sent::SetCommand;
}

}  // namespace

Sent unit_set_requests(Request& request) {
    for (unsigned u = 0; u < protocol::kUnits; ++u) {
        for (std::size_t i = 0; i < std::size(protocol::kUnitCommands); ++i) {
            const Sent result = take(request, protocol::kUnitCommands[i], u, kUnitPollSteps[i]);
            if (result != Sent::Nothing) return result;
        }
    }
    return Sent::Nothing;
}

Sent global_set_requests(Request& request) {
    for (std::size_t i = 0; i < std::size(protocol::kGlobalCommands); ++i) {
        const Sent result = take(request, protocol::kGlobalCommands[i], 0, kGlobalPollSteps[i]);
        if (result != Sent::Nothing) return result;
    }
    return Sent::Nothing;
}

}  // namespace scheduler
