#include "scheduler/scheduler.h"

#include <array>

#include "diagnostics/diagnostics.h"
#include "platform/settings.h"
#include "host/exchange_records.h"
#include "scheduler/clock_and_key.h"
#include "scheduler/configuration_files.h"
#include "scheduler/poll_cycle.h"
#include "scheduler/request.h"
#include "scheduler/set_requests.h"

namespace scheduler {

namespace {

constexpr int kModeNothing = 3;

// The rungs above the poll cycle, highest first. Each one answers Sent::Nothing when it has no
// work (the walk goes on) or what it encoded (the call ends).
using Rung = Sent (*)(Request&);
constexpr std::array<Rung, 5> kRungs{
    unit_set_requests,       // per-unit set-requests, units 0..6                 -> 66
    global_set_requests,     // signals 1, 145, 147, 149, 134, 3, 4               -> 66
    clock_requests,          // signal 2 with set_time_from_sc_setpoint; TimeSetFromServer -> 1
    key_request,             // SEND_AKEY                                          -> 1
    configuration_requests,  // set_local_ip .. set_vpnpsw2                        -> 66
};

}  // namespace

Sent CMDSend_0960(int mode, DeviceBlock* block, PortBuffers* port) {
    if (mode == kModeNothing) return Sent::Nothing;  // nothing read, nothing written
    // The call's settings are read once, for all its lines and paths.
    const diagnostics::ExchangeCall call;
    Request request(block, port);
    request.record.ADR = host::unit_address(*block);

    block->timeoutCount = 0;
    const int send_out = host::Check_Send_Out(block);
    diagnostics::line<"OWNID=%d\r\n">(send_out);
    if (send_out != 1) return Sent::Nothing;

    request.own_index = host::Read_Own_INDEX(block);
    host::ClearRecvBuf(port);

    for (const Rung rung : kRungs) {
        if (const Sent result = rung(request); result != Sent::Nothing) return result;
    }
    return poll_cycle_turn(request);
}

}  // namespace scheduler
