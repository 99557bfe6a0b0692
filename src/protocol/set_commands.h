// The set commands: which signal's set-request each one serves, how its setpoint becomes the value
// v it carries, its INFO layout, its command serial and the poll request that reads it back. The scheduler builds the commands from
// these rows and the analyser finds the signal an acknowledgement belongs to in the same rows, so
// a serial is written down once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/commands.h"

namespace protocol {

// ---- What the setpoint becomes ----------------------------------------------------------------

enum class Scale : std::uint8_t { One, Ten, Hundred };

struct Derivation {
    Scale scale;
    bool wrap16;  // v reduced to its low 16 bits, taken as signed
};

inline constexpr Derivation kTruncated{Scale::One, false};
inline constexpr Derivation kTimes10{Scale::Ten, false};
inline constexpr Derivation kTimes100{Scale::Hundred, false};
inline constexpr Derivation kTruncated16{Scale::One, true};
inline constexpr Derivation kTimes100And16{Scale::Hundred, true};

// Control codes that the device knows by other numbers. A value not listed passes unchanged, or
// drops the request when others_dropped is set.
struct CodeMap {
    std::array<std::array<std::int32_t, 2>, 3> from_to;
    std::uint8_t count;
    bool others_dropped;
};

inline constexpr CodeMap kAsIs{{}, 0, false};
inline constexpr CodeMap kOnOff{{{{1, 0x0F}, {2, 0xF0}}}, 2, true};
inline constexpr CodeMap kModes84{{{{43, 1}, {54, 2}, {41, 0}}}, 3, false};
inline constexpr CodeMap kModes91{{{{202, 1}, {203, 2}, {201, 0}}}, 3, false};
inline constexpr CodeMap kModes145{{{{252, 0}, {253, 1}, {254, 2}}}, 3, true};

// The diagnostic line printed with v before the command goes out.
enum class Print : std::uint8_t { None, Value17, Global };

// ---- INFO layouts -----------------------------------------------------------------------------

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
inline constexpr Field own{Piece::Own};
inline constexpr Field pair{Piece::Pair};
inline constexpr Field decimal{Piece::DecimalPair};
inline constexpr Field low8{Piece::Low8};
inline constexpr Field below240{Piece::Below240};

inline constexpr std::size_t kMaxFields = 6;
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

// ---- The commands -----------------------------------------------------------------------------

struct SetCommand {
    int signal;  // per-unit tables: the signal of unit 0, unit u adds u
    Derivation way;
    const CodeMap* codes;
    Print print;
    Command command;
    std::uint32_t info_length;
    Layout info;
    std::uint8_t serial;  // per-unit tables: the serial of unit 0, unit u adds u
    Command then;         // the poll request that reads the setting back: the cycle goes on with it
};

inline constexpr unsigned kUnits = 7;  // units 0 to 6

// clang-format off
// Looked at for u = 0..6, all eight of unit u before any of unit u + 1.
//  signal  v           codes      print           command                  INFO length: bytes                                         serial then
inline constexpr SetCommand kUnitCommands[] = {
    {137, kTruncated, &kOnOff,   Print::None,    Command::UnitSet,        3, {unit_plus(0x81), own, low8},                         0x81, Command::UnitCountShort},
    {17,  kTimes10,   &kAsIs,    Print::Value17, Command::UnitSet,        4, {unit_slot(5), own, pair},                            0x50, Command::UnitSettings},
    {29,  kTruncated, &kAsIs,    Print::None,    Command::UnitDecimalSet, 6, {own, unit_plus(1), byte(0x01), decimal, byte(0x00)}, 0x00, Command::UnitSettingsCheck},
    {111, kTruncated, &kAsIs,    Print::None,    Command::UnitDecimalSet, 6, {own, unit_plus(1), byte(0x01), decimal, byte(0x01)}, 0xF0, Command::UnitSettingsCheck},
    {84,  kTruncated, &kModes84, Print::None,    Command::UnitSet,        3, {unit_slot(1), own, low8},                            0x10, Command::UnitCountShort},
    {91,  kTruncated, &kModes91, Print::None,    Command::UnitSet,        3, {unit_slot(2), own, low8},                            0x20, Command::UnitCountShort},
    {118, kTimes100,  &kAsIs,    Print::None,    Command::UnitSet,        4, {unit_slot(4), own, pair},                            0x40, Command::UnitSettings},
    {125, kTruncated, &kAsIs,    Print::None,    Command::UnitSet,        4, {unit_slot(3), own, pair},                            0x30, Command::UnitSettings},
};

// Looked at after unit 6, in this order. Signals 3 and 4 go out as battery set commands, whose
// replies nothing takes.
inline constexpr SetCommand kGlobalCommands[] = {
    {1,   kTimes100,      &kAsIs,     Print::None,   Command::ParameterSet, 3, {byte(0x82), pair},           0x82, Command::Parameters},
    {145, kTruncated,     &kModes145, Print::None,   Command::ParameterSet, 2, {byte(0xA9), low8},           0xA9, Command::Parameters},
    {147, kTruncated16,   &kAsIs,     Print::Global, Command::ParameterSet, 3, {byte(0xAA), pair},           0xAA, Command::Parameters},
    {149, kTimes100And16, &kAsIs,     Print::Global, Command::ParameterSet, 3, {byte(0xAB), pair},           0xAB, Command::Parameters},
    {134, kTimes100And16, &kAsIs,     Print::Global, Command::ParameterSet, 3, {byte(0x92), pair},           0x92, Command::Parameters},
    {3,   kTruncated16,   &kAsIs,     Print::Global, Command::BatterySet,   3, {byte(0x82), below240, low8}, 0x80, Command::BatteryParameters},
    {4,   kTruncated16,   &kAsIs,     Print::Global, Command::BatterySet,   3, {byte(0x83), below240, low8}, 0x81, Command::BatteryParameters},
};
// clang-format on

// The clock setting, asked for by a request file (with signal 2's set-request or without one);
// its acknowledgement names signal 2.
struct ClockCommand {
    int signal;
    Command command;
    std::uint8_t serial;
};
inline constexpr ClockCommand kClockCommand{2, Command::ClockSet, 0x01};

// The signal whose set command of this command and serial is in flight, or 0 when none is.
constexpr int acknowledged_signal(Command command, std::uint8_t serial) {
    for (const SetCommand& c : kUnitCommands) {
        if (c.command != command || serial < c.serial) continue;
        if (const unsigned u = serial - c.serial; u < kUnits) return c.signal + static_cast<int>(u);
    }
    for (const SetCommand& c : kGlobalCommands)
        if (c.command == command && c.serial == serial) return c.signal;
    if (command == kClockCommand.command) return kClockCommand.signal;
    return 0;
}

// ---- What the tables promise ------------------------------------------------------------------

namespace detail {

constexpr bool layouts_match(const auto& table) {
    for (const SetCommand& c : table)
        if (length_of(c.info) != c.info_length) return false;
    return true;
}

// Serial s of type t acknowledges one signal only: per-unit rows of one command cover serial to
// serial + 6, global rows their serial alone, and no two of them meet.
constexpr bool serials_once() {
    struct Row {
        const SetCommand* c;
        bool per_unit;
    };
    std::array<Row, std::size(kUnitCommands) + std::size(kGlobalCommands)> rows{};
    std::size_t n = 0;
    for (const SetCommand& c : kUnitCommands) rows[n++] = {&c, true};
    for (const SetCommand& c : kGlobalCommands) rows[n++] = {&c, false};
    for (std::size_t i = 0; i < n; ++i) {
        if (rows[i].c->serial + (rows[i].per_unit ? kUnits : 1u) > 0x100) return false;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (rows[i].c->command != rows[j].c->command) continue;
            const unsigned a = rows[i].c->serial, b = rows[j].c->serial;
            const unsigned a_end = a + (rows[i].per_unit ? kUnits : 1u);
            const unsigned b_end = b + (rows[j].per_unit ? kUnits : 1u);
            if (a < b_end && b < a_end) return false;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (rows[i].c->command == kClockCommand.command) return false;
    return true;
}

}  // namespace detail

static_assert(detail::layouts_match(kUnitCommands) && detail::layouts_match(kGlobalCommands), "INFO length and layout differ");
static_assert(detail::serials_once(), "a command serial would stand for two set commands");

}  // namespace protocol
