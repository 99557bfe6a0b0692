#include "analyser/families.h"

#include <cstddef>
#include <cstdint>

#include "analyser/fields.h"
#include "diagnostics/diagnostics.h"
#include "protocol/set_commands.h"

// Group 0xD8 replies: unit counts and the settings of up to seven units; the settings check is
// taken with nothing to decode. The acknowledgements of the per-unit set commands are common ones
// (analyser/common.cpp).
namespace analyser::group_d8 {

namespace {

using protocol::Command;

// Units 0 to 6, the units with signals of their own (protocol::kUnits); a reply may report more,
// which are not decoded.
using protocol::kUnits;

// UnitCount and UnitCountShort: only the unit count is looked at, and printed.
//
//   ~  10 01 D8 00 600A  00 00 03 00 07   CHKSUM CR
//   0  1  3  5  7  9     13 15 17 19 21   23
//                              |     `-- UnitCount: unit count
//                              `-- UnitCountShort: unit count
constexpr std::size_t kCountD842 = 21;
constexpr std::size_t kCountD843 = 17;

void print_count(const Reply& reply, std::size_t at, const char* label) {
    const auto count = reply.byte_at(at);
    if (count) diagnostics::line<"%s=%d">(label, *count);
}

// UnitSettings: per-unit arrays of M entries each, placed by the M of the reply. With M = 2:
//
//   ~  10 01 D8 00 E04E  00  02  <11 + 5 M bytes>  00 02  01 00  0001 0002  0FA0 1388  0FA0 0064  CHKSUM CR
//   0  1  3  5  7  9     13  15  17                59 61  63 65  67   71    75   79    83   87    91
//                            |                     |      |      |          |          `-- scale 10:  22 M + 39 + 4 u
//                            |                     |      |      |          `-- scale 100: 18 M + 39 + 4 u
//                            |                     |      |      `-- scale 1: 14 M + 39 + 4 u
//                            |                     |      `-- second state code: 12 M + 39 + 2 u
//                            |                     `-- first state code: 10 M + 39 + 2 u
//                            `-- M, number of units in the reply
//
// Units 0 to 6 go to the block passed in (signal + u), whatever its own sub-index; the reply ends
// at 26 M + 39 for M up to 7.
constexpr std::size_t kUnitCount = 15;

// State code -> value: first code (signals 70 + u and 84 + u), second code (77 + u and 91 + u);
// codes past the tables give 0.
constexpr Code kFirstStates[] = {{0, 41}, {1, 43}, {2, 54}};
constexpr Code kSecondStates[] = {{0, 201}, {1, 202}, {2, 203}};
constexpr Codes kFirstState = codes(kFirstStates, 0.0);
constexpr Codes kSecondState = codes(kSecondStates, 0.0);

// In the order the unit's fields are written; unit u's field lies at 39 + per_count x M + per_unit x u.
// clang-format off
constexpr Field kFields[] = {
    placed(byte(Command::UnitSettings, 70,  39, Decoding::Value, kFirstState, 84),  10, 2),
    placed(byte(Command::UnitSettings, 77,  39, Decoding::Value, kSecondState, 91), 12, 2),
    placed(word(Command::UnitSettings, 125, 39, Decoding::Unsigned, 1),             14, 4),
    placed(word(Command::UnitSettings, 118, 39, Decoding::Unsigned, 100),           18, 4),
    placed(word(Command::UnitSettings, 17,  39, Decoding::Unsigned, 10),            22, 4),
};
// clang-format on
static_assert(table_is_sound(kFields));

constexpr Rows kSettings = rows_of(kFields, Command::UnitSettings);
static_assert(units_fit(kSettings, kUnits));

// Every per-unit signal of the unit, marked out of use (disabled byte 1) or in use again (0).
void mark_unit(const ReplyContext& context, unsigned u, bool out) {
    for (const Field& f : kSettings) {
        out_of_use(context, f.signal + static_cast<int>(u), out);
        if (f.also != 0) out_of_use(context, f.also + static_cast<int>(u), out);
    }
}

void read_unit_count(const ReplyContext& context) { print_count(context.reply, kCountD842, "D842M_NUM"); }
void read_unit_count_short(const ReplyContext& context) { print_count(context.reply, kCountD843, "D843M_NUM"); }

void read_unit_settings(const ReplyContext& context) {
    const auto count = context.reply.byte_at(kUnitCount);
    if (!count) return;
    const std::size_t m = *count;
    diagnostics::line<"D847M_NUM=%d">(*count);
    // All seven units are first marked out of use, then those the reply reports in use again.
    for (unsigned u = 0; u < kUnits; ++u) mark_unit(context, u, true);
    for (unsigned u = 0; u < m && u < kUnits; ++u) {
        mark_unit(context, u, false);
        if (!write_rows<kSettings>(context, {0, m, u})) return;  // the arrays reach past the frame
    }
}

}  // namespace

using Family = FamilyDecoder<0xD8>;  // the CID1 its replies show

// UnitCount: "D842M_NUM=%d" from position 21
constexpr Family unit_count{{read_unit_count}};
// UnitCountShort: "D843M_NUM=%d" from position 17
constexpr Family unit_count_short{{read_unit_count_short}};
// UnitSettings: signals 17.., 70.., 77.., 84.., 91.., 118.., 125.. and their disabled bytes
constexpr Family unit_settings{{read_unit_settings}};
// UnitSettingsCheck: taken, nothing decoded
constexpr Family settings_check{{nothing_to_decode}};

}  // namespace analyser::group_d8
