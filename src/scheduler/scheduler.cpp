#include "scheduler/scheduler.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "host/exchange_records.h"
#include "scheduler/poll_cycle.h"
#include "scheduler/request.h"

namespace scheduler {

void encode(Request& request, std::uint8_t cid1, std::uint8_t cid2, std::uint8_t serial,
            const std::uint8_t* info, std::uint32_t info_length) {
    request.block->commandTag =
        host::CMD_Send_Set(request.own_index, host::type_and_serial(cid1, cid2, serial));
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
constexpr std::array<Rung, 0> kRungs{};

}  // namespace

int CMDSend_0960(int mode, DeviceBlock* block, PortBuffers* port) {
    Request request{block, port, {}, 0};
    request.record.ADR = host::unit_address(*block);
    request.record.VER = codec::kVersion;
    if (mode == kModeNothing) return kNothingToSend;

    block->timeoutCount = 0;
    const int send_out = host::Check_Send_Out(block);
    std::printf("OWNID=%d\r\n", send_out);
    if (send_out != 1) return kNothingToSend;

    request.own_index = host::Read_Own_INDEX(block);
    host::ClearRecvBuf(port);

    for (const Rung rung : kRungs) {
        if (const int result = rung(request); result != kNothingToSend) return result;
    }
    return poll_cycle_turn(request);
}

}  // namespace scheduler
