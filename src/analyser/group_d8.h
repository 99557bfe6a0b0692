// Group 0xD8 replies: unit counts and the settings of up to seven units. The acknowledgements of
// the per-unit set commands come from the set-command table (analyser/table_writes.h).
#pragma once

#include "analyser/decoder.h"

namespace analyser::group_d8 {

namespace read {
void unit_count(const ReplyContext& context);        // UnitCount: "D842M_NUM=%d" from position 21
void unit_count_short(const ReplyContext& context);  // UnitCountShort: "D843M_NUM=%d" from position 17
// UnitSettings: signals 17.., 70.., 77.., 84.., 91.., 118.., 125.. and their disabled bytes.
void unit_settings(const ReplyContext& context);
}  // namespace read

// The routes name these: each reader bound to the replies of family 0xD8.
inline constexpr FamilyDecoder<0xD8> unit_count{read::unit_count};
inline constexpr FamilyDecoder<0xD8> unit_count_short{read::unit_count_short};
inline constexpr FamilyDecoder<0xD8> unit_settings{read::unit_settings};

}  // namespace analyser::group_d8
