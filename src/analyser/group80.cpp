#include "analyser/group80.h"

#include <cstddef>
#include <iterator>

#include "analyser/table_writes.h"
#include "codec/info_decode.h"

namespace analyser::group80 {

namespace {

// DeviceValues: one record per unit, records back to back; only the block's own unit is stored.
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
constexpr std::size_t kTailCountInRecord = 4;
struct RecordValue {
    int signal;
    std::size_t offset;  // in the record
    int scale;
};
constexpr RecordValue kUnitValue{.signal = 13, .offset = 0, .scale = 10};

// DeviceState: one state code for the whole device.
//
//   ~  10 01 80 00 A006  00 00  01   CHKSUM CR
//   0  1  3  5  7  9     13 15  17
//                               `-- s: 0 both clear, 1 signal 136 set, 2 signal 135 set
constexpr std::size_t kStateCode = 17;

constexpr int kStateSignals[] = {135, 136};  // in this order, both with event value 0.0

// By s, whether signals 135 and 136 are set; values of s past the table leave both unchanged.
constexpr bool kStates[][2] = {
    {false, false},
    {false, true},
    {true, false},
};

}  // namespace

void read::device_values(const ReplyContext& context) {
    const Reply& reply = context.reply;
    const auto units = reply.byte_at(kUnitCount);
    if (!units) return;
    std::size_t record = kFirstRecord;
    for (unsigned unit = 0; unit < *units; ++unit) {
        const auto tail = reply.byte_at(record + kTailCountInRecord);
        if (!tail) return;  // the count points past the frame
        if (unit == context.own_sub) {
            const auto v = reply.word_at(record + kUnitValue.offset, codec::str_float_temp, kUnitValue.scale);
            if (v) store(context, kUnitValue.signal, *v);
            return;
        }
        record += 2 * (std::size_t{*tail} + 3);
    }
}

void read::device_state(const ReplyContext& context) {
    const auto code = context.reply.byte_at(kStateCode);
    if (!code) return;
    if (*code < std::size(kStates))
        for (std::size_t k = 0; k < 2; ++k) flag(context, kStateSignals[k], kStates[*code][k], 0.0, 0.0);
}

}  // namespace analyser::group80
