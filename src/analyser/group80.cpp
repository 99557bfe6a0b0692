#include "analyser/group80.h"

#include <cstddef>
#include <cstdint>

#include "codec/info_decode.h"
#include "host/signal_writers.h"

namespace analyser {

namespace {

// 0x8042: one record per unit, records back to back; only the block's own unit is stored.
//
//   ~  10 01 80 00 B014  00  02   00FA 02 1122   FF38 00   CHKSUM CR
//   0  1  3  5  7  9     13  15   17   21 23     27   31
//                            |    |    |  |      `-- unit 1: value, n = 0
//                            |    |    |  `-- n bytes, not read
//                            |    |    `-- unit 0: n, count of the bytes that follow
//                            |    `-- unit 0: value (tenths; 55AA = no reading)
//                            `-- M, number of units
//
// A record is 2 x (n + 3) characters long.
constexpr std::size_t kUnitCount = 15;
constexpr std::size_t kFirstRecord = 17;
constexpr std::size_t kValueInRecord = 0;
constexpr std::size_t kTailCountInRecord = 4;
constexpr int kUnitValueSignal = 13;

// 0x8044: one state code for the whole device.
//
//   ~  10 01 80 00 A006  00 00  01   CHKSUM CR
//   0  1  3  5  7  9     13 15  17
//                               `-- s: 0 both clear, 1 signal 136 set, 2 signal 135 set
constexpr std::size_t kStateCode = 17;

struct StateRow { std::uint8_t code; std::uint8_t signal_135; std::uint8_t signal_136; };
// Signal 135 is written before signal 136, both with event value 0.0.
constexpr StateRow kStates[] = {
    {.code = 0, .signal_135 = 0, .signal_136 = 0},
    {.code = 1, .signal_135 = 0, .signal_136 = 1},
    {.code = 2, .signal_135 = 1, .signal_136 = 0},
};

}  // namespace

int decode_unit_values_8042(ReplyContext& ctx) {
    const auto units = ctx.reply.byte_at(kUnitCount);
    if (!units) return kTaken;
    std::size_t record = kFirstRecord;
    for (unsigned unit = 0; unit < *units; ++unit) {
        const auto tail = ctx.reply.byte_at(record + kTailCountInRecord);
        if (!tail) return kTaken;  // the count points past the frame
        if (unit == ctx.own_sub) {
            const auto v = ctx.reply.word_at(record + kValueInRecord, codec::str_float_temp, 10);
            if (v) host::SIGNAL_value(ctx.block, kUnitValueSignal, static_cast<double>(*v));
            return kTaken;
        }
        record += 2 * (std::size_t{*tail} + 3);
    }
    return kTaken;
}

int decode_device_state_8044(ReplyContext& ctx) {
    const auto code = ctx.reply.byte_at(kStateCode);
    if (!code) return kTaken;
    for (const StateRow& row : kStates) {
        if (row.code != *code) continue;
        host::ALARM_flag(ctx.block, 135, row.signal_135, 0.0);
        host::ALARM_flag(ctx.block, 136, row.signal_136, 0.0);
        break;
    }
    return kTaken;
}

}  // namespace analyser
