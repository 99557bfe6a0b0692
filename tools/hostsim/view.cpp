/*
 * Turns signal rows into text and compares tables of them. format_view looks up each row's map
 * entry and lets display_value choose the form: the entry's kind decides between set/clear, date,
 * code with meaning and plain number, and without an entry the row's own state flag counts. NaN
 * marks a value not written yet, so it is tested before a value is compared with zero.
 */
#include "hostsim/view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <stdexcept>

namespace hostsim {

namespace {

// NaN never equals itself, so without the first test a signal still unwritten in both tables would
// count as changed.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

bool shows_as_state(const SignalRow& row, const SignalEntry* e) {
    if (e != nullptr) return e->kind == Kind::Alarm;
    return row.state;
}

std::string stored_number(double v) {
    char s[40];
    const auto f = static_cast<float>(v);
    // The float overload gives the shortest text that identifies the float; 53.52f widened to
    // double would otherwise print as 53.5200004 and more digits. to_chars writes no terminator,
    // hence the end pointer below.
    const auto r = static_cast<double>(f) == v ? std::to_chars(s, s + sizeof s, f) : std::to_chars(s, s + sizeof s, v);
    return std::string(s, r.ptr);
}

std::string state_meaning(const SignalRow& row, const SignalEntry* e) {
    if (e == nullptr || e->kind != Kind::State || std::isnan(row.value)) return "";
    const auto it = e->meanings.find(row.value);
    return it == e->meanings.end() ? "" : it->second;
}

std::string local_date(double seconds) {
    const auto t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return plain_number(seconds);
    char out[40];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tm);
    return out;
}

std::string iso_time(double seconds) {
    const double whole = std::floor(seconds);
    const auto t = static_cast<std::time_t>(whole);
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[32], zone[8], out[64];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    std::strftime(zone, sizeof zone, "%z", &tm);  // +hhmm
    // A tiny negative time such as -1e-20 lies 1.0 above its floor after rounding, which would
    // give 1000 and a fourth digit.
    const int ms = std::min(999, static_cast<int>((seconds - whole) * 1000.0));
    std::snprintf(out, sizeof out, "%s.%03d%.3s:%.2s", date, ms, zone, zone + 3);
    return out;
}

std::string display_value(const SignalRow& row, const SignalEntry* e) {
    // This comes first because NaN differs from 0.0 and would make an alarm read as set.
    if (std::isnan(row.value)) return "-";
    if (shows_as_state(row, e)) return row.value != 0.0 ? "set" : "clear";
    if (e != nullptr && e->kind == Kind::Clock) return local_date(row.value);
    if (const std::string meaning = state_meaning(row, e); !meaning.empty()) return stored_number(row.value) + " (" + meaning + ")";
    return plain_number(row.value);
}

bool is_alarm_set(const SignalRow& row, const SignalEntry* e) {
    return e != nullptr && e->kind == Kind::Alarm && !std::isnan(row.value) && row.value != 0.0;
}

std::string format_view(const std::vector<SignalRow>& rows, int device_code, const Catalogue& map,
                        const std::function<const Label*(const SignalRow&)>& label) {
    std::string out;
    for (const SignalRow& r : rows) {
        // Numbers run on through a device's blocks while the map is keyed by slot: with 150
        // signals to a block, 167 is slot 17.
        const SignalEntry* e = map.find(device_code, r.number % kSignalsPerBlock);
        const char* mark = is_alarm_set(r, e) ? "!!" : r.disabled ? "* " : "  ";
        const Label* l = label ? label(r) : nullptr;
        char id[16], rest[115];
        std::snprintf(id, sizeof id, "%4d %-7s ", r.number, r.id.c_str());
        std::snprintf(rest, sizeof rest, "%-19s %s %-15s ", display_value(r, e).c_str(), mark, e != nullptr ? kind_name(e->kind) : "?");
        out += id + (l != nullptr ? labelled(l, "").substr(1) + " " : "") + rest;
        out += e != nullptr ? e->description : "(not in the signal map)";
        out += "\n";
    }
    return out;
}

const SignalRow* find_row(const std::vector<SignalRow>& rows, int number) {
    for (const SignalRow& r : rows)
        if (r.number == number) return &r;
    return nullptr;
}

std::vector<SignalRow> changed_rows(const std::vector<SignalRow>& before, const std::vector<SignalRow>& after) {
    // The pointers refer into before and last only for this call. Rows new in after count as
    // changed; rows gone from it are not reported.
    std::map<int, const SignalRow*> old;
    for (const SignalRow& r : before) old[r.number] = &r;
    std::vector<SignalRow> out;
    for (const SignalRow& r : after) {
        const auto it = old.find(r.number);
        if (it == old.end() || !same(it->second->value, r.value) || it->second->state != r.state || it->second->disabled != r.disabled)
            out.push_back(r);
    }
    return out;
}

}  // namespace hostsim
