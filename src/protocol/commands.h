// Every command the plug-in sends, by one name: the CID1 and CID2 it goes out with, the CID1 its
// command tag names (the tag's type is that CID1 and the CID2), and the CID1 its reply must show.
//
// Adding a command is one row here and, when its reply has something to decode, one route in the
// intake. The intake proves at compile time that it routes exactly the commands that expect one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace protocol {

enum class Command : std::uint8_t {
    // Reads of the poll cycle.
    ModuleValues,
    ModuleStates,
    ClockRead,
    ModuleModes,
    ModuleAlarms,
    UnitValues,
    UnitStates,
    Parameters,
    BatteryIdentifiers,
    BatteryStates,
    BatteryParameters,
    DeviceValues,
    DeviceState,
    UnitCodes,
    IdentifierStates,
    Identifiers,
    NetworkReadBack,
    StationReadBack,
    UnitCount,
    UnitCountShort,
    UnitSettings,
    UnitSettingsCheck,
    // Set commands, from set-requests.
    ParameterSet,
    BatterySet,
    UnitSet,
    UnitDecimalSet,
    // Asked for by request files.
    ClockSet,
    KeyForward,
    NetworkSet,
    LocalNetworkSet,
    StationSet,
};

inline constexpr std::int16_t kAnyCid1 = -1;  // the reply is taken whatever its CID1
inline constexpr std::int16_t kNoRoute = -2;  // the reply is rejected: nothing may take it

struct CommandFacts {
    Command command;
    std::uint8_t cid1;      // sent
    std::uint8_t cid2;      // sent, and in the tag
    std::uint8_t tag_cid1;  // in the tag
    std::int16_t reply_cid1;
};

// In the order of the enumeration.
// clang-format off
//                                    sent         tag   reply
inline constexpr CommandFacts kCatalogue[] = {
    {Command::ModuleValues,        0x40, 0x42,  0x40, 0x40},
    {Command::ModuleStates,        0x40, 0x44,  0x40, 0x40},
    {Command::ClockRead,           0x40, 0x4D,  0x40, 0x40},
    {Command::ModuleModes,         0x41, 0x43,  0x41, 0x41},
    {Command::ModuleAlarms,        0x41, 0x44,  0x41, 0x41},
    {Command::UnitValues,          0x42, 0x42,  0x42, 0x42},
    {Command::UnitStates,          0x42, 0x44,  0x42, 0x42},
    {Command::Parameters,          0x42, 0x47,  0x42, 0x42},
    {Command::BatteryIdentifiers,  0x46, 0x42,  0x46, 0x46},
    {Command::BatteryStates,       0x46, 0x44,  0x46, 0x46},
    {Command::BatteryParameters,   0x46, 0x47,  0x46, 0x46},
    {Command::DeviceValues,        0x80, 0x42,  0x80, 0x80},
    {Command::DeviceState,         0x80, 0x44,  0x80, 0x80},
    {Command::UnitCodes,           0xD0, 0x43,  0xD0, 0xD0},
    {Command::IdentifierStates,    0xD0, 0x44,  0xD0, 0xD0},
    {Command::Identifiers,         0xD0, 0x47,  0xD0, 0xD0},
    {Command::NetworkReadBack,     0xD5, 0x83,  0xD5, 0xD5},
    {Command::StationReadBack,     0xD5, 0x8C,  0xD5, 0xD5},
    {Command::UnitCount,           0xD8, 0x42,  0xD8, 0xD8},
    {Command::UnitCountShort,      0xD8, 0x43,  0xD8, 0xD8},
    {Command::UnitSettings,        0xD8, 0x47,  0xD8, 0xD8},
    {Command::UnitSettingsCheck,   0xD8, 0x8A,  0xD8, 0xD8},
    {Command::ParameterSet,        0x42, 0x49,  0x42, kAnyCid1},
    {Command::BatterySet,          0x46, 0x49,  0x80, kNoRoute},  // tagged 0x8049
    {Command::UnitSet,             0xD8, 0x49,  0xD8, kAnyCid1},
    {Command::UnitDecimalSet,      0xD8, 0x83,  0xD8, kAnyCid1},
    {Command::ClockSet,            0x42, 0x4E,  0x42, kAnyCid1},
    {Command::KeyForward,          0xD0, 0x49,  0xD0, kAnyCid1},
    {Command::NetworkSet,          0xD5, 0x84,  0xD5, kAnyCid1},
    {Command::LocalNetworkSet,     0xD5, 0x8B,  0xD5, kAnyCid1},
    {Command::StationSet,          0xD5, 0x8D,  0xD5, kAnyCid1},
};
// clang-format on
inline constexpr std::size_t kCommands = std::size(kCatalogue);

constexpr const CommandFacts& facts(Command c) { return kCatalogue[static_cast<std::size_t>(c)]; }

// The command type a request's tag carries: tag CID1 << 8 | CID2.
constexpr std::uint16_t type_of(Command c) { return static_cast<std::uint16_t>(facts(c).tag_cid1 << 8 | facts(c).cid2); }

namespace detail {
constexpr bool in_order() {
    for (std::size_t i = 0; i < kCommands; ++i)
        if (static_cast<std::size_t>(kCatalogue[i].command) != i) return false;
    return true;
}
constexpr bool types_unique() {
    for (std::size_t i = 0; i < kCommands; ++i)
        for (std::size_t j = i + 1; j < kCommands; ++j)
            if (type_of(kCatalogue[i].command) == type_of(kCatalogue[j].command)) return false;
    return true;
}
}  // namespace detail
static_assert(detail::in_order(), "catalogue rows must follow the enumeration");
static_assert(detail::types_unique(), "two commands would carry the same tag type");

}  // namespace protocol
