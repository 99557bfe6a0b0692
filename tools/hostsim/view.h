// What a field engineer reads: the signal table with kinds and descriptions from the signal map,
// clocks as local dates, states as their codes with the meaning the map gives, alarms as
// set/clear with a set one marked.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/host.h"
#include "hostsim/labels.h"

namespace hostsim {

inline constexpr int kSignalsPerBlock = DRV0960_SIGNALS_PER_BLOCK;

// A signal's value as the view shows it: "set"/"clear" for alarms, the code and its meaning for
// states ("4 (code 1)"), a local date for a clock, otherwise the number ("-" when unwritten).
// entry may be nullptr.
std::string display_value(const SignalRow& row, const SignalEntry* entry);
// The meaning the map gives a state's value ("code 1"), or empty.
std::string state_meaning(const SignalRow& row, const SignalEntry* entry);
// The shortest decimal text that reads back as the value the plug-in stored: its decoders store
// 32-bit floats, so 53.52f gives "53.52"; a value no float holds exactly keeps all its digits.
std::string stored_number(double v);
// Seconds since the epoch as the local date and time, "YYYY-MM-DD HH:MM:SS".
std::string local_date(double seconds);
// A moment for machine-readable output: "YYYY-MM-DDTHH:MM:SS.mmm+hh:mm", local time.
std::string iso_time(double seconds);

// Shown as set/clear: an alarm by the map, or (without an entry) what the plug-in wrote with an
// event value. A state of the map shows its code instead.
bool shows_as_state(const SignalRow& row, const SignalEntry* entry);
bool is_alarm_set(const SignalRow& row, const SignalEntry* entry);

// One signal per line: number, identifier, the name and unit of its label (when `label` gives
// one), value, a mark ("!!" a set alarm, "*" out of use), kind and description.
std::string format_view(const std::vector<SignalRow>& rows, int device_code, const Catalogue& map,
                        const std::function<const Label*(const SignalRow&)>& label = nullptr);

// The row of signal `number` (within its device) in a table, or nullptr.
const SignalRow* find_row(const std::vector<SignalRow>& rows, int number);

// The signals whose value, state or out-of-use flag differs between two tables of one block.
std::vector<SignalRow> changed_rows(const std::vector<SignalRow>& before, const std::vector<SignalRow>& after);

}  // namespace hostsim
