#include "analyser/families.h"

#include <cstddef>
#include <cstdint>

#include "analyser/fields.h"
#include "diagnostics/diagnostics.h"

// Group 0x42 replies: unit values, unit states and parameters. The acknowledgements of the
// parameter and clock settings are common ones (analyser/common.cpp).
namespace analyser::group42 {

namespace {

using protocol::Command;

// ---- UnitValues, unit values --------------------------------------------------------------------
//
//   ~ 10 01 42 00 xxxx  00 02  00  .. .. ..  1388 FF38  01  AAAA  02  BBBBCCCC  .. .. ..  2710 ..
//   0 1  3  5  7  9     13 15  17  19        25   29    33  35    39  41        49        55
//                          |       |         |    |     |   |     |   |         |         `-- unit 1's
//                          |       |         |    |     |   |     |   |         |             signal 8
//                          |       |         |    |     |   |     |   |         `-- unit 1 (w = 30)
//                          |       |         |    |     |   |     |   `-- b words, not read
//                          |       |         |    |     |   |     `-- b
//                          |       |         |    |     |   `-- a words, not read
//                          |       |         |    |     `-- a
//                          |       |         |    `-- signal 9, signed hundredths (unit 0 only)
//                          |       |         `-- signal 8, hundredths
//                          |       `-- unit 0 (w = 0)
//                          `-- M: units
//
// With the counts a (at 33 + w) and b (at 35 + w + 4a), the next unit lies 4 x (a + b + 5) - 2
// characters further on (w only grows after b was read past it, so it cannot run away or wrap).

constexpr std::size_t kUnitCount = 15;
constexpr std::size_t kFirstRecord = 17;
constexpr RecordShape kUnitRecord{.counts = {{.at = 16, .each = 4}, {.at = 18, .each = 4}}, .n = 2, .base = 18, .before = 2};

// ---- UnitStates, unit states --------------------------------------------------------------------
//
//   ~ 10 01 42 00 xxxx  00 00  01  02  AA BB  03  01 00 01  CHKSUM CR
//   0 1  3  5  7  9     13 15  17  19  21     25  27 29 31
//                              |   |   |      |   `-- one byte per unit: signals 53, 54, 55 ...
//                              |   |   |      `-- B: units reported (signals 53 .. 53 + B - 1, at most 7)
//                              |   |   `-- A bytes, not read
//                              |   `-- A
//                              `-- s: 0 clears 107 and 108, 1 sets 107, 2 sets 108, other: unchanged

constexpr std::size_t kSkipCount = 19;      // A
constexpr std::size_t kUnitsReported = 21;  // + 2A: B
constexpr unsigned kUnitStateSignals = 7;   // 53 to 59

// By s, whether signals 107 and 108 are set; values of s past the tables leave both unchanged.
constexpr Code kSelectorCodes107[] = {{0, 0}, {1, 1}, {2, 0}};
constexpr Code kSelectorCodes108[] = {{0, 0}, {1, 0}, {2, 1}};
constexpr Codes kFlag107 = codes_else_unchanged(kSelectorCodes107);
constexpr Codes kFlag108 = codes_else_unchanged(kSelectorCodes108);

// ---- Parameters, parameters ---------------------------------------------------------------------
//
//   ~ 10 01 42 00 xxxx  ........  0A28  ......  1388  ......  06  ..........  00  0032  03E8  CHKSUM CR
//   0 1  3  5  7  9     13        21    25      85    89      121 123         133 135   139
//                                 |             |             |               |   |     `-- signals 148,
//                                 |             |             |               |   |         149: hundredths
//                                 |             |             |               |   `-- signals 146, 147: units
//                                 |             |             |               `-- code 0, 1, 2: signals 144
//                                 |             |             |                   and 145 := 252, 253, 254
//                                 |             |             `-- P: the last three only when P is 6
//                                 |             `-- signals 133 and 134, hundredths
//                                 `-- signal 1, hundredths
//
// All words are signed.

constexpr std::size_t kParameterCount = 121;  // P
constexpr std::uint8_t kFullSet = 6;
constexpr Code kCodeValues[] = {{0, 252.0}, {1, 253.0}, {2, 254.0}};  // other codes: unchanged
constexpr Codes kCodes = codes_else_unchanged(kCodeValues);

// clang-format off
constexpr Field kFields[] = {
    // UnitValues, from the own unit's record; signal 9 only by the block of unit 0
    word(Command::UnitValues, 8, 8,  Decoding::Unsigned, 100),
    word(Command::UnitValues, 9, 12, Decoding::Signed,   100),
    // UnitStates: the selector, then unit k's state at 23 + 2A + 2k (flags set with event value 1.0)
    byte(Command::UnitStates, 107, 17, Decoding::Flag, kFlag107),
    byte(Command::UnitStates, 108, 17, Decoding::Flag, kFlag108),
    placed(byte(Command::UnitStates, 53, 23, Decoding::Flag, kNotZero), 2, 2),
    // Parameters: signal 1, then 133 and 134; the rest only when P is 6
    word(Command::Parameters, 1,   21,  Decoding::Signed, 100),
    word(Command::Parameters, 133, 85,  Decoding::Signed, 100, 134),
    byte(Command::Parameters, 144, 133, Decoding::Value,  kCodes, 145),
    word(Command::Parameters, 146, 135, Decoding::Signed, 1,   147),
    word(Command::Parameters, 148, 139, Decoding::Signed, 100, 149),
};
// clang-format on
static_assert(table_is_sound(kFields));

constexpr const Field& kUnitValue = row_for(kFields, Command::UnitValues, 8);
constexpr const Field& kFirstUnitValue = row_for(kFields, Command::UnitValues, 9);
constexpr const Field& kSelector107 = row_for(kFields, Command::UnitStates, 107);
constexpr const Field& kSelector108 = row_for(kFields, Command::UnitStates, 108);
constexpr const Field& kUnitState = row_for(kFields, Command::UnitStates, 53);
static_assert(units_fit(kUnitState, kUnitStateSignals));
constexpr const Field& kSignalOne = row_for(kFields, Command::Parameters, 1);
constexpr const Field& kAlways = row_for(kFields, Command::Parameters, 133);
constexpr Rows kParameters = rows_of(kFields, Command::Parameters);
static_assert(&kSignalOne == kParameters.first && &kAlways == kParameters.first + 1, "signal 1 and 133 lead the parameters");
constexpr Rows kFullSetRows{kParameters.first + 2, kParameters.last};

void read_unit_values(const ReplyContext& context) {
    walk_to_own(context, kUnitCount, kFirstRecord, kUnitRecord, [&](const Record& r) {
        if (!write(context, kUnitValue, {r.start}) || context.own_sub != 0) return;
        write(context, kFirstUnitValue, {r.start});
    });
}

void read_unit_states(const ReplyContext& context) {
    const Reply& reply = context.reply;
    if (!write(context, kSelector107, {0}) || !write(context, kSelector108, {0})) return;
    const auto skip = reply.byte_at(kSkipCount);
    if (!skip) return;
    const auto reported = reply.byte_at(kUnitsReported + 2u * *skip);
    if (!reported) return;

    for (unsigned k = 0; k < kUnitStateSignals; ++k) out_of_use(context, kUnitState.signal + static_cast<int>(k), true);
    for (unsigned k = 0; k < *reported && k < kUnitStateSignals; ++k) {
        out_of_use(context, kUnitState.signal + static_cast<int>(k), false);
        if (!write(context, kUnitState, {0, *skip, k})) return;
    }
}

void read_parameters(const ReplyContext& context) {
    if (!write(context, kSignalOne, {0})) return;
    const auto count = context.reply.byte_at(kParameterCount);
    if (!count) return;
    if (!write(context, kAlways, {0})) return;
    diagnostics::line<"cae 4247 P_NUM=%d\r\n">(*count);
    if (*count != kFullSet) return;
    write_rows<kFullSetRows>(context, {0});
}

}  // namespace

using Family = FamilyDecoder<0x42>;  // the CID1 its replies show

// UnitValues: signals 8, 9
constexpr Family unit_values{{read_unit_values}};
// UnitStates: signals 107, 108, 53..59 and their disabled bytes
constexpr Family unit_states{{read_unit_states}};
// Parameters: signals 1, 133, 134, 144..149
constexpr Family parameters{{read_parameters}};

}  // namespace analyser::group42
