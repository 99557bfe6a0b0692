#include "scheduler/scheduler.h"

#include <array>
#include <cstring>

#include "host/diagnostics.h"
#include "host/exchange_records.h"
#include "scheduler/clock_and_key.h"
#include "scheduler/configuration_files.h"
#include "scheduler/poll_cycle.h"
#include "scheduler/request.h"
#include "scheduler/set_requests.h"

namespace scheduler {

void encode(Request& request, std::uint8_t cid1, std::uint8_t cid2, std::uint8_t serial,
            const std::uint8_t* info, std::uint32_t info_length) {
    encode_tagged(request, cid1, cid1, cid2, serial, info, info_length);
}

void encode_tagged(Request& request, std::uint8_t tag_cid1, std::uint8_t cid1, std::uint8_t cid2,
                   std::uint8_t serial, const std::uint8_t* info, std::uint32_t info_length) {
    request.block->commandTag =
        host::CMD_Send_Set(request.own_index, host::type_and_serial(tag_cid1, cid2, serial));
    codec::CommandRecord& record = request.record;
    record.CID1 = cid1;
    record.CID2 = cid2;
    record.infoLength = info_length <= codec::kMaxInfo ? info_length : codec::kMaxInfo;
    if (record.infoLength != 0) std::memcpy(record.info, info, record.infoLength);
    codec::CMDSend(&record, request.port);
}

namespace {

constexpr int kModeNothing = 3;

// The rungs above the poll cycle, highest first. Each one answers kNothingToSend when it has no
// work (the walk goes on) or the result of the request it encoded (the call ends).
using Rung = int (*)(Request&);
constexpr std::array<Rung, 5> kRungs{
    unit_set_requests,       // per-unit set-requests, units 0..6                 -> 66
    global_set_requests,     // signals 1, 145, 147, 149, 134, 3, 4               -> 66
    clock_requests,          // signal 2 with set_time_from_sc_setpoint; TimeSetFromServer -> 1
    key_request,             // SEND_AKEY                                          -> 1
    configuration_requests,  // set_local_ip .. set_vpnpsw2                        -> 66
};

}  // namespace

int CMDSend_0960(int mode, DeviceBlock* block, PortBuffers* port) {
    Request request{block, port, {}, 0, {}};
    request.record.ADR = host::unit_address(*block);
    request.record.VER = codec::kVersion;
    if (mode == kModeNothing) return kNothingToSend;

    block->timeoutCount = 0;
    const int send_out = host::Check_Send_Out(block);
    host::diag("OWNID=%d\r\n", send_out);
    if (send_out != 1) return kNothingToSend;

    request.own_index = host::Read_Own_INDEX(block);
    host::ClearRecvBuf(port);

    for (const Rung rung : kRungs) {
        if (const int result = rung(request); result != kNothingToSend) return result;
    }
    return poll_cycle_turn(request);
}

}  // namespace scheduler
