// Drives the plug-in through one whole poll cycle of the site and then through the two largest
// replies, with callgrind counting only inside the two exchange entries (client requests toggle
// the collection around each call and dump one record per measured step). Run it through
// bench/callgrind_cycle.sh; on its own it runs the same calls and only checks them: exit status 1
// when a request could not be answered, 3 when a reply was not taken (the counts are still made).
//
//   cycle_driver            replies of the measuring site (testbed/site: full-size replies)
//   cycle_driver --devsim   replies of the device model (tools/devsim), answered to each request
//
// Dump labels, which the script reads: "exchange <k> <type> bytes=<n>" for the 22 exchanges of
// the cycle, then (measuring site only) "largest <type> bytes=<n>" for DataAnalyse_0960 alone.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "devsim/device_model.h"
#include "site/site.h"

namespace {

int analyse(site::Host& host) {
    CALLGRIND_TOGGLE_COLLECT;
    const int result = DataAnalyse_0960(host.block(), host.port(), host.serial(), host.result_text());
    CALLGRIND_TOGGLE_COLLECT;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    const bool use_model = argc > 1 && std::strcmp(argv[1], "--devsim") == 0;
    site::Sandbox sandbox;
    site::Host host;
    devsim::DeviceModel model;
    int failures = 0;
    int not_taken = 0;

    // The reply to the request in the transmit area.
    auto reply_to_request = [&](unsigned type) -> std::string {
        if (use_model) return model.answer(std::string(host.port()->transmitArea, host.port()->transmitLength));
        const site::Reply* reply = site::reply_for(static_cast<std::uint16_t>(type));
        return reply != nullptr ? reply->frame : std::string();
    };

    // Warm-up: stdio's buffer, the time zone, the pages of the host's records.
    for (int k = 0; k < site::kExchangesPerCycle; ++k) {
        if (CMDSend_0960(0, host.block(), host.port()) == 0) continue;
        host.receive(reply_to_request((static_cast<unsigned>(host.block()->commandTag) >> 8) & 0xFFFF));
        DataAnalyse_0960(host.block(), host.port(), host.serial(), host.result_text());
    }

    for (int k = 0; k < site::kExchangesPerCycle; ++k) {
        CALLGRIND_TOGGLE_COLLECT;
        const int sent = CMDSend_0960(0, host.block(), host.port());
        CALLGRIND_TOGGLE_COLLECT;
        const auto type = static_cast<unsigned>((static_cast<unsigned>(host.block()->commandTag) >> 8) & 0xFFFF);
        const std::string reply = reply_to_request(type);
        if (sent != 1 || reply.empty()) {
            std::fprintf(stderr, "cycle_driver: exchange %d: result %d, type %04X without reply\n", k + 1, sent, type);
            ++failures;
            continue;
        }
        host.receive(reply);
        if (analyse(host) != 1) {
            std::fprintf(stderr, "cycle_driver: exchange %d: reply %04X not taken\n", k + 1, type);
            ++not_taken;
        }
        char label[64];
        std::snprintf(label, sizeof label, "exchange %d %04X bytes=%zu", k + 1, type, reply.size());
        CALLGRIND_DUMP_STATS_AT(label);
    }

    for (const unsigned type : {0xD58Cu, 0xD047u}) {
        if (use_model) break;
        const site::Reply* reply = site::reply_for(static_cast<std::uint16_t>(type));
        host.in_flight(static_cast<std::uint16_t>(type));
        host.receive(reply->frame);
        if (analyse(host) != 1) {
            std::fprintf(stderr, "cycle_driver: reply %04X not taken\n", type);
            ++not_taken;
        }
        char label[64];
        std::snprintf(label, sizeof label, "largest %04X bytes=%zu", type, reply->frame.size());
        CALLGRIND_DUMP_STATS_AT(label);
    }
    std::fflush(stdout);
    if (failures != 0) return 1;
    return not_taken == 0 ? 0 : 3;
}
