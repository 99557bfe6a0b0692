#include "analyser/families.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "analyser/fields.h"
#include "diagnostics/diagnostics.h"
#include "platform/clock.h"
#include "protocol/frame_positions.h"

// Group 0x40 replies: module values, module states and the device's clock.
namespace analyser::group40 {

namespace {

using protocol::Command;

// Both module replies: M modules from position 17, each a count P, then P items (then, in the
// state reply, a trailer); each item's length follows from the counts it holds. The walks end at
// the own module: nothing after it is stored; the first read past the frame ends the walk.
constexpr std::size_t kModuleCount = 15;
constexpr std::size_t kFirstModule = 17;  // its P; its items follow

// ---- ModuleValues, module values ----------------------------------------------------------------
//
//   ~ 10 01 40 00 xxxx  00 02  01  0064 ........ 01F4 04D2 ......... 00  01  ...  CHKSUM CR
//   0 1  3  5  7  9     13 15  17  19   23       31   35   39        95  97  99
//                          |   |   |             |    |              |   |   `-- module 1, item 0
//                          |   |   |             |    |              |   `-- P of module 1
//                          |   |   |             |    |              `-- k: 8 x k characters follow
//                          |   |   |             |    `-- signal 6, hundredths
//                          |   |   |             `-- signal 7, tenths
//                          |   |   `-- signal 5 (item 0 of module 0 starts here, S = 19)
//                          |   `-- P: items of module 0
//                          `-- M: modules
//
// An item is 78 + 8 x k characters; the module's last item is followed by the next module's P.

constexpr RecordShape kValueItem{.counts = {{.at = 76, .each = 8}}, .n = 1, .base = 78, .before = 0};

// ---- ModuleStates, module states ----------------------------------------------------------------
//
//   ~ 10 01 40 00 xxxx  00 01  02  01 00 02 01 02 AAAA 01 BB  00 00 00 00 00 00  04 80 00 00 00 ..
//   0 1  3  5  7  9     13 15  17  19 21 23 25 27 29   33 35  37                 49 51
//                          |   |   |        |  |  |    |  |   `-- item 1 (x = y = 0: 12 chars)
//                          |   |   |        |  |  |    |  `-- y bytes, not read
//                          |   |   |        |  |  |    `-- y
//                          |   |   |        |  |  `-- x bytes, not read
//                          |   |   |        |  `-- x
//                          |   |   |        `-- state byte: signal 110
//                          |   |   `-- three status bytes: signal 62 (any is 1), 61 (any is 2)
//                          |   `-- P: items of module 0
//                          `-- M: modules
//   trailer after the last item (here at 49): z, then z bytes of which the first (51) decides
//   signal 109 when z > 3; the next module's P follows 2 x (z + 2) characters later.
//
// An item is 2 x (x + y + 6) characters.

constexpr RecordShape kStateItem{.counts = {{.at = 8, .each = 2}, {.at = 10, .each = 2}}, .n = 2, .base = 12, .before = 1};
constexpr RecordShape kTrailer{.counts = {{.at = 0, .each = 2}}, .n = 1, .base = 2, .before = 1};
constexpr std::uint8_t kTrailerShortest = 4;  // z of 3 or less leaves signal 109 alone

constexpr Code kStatusOne[] = {{1, 1}};
constexpr Code kStatusTwo[] = {{2, 1}};
constexpr Code kTrailerCode[] = {{0x80, 1}};
constexpr Codes kAnyOne = codes(kStatusOne, 0.0);
constexpr Codes kAnyTwo = codes(kStatusTwo, 0.0);
constexpr Codes kTrailerSet = codes(kTrailerCode, 0.0);

// clang-format off
constexpr Field kFields[] = {
    // ModuleValues: from the first item of the own module, in this order
    word(Command::ModuleValues, 5, 0,  Decoding::Unsigned, 1),
    word(Command::ModuleValues, 7, 12, Decoding::Unsigned, 10),
    word(Command::ModuleValues, 6, 16, Decoding::Unsigned, 100),
    // ModuleStates: from every item of the own module, in this order (the last item decides); set
    // with event value 1.0, cleared with 0.0; then 109 from the module's trailer
    any_flag(Command::ModuleStates, 62, 0, 3, kAnyOne),
    any_flag(Command::ModuleStates, 61, 0, 3, kAnyTwo),
    byte(Command::ModuleStates, 110, 6, Decoding::Flag, kNotZero),
    byte(Command::ModuleStates, 109, 2, Decoding::Flag, kTrailerSet),
};
// clang-format on
static_assert(table_is_sound(kFields));

constexpr Rows kModuleValues = rows_of(kFields, Command::ModuleValues);
constexpr Rows kModuleStates = rows_of(kFields, Command::ModuleStates);
constexpr const Field& kTrailerState = row_for(kFields, Command::ModuleStates, 109);
static_assert(&kTrailerState == kModuleStates.last - 1, "the trailer's row comes after the items' rows");
constexpr Rows kItemStates{kModuleStates.first, &kTrailerState};

// ---- ClockRead, the device's clock --------------------------------------------------------------
//
//   ~ 10 01 40 00 xxxx  07 E8  0C  1F  17  3B  3B  CHKSUM CR
//   0 1  3  5  7  9     13 15  17  19  21  23  25
//                       year   mon day hr  min sec      -> "2024-12-31 23:59:59"
//                       high, low

constexpr std::size_t kClockStart = protocol::kInfoStart;
constexpr std::size_t kClockBytes = 7;    // year high, year low, month, day, hour, minute, second
constexpr int kClockSignals[] = {10, 2};  // in this order

void read_module_values(const ReplyContext& context) {
    const Reply& reply = context.reply;
    const auto modules = reply.byte_at(kModuleCount);
    if (!modules) return;
    std::size_t at = kFirstModule;
    for (unsigned i = 0; i < *modules && i <= context.own_sub; ++i) {
        const auto items = reply.byte_at(at);
        if (!items) return;
        const bool own = i == context.own_sub;
        // The own module's first item: the module's values, then nothing more.
        const auto next = walk_records(reply, kValueItem, at + 2, *items, [&](unsigned, const Record& item) {
            if (!own) return Walk::Next;
            write_rows<kModuleValues>(context, {item.start});
            return Walk::Stop;
        });
        if (!next) return;
        at = *next;  // the next module's P
    }
}

void read_module_states(const ReplyContext& context) {
    const Reply& reply = context.reply;
    const auto modules = reply.byte_at(kModuleCount);
    if (!modules) return;
    std::size_t at = kFirstModule;
    for (unsigned i = 0; i < *modules && i <= context.own_sub; ++i) {
        const bool own = i == context.own_sub;
        const auto items = reply.byte_at(at);
        if (!items) return;
        const auto trailer_at = walk_records(reply, kStateItem, at + 2, *items, [&](unsigned, const Record& item) {
            if (own && !write_rows<kItemStates>(context, {item.start})) return Walk::Stop;
            return Walk::Next;
        });
        if (!trailer_at) return;
        const auto trailer = record_at(reply, kTrailer, *trailer_at);
        if (!trailer) return;
        if (own) {
            if (trailer->count[0] >= kTrailerShortest) write(context, kTrailerState, {*trailer_at});
            return;
        }
        at = *trailer_at + length_of(kTrailer, *trailer);
    }
}

void read_clock(const ReplyContext& context) {
    std::uint8_t b[kClockBytes];
    for (std::size_t k = 0; k < kClockBytes; ++k) {
        const auto v = context.reply.byte_at(kClockStart + 2 * k);
        if (!v) return;
        b[k] = *v;
    }
    const int year = b[0] * 256 + b[1];
    diagnostics::line<"timeBuf[0]=0x%02x\r\n">(b[0]);
    diagnostics::line<"timeBuf[1]=0x%02x\r\n">(b[1]);

    // The text cannot be cut: the buffer holds the widest one.
    char* date_text = context.effects.unit_clock;
    static_cast<void>(std::snprintf(date_text, kDateTextSize, "%04d-%02d-%02d %02d:%02d:%02d", year, b[2], b[3], b[4], b[5], b[6]));
    diagnostics::line<"TimeReadBuf22222=%s\r\n">(date_text);

    const std::int32_t t = platform::strtotime(date_text);
    diagnostics::line<"TimeReadBuf233333=%ld\r\n">(static_cast<long>(t));
    for (const int n : kClockSignals) store_exact(context, n, static_cast<double>(t));
}

}  // namespace

using Family = FamilyDecoder<0x40>;  // the CID1 its replies show

// ModuleValues: signals 5, 7, 6
constexpr Family module_values{{read_module_values}};
// ModuleStates: signals 62, 61, 110, 109
constexpr Family module_states{{read_module_states}};
// ClockRead: signals 10, 2; the unit's clock is set to what it reads
constexpr Family clock_read{{read_clock}};

}  // namespace analyser::group40
