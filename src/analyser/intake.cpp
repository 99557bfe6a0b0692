#include "analyser/intake.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "analyser/battery.h"
#include "analyser/decoder.h"
#include "analyser/group40.h"
#include "analyser/group41.h"
#include "analyser/group42.h"
#include "analyser/group80.h"
#include "analyser/group_d0.h"
#include "analyser/group_d8.h"
#include "analyser/read_back.h"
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
void nothing_to_decode(const ReplyContext&) {}

using Gate = bool (*)(const ReplyContext&);

struct Route {
    Command command;
    Gate gate;  // further condition, or nullptr
    Decoder decode;
};

// The request in flight -> who decodes its reply. The CID1 the reply must show is the command's
// (protocol/commands.h); a command type without a route is rejected.
// clang-format off
constexpr Route kRoutes[] = {
    // command                      gate                 decoder
    {Command::ModuleValues,         nullptr,             group40::module_values},
    {Command::ModuleStates,         nullptr,             group40::module_states},
    {Command::ClockRead,            nullptr,             group40::clock_read},
    {Command::ModuleModes,          nullptr,             group41::module_modes},
    {Command::ModuleAlarms,         nullptr,             group41::module_alarms},
    {Command::UnitValues,           nullptr,             group42::unit_values},
    {Command::UnitStates,           nullptr,             group42::unit_states},
    {Command::Parameters,           nullptr,             group42::parameters},
    {Command::ParameterSet,         nullptr,             acknowledge_set_command},
    {Command::ClockSet,             nullptr,             acknowledge_set_command},
    {Command::BatteryIdentifiers,   nullptr,             battery::identifiers},
    {Command::BatteryStates,        nullptr,             battery::states},
    {Command::BatteryParameters,    nullptr,             battery::parameters},
    {Command::DeviceValues,         nullptr,             group80::device_values},
    {Command::DeviceState,          nullptr,             group80::device_state},
    {Command::UnitCodes,            nullptr,             group_d0::unit_codes},
    {Command::IdentifierStates,     nullptr,             nothing_to_decode},
    {Command::Identifiers,          first_unit,          group_d0::identifiers},
    {Command::NetworkReadBack,      configuration_block, read_back::network},
    {Command::StationReadBack,      station_reply,       read_back::station},
    {Command::UnitCount,            nullptr,             group_d8::unit_count},
    {Command::UnitCountShort,       nullptr,             group_d8::unit_count_short},
    {Command::UnitSettings,         nullptr,             group_d8::unit_settings},
    {Command::UnitSet,              nullptr,             acknowledge_set_command},
    {Command::UnitDecimalSet,       nullptr,             acknowledge_set_command},
    {Command::KeyForward,           nullptr,             nothing_to_decode},
    {Command::NetworkSet,           nullptr,             nothing_to_decode},
    {Command::LocalNetworkSet,      nullptr,             nothing_to_decode},
    {Command::StationSet,           nullptr,             nothing_to_decode},
    {Command::UnitSettingsCheck,    nullptr,             nothing_to_decode},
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

// The tag types of the routes, in their order, for the lookup by the tag in flight.
constexpr auto kRouteTypes = [] {
    std::array<std::uint16_t, std::size(kRoutes)> types{};
    for (std::size_t i = 0; i < types.size(); ++i) types[i] = protocol::type_of(kRoutes[i].command);
    return types;
}();

const Route* route_for(std::uint16_t type) {
    for (std::size_t i = 0; i < kRouteTypes.size(); ++i)
        if (kRouteTypes[i] == type) return &kRoutes[i];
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

Analysis DataAnalyse_0960(DeviceBlock* block, PortBuffers* port, SerialSettings* serial, char* result_text) {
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
    const ReplyContext context{reply,          block, static_cast<std::uint8_t>(own), host::Read_Own_INDEX(block), command_serial,
                               route->command, text};
    if (route->gate != nullptr && !route->gate(context)) return Analysis::Rejected;
    route->decode(context);
    return Analysis::Taken;
}

}  // namespace analyser
