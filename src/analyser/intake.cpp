#include "analyser/intake.h"

#include <cstddef>
#include <cstring>

#include "analyser/decoder.h"
#include "analyser/families.h"
#include "codec/frame.h"
#include "diagnostics/diagnostics.h"
#include "host/exchange_records.h"
#include "protocol/commands.h"
#include "protocol/frame_positions.h"

namespace analyser {

namespace {

using protocol::Command;

constexpr std::uint8_t kMissedRepliesAllowed = 2;

struct Route {
    Command command;
    std::uint16_t type;      // the tag type of the command, looked up by the tag in flight
    const Decoder* decoder;  // with its gate, if any
};

// The request in flight -> who decodes its reply: every catalogue row to the decoder it names
// (analyser/families.h declares each with the CID1 of the row's replies). Every request that can
// go out (poll step, set command, request file) is a catalogue command, so each of them is
// answered here or, for kNoRoute, refused on purpose by its CID1.
constexpr Route kRoutes[] = {
#define DRV0960_ROUTE(name, cid1, cid2, tag_cid1, reply_cid1, family, decoder) \
    {Command::name, protocol::type_of(Command::name), &analyser::family::decoder},
    DRV0960_COMMANDS(DRV0960_ROUTE)
#undef DRV0960_ROUTE
};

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
    diagnostics::line<"\r\n0560--TIME_OUT-DLY-%d-%d\r\n">(timeout_delay, block->timeoutCount);
    if (block->timeoutCount > kMissedRepliesAllowed) {
        diagnostics::line<"\r\n0560--TIME_OUT-DLY-%d-%d\r\n">(timeout_delay, block->timeoutCount);
        host::Bauset(serial, 9600, 8, 1, 0);
        block->timeoutCount = 0;
        return Analysis::SerialFallback;
    }

    const int own = host::Check_OwnData(block, block->commandTag);
    diagnostics::line<"MY_OWN_ID:%d\r\n">(own);
    if (own < 0) return Analysis::NotOurs;

    const std::uint8_t command_serial = host::tag_serial(block->commandTag);
    const std::uint16_t type = host::tag_type(block->commandTag);
    diagnostics::line<"CMD_SERIAL=%02x CMD_TYPE=%04x\r\n">(command_serial, type);

    char* rx = port->receiveArea;
    // A count beyond the area is the host's fault; nothing past the area is ever looked at.
    if (port->receiveLength > host::kReceiveAreaSize) port->receiveLength = host::kReceiveAreaSize;
    const std::uint32_t length = port->receiveLength = repair(rx, port->receiveLength);

    if (length < protocol::kShortestFrame || rx[0] != protocol::kSoi || rx[length - 1] != protocol::kEoi) return Analysis::NoFrame;
    if (length < protocol::kShortestReply) return Analysis::Rejected;
    if (codec::CheckSum(rx + 1, static_cast<int>(length) - 2) != 0) return Analysis::Rejected;
    if (rx[protocol::kRtnAt] != '0' || rx[protocol::kRtnAt + 1] != '0') {
        diagnostics::line<"\r\n0560-------:rtn error">();
        return Analysis::Rejected;
    }

    block->timeoutCount = 0;
    block->failCount = 0;
    block->failFlag = 0;
    // Spaces are rare: memchr finds them, or their absence, far faster than a test per byte.
    for (char* p = rx; (p = static_cast<char*>(std::memchr(p, ' ', length - static_cast<std::uint32_t>(p - rx)))) != nullptr;) *p++ = '0';
    diagnostics::line<"CMD_TYPE=%04x\r\n">(type);

    const Route* route = route_for(type);
    if (route == nullptr) return Analysis::Rejected;
    const Reply reply(rx, length);
    const std::int16_t expected_cid1 = protocol::facts(route->command).reply_cid1;
    if (expected_cid1 != protocol::kAnyCid1 && reply.byte_at(protocol::kCid1At) != expected_cid1) return Analysis::Rejected;
    TextBuilder text(result_text, host::kResultTextSize);
    const ReplyContext context{reply, block,  static_cast<std::uint8_t>(own), host::Read_Own_INDEX(block), command_serial, route->command,
                               text,  effects};
    if (route->decoder->gate != nullptr && !route->decoder->gate(context)) return Analysis::Rejected;
    route->decoder->decode(context);
    return Analysis::Taken;
}

}  // namespace analyser
