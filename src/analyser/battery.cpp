#include "analyser/families.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "analyser/fields.h"
#include "diagnostics/diagnostics.h"

// Battery group (0x46) replies: unit identifiers and values, unit states, two parameters.
namespace analyser::battery {

namespace {

using protocol::Command;

// ---- BatteryIdentifiers, identifiers and unit values --------------------------------------------
//
//   ~ 10 01 46 00 xxxx  00 00  02  41424344 00 .. 00  01  AAAA  02  BBBB 00C8  .... .... 0019 ............  00  <unit 1>
//   0 1  3  5  7  9     13 15  17  19                  79  81    85  87   91    95   99   103  107           119 121
//                              |   |                   |   |     |   |    |     |         |                |   `-- w = 102
//                              |   |                   |   |     |   |    |     |         |                `-- d, then d
//                              |   |                   |   |     |   |    |     |         |                    words
//                              |   |                   |   |     |   |    |     |         `-- the third: signal 12
//                              |   |                   |   |     |   |    |     |             (unit 0 only), units
//                              |   |                   |   |     |   |    |     `-- six words
//                              |   |                   |   |     |   |    `-- the last of the b words: signal 65
//                              |   |                   |   |     |   |        (unit 1: 66), tenths
//                              |   |                   |   |     |   `-- b words
//                              |   |                   |   |     `-- b
//                              |   |                   |   `-- a words, not read
//                              |   |                   `-- a
//                              |   `-- identifier: 30 bytes (60 characters), "ABCD" padded with zeros
//                              `-- M: units
//
// A record (from 19 + w) is 90 + 4 x (a + b + d) characters; its counts lie at 60, 62 + 4a and
// 88 + 4a + 4b. All words are signed. w only grows by a record whose last count was read, so it
// stays within one record of the frame's end.

constexpr std::size_t kUnitCount = 17;
constexpr std::size_t kFirstRecord = 19;
constexpr std::size_t kIdentifierBytes = 30;
constexpr std::size_t kShortestListed = 4;  // identifiers of 3 characters or fewer end the list
constexpr RecordShape kUnitRecord{
    .counts = {{.at = 60, .each = 4}, {.at = 62, .each = 4}, {.at = 88, .each = 4}}, .n = 3, .base = 90, .before = 3};
constexpr unsigned kValueUnits = 2;  // the last of the b words: signal 65 for unit 0, 66 for unit 1

// The identifier text of the record: what precedes the first zero of its 30 bytes.
bool read_identifier(const Reply& reply, std::size_t record, char (&text)[kIdentifierBytes + 1]) {
    std::memset(text, 0, sizeof text);
    for (std::size_t j = 0; j < kIdentifierBytes; ++j) {
        const auto c = reply.byte_at(record + 2 * j);
        if (!c) return false;
        text[j] = static_cast<char>(*c);
    }
    return true;
}

// The list of unit identifiers for the host; false when the reply ends inside it.
bool list_identifiers(const ReplyContext& context, unsigned units) {
    context.text.assign<"726SOBSetid%d_%dUID:">(context.own_index, units);
    std::size_t w = 0;
    for (unsigned i = 0; i < units; ++i) {
        const std::size_t record = kFirstRecord + w;
        char identifier[kIdentifierBytes + 1];
        if (!read_identifier(context.reply, record, identifier)) return false;
        // A short identifier does not advance the walk: every later unit would be read at this
        // same place and found short again, so none of them is listed.
        if (std::strlen(identifier) < kShortestListed) break;
        const auto counts = record_at(context.reply, kUnitRecord, record);
        if (!counts) return false;
        w += length_of(kUnitRecord, *counts);
        context.text.append<"BUID%d_%d:%s;">(context.own_index, i, identifier);
    }
    diagnostics::line<"726so DataOut :%s\r\n">(context.text.c_str());
    return true;
}

// ---- BatteryStates, unit states -----------------------------------------------------------------
//
//   ~ 10 01 46 00 xxxx  00 00  02  <66 characters> 02  AAAA  .. ..  01  00  .. .. .. ..  01  04  02  .. 01  00
//   0 1  3  5  7  9     13 15  17  19              85  87    91     95  97  99           107 109 111    115 117
//                              |   |               |   |            |   |                |   |   |       |  `-- 106
//                              |   |               |   |            |   |                |   |   |       `-- 103
//                              |   |               |   |            |   |                |   |   `-- code: 2 sets 101,
//                              |   |               |   |            |   |                |   |       1 sets 102
//                              |   |               |   |            |   |                |   `-- P (first record)
//                              |   |               |   |            |   |                `-- 99
//                              |   |               |   |            |   `-- 104
//                              |   |               |   |            `-- 105
//                              |   |               |   `-- m bytes, not read
//                              |   |               `-- m (first record)
//                              |   `-- unit 0's record, R = 19 + w
//                              `-- M: units
//
// (Positions drawn for m = 2.) m and P are read once, from the first record, and every record is
// taken to be 2 x (m + P + 34) characters. The last four states are there only when P > 1.

// m and P, read from the first record (at R + 66 and R + 86 + 2m); a record is 2 x (m + P + 34).
constexpr RecordShape kStateRecord{.counts = {{.at = 66, .each = 2}, {.at = 86, .each = 2}}, .n = 2, .base = 68, .before = 2};
constexpr unsigned kDecodedUnits = 2;  // only units 0 and 1 carry states for the table

constexpr Code kCodeTwo[] = {{2, 1}};
constexpr Code kCodeOne[] = {{1, 1}};
constexpr Codes kSetByTwo = codes(kCodeTwo, 0.0);
constexpr Codes kSetByOne = codes(kCodeOne, 0.0);

// ---- BatteryParameters, parameters --------------------------------------------------------------
//
//   ~ 10 01 46 00 xxxx  00 00 00 00 00  0035  0030  CHKSUM CR
//   0 1  3  5  7  9     13              23    27
//                                       |     `-- signal 4
//                                       `-- signal 3 (signed, units)

// clang-format off
constexpr Field kFields[] = {
    // BatteryIdentifiers, from unit i's record R: at R + 4a + 4b
    placed(word(Command::BatteryIdentifiers, 65, 60, Decoding::Signed, 10), 4, 0),  // + i, when b > 0
    placed(word(Command::BatteryIdentifiers, 12, 72, Decoding::Signed, 1),  4, 0),  // unit 0 only
    // BatteryStates, from the own record: at R + 2m, in this order; cleared states get event value
    // 0.0; the last four only when P > 1
    placed(byte(Command::BatteryStates, 105, 72, Decoding::Flag, kNotZero), 2, 0),
    placed(byte(Command::BatteryStates, 104, 74, Decoding::Flag, kNotZero), 2, 0),
    placed(byte(Command::BatteryStates, 99,  84, Decoding::Flag, kNotZero), 2, 0),
    with_event(placed(byte(Command::BatteryStates, 101, 88, Decoding::Flag, kSetByTwo), 2, 0), 0.0),
    with_event(placed(byte(Command::BatteryStates, 102, 88, Decoding::Flag, kSetByOne), 2, 0), 0.0),
    placed(byte(Command::BatteryStates, 103, 92, Decoding::Flag, kNotZero), 2, 0),
    placed(byte(Command::BatteryStates, 106, 94, Decoding::Flag, kNotZero), 2, 0),
    // BatteryParameters
    word(Command::BatteryParameters, 3, 23, Decoding::Signed, 1),
    word(Command::BatteryParameters, 4, 27, Decoding::Signed, 1),
};
// clang-format on
static_assert(table_is_sound(kFields));

constexpr const Field& kUnitValue = row_for(kFields, Command::BatteryIdentifiers, 65);
static_assert(units_fit(kUnitValue, kValueUnits));
constexpr const Field& kThirdWord = row_for(kFields, Command::BatteryIdentifiers, 12);
constexpr Rows kStates = rows_of(kFields, Command::BatteryStates);
constexpr const Field& kFirstOfLongRecords = row_for(kFields, Command::BatteryStates, 101);
constexpr Rows kShortRecordStates{kStates.first, &kFirstOfLongRecords};
constexpr Rows kLongRecordStates{&kFirstOfLongRecords, kStates.last};
constexpr Rows kParameters = rows_of(kFields, Command::BatteryParameters);

void read_identifiers(const ReplyContext& context) {
    const Reply& reply = context.reply;
    const auto units = reply.byte_at(kUnitCount);
    if (!units) return;
    if (context.own_sub == 0 && !list_identifiers(context, *units)) return;

    const unsigned records = *units < kValueUnits ? *units : kValueUnits;
    walk_records(reply, kUnitRecord, kFirstRecord, records, [&](unsigned i, const Record& r) {
        const Place words{r.start, std::size_t{r.count[0]} + r.count[1], i};  // past the a and b words
        if (r.count[1] >= 1 && !write(context, kUnitValue, words)) return Walk::Stop;
        if (i == 0 && !write(context, kThirdWord, {r.start, words.count})) return Walk::Stop;
        return Walk::Next;
    });
}

void read_states(const ReplyContext& context) {
    const Reply& reply = context.reply;
    diagnostics::line<"4644:battery\r\n">();
    const auto units = reply.byte_at(kUnitCount);
    if (!units) return;
    const auto first = record_at(reply, kStateRecord, kFirstRecord);
    if (!first) return;
    const unsigned m = first->count[0], p = first->count[1];
    const unsigned own = context.own_sub;
    std::size_t w = 0;
    diagnostics::line<"OFFSET=%d,M_NUM=%d,m=%d,P_NUM=%d,OwnID=%d\r\n">(static_cast<int>(w), *units, m, p, static_cast<int>(own));

    const std::size_t record_length = length_of(kStateRecord, *first);
    for (unsigned i = 0; i < *units; ++i, w += record_length) {
        // w stays below 255 x 2 x (255 + 255 + 34) characters: an int holds it.
        diagnostics::line<"OFFSET=%d,M_NUM=%d,m=%d,P_NUM=%d,OwnID=%d,i=%d\r\n">(static_cast<int>(w), *units, m, p, static_cast<int>(own),
                                                                                static_cast<int>(i));
        if (i != own) continue;
        if (i >= kDecodedUnits) return;
        const Place record{kFirstRecord + w, m};
        if (!write_rows<kShortRecordStates>(context, record)) return;
        if (p > 1 && !write_rows<kLongRecordStates>(context, record)) return;
    }
}

void read_parameters(const ReplyContext& context) { write_rows<kParameters>(context, {0}); }

}  // namespace

using Family = FamilyDecoder<0x46>;  // the CID1 its replies show

// BatteryIdentifiers: identifier list, signals 65, 66, 12
constexpr Family identifiers{{read_identifiers}};
// BatteryStates: signals 105, 104, 99, 101, 102, 103, 106
constexpr Family states{{read_states}};
// BatteryParameters: signals 3, 4
constexpr Family parameters{{read_parameters}};

}  // namespace analyser::battery
