#include "analyser/families.h"

#include <cstddef>
#include <cstdint>

#include "analyser/fields.h"
#include "diagnostics/diagnostics.h"

// Group 0xD0 replies: the unit's code and the list of identifiers that the device reports, turned
// into a text for the host; the identifier states are taken with nothing to decode.
namespace analyser::group_d0 {

namespace {

using protocol::Command;

// UnitCodes: one record of K + 7 bytes per unit; the block takes its own unit's code byte.
//
//   ~  10 01 D0 00 E020  00  02  00 00 00  05  00 00 00  03  00 00 00 00 00  06  CHKSUM CR
//   0  1  3  5  7  9     13  15  17 19 21  23  25 27 29  31  33 35 37 39 41  43
//                            |             |             |                   `-- code byte of unit 1
//                            |             |             `-- K: codes lie 2 K + 14 characters apart
//                            |             `-- code byte of unit 0 (unit s: 23 + s x (2 K + 14))
//                            `-- M, number of units
constexpr std::size_t kUnitCount = 15;
constexpr std::size_t kFirstRecord = 17;
constexpr RecordShape kUnitRecord{.counts = {{.at = 14, .each = 2}}, .n = 1, .base = 14, .before = 1};

constexpr Code kCodeValues[] = {
    {0, 7}, {1, 8}, {2, 15}, {3, 9}, {4, 6}, {5, 214}, {6, 216},
};
constexpr Codes kCodes = codes(kCodeValues, 16);

// clang-format off
constexpr Field kFields[] = {
    // UnitCodes, from the own unit's record
    byte(Command::UnitCodes, 16, 6, Decoding::Value, kCodes),
};
// clang-format on
static_assert(table_is_sound(kFields));
constexpr Rows kUnitCodes = rows_of(kFields, Command::UnitCodes);

// Identifiers: N identifiers of 29 bytes each, 58 characters apart.
//
//   ~  10 01 D0 00 B09C  <19 bytes, not read>  02  414243 00 ... 00   5A5A ... 5A   CHKSUM CR
//   0  1  3  5  7  9     13                    51  53                 111           169
//                                              |   `-- identifier 0: 29 bytes, ended by a zero byte
//                                              `-- N, number of identifiers
constexpr std::size_t kIdentifierCount = 51;
constexpr std::size_t kFirstIdentifier = 53;
constexpr std::size_t kIdentifierBytes = 29;
constexpr std::size_t kIdentifierStride = 2 * kIdentifierBytes;

// The identifier's bytes up to the first zero byte (all 29 when none is). False when the frame
// does not hold all of its 29 bytes.
bool read_identifier(const Reply& reply, std::size_t at, char (&text)[kIdentifierBytes + 1]) {
    return reply.text_at(at, kIdentifierBytes, text);
}

void read_unit_codes(const ReplyContext& context) {
    const auto units = context.reply.byte_at(kUnitCount);
    if (!units) return;
    if (context.own_sub > *units) return;  // the own unit is not in the reply (M itself still is)
    if (const auto record = uniform_record(context.reply, kUnitRecord, kFirstRecord, context.own_sub))
        write_rows<kUnitCodes>(context, {*record});
}

void read_identifiers(const ReplyContext& context) {
    const auto count = context.reply.byte_at(kIdentifierCount);
    if (!count) return;
    context.text.assign<"PSetid%d_%dUID:">(context.own_index, *count);
    for (unsigned k = 0; k < *count; ++k) {
        char identifier[kIdentifierBytes + 1];
        if (!read_identifier(context.reply, kFirstIdentifier + kIdentifierStride * k, identifier)) return;
        context.text.append<"PUID%u:%s;">(k, identifier);
    }
    diagnostics::line<"so DataOut :%s\r\n">(context.text.c_str());
    diagnostics::line<"so DataOut :%s\r\n">(context.text.c_str());
}

// The device's identifier list is taken by the block of unit 0 only.
bool first_unit(const ReplyContext& context) { return context.own_sub == 0; }

}  // namespace

using Family = FamilyDecoder<0xD0>;  // the CID1 its replies show

// UnitCodes: signal 16 from the own unit's code byte
constexpr Family unit_codes{{read_unit_codes}};
// IdentifierStates: taken, nothing decoded
constexpr Family identifier_states{{nothing_to_decode}};
// Identifiers: "PSetid..." identifier text, taken by the block of unit 0 only
constexpr Family identifiers{{read_identifiers, first_unit}};

}  // namespace analyser::group_d0
