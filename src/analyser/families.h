// Every reply family's readers, each bound to the CID1 of the replies it reads: the routes of the
// intake (analyser/intake.cpp) name them, and a route of a command whose replies show another CID1
// does not compile. A family is one file under src/analyser/ with one table of field rows
// (analyser/fields.h) and the readers declared here.
#pragma once

#include "analyser/decoder.h"

// Group 0x40 replies: module values, module states and the device's clock.
namespace analyser::group40 {

namespace read {
void module_values(const ReplyContext& context);  // ModuleValues: signals 5, 7, 6
void module_states(const ReplyContext& context);  // ModuleStates: signals 62, 61, 110, 109
void clock_read(const ReplyContext& context);     // ClockRead: signals 10, 2; the unit's clock is set to what it reads
}  // namespace read

inline constexpr FamilyDecoder<0x40> module_values{read::module_values};
inline constexpr FamilyDecoder<0x40> module_states{read::module_states};
inline constexpr FamilyDecoder<0x40> clock_read{read::clock_read};

}  // namespace analyser::group40

// Group 0x41 replies: one fixed-length record per module, the own module's read directly.
namespace analyser::group41 {

namespace read {
void module_modes(const ReplyContext& context);   // ModuleModes: signals 116, 60
void module_alarms(const ReplyContext& context);  // ModuleAlarms: signals 113, 114, 115
}  // namespace read

inline constexpr FamilyDecoder<0x41> module_modes{read::module_modes};
inline constexpr FamilyDecoder<0x41> module_alarms{read::module_alarms};

}  // namespace analyser::group41

// Group 0x42 replies: unit values, unit states and parameters. The acknowledgements of the
// parameter and clock settings come from the set-command table (analyser/table_writes.h).
namespace analyser::group42 {

namespace read {
void unit_values(const ReplyContext& context);  // UnitValues: signals 8, 9
void unit_states(const ReplyContext& context);  // UnitStates: signals 107, 108, 53..59 and their disabled bytes
void parameters(const ReplyContext& context);   // Parameters: signals 1, 133, 134, 144..149
}  // namespace read

inline constexpr FamilyDecoder<0x42> unit_values{read::unit_values};
inline constexpr FamilyDecoder<0x42> unit_states{read::unit_states};
inline constexpr FamilyDecoder<0x42> parameters{read::parameters};

}  // namespace analyser::group42

// Battery group (0x46) replies: unit identifiers and values, unit states, two parameters.
namespace analyser::battery {

namespace read {
void identifiers(const ReplyContext& context);  // BatteryIdentifiers: identifier list, signals 65, 66, 12
void states(const ReplyContext& context);       // BatteryStates: signals 105, 104, 99, 101, 102, 103, 106
void parameters(const ReplyContext& context);   // BatteryParameters: signals 3, 4
}  // namespace read

inline constexpr FamilyDecoder<0x46> identifiers{read::identifiers};
inline constexpr FamilyDecoder<0x46> states{read::states};
inline constexpr FamilyDecoder<0x46> parameters{read::parameters};

}  // namespace analyser::battery

// Group 0x80 replies: the per-unit value and the device state.
namespace analyser::group80 {

namespace read {
void device_values(const ReplyContext& context);  // DeviceValues: signal 13 from the own unit
void device_state(const ReplyContext& context);   // DeviceState: signals 135, 136
}  // namespace read

inline constexpr FamilyDecoder<0x80> device_values{read::device_values};
inline constexpr FamilyDecoder<0x80> device_state{read::device_state};

}  // namespace analyser::group80

// Group 0xD0 replies: the unit's code and the list of identifiers that the device reports, turned
// into a text for the host. The identifier states have nothing to decode (the intake takes them).
namespace analyser::group_d0 {

namespace read {
void unit_codes(const ReplyContext& context);   // UnitCodes: signal 16 from the own unit's code byte
void identifiers(const ReplyContext& context);  // Identifiers: "PSetid..." identifier text
}  // namespace read

inline constexpr FamilyDecoder<0xD0> unit_codes{read::unit_codes};
inline constexpr FamilyDecoder<0xD0> identifiers{read::identifiers};

}  // namespace analyser::group_d0

// Group 0xD8 replies: unit counts and the settings of up to seven units. The acknowledgements of
// the per-unit set commands come from the set-command table (analyser/table_writes.h).
namespace analyser::group_d8 {

namespace read {
void unit_count(const ReplyContext& context);        // UnitCount: "D842M_NUM=%d" from position 21
void unit_count_short(const ReplyContext& context);  // UnitCountShort: "D843M_NUM=%d" from position 17
// UnitSettings: signals 17.., 70.., 77.., 84.., 91.., 118.., 125.. and their disabled bytes.
void unit_settings(const ReplyContext& context);
}  // namespace read

inline constexpr FamilyDecoder<0xD8> unit_count{read::unit_count};
inline constexpr FamilyDecoder<0xD8> unit_count_short{read::unit_count_short};
inline constexpr FamilyDecoder<0xD8> unit_settings{read::unit_settings};

}  // namespace analyser::group_d8

// The configuration read-back: the device's network configuration and station description,
// turned into texts for the host. The console copy of each text shows every password as three
// asterisks; resultText keeps them.
namespace analyser::read_back {

namespace read {
void network(const ReplyContext& context);  // NetworkReadBack: "NETWORKSET:..." text
void station(const ReplyContext& context);  // StationReadBack: "STATIONINFO:..." text
}  // namespace read

inline constexpr FamilyDecoder<0xD5> network{read::network};
inline constexpr FamilyDecoder<0xD5> station{read::station};

}  // namespace analyser::read_back
