// Every command the plug-in sends, by one name: the CID1 and CID2 it goes out with, the CID1 its
// command tag names (the tag's type is that CID1 and the CID2), the CID1 its reply must show, and
// the decoder that takes its reply.
//
// Adding a command is one row here. A reply with something new to decode names a decoder that its
// family's file under src/analyser/ defines; a read of the poll cycle also takes its step in
// scheduler/poll_steps.h. The analyser declares every row's decoder and routes the row to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace protocol {

inline constexpr std::int16_t kAnyCid1 = -1;  // the reply is taken whatever its CID1
inline constexpr std::int16_t kNoRoute = -2;  // the reply is rejected: nothing may take it

// Every command, one row each: its name, the CID1 and CID2 it is sent with, the CID1 of its tag,
// the CID1 its reply must show, and the decoder of its reply: the family (a namespace of the
// analyser, analyser::<family>) and the decoder's name there. The enumeration and the catalogue
// below are made from these rows, in this order; the analyser makes the declarations of the
// decoders and its routes from them (analyser/families.h, analyser/intake.cpp). The last two
// columns are names only: nothing below the analyser expands them.
//
// The decoders of `common` read no family's layout: `acknowledgement` (a set command's "Setok"),
// `as_it_comes` (taken, nothing decoded) and `refused` (for kNoRoute: no CID1 byte equals it, so
// every reply is rejected before a decoder is reached).
// clang-format off
//      name                 sent         tag   reply     decoder
#define DRV0960_COMMANDS(row) \
    /* Reads of the poll cycle. */                                                                \
    row(ModuleValues,        0x40, 0x42,  0x40, 0x40,     group40,   module_values)               \
    row(ModuleStates,        0x40, 0x44,  0x40, 0x40,     group40,   module_states)               \
    row(ClockRead,           0x40, 0x4D,  0x40, 0x40,     group40,   clock_read)                  \
    row(ModuleModes,         0x41, 0x43,  0x41, 0x41,     group41,   module_modes)                \
    row(ModuleAlarms,        0x41, 0x44,  0x41, 0x41,     group41,   module_alarms)               \
    row(UnitValues,          0x42, 0x42,  0x42, 0x42,     group42,   unit_values)                 \
    row(UnitStates,          0x42, 0x44,  0x42, 0x42,     group42,   unit_states)                 \
    row(Parameters,          0x42, 0x47,  0x42, 0x42,     group42,   parameters)                  \
    row(BatteryIdentifiers,  0x46, 0x42,  0x46, 0x46,     battery,   identifiers)                 \
    row(BatteryStates,       0x46, 0x44,  0x46, 0x46,     battery,   states)                      \
    row(BatteryParameters,   0x46, 0x47,  0x46, 0x46,     battery,   parameters)                  \
    row(DeviceValues,        0x80, 0x42,  0x80, 0x80,     group80,   device_values)               \
    row(DeviceState,         0x80, 0x44,  0x80, 0x80,     group80,   device_state)                \
    row(UnitCodes,           0xD0, 0x43,  0xD0, 0xD0,     group_d0,  unit_codes)                  \
    row(IdentifierStates,    0xD0, 0x44,  0xD0, 0xD0,     group_d0,  identifier_states)           \
    row(Identifiers,         0xD0, 0x47,  0xD0, 0xD0,     group_d0,  identifiers)                 \
    row(NetworkReadBack,     0xD5, 0x83,  0xD5, 0xD5,     read_back, network)                     \
    row(StationReadBack,     0xD5, 0x8C,  0xD5, 0xD5,     read_back, station)                     \
    row(UnitCount,           0xD8, 0x42,  0xD8, 0xD8,     group_d8,  unit_count)                  \
    row(UnitCountShort,      0xD8, 0x43,  0xD8, 0xD8,     group_d8,  unit_count_short)            \
    row(UnitSettings,        0xD8, 0x47,  0xD8, 0xD8,     group_d8,  unit_settings)               \
    row(UnitSettingsCheck,   0xD8, 0x8A,  0xD8, 0xD8,     group_d8,  settings_check)              \
    /* Set commands, from set-requests. */                                                        \
    row(ParameterSet,        0x42, 0x49,  0x42, kAnyCid1, common,    acknowledgement)             \
    row(BatterySet,          0x46, 0x49,  0x80, kNoRoute, common,    refused) /* tagged 0x8049 */ \
    row(UnitSet,             0xD8, 0x49,  0xD8, kAnyCid1, common,    acknowledgement)             \
    row(UnitDecimalSet,      0xD8, 0x83,  0xD8, kAnyCid1, common,    acknowledgement)             \
    /* Asked for by request files. */                                                             \
    row(ClockSet,            0x42, 0x4E,  0x42, kAnyCid1, common,    acknowledgement)             \
    row(KeyForward,          0xD0, 0x49,  0xD0, kAnyCid1, common,    as_it_comes)                 \
    row(NetworkSet,          0xD5, 0x84,  0xD5, kAnyCid1, common,    as_it_comes)                 \
    row(LocalNetworkSet,     0xD5, 0x8B,  0xD5, kAnyCid1, common,    as_it_comes)                 \
    row(StationSet,          0xD5, 0x8D,  0xD5, kAnyCid1, common,    as_it_comes)
// clang-format on

enum class Command : std::uint8_t {
#define DRV0960_COMMAND_NAME(name, cid1, cid2, tag_cid1, reply_cid1, family, decoder) name,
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
#define DRV0960_COMMAND_FACTS(name, cid1, cid2, tag_cid1, reply_cid1, family, decoder) \
    {Command::name, (cid1), (cid2), (tag_cid1), (reply_cid1)},
    DRV0960_COMMANDS(DRV0960_COMMAND_FACTS)
#undef DRV0960_COMMAND_FACTS
};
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
