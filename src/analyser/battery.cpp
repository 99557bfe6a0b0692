#include "analyser/battery.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "analyser/table_writes.h"
#include "codec/info_decode.h"
#include "diagnostics/diagnostics.h"

namespace analyser::battery {

namespace {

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
constexpr std::size_t kCountA = 60;
constexpr std::size_t kCountB = 62;  // + 4a
constexpr std::size_t kCountD = 88;  // + 4a + 4b
constexpr std::size_t kRecordBase = 90;

struct WordField {
    int signal;
    std::size_t offset;  // from the record's start, + 4a + 4b
    int scale;
};
// The last of the b words: signal 65 for unit 0, 66 for unit 1.
constexpr WordField kUnitValue{.signal = 65, .offset = 60, .scale = 10};
constexpr unsigned kValueUnits = 2;
// The third of the six words, unit 0 only.
constexpr WordField kThirdWord{.signal = 12, .offset = 72, .scale = 1};

struct RecordCounts {
    unsigned a, b, d;
    std::size_t length() const { return kRecordBase + 4u * (a + b + d); }
};

std::optional<RecordCounts> counts_of(const Reply& reply, std::size_t record) {
    const auto a = reply.byte_at(record + kCountA);
    if (!a) return std::nullopt;
    const auto b = reply.byte_at(record + kCountB + 4u * *a);
    if (!b) return std::nullopt;
    const auto d = reply.byte_at(record + kCountD + 4u * *a + 4u * *b);
    if (!d) return std::nullopt;
    return RecordCounts{*a, *b, *d};
}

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
    context.text.assign("726SOBSetid%d_%dUID:", context.own_index, units);
    std::size_t w = 0;
    for (unsigned i = 0; i < units; ++i) {
        const std::size_t record = kFirstRecord + w;
        char identifier[kIdentifierBytes + 1];
        if (!read_identifier(context.reply, record, identifier)) return false;
        // A short identifier does not advance the walk: every later unit would be read at this
        // same place and found short again, so none of them is listed.
        if (std::strlen(identifier) < kShortestListed) break;
        const auto counts = counts_of(context.reply, record);
        if (!counts) return false;
        w += counts->length();
        context.text.append("BUID%d_%d:%s;", context.own_index, i, identifier);
    }
    diagnostics::diag("726so DataOut :%s\r\n", context.text.c_str());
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

constexpr std::size_t kStateCountM = 85;      // m
constexpr std::size_t kStateCountP = 105;     // + 2m
constexpr std::size_t kStateRecordBase = 34;  // bytes in a record besides the m and P bytes
constexpr unsigned kDecodedUnits = 2;         // only units 0 and 1 carry states for the table

enum class StateRule : std::uint8_t { NotZero, CodeTwo, CodeOne };

struct StateField {
    int signal;
    std::size_t offset;  // from R + 2m
    StateRule rule;
    double event_if_set;
    bool needs_p_above_1;
};

// Written from the own record, in this order; cleared states get event value 0.0.
constexpr StateField kUnitStates[] = {
    {.signal = 105, .offset = 72, .rule = StateRule::NotZero, .event_if_set = 1.0, .needs_p_above_1 = false},
    {.signal = 104, .offset = 74, .rule = StateRule::NotZero, .event_if_set = 1.0, .needs_p_above_1 = false},
    {.signal = 99, .offset = 84, .rule = StateRule::NotZero, .event_if_set = 1.0, .needs_p_above_1 = false},
    {.signal = 101, .offset = 88, .rule = StateRule::CodeTwo, .event_if_set = 0.0, .needs_p_above_1 = true},
    {.signal = 102, .offset = 88, .rule = StateRule::CodeOne, .event_if_set = 0.0, .needs_p_above_1 = true},
    {.signal = 103, .offset = 92, .rule = StateRule::NotZero, .event_if_set = 1.0, .needs_p_above_1 = true},
    {.signal = 106, .offset = 94, .rule = StateRule::NotZero, .event_if_set = 1.0, .needs_p_above_1 = true},
};

bool passes(StateRule rule, std::uint8_t b) {
    switch (rule) {
        case StateRule::NotZero: return b != 0;
        case StateRule::CodeTwo: return b == 2;
        case StateRule::CodeOne: return b == 1;
    }
    return false;
}

// ---- BatteryParameters, parameters --------------------------------------------------------------
//
//   ~ 10 01 46 00 xxxx  00 00 00 00 00  0035  0030  CHKSUM CR
//   0 1  3  5  7  9     13              23    27
//                                       |     `-- signal 4
//                                       `-- signal 3 (signed, units)

struct ParameterField {
    int signal;
    std::size_t position;
    int scale;
};
constexpr ParameterField kParameters[] = {
    {.signal = 3, .position = 23, .scale = 1},
    {.signal = 4, .position = 27, .scale = 1},
};

}  // namespace

void read::identifiers(const ReplyContext& context) {
    const Reply& reply = context.reply;
    const auto units = reply.byte_at(kUnitCount);
    if (!units) return;
    if (context.own_sub == 0 && !list_identifiers(context, *units)) return;

    std::size_t w = 0;
    for (unsigned i = 0; i < *units && i < kValueUnits; ++i) {
        const std::size_t record = kFirstRecord + w;
        const auto counts = counts_of(reply, record);
        if (!counts) return;
        const std::size_t words = 4u * (counts->a + counts->b);
        if (counts->b >= 1) {
            const auto v = reply.word_at(record + kUnitValue.offset + words, codec::str_float, kUnitValue.scale);
            if (!v) return;
            store(context, kUnitValue.signal + static_cast<int>(i), *v);
        }
        if (i == 0) {
            const auto v = reply.word_at(record + kThirdWord.offset + words, codec::str_float, kThirdWord.scale);
            if (!v) return;
            store(context, kThirdWord.signal, *v);
        }
        w += counts->length();
    }
}

void read::states(const ReplyContext& context) {
    const Reply& reply = context.reply;
    diagnostics::diag("4644:battery\r\n");
    const auto units = reply.byte_at(kUnitCount);
    if (!units) return;
    const auto m = reply.byte_at(kStateCountM);
    if (!m) return;
    const auto p = reply.byte_at(kStateCountP + 2u * *m);
    if (!p) return;
    const unsigned own = context.own_sub;
    std::size_t w = 0;
    diagnostics::diag("OFFSET=%d,M_NUM=%d,m=%d,P_NUM=%d,OwnID=%d\r\n", static_cast<int>(w), *units, *m, *p, static_cast<int>(own));

    const std::size_t record_length = 2u * (*m + *p + kStateRecordBase);
    for (unsigned i = 0; i < *units; ++i, w += record_length) {
        // w stays below 255 x 2 x (255 + 255 + 34) characters: an int holds it.
        diagnostics::diag("OFFSET=%d,M_NUM=%d,m=%d,P_NUM=%d,OwnID=%d,i=%d\r\n", static_cast<int>(w), *units, *m, *p, static_cast<int>(own),
                          static_cast<int>(i));
        if (i != own) continue;
        if (i >= kDecodedUnits) return;
        const std::size_t base = kFirstRecord + w + 2u * *m;
        for (const StateField& f : kUnitStates) {
            if (f.needs_p_above_1 && *p <= 1) break;
            const auto b = reply.byte_at(base + f.offset);
            if (!b) return;
            flag(context, f.signal, passes(f.rule, *b), f.event_if_set, 0.0);
        }
    }
}

void read::parameters(const ReplyContext& context) {
    for (const ParameterField& f : kParameters) {
        const auto v = context.reply.word_at(f.position, codec::str_float, f.scale);
        if (!v) return;
        store(context, f.signal, *v);
    }
}

}  // namespace analyser::battery
