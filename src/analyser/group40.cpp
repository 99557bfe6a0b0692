#include "analyser/group40.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "analyser/table_writes.h"
#include "codec/info_decode.h"
#include "diagnostics/diagnostics.h"
#include "platform/clock.h"
#include "protocol/frame_positions.h"

namespace analyser::group40 {

namespace {

// Both module replies: M modules from position 17, each a count P, then P items (then, in the
// state reply, a trailer). w walks in characters; a module's count sits at 17 + w, its items at
// 19 + w. The walks end at the own module: nothing after it is stored. w only grows after a count
// was read at or past its old value, so it stays within a record's length of the frame's end and
// never wraps; the first read past the frame ends the walk.
constexpr std::size_t kModuleCount = 15;
constexpr std::size_t kItemCount = 17;  // + w
constexpr std::size_t kItem = 19;       // + w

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

struct ValueField {
    int signal;
    std::size_t offset;  // from the item's start S
    int scale;
};

// Stored from the first item of the own module, in this order.
constexpr ValueField kModuleValues[] = {
    {.signal = 5, .offset = 0, .scale = 1},
    {.signal = 7, .offset = 12, .scale = 10},
    {.signal = 6, .offset = 16, .scale = 100},
};
constexpr std::size_t kValueItemTail = 76;  // k
constexpr std::size_t kValueItemLength = 78;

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

struct ItemBytes {
    std::uint8_t status[3];
    std::uint8_t state;
};

bool any_status(const ItemBytes& item, std::uint8_t wanted) {
    for (const std::uint8_t s : item.status)
        if (s == wanted) return true;
    return false;
}

struct ItemStateField {
    int signal;
    bool (*is_set)(const ItemBytes&);
};

// Written from every item of the own module, in this order (the last item decides); set with
// event value 1.0, cleared with 0.0.
constexpr ItemStateField kItemStates[] = {
    {.signal = 62, .is_set = [](const ItemBytes& b) { return any_status(b, 1); }},
    {.signal = 61, .is_set = [](const ItemBytes& b) { return any_status(b, 2); }},
    {.signal = 110, .is_set = [](const ItemBytes& b) { return b.state != 0; }},
};
constexpr std::size_t kStatusOffsets[] = {0, 2, 4};
constexpr std::size_t kStateOffset = 6;
constexpr std::size_t kFirstCountOffset = 8;  // x; y follows the x bytes at 10 + 2x
constexpr int kTrailerSignal = 109;
constexpr std::uint8_t kTrailerSet = 0x80;
constexpr std::uint8_t kTrailerShortest = 4;  // z of 3 or less leaves signal 109 alone

std::optional<ItemBytes> item_bytes(const Reply& reply, std::size_t item) {
    ItemBytes b{};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto s = reply.byte_at(item + kStatusOffsets[k]);
        if (!s) return std::nullopt;
        b.status[k] = *s;
    }
    const auto state = reply.byte_at(item + kStateOffset);
    if (!state) return std::nullopt;
    b.state = *state;
    return b;
}

// ---- ClockRead, the device's clock --------------------------------------------------------------
//
//   ~ 10 01 40 00 xxxx  07 E8  0C  1F  17  3B  3B  CHKSUM CR
//   0 1  3  5  7  9     13 15  17  19  21  23  25
//                       year   mon day hr  min sec      -> "2024-12-31 23:59:59"
//                       high, low

constexpr std::size_t kClockStart = protocol::kInfoStart;
constexpr std::size_t kClockBytes = 7;    // year high, year low, month, day, hour, minute, second
constexpr int kClockSignals[] = {10, 2};  // in this order
}  // namespace

void read::module_values(const ReplyContext& context) {
    const Reply& reply = context.reply;
    const auto modules = reply.byte_at(kModuleCount);
    if (!modules) return;
    std::size_t w = 0;
    for (unsigned i = 0; i < *modules && i <= context.own_sub; ++i) {
        const auto items = reply.byte_at(kItemCount + w);
        if (!items) return;
        for (unsigned j = 0; j < *items; ++j) {
            const std::size_t item = kItem + w;
            if (i == context.own_sub) {  // its first item: the module's values, then nothing more
                for (const ValueField& f : kModuleValues) {
                    const auto v = reply.word_at(item + f.offset, codec::UINT2_FLOAT, f.scale);
                    if (!v) return;
                    store(context, f.signal, *v);
                }
                return;
            }
            const auto k = reply.byte_at(item + kValueItemTail);
            if (!k) return;
            w += kValueItemLength + 8u * *k;
        }
        w += 2;  // the next module's P
    }
}

void read::module_states(const ReplyContext& context) {
    const Reply& reply = context.reply;
    const auto modules = reply.byte_at(kModuleCount);
    if (!modules) return;
    std::size_t w = 0;
    for (unsigned i = 0; i < *modules && i <= context.own_sub; ++i) {
        const bool own = i == context.own_sub;
        const auto items = reply.byte_at(kItemCount + w);
        if (!items) return;
        for (unsigned j = 0; j < *items; ++j) {
            const std::size_t item = kItem + w;
            const auto x = reply.byte_at(item + kFirstCountOffset);
            if (!x) return;
            if (own) {
                const auto bytes = item_bytes(reply, item);
                if (!bytes) return;
                for (const ItemStateField& f : kItemStates) flag(context, f.signal, f.is_set(*bytes));
            }
            const auto y = reply.byte_at(item + kFirstCountOffset + 2 + 2u * *x);
            if (!y) return;
            w += 2u * (*x + *y + 6u);
        }
        const auto z = reply.byte_at(kItem + w);
        if (!z) return;
        if (own) {
            if (*z < kTrailerShortest) return;
            const auto first = reply.byte_at(kItem + 2 + w);
            if (!first) return;
            flag(context, kTrailerSignal, *first == kTrailerSet);
            return;
        }
        w += 2u * (*z + 2u);
    }
}

void read::clock_read(const ReplyContext& context) {
    std::uint8_t b[kClockBytes];
    for (std::size_t k = 0; k < kClockBytes; ++k) {
        const auto v = context.reply.byte_at(kClockStart + 2 * k);
        if (!v) return;
        b[k] = *v;
    }
    const int year = b[0] * 256 + b[1];
    diagnostics::diag("timeBuf[0]=0x%02x\r\n", b[0]);
    diagnostics::diag("timeBuf[1]=0x%02x\r\n", b[1]);

    // The text cannot be cut: the buffer holds the widest one.
    char* date_text = context.effects.unit_clock;
    static_cast<void>(std::snprintf(date_text, kDateTextSize, "%04d-%02d-%02d %02d:%02d:%02d", year, b[2], b[3], b[4], b[5], b[6]));
    diagnostics::diag("TimeReadBuf22222=%s\r\n", date_text);

    const std::int32_t t = platform::strtotime(date_text);
    diagnostics::diag("TimeReadBuf233333=%ld\r\n", static_cast<long>(t));
    for (const int n : kClockSignals) store_exact(context, n, static_cast<double>(t));
}

}  // namespace analyser::group40
