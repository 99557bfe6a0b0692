#include "scheduler/set_requests.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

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

// The first matching pair wins. A value without a pair passes through unchanged unless the table
// drops the others, in which case the empty result tells take to send nothing.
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
        case protocol::Print::Value17: diagnostics::line<"17SetValue=%d\r\n">(v); return;
        case protocol::Print::Global: diagnostics::line<"sssssssss%d\r\n">(v); return;
    }
}

// ---- The walk ----------------------------------------------------------------------------------

std::uint32_t lay_out(const Layout& layout, std::int32_t v, unsigned u, std::uint8_t own_index, std::uint8_t* out) {
    // n counts bytes, not fields: with v = 300, Pair writes 01 2C and DecimalPair writes 03 00. So
    // out needs room for two bytes per field.
    std::uint32_t n = 0;
    for (const Field& f : layout) {
        switch (f.piece) {
            case Piece::End: return n;
            case Piece::Byte: out[n++] = f.arg; break;
            case Piece::Own: out[n++] = own_index; break;
            case Piece::UnitPlus: out[n++] = static_cast<std::uint8_t>(u + f.arg); break;
            // The unit goes in the high four bits: unit 3 with arg 2 gives 50, or 0x32.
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

// ---- The order they are looked at, spelt out when the library is compiled ----------------------

// A set-request to look at: where its signal's setRequest lies, in bytes from the start of the
// block passed in (host/device_block.h's addressing), and which command of its table and which
// unit it stands for.
struct Pending {
    std::uint32_t at;
    std::uint8_t command;
    std::uint8_t unit;
};

constexpr std::uint32_t set_request_at(int n) {
    return static_cast<std::uint32_t>(host::block_index_of(n) * sizeof(DeviceBlock) + offsetof(DeviceBlock, signal) +
                                      host::slot_of(n) * sizeof(SignalRecord) + offsetof(SignalRecord, setRequest));
}

template <unsigned Units, std::size_t N>
constexpr auto walk_of(const SetCommand (&commands)[N]) {
    std::array<Pending, N * Units> out{};
    std::size_t k = 0;
    for (unsigned u = 0; u < Units; ++u) {
        for (std::size_t i = 0; i < N; ++i) {
            out[k++] = {set_request_at(commands[i].signal + static_cast<int>(u)), static_cast<std::uint8_t>(i),
                        static_cast<std::uint8_t>(u)};
        }
    }
    return out;
}

// Per-unit requests unit by unit, all commands of unit u before any of unit u + 1.
constexpr auto kUnitWalk = walk_of<protocol::kUnits>(protocol::kUnitCommands);
constexpr auto kGlobalWalk = walk_of<1>(protocol::kGlobalCommands);

// The index of the first pending request of a walk, or its length: the flags read one by one,
// each test an instruction or two with the flag's place spelt out in it (what an idle call pays
// for the walk).
template <const auto& Walk, std::size_t... I>
std::size_t first_pending(const std::uint8_t* records, std::index_sequence<I...>) {
    std::size_t found = sizeof...(I);  // what stays when none is pending
    // cppcheck-suppress redundantInitialization ; the fold assigns only at a pending flag
    static_cast<void>(((records[Walk[I].at] == 1 && ((found = I), true)) || ...));
    return found;
}

// Looks at the walk in order; takes the first pending request that goes out. commands and
// poll_steps: the table the walk was spelt out of, and its pollSteps by row.
template <const auto& Walk, std::size_t M>
Sent walk(Request& request, const SetCommand* commands, const std::array<std::int32_t, M>& poll_steps) {
    constexpr std::size_t kLength = Walk.size();
    const auto* const records = reinterpret_cast<const std::uint8_t*>(request.block);
    for (std::size_t i = first_pending<Walk>(records, std::make_index_sequence<kLength>{}); i < kLength; ++i) {
        const Pending& p = Walk[i];
        if (records[p.at] != 1) continue;
        const Sent result = take(request, commands[p.command], p.unit, poll_steps[p.command]);
        if (result != Sent::Nothing) return result;
    }
    return Sent::Nothing;
}

}  // namespace

Sent unit_set_requests(Request& request) { return walk<kUnitWalk>(request, protocol::kUnitCommands, kUnitPollSteps); }

Sent global_set_requests(Request& request) { return walk<kGlobalWalk>(request, protocol::kGlobalCommands, kGlobalPollSteps); }

}  // namespace scheduler
