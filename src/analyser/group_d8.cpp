#include "analyser/group_d8.h"

#include <cstddef>
#include <cstdint>

#include "analyser/table_writes.h"
#include "codec/info_decode.h"
#include "diagnostics/diagnostics.h"
#include "protocol/set_commands.h"

namespace analyser::group_d8 {

namespace {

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
    if (count) diagnostics::diag("%s=%d", label, *count);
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

enum class Field { FirstState, SecondState, Word };

struct SettingField {
    Field kind;
    std::size_t per_unit_of_m;  // position = per_unit_of_m x M + 39 + width x u
    std::size_t width;          // characters per unit
    int signal;                 // of unit 0; unit u writes signal + u
    int second_signal;          // a state code goes to two signals; 0 for a word
    int scale;                  // words only
};

// In the order the unit's fields are written.
constexpr SettingField kSettings[] = {
    {.kind = Field::FirstState, .per_unit_of_m = 10, .width = 2, .signal = 70, .second_signal = 84, .scale = 0},
    {.kind = Field::SecondState, .per_unit_of_m = 12, .width = 2, .signal = 77, .second_signal = 91, .scale = 0},
    {.kind = Field::Word, .per_unit_of_m = 14, .width = 4, .signal = 125, .second_signal = 0, .scale = 1},
    {.kind = Field::Word, .per_unit_of_m = 18, .width = 4, .signal = 118, .second_signal = 0, .scale = 100},
    {.kind = Field::Word, .per_unit_of_m = 22, .width = 4, .signal = 17, .second_signal = 0, .scale = 10},
};
constexpr std::size_t kArraysStart = 39;

// Every per-unit signal of unit 0: all seven units are first marked out of use, then those the
// reply reports are marked in use again.
constexpr int kUnitSignals[] = {17, 118, 125, 70, 84, 77, 91};

// State code -> value: first code (signals 70 + u and 84 + u), second code (77 + u and 91 + u).
constexpr double kFirstState[] = {41, 43, 54};
constexpr double kSecondState[] = {201, 202, 203};

double state_value(Field kind, std::uint8_t code) {
    const double* table = kind == Field::FirstState ? kFirstState : kSecondState;
    return code < 3 ? table[code] : 0.0;
}

}  // namespace

void read::unit_count(const ReplyContext& context) { print_count(context.reply, kCountD842, "D842M_NUM"); }
void read::unit_count_short(const ReplyContext& context) { print_count(context.reply, kCountD843, "D843M_NUM"); }

void read::unit_settings(const ReplyContext& context) {
    const Reply& reply = context.reply;
    const auto count = reply.byte_at(kUnitCount);
    if (!count) return;
    const std::size_t m = *count;
    diagnostics::diag("D847M_NUM=%d", *count);
    for (unsigned u = 0; u < kUnits; ++u)
        for (int s : kUnitSignals) out_of_use(context, s + static_cast<int>(u), true);
    for (unsigned u = 0; u < m && u < kUnits; ++u) {
        const int unit = static_cast<int>(u);
        for (int s : kUnitSignals) out_of_use(context, s + unit, false);
        for (const SettingField& f : kSettings) {
            const std::size_t at = f.per_unit_of_m * m + kArraysStart + f.width * u;
            if (f.kind == Field::Word) {
                const auto v = reply.word_at(at, codec::ustr_float, f.scale);
                if (!v) return;  // the arrays reach past the frame
                store(context, f.signal + unit, *v);
                continue;
            }
            const auto code = reply.byte_at(at);
            if (!code) return;
            store_exact(context, f.signal + unit, state_value(f.kind, *code));
            store_exact(context, f.second_signal + unit, state_value(f.kind, *code));
        }
    }
}

}  // namespace analyser::group_d8
