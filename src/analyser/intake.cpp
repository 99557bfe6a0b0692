#include "analyser/intake.h"

#include <cstddef>
#include <cstring>

#include "analyser/decoder.h"
#include "analyser/families.h"
#include "analyser/table_writes.h"
#include "codec/frame.h"
#include "diagnostics/diagnostics.h"
#include "host/exchange_records.h"
#include "protocol/commands.h"
#include "protocol/frame_positions.h"

namespace analyser {

namespace {

using protocol::Command;

constexpr std::uint8_t kMissedRepliesAllowed = 2;

// ---- Gates beyond the CID1 comparison ----------------------------------------------------------
// The device's identifier list is taken by the block of unit 0 only.
bool first_unit(const ReplyContext& c) { return c.own_sub == 0; }
// The configuration read-back belongs to the first block of the first unit (own index 1).
bool configuration_block(const ReplyContext& c) { return c.own_index == 1 && c.own_sub == 0; }
// The station read-back must at least reach past its fixed fields.
bool station_reply(const ReplyContext& c) { return configuration_block(c) && c.reply.length() > protocol::kStationReplyAtLeast; }

// A reply that is taken as it comes: an acknowledgement, or a read with nothing to decode.
void take_as_it_comes(const ReplyContext&) {}
constexpr AnyReply nothing_to_decode{take_as_it_comes};

using Gate = bool (*)(const ReplyContext&);

struct Route {
    Command command;
    std::uint16_t type;  // the tag type of the command, looked up by the tag in flight
    Gate gate;           // further condition, or nullptr
    Decode decode;
};

// A route of command C to a decoder of the family its reply belongs to.
template <Command C, std::int16_t Family>
constexpr Route route(FamilyDecoder<Family> decoder, Gate gate = nullptr) {
    static_assert(Family == protocol::kAnyCid1 || Family == protocol::facts(C).reply_cid1,
                  "the decoder reads another family's replies than the command's");
    return {C, protocol::type_of(C), gate, decoder.decode};
}

// The request in flight -> who decodes its reply. The CID1 the reply must show is the command's
// (protocol/commands.h); a command type without a route is rejected.
// clang-format off
constexpr Route kRoutes[] = {
    route<Command::ModuleValues>(group40::module_values),
    route<Command::ModuleStates>(group40::module_states),
    route<Command::ClockRead>(group40::clock_read),
    route<Command::ModuleModes>(group41::module_modes),
    route<Command::ModuleAlarms>(group41::module_alarms),
    route<Command::UnitValues>(group42::unit_values),
    route<Command::UnitStates>(group42::unit_states),
    route<Command::Parameters>(group42::parameters),
    route<Command::ParameterSet>(acknowledge_set_command),
    route<Command::ClockSet>(acknowledge_set_command),
    route<Command::BatteryIdentifiers>(battery::identifiers),
    route<Command::BatteryStates>(battery::states),
    route<Command::BatteryParameters>(battery::parameters),
    route<Command::DeviceValues>(group80::device_values),
    route<Command::DeviceState>(group80::device_state),
    route<Command::UnitCodes>(group_d0::unit_codes),
    route<Command::IdentifierStates>(nothing_to_decode),
    route<Command::Identifiers>(group_d0::identifiers, first_unit),
    route<Command::NetworkReadBack>(read_back::network, configuration_block),
    route<Command::StationReadBack>(read_back::station, station_reply),
    route<Command::UnitCount>(group_d8::unit_count),
    route<Command::UnitCountShort>(group_d8::unit_count_short),
    route<Command::UnitSettings>(group_d8::unit_settings),
    route<Command::UnitSet>(acknowledge_set_command),
    route<Command::UnitDecimalSet>(acknowledge_set_command),
    route<Command::KeyForward>(nothing_to_decode),
    route<Command::NetworkSet>(nothing_to_decode),
    route<Command::LocalNetworkSet>(nothing_to_decode),
    route<Command::StationSet>(nothing_to_decode),
    route<Command::UnitSettingsCheck>(nothing_to_decode),
};
// clang-format on

// Every command that expects its reply taken has exactly one route, and the one whose reply is
// refused has none. Every request that can go out (poll step, set command, request file) is a
// catalogue command, so each of them is answered by the table above or refused on purpose.
constexpr bool routes_agree_with_catalogue() {
    for (const protocol::CommandFacts& f : protocol::kCatalogue) {
        int routes = 0;
        for (const Route& r : kRoutes) routes += r.command == f.command ? 1 : 0;
        if (routes != (f.reply_cid1 == protocol::kNoRoute ? 0 : 1)) return false;
    }
    return true;
}
static_assert(routes_agree_with_catalogue(), "a command without its one route, or a route too many");

const Route* route_for(std::uint16_t type) {
    for (const Route& r : kRoutes)
        if (r.type == type) return &r;
    return nullptr;
}

// The two common faults of a received reply: one stray byte before "~", one byte after the CR.
std::uint32_t repair(char* rx, std::uint32_t length) {
    if (length >= protocol::kShortestFrame && rx[0] != protocol::kSoi && rx[1] == protocol::kSoi) {
        std::memmove(rx, rx + 1, length - 1);
        --length;
    }
    if (length >= protocol::kShortestFrame && rx[0] == protocol::kSoi && rx[length - 2] == protocol::kEoi) --length;
    return length;
}

}  // namespace

Analysis DataAnalyse_0960(DeviceBlock* block, PortBuffers* port, SerialSettings* serial, char* result_text, Effects& effects) {
    effects.unit_clock[0] = '\0';
    const int timeout_delay = block->timeoutDelay;
    result_text[0] = '\0';
    diagnostics::diag("\r\n0560--TIME_OUT-DLY-%d-%d\r\n", timeout_delay, block->timeoutCount);
    if (block->timeoutCount > kMissedRepliesAllowed) {
        diagnostics::diag("\r\n0560--TIME_OUT-DLY-%d-%d\r\n", timeout_delay, block->timeoutCount);
        host::Bauset(serial, 9600, 8, 1, 0);
        block->timeoutCount = 0;
        return Analysis::SerialFallback;
    }

    const int own = host::Check_OwnData(block, block->commandTag);
    diagnostics::diag("MY_OWN_ID:%d\r\n", own);
    if (own < 0) return Analysis::NotOurs;

    const std::uint8_t command_serial = host::tag_serial(block->commandTag);
    const std::uint16_t type = host::tag_type(block->commandTag);
    diagnostics::diag("CMD_SERIAL=%02x CMD_TYPE=%04x\r\n", command_serial, type);

    char* rx = port->receiveArea;
    // A count beyond the area is the host's fault; nothing past the area is ever looked at.
    if (port->receiveLength > host::kReceiveAreaSize) port->receiveLength = host::kReceiveAreaSize;
    const std::uint32_t length = port->receiveLength = repair(rx, port->receiveLength);

    if (length < protocol::kShortestFrame || rx[0] != protocol::kSoi || rx[length - 1] != protocol::kEoi) return Analysis::NoFrame;
    if (length < protocol::kShortestReply) return Analysis::Rejected;
    if (codec::CheckSum(rx + 1, static_cast<int>(length) - 2) != 0) return Analysis::Rejected;
    if (rx[protocol::kRtnAt] != '0' || rx[protocol::kRtnAt + 1] != '0') {
        diagnostics::diag("\r\n0560-------:rtn error");
        return Analysis::Rejected;
    }

    block->timeoutCount = 0;
    block->failCount = 0;
    block->failFlag = 0;
    // Spaces are rare: memchr finds them, or their absence, far faster than a test per byte.
    for (char* p = rx; (p = static_cast<char*>(std::memchr(p, ' ', length - static_cast<std::uint32_t>(p - rx)))) != nullptr;) *p++ = '0';
    diagnostics::diag("CMD_TYPE=%04x\r\n", type);

    const Route* route = route_for(type);
    if (route == nullptr) return Analysis::Rejected;
    const Reply reply(rx, length);
    const std::int16_t expected_cid1 = protocol::facts(route->command).reply_cid1;
    if (expected_cid1 != protocol::kAnyCid1 && reply.byte_at(protocol::kCid1At) != expected_cid1) return Analysis::Rejected;
    TextBuilder text(result_text, host::kResultTextSize);
    const ReplyContext context{reply, block,  static_cast<std::uint8_t>(own), host::Read_Own_INDEX(block), command_serial, route->command,
                               text,  effects};
    if (route->gate != nullptr && !route->gate(context)) return Analysis::Rejected;
    route->decode(context);
    return Analysis::Taken;
}

}  // namespace analyser
