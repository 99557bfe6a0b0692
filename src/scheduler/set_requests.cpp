#include "scheduler/set_requests.h"

#include <array>
#include <optional>

#include "host/diagnostics.h"
#include "host/device_block.h"
#include "scheduler/setpoint.h"

namespace scheduler {

namespace {

// ---- What v becomes before it is sent --------------------------------------------------------

// Control codes that the device knows by other numbers. A value not listed passes unchanged, or
// drops the request when others_dropped is set.
struct CodeMap {
    std::array<std::array<std::int32_t, 2>, 3> from_to;
    std::uint8_t count;
    bool others_dropped;

    std::optional<std::int32_t> apply(std::int32_t v) const {
        for (std::uint8_t i = 0; i < count; ++i) {
            if (from_to[i][0] == v) return from_to[i][1];
        }
        if (others_dropped) return std::nullopt;
        return v;
    }
};

constexpr CodeMap kAsIs{{}, 0, false};
constexpr CodeMap kOnOff{{{{1, 0x0F}, {2, 0xF0}}}, 2, true};
constexpr CodeMap kModes84{{{{43, 1}, {54, 2}, {41, 0}}}, 3, false};
constexpr CodeMap kModes91{{{{202, 1}, {203, 2}, {201, 0}}}, 3, false};
constexpr CodeMap kModes145{{{{252, 0}, {253, 1}, {254, 2}}}, 3, true};

// ---- INFO layouts ----------------------------------------------------------------------------

enum class Piece : std::uint8_t {
    Byte,         // arg itself
    Own,          // the block's own index
    UnitPlus,     // u + arg
    UnitSlot,     // 16 x u + arg
    Pair,         // byte pair of v (2 bytes)
    DecimalPair,  // decimal pair of v (2 bytes)
    Low8,         // low 8 bits of v
    Below240,     // 0x00 when 0 <= v <= 239, otherwise 0xFF
    End,
};

struct Field {
    Piece piece = Piece::End;
    std::uint8_t arg = 0;
};

constexpr Field byte(std::uint8_t b) { return {Piece::Byte, b}; }
constexpr Field unit_plus(std::uint8_t k) { return {Piece::UnitPlus, k}; }
constexpr Field unit_slot(std::uint8_t k) { return {Piece::UnitSlot, k}; }
constexpr Field own{Piece::Own};
constexpr Field pair{Piece::Pair};
constexpr Field decimal{Piece::DecimalPair};
constexpr Field low8{Piece::Low8};
constexpr Field below240{Piece::Below240};

constexpr std::size_t kMaxFields = 6;
using Layout = std::array<Field, kMaxFields>;

constexpr std::uint32_t width_of(Piece piece) {
    switch (piece) {
        case Piece::End: return 0;
        case Piece::Pair:
        case Piece::DecimalPair: return 2;
        default: return 1;
    }
}

constexpr std::uint32_t length_of(const Layout& layout) {
    std::uint32_t n = 0;
    for (const Field& f : layout) n += width_of(f.piece);
    return n;
}

// ---- The commands ----------------------------------------------------------------------------

inline constexpr char kPrint17[] = "17SetValue=%d\r\n";
inline constexpr char kPrintGlobal[] = "sssssssss%d\r\n";

struct SetCommand {
    int signal;             // per-unit tables: the signal of unit 0, unit u adds u
    Derivation way;
    const CodeMap* codes;
    const char* print;      // diagnostic line with v, or nullptr
    std::uint8_t cid1;      // sent
    std::uint8_t tag_cid1;  // in the tag
    std::uint8_t cid2;
    std::uint32_t info_length;
    Layout info;
    std::uint8_t serial;    // per-unit tables: the serial of unit 0, unit u adds u
    std::int32_t poll_step;
};

// Looked at for u = 0..6, all eight of unit u before any of unit u + 1.
//  signal  v           codes      print     CID1  tag   CID2  INFO length: bytes                                         serial pollStep
constexpr SetCommand kUnitCommands[] = {
    {137, kTruncated, &kOnOff,   nullptr,  0xD8, 0xD8, 0x49, 3, {unit_plus(0x81), own, low8},                       0x81, 8},
    {17,  kTimes10,   &kAsIs,    kPrint17, 0xD8, 0xD8, 0x49, 4, {unit_slot(5), own, pair},                          0x50, 9},
    {29,  kTruncated, &kAsIs,    nullptr,  0xD8, 0xD8, 0x83, 6, {own, unit_plus(1), byte(0x01), decimal, byte(0x00)}, 0x00, 18},
    {111, kTruncated, &kAsIs,    nullptr,  0xD8, 0xD8, 0x83, 6, {own, unit_plus(1), byte(0x01), decimal, byte(0x01)}, 0xF0, 18},
    {84,  kTruncated, &kModes84, nullptr,  0xD8, 0xD8, 0x49, 3, {unit_slot(1), own, low8},                          0x10, 8},
    {91,  kTruncated, &kModes91, nullptr,  0xD8, 0xD8, 0x49, 3, {unit_slot(2), own, low8},                          0x20, 8},
    {118, kTimes100,  &kAsIs,    nullptr,  0xD8, 0xD8, 0x49, 4, {unit_slot(4), own, pair},                          0x40, 9},
    {125, kTruncated, &kAsIs,    nullptr,  0xD8, 0xD8, 0x49, 4, {unit_slot(3), own, pair},                          0x30, 9},
};
constexpr unsigned kUnits = 7;

// Looked at after unit 6, in this order. Signals 3 and 4 go out as 0x46 0x49 with type 0x8049.
constexpr SetCommand kGlobalCommands[] = {
    {1,   kTimes100,      &kAsIs,     nullptr,      0x42, 0x42, 0x49, 3, {byte(0x82), pair},           0x82, 2},
    {145, kTruncated,     &kModes145, nullptr,      0x42, 0x42, 0x49, 2, {byte(0xA9), low8},           0xA9, 2},
    {147, kTruncated16,   &kAsIs,     kPrintGlobal, 0x42, 0x42, 0x49, 3, {byte(0xAA), pair},           0xAA, 2},
    {149, kTimes100And16, &kAsIs,     kPrintGlobal, 0x42, 0x42, 0x49, 3, {byte(0xAB), pair},           0xAB, 2},
    {134, kTimes100And16, &kAsIs,     kPrintGlobal, 0x42, 0x42, 0x49, 3, {byte(0x92), pair},           0x92, 2},
    {3,   kTruncated16,   &kAsIs,     kPrintGlobal, 0x46, 0x80, 0x49, 3, {byte(0x82), below240, low8}, 0x80, 5},
    {4,   kTruncated16,   &kAsIs,     kPrintGlobal, 0x46, 0x80, 0x49, 3, {byte(0x83), below240, low8}, 0x81, 5},
};

constexpr bool layouts_match(const auto& table) {
    for (const SetCommand& c : table) {
        if (length_of(c.info) != c.info_length) return false;
    }
    return true;
}
static_assert(layouts_match(kUnitCommands) && layouts_match(kGlobalCommands), "INFO length and layout differ");

// ---- The walk ----------------------------------------------------------------------------------

std::uint32_t lay_out(const Layout& layout, std::int32_t v, unsigned u, std::uint8_t own_index,
                      std::uint8_t* out) {
    std::uint32_t n = 0;
    for (const Field& f : layout) {
        switch (f.piece) {
            case Piece::End: return n;
            case Piece::Byte: out[n++] = f.arg; break;
            case Piece::Own: out[n++] = own_index; break;
            case Piece::UnitPlus: out[n++] = static_cast<std::uint8_t>(u + f.arg); break;
            case Piece::UnitSlot: out[n++] = static_cast<std::uint8_t>(16 * u + f.arg); break;
            case Piece::Low8: out[n++] = low_8(v); break;
            case Piece::Below240: out[n++] = v >= 0 && v <= 239 ? 0x00 : 0xFF; break;
            case Piece::Pair:
            case Piece::DecimalPair: {
                const BytePair p = f.piece == Piece::Pair ? byte_pair(v) : decimal_pair(v);
                out[n++] = p.first;
                out[n++] = p.second;
                break;
            }
        }
    }
    return n;
}

// Takes the request of command c for unit u when it is pending: kSetSent when it went out,
// kNothingToSend when none was pending or it was dropped.
int take(Request& request, const SetCommand& c, unsigned u) {
    SignalRecord& signal = host::signal(request.block, c.signal + static_cast<int>(u));
    if (signal.setRequest != 1) return kNothingToSend;
    signal.setRequest = 0;
    const std::optional<std::int32_t> v = c.codes->apply(derive(signal.setpoint, c.way));
    if (!v) return kNothingToSend;
    if (c.print != nullptr) host::diag(c.print, *v);

    std::uint8_t info[kMaxFields * 2];
    const std::uint32_t length = lay_out(c.info, *v, u, request.own_index, info);
    encode_tagged(request, c.tag_cid1, c.cid1, c.cid2, static_cast<std::uint8_t>(c.serial + u), info, length);
    request.block->pollStep = c.poll_step;
    return kSetSent;
}

}  // namespace

int unit_set_requests(Request& request) {
    for (unsigned u = 0; u < kUnits; ++u) {
        for (const SetCommand& c : kUnitCommands) {
            if (const int result = take(request, c, u); result != kNothingToSend) return result;
        }
    }
    return kNothingToSend;
}

int global_set_requests(Request& request) {
    for (const SetCommand& c : kGlobalCommands) {
        if (const int result = take(request, c, 0); result != kNothingToSend) return result;
    }
    return kNothingToSend;
}

}  // namespace scheduler
