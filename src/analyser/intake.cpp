#include "analyser/intake.h"

#include <array>
#include <cstring>

#include "host/diagnostics.h"
#include "analyser/battery.h"
#include "analyser/decoder.h"
#include "analyser/group40.h"
#include "analyser/group41.h"
#include "analyser/group42.h"
#include "analyser/group80.h"
#include "analyser/group_d0.h"
#include "analyser/group_d8.h"
#include "analyser/read_back.h"
#include "codec/frame.h"
#include "host/exchange_records.h"

namespace analyser {

namespace {

// Frame limits, in characters of the receive area.
constexpr std::uint32_t kShortestFrame = 14;  // 13 or fewer: no frame
constexpr std::uint32_t kShortestReply = 18;  // 14 to 17: a frame, but one without room for its fields
constexpr std::size_t kCid1 = 5;
constexpr std::size_t kRtn = 7;
constexpr std::uint8_t kMissedRepliesAllowed = 2;

// ---- Gates beyond the CID1 comparison ----------------------------------------------------------
// The device's identifier list is taken by the block of unit 0 only.
bool first_unit(const ReplyContext& c) { return c.own_sub == 0; }
// The configuration read-back belongs to the first block of the first unit (own index 1).
bool configuration_block(const ReplyContext& c) { return c.own_index == 1 && c.own_sub == 0; }
// The station read-back must at least reach past its fixed fields.
bool station_reply(const ReplyContext& c) { return configuration_block(c) && c.reply.length() > 1024; }

int acknowledged(ReplyContext&) { return kTaken; }

using Gate = bool (*)(const ReplyContext&);
constexpr int kAnyCid1 = -1;

struct Route {
    std::uint16_t type;
    int cid1;       // the reply's expected CID1, or kAnyCid1
    Gate gate;      // further condition, or nullptr
    Decoder decode;
};

// Command type of the request in flight -> what the reply must show and who decodes it.
// Types without a row (0x8049 among them) are rejected.
constexpr Route kRoutes[] = {
    // type   CID1      gate                 decoder
    {0x4042, 0x40,     nullptr,             group40::module_values},
    {0x4044, 0x40,     nullptr,             group40::module_states},
    {0x404D, 0x40,     nullptr,             group40::clock_read},
    {0x4143, 0x41,     nullptr,             group41::module_mode},
    {0x4144, 0x41,     nullptr,             group41::module_alarms},
    {0x4242, 0x42,     nullptr,             group42::unit_values},
    {0x4244, 0x42,     nullptr,             group42::unit_states},
    {0x4247, 0x42,     nullptr,             group42::parameters},
    {0x4249, kAnyCid1, nullptr,             group42::parameter_set_ack},   // by command serial
    {0x424E, kAnyCid1, nullptr,             group42::clock_set_ack},
    {0x4642, 0x46,     nullptr,             battery::identifiers_and_values},
    {0x4644, 0x46,     nullptr,             battery::unit_states},
    {0x4647, 0x46,     nullptr,             battery::parameters},
    {0x8042, 0x80,     nullptr,             group80::unit_values},
    {0x8044, 0x80,     nullptr,             group80::device_state},
    {0xD043, 0xD0,     nullptr,             group_d0::unit_code},
    {0xD044, 0xD0,     nullptr,             group_d0::plain_read},
    {0xD047, 0xD0,     first_unit,          group_d0::identifiers},
    {0xD583, 0xD5,     configuration_block, read_back::network},
    {0xD58C, 0xD5,     station_reply,       read_back::station},
    {0xD842, 0xD8,     nullptr,             group_d8::unit_count_42},
    {0xD843, 0xD8,     nullptr,             group_d8::unit_count_43},
    {0xD847, 0xD8,     nullptr,             group_d8::unit_settings},
    {0xD849, kAnyCid1, nullptr,             group_d8::unit_set_ack},   // by command serial
    {0xD883, kAnyCid1, nullptr,             group_d8::unit_set_ack},   // by command serial
    {0xD049, kAnyCid1, nullptr,             acknowledged},   // key forwarded
    {0xD584, kAnyCid1, nullptr,             acknowledged},   // configuration set
    {0xD58B, kAnyCid1, nullptr,             acknowledged},   // configuration set
    {0xD58D, kAnyCid1, nullptr,             acknowledged},   // configuration set
    {0xD88A, 0xD8,     nullptr,             acknowledged},   // unit settings, nothing to decode
};

const Route* route_for(std::uint16_t type) {
    for (const Route& r : kRoutes)
        if (r.type == type) return &r;
    return nullptr;
}

int dispatch(ReplyContext& context) {
    const Route* route = route_for(context.type);
    if (route == nullptr) return kRejected;
    if (route->cid1 != kAnyCid1 && context.reply.byte_at(kCid1) != route->cid1) return kRejected;
    if (route->gate != nullptr && !route->gate(context)) return kRejected;
    return route->decode(context);
}

// The two common faults of a received reply: one stray byte before "~", one byte after the CR.
std::uint32_t repair(char* rx, std::uint32_t length) {
    if (length > 13 && rx[0] != codec::kSoi && rx[1] == codec::kSoi) {
        std::memmove(rx, rx + 1, length - 1);
        --length;
    }
    if (length > 13 && rx[0] == codec::kSoi && rx[length - 2] == codec::kEoi) --length;
    return length;
}

}  // namespace

int DataAnalyse_0960(DeviceBlock* block, PortBuffers* port, SerialSettings* serial, char* result_text) {
    const int timeout_delay = block->timeoutDelay;
    result_text[0] = '\0';
    host::diag("\r\n0560--TIME_OUT-DLY-%d-%d\r\n", timeout_delay, block->timeoutCount);
    if (block->timeoutCount > kMissedRepliesAllowed) {
        host::diag("\r\n0560--TIME_OUT-DLY-%d-%d\r\n", timeout_delay, block->timeoutCount);
        host::Bauset(serial, 9600, 8, 1, 0);
        block->timeoutCount = 0;
        return kSerialFallback;
    }

    const int own = host::Check_OwnData(block, block->commandTag);
    host::diag("MY_OWN_ID:%d\r\n", own);
    if (own < 0) return kNotOurs;

    const std::uint8_t command_serial = host::tag_serial(block->commandTag);
    const std::uint16_t type = host::tag_type(block->commandTag);
    host::diag("CMD_SERIAL=%02x CMD_TYPE=%04x\r\n", command_serial, type);

    char* rx = port->receiveArea;
    // A count beyond the area is the host's fault; nothing past the area is ever looked at.
    if (port->receiveLength > host::kReceiveAreaSize) port->receiveLength = host::kReceiveAreaSize;
    const std::uint32_t length = port->receiveLength = repair(rx, port->receiveLength);

    if (length < kShortestFrame || rx[0] != codec::kSoi || rx[length - 1] != codec::kEoi) return kNoFrame;
    if (length < kShortestReply) return kRejected;
    if (codec::CheckSum(rx + 1, static_cast<int>(length) - 2) != 0) return kRejected;
    if (rx[kRtn] != '0' || rx[kRtn + 1] != '0') {
        host::diag("\r\n0560-------:rtn error");
        return kRejected;
    }

    block->timeoutCount = 0;
    block->failCount = 0;
    block->failFlag = 0;
    // Spaces are rare: memchr finds them, or their absence, far faster than a test per byte.
    for (char* p = rx; (p = static_cast<char*>(std::memchr(p, ' ', length - static_cast<std::uint32_t>(p - rx)))) != nullptr;)
        *p++ = '0';
    host::diag("CMD_TYPE=%04x\r\n", type);

    const Reply reply(rx, length);
    TextBuilder text(result_text, host::kResultTextSize);
    ReplyContext context{reply, block, static_cast<std::uint8_t>(own), host::Read_Own_INDEX(block),
                         command_serial, type, text};
    return dispatch(context);
}

}  // namespace analyser
