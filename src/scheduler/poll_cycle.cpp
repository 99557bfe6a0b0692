#include "scheduler/poll_cycle.h"

#include <array>

namespace scheduler {

namespace {

// Step -> request. Rows 11 and 20 are asked only by a block whose own index is 1; any other
// block sends the request of the stand-in step and pollStep stays where it is.
//
//                                    CID1  CID2  INFO FF  stand-in
constexpr std::array<PollStep, 21> kSteps{{
    /*  1 module values       */ {0x40, 0x42, true, 0},
    /*  2 unit values         */ {0x42, 0x42, true, 0},
    /*  3 parameters          */ {0x42, 0x47, false, 0},
    /*  4 battery identifiers */ {0x46, 0x42, true, 0},
    /*  5 module records      */ {0x41, 0x44, true, 0},
    /*  6 battery parameters  */ {0x46, 0x47, false, 0},
    /*  7 device clock        */ {0x40, 0x4D, false, 0},
    /*  8 unit settings       */ {0xD8, 0x42, true, 0},
    /*  9 unit settings       */ {0xD8, 0x43, true, 0},
    /* 10 unit settings       */ {0xD8, 0x47, true, 0},
    /* 11 network read-back   */ {0xD5, 0x83, false, 12},
    /* 12 identifiers         */ {0xD0, 0x47, false, 0},
    /* 13 identifier states   */ {0xD0, 0x44, true, 0},
    /* 14 unit states         */ {0x42, 0x44, true, 0},
    /* 15 module states       */ {0x40, 0x44, true, 0},
    /* 16 battery states      */ {0x46, 0x44, true, 0},
    /* 17 unit codes          */ {0xD0, 0x43, true, 0},
    /* 18 device state        */ {0x80, 0x44, true, 0},
    /* 19 unit settings       */ {0xD8, 0x8A, true, 0},
    /* 20 station read-back   */ {0xD5, 0x8C, false, 21},
    /* 21 module records      */ {0x41, 0x43, true, 0},
}};
// Any other pollStep (0, 22 and above, negative): pollStep back to 0, then this request.
constexpr PollStep kClosingRow{0x80, 0x42, true, 0};

constexpr int kPinnedStep = 12;  // the only step while fullPoll is 0

const PollStep& step_for(int poll_step, std::uint8_t own_index) {
    const PollStep& row = kSteps[static_cast<unsigned>(poll_step) - 1];
    if (row.stand_in != 0 && own_index != 1) return kSteps[static_cast<unsigned>(row.stand_in) - 1];
    return row;
}

}  // namespace

int poll_cycle_turn(Request& request) {
    DeviceBlock& block = *request.block;
    // Wraps like the host's 32-bit counter instead of overflowing.
    block.pollStep = static_cast<std::int32_t>(static_cast<std::uint32_t>(block.pollStep) + 1u);
    if (block.fullPoll == 0) block.pollStep = kPinnedStep;

    const PollStep* step = &kClosingRow;
    if (static_cast<std::uint32_t>(block.pollStep) - 1u < kSteps.size()) {
        step = &step_for(block.pollStep, request.own_index);
    } else {
        block.pollStep = 0;
    }
    static constexpr std::uint8_t kInfoFF = 0xFF;
    encode(request, step->cid1, step->cid2, 0, &kInfoFF, step->info_ff ? 1u : 0u);
    return kRequestSent;
}

}  // namespace scheduler
