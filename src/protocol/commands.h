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

inline constexpr std::int16_t kAnyCid1 = -1;  // the reply is taken whatever its CID1
inline constexpr std::int16_t kNoRoute = -2;  // the reply is rejected: nothing may take it

// Every command, one row each: its name, the CID1 and CID2 it is sent with, the CID1 of its tag
// and the CID1 its reply must show. The enumeration and the catalogue below are made from these
// rows, in this order.
// clang-format off
//      name                 sent         tag   reply
#define DRV0960_COMMANDS(row) \
    /* Reads of the poll cycle. */                                             \
    row(ModuleValues,        0x40, 0x42,  0x40, 0x40)                          \
    row(ModuleStates,        0x40, 0x44,  0x40, 0x40)                          \
    row(ClockRead,           0x40, 0x4D,  0x40, 0x40)                          \
    row(ModuleModes,         0x41, 0x43,  0x41, 0x41)                          \
    row(ModuleAlarms,        0x41, 0x44,  0x41, 0x41)                          \
    row(UnitValues,          0x42, 0x42,  0x42, 0x42)                          \
    row(UnitStates,          0x42, 0x44,  0x42, 0x42)                          \
    row(Parameters,          0x42, 0x47,  0x42, 0x42)                          \
    row(BatteryIdentifiers,  0x46, 0x42,  0x46, 0x46)                          \
    row(BatteryStates,       0x46, 0x44,  0x46, 0x46)                          \
    row(BatteryParameters,   0x46, 0x47,  0x46, 0x46)                          \
    row(DeviceValues,        0x80, 0x42,  0x80, 0x80)                          \
    row(DeviceState,         0x80, 0x44,  0x80, 0x80)                          \
    row(UnitCodes,           0xD0, 0x43,  0xD0, 0xD0)                          \
    row(IdentifierStates,    0xD0, 0x44,  0xD0, 0xD0)                          \
    row(Identifiers,         0xD0, 0x47,  0xD0, 0xD0)                          \
    row(NetworkReadBack,     0xD5, 0x83,  0xD5, 0xD5)                          \
    row(StationReadBack,     0xD5, 0x8C,  0xD5, 0xD5)                          \
    row(UnitCount,           0xD8, 0x42,  0xD8, 0xD8)                          \
    row(UnitCountShort,      0xD8, 0x43,  0xD8, 0xD8)                          \
    row(UnitSettings,        0xD8, 0x47,  0xD8, 0xD8)                          \
    row(UnitSettingsCheck,   0xD8, 0x8A,  0xD8, 0xD8)                          \
    /* Set commands, from set-requests. */                                     \
    row(ParameterSet,        0x42, 0x49,  0x42, kAnyCid1)                      \
    row(BatterySet,          0x46, 0x49,  0x80, kNoRoute) /* tagged 0x8049 */  \
    row(UnitSet,             0xD8, 0x49,  0xD8, kAnyCid1)                      \
    row(UnitDecimalSet,      0xD8, 0x83,  0xD8, kAnyCid1)                      \
    /* Asked for by request files. */                                          \
    row(ClockSet,            0x42, 0x4E,  0x42, kAnyCid1)                      \
    row(KeyForward,          0xD0, 0x49,  0xD0, kAnyCid1)                      \
    row(NetworkSet,          0xD5, 0x84,  0xD5, kAnyCid1)                      \
    row(LocalNetworkSet,     0xD5, 0x8B,  0xD5, kAnyCid1)                      \
    row(StationSet,          0xD5, 0x8D,  0xD5, kAnyCid1)
// clang-format on

enum class Command : std::uint8_t {
#define DRV0960_COMMAND_NAME(name, cid1, cid2, tag_cid1, reply_cid1) name,
    DRV0960_COMMANDS(DRV0960_COMMAND_NAME)
#undef DRV0960_COMMAND_NAME
};

struct CommandFacts {
    Command command;
    std::uint8_t cid1;      // sent
    std::uint8_t cid2;      // sent, and in the tag
    std::uint8_t tag_cid1;  // in the tag
    std::int16_t reply_cid1;
};

inline constexpr CommandFacts kCatalogue[] = {
#define DRV0960_COMMAND_FACTS(name, cid1, cid2, tag_cid1, reply_cid1) {Command::name, (cid1), (cid2), (tag_cid1), (reply_cid1)},
    DRV0960_COMMANDS(DRV0960_COMMAND_FACTS)
#undef DRV0960_COMMAND_FACTS
};
#undef DRV0960_COMMANDS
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
