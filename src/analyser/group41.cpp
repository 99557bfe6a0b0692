#include "analyser/families.h"

#include <cstddef>
#include <optional>

#include "analyser/fields.h"

// Group 0x41 replies: one fixed-length record per module, the own module's read directly.
namespace analyser::group41 {

namespace {

using protocol::Command;

// Both replies: M modules, records of one length L from position 19; the own module's record
// starts at 19 + own x L. L comes from a count N in the first record. A module count below own
// means the own module is not reported: nothing is written.
constexpr std::size_t kModuleCount = 15;
constexpr std::size_t kFirstRecord = 19;

// ---- ModuleModes --------------------------------------------------------------------------------
//
//   ~ 10 01 41 00 xxxx  00 02 00  01 00 00  00 ............  02 ...  CHKSUM CR
//   0 1  3  5  7  9     13 15 17  19 21 23  25 27            39
//                          |      |         |                `-- module 1's record (N = 0: L = 20)
//                          |      |         `-- N: L = 4 x (N + 5)
//                          |      `-- module 0's mode byte: 1 sets signal 116 and signal 60 := 4.0;
//                          |          any other clears 116 and signal 60 := 3.0
//                          `-- M: modules

constexpr RecordShape kModeRecord{.counts = {{.at = 6, .each = 4}}, .n = 1, .base = 20, .before = 1};
constexpr Code kModeOne[] = {{1, 1}};
constexpr Code kModeValue[] = {{1, 4.0}};
constexpr Codes kModeSet = codes(kModeOne, 0.0);
constexpr Codes kModeValues = codes(kModeValue, 3.0);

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

constexpr RecordShape kAlarmRecord{.counts = {{.at = 2, .each = 2}}, .n = 1, .base = 6, .before = 1};

// From the own module's record, in this order; flags with event value 1.0 when set, 0.0 when clear.
// clang-format off
constexpr Field kFields[] = {
    byte(Command::ModuleModes,  116, 0,  Decoding::Flag,  kModeSet),
    byte(Command::ModuleModes,  60,  0,  Decoding::Value, kModeValues),
    byte(Command::ModuleAlarms, 113, 0,  Decoding::Flag,  kNotZero),
    byte(Command::ModuleAlarms, 114, 12, Decoding::Flag,  kNotZero),
    byte(Command::ModuleAlarms, 115, 8,  Decoding::Flag,  kNotZero),
};
// clang-format on
static_assert(table_is_sound(kFields));

// Where the own module's record starts; nothing when the own module is not reported or the
// reply ends before the counts.
std::optional<std::size_t> own_record(const ReplyContext& context, const RecordShape& shape) {
    const auto modules = context.reply.byte_at(kModuleCount);
    if (!modules || context.own_sub > *modules) return std::nullopt;
    return uniform_record(context.reply, shape, kFirstRecord, context.own_sub);
}

constexpr Rows kModes = rows_of(kFields, Command::ModuleModes);
constexpr Rows kAlarms = rows_of(kFields, Command::ModuleAlarms);

template <const Rows& R>
void read_own(const ReplyContext& context, const RecordShape& shape) {
    if (const auto record = own_record(context, shape)) write_rows<R>(context, {*record});
}

void read_module_modes(const ReplyContext& context) { read_own<kModes>(context, kModeRecord); }
void read_module_alarms(const ReplyContext& context) { read_own<kAlarms>(context, kAlarmRecord); }

}  // namespace

using Family = FamilyDecoder<0x41>;  // the CID1 its replies show

// ModuleModes: signals 116, 60
constexpr Family module_modes{{read_module_modes}};
// ModuleAlarms: signals 113, 114, 115
constexpr Family module_alarms{{read_module_alarms}};

}  // namespace analyser::group41
