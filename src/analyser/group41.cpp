#include "analyser/group41.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "analyser/table_writes.h"

namespace analyser::group41 {

namespace {

// Both replies: M modules, records of one length L from position 19; the own module's record
// starts at 19 + own x L. L comes from a count N in the first record. A module count below own
// means the own module is not reported: nothing is written.
constexpr std::size_t kModuleCount = 15;
constexpr std::size_t kFirstRecord = 19;

struct RecordShape {
    std::size_t count_at;  // N
    unsigned unit;         // L = unit x (N + extra)
    unsigned extra;
};

// Where the own module's record starts; nothing when the own module is not reported or the
// reply ends before the counts.
std::optional<std::size_t> own_record(const ReplyContext& context, const RecordShape& shape) {
    const auto modules = context.reply.byte_at(kModuleCount);
    if (!modules || context.own_sub > *modules) return std::nullopt;
    const auto n = context.reply.byte_at(shape.count_at);
    if (!n) return std::nullopt;
    const std::size_t length = shape.unit * (std::size_t{*n} + shape.extra);
    return kFirstRecord + context.own_sub * length;
}

// ---- ModuleModes --------------------------------------------------------------------------------
//
//   ~ 10 01 41 00 xxxx  00 02 00  01 00 00  00 ............  02 ...  CHKSUM CR
//   0 1  3  5  7  9     13 15 17  19 21 23  25 27            39
//                          |      |         |                `-- module 1's record (N = 0: L = 20)
//                          |      |         `-- N: L = 4 x (N + 5)
//                          |      `-- module 0's mode byte: 1 sets signal 116 and signal 60 := 4.0;
//                          |          any other clears 116 and signal 60 := 3.0
//                          `-- M: modules

constexpr RecordShape kModeRecord{.count_at = 25, .unit = 4, .extra = 5};
constexpr int kModeAlarm = 116;
constexpr int kModeValue = 60;
constexpr double kModeWhenSet = 4.0;
constexpr double kModeOtherwise = 3.0;

// ---- ModuleAlarms -------------------------------------------------------------------------------
//
//   ~ 10 01 41 00 xxxx  00 02 00  01 05 00 00 01 00 00 00  ...  CHKSUM CR
//   0 1  3  5  7  9     13 15 17  19 21 23 25 27 29 31 33  35
//                          |      |  |           |     |   `-- module 1's record (N = 5: L = 16)
//                          |      |  |           |     `-- signal 114
//                          |      |  |           `-- signal 115
//                          |      |  `-- N: L = 2 x (N + 3)
//                          |      `-- signal 113
//                          `-- M: modules

constexpr RecordShape kAlarmRecord{.count_at = 21, .unit = 2, .extra = 3};

struct AlarmField {
    int signal;
    std::size_t offset;  // from the record's start
};

// Set when the byte is not 0 (event value 1.0), cleared otherwise (0.0); in this order.
constexpr AlarmField kAlarms[] = {
    {.signal = 113, .offset = 0},
    {.signal = 114, .offset = 12},
    {.signal = 115, .offset = 8},
};

}  // namespace

void read::module_modes(const ReplyContext& context) {
    const auto record = own_record(context, kModeRecord);
    if (!record) return;
    const auto mode = context.reply.byte_at(*record);
    if (!mode) return;
    const bool set = *mode == 1;
    flag(context, kModeAlarm, set);
    store_exact(context, kModeValue, set ? kModeWhenSet : kModeOtherwise);
}

void read::module_alarms(const ReplyContext& context) {
    const auto record = own_record(context, kAlarmRecord);
    if (!record) return;
    for (const AlarmField& f : kAlarms) {
        const auto b = context.reply.byte_at(*record + f.offset);
        if (!b) return;
        flag(context, f.signal, *b != 0);
    }
}

}  // namespace analyser::group41
