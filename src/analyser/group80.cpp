#include "analyser/families.h"

#include <cstddef>

#include "analyser/fields.h"

// Group 0x80 replies: the per-unit value and the device state.
namespace analyser::group80 {

namespace {

using protocol::Command;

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
constexpr RecordShape kUnitRecord{.counts = {{.at = 4, .each = 2}}, .n = 1, .base = 6, .before = 1};

// DeviceState: one state code for the whole device.
//
//   ~  10 01 80 00 A006  00 00  01   CHKSUM CR
//   0  1  3  5  7  9     13 15  17
//                               `-- s: 0 both clear, 1 signal 136 set, 2 signal 135 set; other
//                                   codes leave both as they are
constexpr Code kState135[] = {{0, 0}, {1, 0}, {2, 1}};
constexpr Code kState136[] = {{0, 0}, {1, 1}, {2, 0}};
constexpr Codes kFlag135 = codes_else_unchanged(kState135);
constexpr Codes kFlag136 = codes_else_unchanged(kState136);

// clang-format off
constexpr Field kFields[] = {
    // DeviceValues, from the own unit's record
    word(Command::DeviceValues, 13, 0, Decoding::Temperature, 10),
    // DeviceState, in this order, both with event value 0.0
    with_event(byte(Command::DeviceState, 135, 17, Decoding::Flag, kFlag135), 0.0),
    with_event(byte(Command::DeviceState, 136, 17, Decoding::Flag, kFlag136), 0.0),
};
// clang-format on
static_assert(table_is_sound(kFields));

constexpr Rows kDeviceValues = rows_of(kFields, Command::DeviceValues);
constexpr Rows kDeviceState = rows_of(kFields, Command::DeviceState);

void read_device_values(const ReplyContext& context) {
    walk_to_own(context, kUnitCount, kFirstRecord, kUnitRecord, [&](const Record& r) { write_rows<kDeviceValues>(context, {r.start}); });
}

void read_device_state(const ReplyContext& context) { write_rows<kDeviceState>(context, {0}); }

}  // namespace

using Family = FamilyDecoder<0x80>;  // the CID1 its replies show

// DeviceValues: signal 13 from the own unit
constexpr Family device_values{{read_device_values}};
// DeviceState: signals 135, 136
constexpr Family device_state{{read_device_state}};

}  // namespace analyser::group80
