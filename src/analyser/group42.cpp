#include "analyser/group42.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "analyser/table_writes.h"
#include "codec/info_decode.h"
#include "diagnostics/diagnostics.h"

namespace analyser::group42 {

namespace {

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
constexpr std::size_t kCountA = 33;  // + w
constexpr std::size_t kCountB = 35;  // + w + 4a

struct UnitValueField {
    int signal;
    std::size_t position;  // + w
    Reply::NumberDecoder decode;
    int scale;
};
constexpr UnitValueField kUnitValue{.signal = 8, .position = 25, .decode = codec::UINT2_FLOAT, .scale = 100};
// Written only by the block of unit 0.
constexpr UnitValueField kFirstUnitValue{.signal = 9, .position = 29, .decode = codec::INT2_FLOAT, .scale = 100};

// ---- UnitStates, unit states --------------------------------------------------------------------
//
//   ~ 10 01 42 00 xxxx  00 00  01  02  AA BB  03  01 00 01  CHKSUM CR
//   0 1  3  5  7  9     13 15  17  19  21     25  27 29 31
//                              |   |   |      |   `-- one byte per unit: signals 53, 54, 55 ...
//                              |   |   |      `-- B: units reported (signals 53 .. 53 + B - 1, at most 7)
//                              |   |   `-- A bytes, not read
//                              |   `-- A
//                              `-- s: 0 clears 107 and 108, 1 sets 107, 2 sets 108, other: unchanged

constexpr std::size_t kStateSelector = 17;
constexpr std::size_t kSkipCount = 19;      // A
constexpr std::size_t kUnitsReported = 21;  // + 2A: B
constexpr std::size_t kUnitState = 23;      // + 2A + 2k
constexpr int kSelectorSignals[] = {107, 108};
constexpr int kFirstUnitStateSignal = 53;
constexpr unsigned kUnitStateSignals = 7;  // 53 to 59

// By s, whether signals 107 and 108 are set; values of s past the table leave both unchanged.
constexpr bool kSelector[][2] = {
    {false, false},
    {true, false},
    {false, true},
};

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

struct ParameterField {
    int signal;
    int copy;  // the second signal that gets the same value, or 0
    std::size_t position;
    int scale;
};

constexpr ParameterField kSignalOne{.signal = 1, .copy = 0, .position = 21, .scale = 100};
constexpr std::size_t kParameterCount = 121;  // P
constexpr ParameterField kAlways{.signal = 133, .copy = 134, .position = 85, .scale = 100};
constexpr std::uint8_t kFullSet = 6;
constexpr std::size_t kCode = 133;
constexpr int kCodeSignals[] = {144, 145};
constexpr double kCodeValues[] = {252.0, 253.0, 254.0};  // by code; other codes: unchanged
constexpr ParameterField kFullSetWords[] = {
    {.signal = 146, .copy = 147, .position = 135, .scale = 1},
    {.signal = 148, .copy = 149, .position = 139, .scale = 100},
};

// Stores one word field into its signal(s); false when the reply does not hold it.
bool store_parameter(const ReplyContext& context, const ParameterField& f) {
    const auto v = context.reply.word_at(f.position, codec::str_float, f.scale);
    if (!v) return false;
    store(context, f.signal, *v);
    if (f.copy != 0) store(context, f.copy, *v);
    return true;
}

}  // namespace

void read::unit_values(const ReplyContext& context) {
    const Reply& reply = context.reply;
    const auto units = reply.byte_at(kUnitCount);
    if (!units) return;
    std::size_t w = 0;
    // Nothing after the own unit is stored, so the walk ends there.
    for (unsigned i = 0; i < *units && i <= context.own_sub; ++i) {
        const auto a = reply.byte_at(kCountA + w);
        if (!a) return;
        const auto b = reply.byte_at(kCountB + w + 4u * *a);
        if (!b) return;
        if (i == context.own_sub) {
            const auto v8 = reply.word_at(kUnitValue.position + w, kUnitValue.decode, kUnitValue.scale);
            if (!v8) return;
            store(context, kUnitValue.signal, *v8);
            if (context.own_sub != 0) return;
            const auto v9 = reply.word_at(kFirstUnitValue.position + w, kFirstUnitValue.decode, kFirstUnitValue.scale);
            if (!v9) return;
            store(context, kFirstUnitValue.signal, *v9);
            return;
        }
        w += 4u * (*a + *b + 5u) - 2u;
    }
}

void read::unit_states(const ReplyContext& context) {
    const Reply& reply = context.reply;
    const auto s = reply.byte_at(kStateSelector);
    if (!s) return;
    if (*s < std::size(kSelector))
        for (std::size_t k = 0; k < 2; ++k) flag(context, kSelectorSignals[k], kSelector[*s][k]);
    const auto skip = reply.byte_at(kSkipCount);
    if (!skip) return;
    const auto reported = reply.byte_at(kUnitsReported + 2u * *skip);
    if (!reported) return;

    for (unsigned k = 0; k < kUnitStateSignals; ++k) out_of_use(context, kFirstUnitStateSignal + static_cast<int>(k), true);
    for (unsigned k = 0; k < *reported && k < kUnitStateSignals; ++k) {
        const int signal = kFirstUnitStateSignal + static_cast<int>(k);
        out_of_use(context, signal, false);
        const auto state = reply.byte_at(kUnitState + 2u * *skip + 2u * k);
        if (!state) return;
        flag(context, signal, *state != 0);
    }
}

void read::parameters(const ReplyContext& context) {
    const Reply& reply = context.reply;
    if (!store_parameter(context, kSignalOne)) return;
    const auto count = reply.byte_at(kParameterCount);
    if (!count) return;
    if (!store_parameter(context, kAlways)) return;
    diagnostics::diag("cae 4247 P_NUM=%d\r\n", *count);
    if (*count != kFullSet) return;

    const auto code = reply.byte_at(kCode);
    if (!code) return;
    if (*code < std::size(kCodeValues))
        for (const int n : kCodeSignals) store_exact(context, n, kCodeValues[*code]);
    for (const ParameterField& f : kFullSetWords)
        if (!store_parameter(context, f)) return;
}

}  // namespace analyser::group42
