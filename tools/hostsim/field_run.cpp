/*
 * Keeps what a run yields cycle by cycle and turns it into the watch text, the JSON ages, the site
 * check and the report. exchange() marks the blocks that answered and collects identifier texts;
 * cycle_done() then closes the cycle by shifting those marks and the tables along. The output
 * methods read the closed cycle's marks and times, so they belong after cycle_done(). Series,
 * plots and lookups share one key, the host index, which numbering_ turns into the number a person
 * reads.
 */
#include "hostsim/field_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "hostsim/view.h"
#include "testkit/commands.h"

namespace hostsim {

// The block comes from k and only the slot from the row: k = 2 with row number 17 gives 2 x 150 +
// 17 = 317.
int FieldRun::index_of(int k, const SignalRow& r) { return k * kSignalsPerBlock + r.number % kSignalsPerBlock; }

// Splits the text into an optional "CODE:", a name and an optional "=value", and replaces the name
// alone. If the name is unknown the untouched original is returned, so plain numbers pass through.
std::string expand_names(const std::string& text, const Labels* labels) {
    if (labels == nullptr) return text;
    const auto eq = text.find('=');
    std::string head = text.substr(0, eq);
    const std::string tail = eq == std::string::npos ? "" : text.substr(eq);
    std::string code;
    if (const auto colon = head.find(':'); colon != std::string::npos) {
        code = head.substr(0, colon + 1);
        head = head.substr(colon + 1);
    }
    const Label* l = labels->named(head);
    if (l == nullptr) return text;
    // A code typed by the user wins over the one in the label.
    if (code.empty() && l->device_code) code = std::to_string(*l->device_code) + ":";
    return code + std::to_string(l->signal) + tail;
}

// One flag per block, all false at first. The host and the numbering are held by reference and
// must outlive this object.
FieldRun::FieldRun(Settings settings, Host& host, const Numbering& numbering)
    : s_(std::move(settings)),
      host_(host),
      numbering_(numbering),
      answered_now_(static_cast<std::size_t>(host.block_count())),
      answered_last_(static_cast<std::size_t>(host.block_count())) {}

int FieldRun::device_code_of_block(int k) const { return numbering_.device_code(numbering_.of_host_index(k * kSignalsPerBlock)); }

std::string FieldRun::shown(int host_index) const { return numbering_.label(numbering_.of_host_index(host_index)); }

const Label* FieldRun::label_of(int host_index) const {
    if (s_.labels == nullptr) return nullptr;
    const SignalRef s = numbering_.of_host_index(host_index);
    return s_.labels->find(numbering_.device_code(s), s.number);
}

// The catalogue is searched by the block's own deviceCode and slot, whereas label_of() goes by the
// device's code and the signal's number within the device.
const SignalEntry* FieldRun::entry_of(int host_index) const {
    if (s_.map == nullptr) return nullptr;
    return s_.map->find(host_.block(host_index / kSignalsPerBlock)->deviceCode, host_index % kSignalsPerBlock);
}

void FieldRun::exchange(const Exchange& ex) {
    if (!ex.sent()) return;
    // A time of 0 or less carries no clock reading, so the last known time stands.
    if (ex.time > 0) last_exchange_ = ex.time;
    // Only a reply the plug-in took counts as an answer; a rejected one leaves the block stale.
    if (ex.result == 1) answered_now_[static_cast<std::size_t>(ex.block)] = true;
    if (ex.result == 1 && std::ranges::count(testkit::kIdentifierTexts, ex.type) > 0 && !ex.message.empty()) {
        auto& texts = identifiers_[host_.device_of(ex.block)];
        const std::string said = "block " + std::to_string(host_.block(ex.block)->deviceCode) + ": " + ex.message;
        // The prefix runs up to the second colon: "block 100: NAME:abc" gives "block 100: NAME". A
        // later text with the same prefix replaces the earlier one, so repeated polls do not pile
        // up entries. With no second colon the whole text is the prefix.
        const std::string prefix = said.substr(0, said.find(':', said.find(':') + 1));
        bool replaced = false;
        for (std::string& t : texts)
            if (t.rfind(prefix, 0) == 0) t = said, replaced = true;
        if (!replaced) texts.push_back(said);
    }
}

double FieldRun::cycle_done(int cycle, double now, const std::vector<std::vector<SignalRow>>& tables) {
    const double time = last_exchange_ > 0 ? last_exchange_ : now;
    // Tested before cycles_ is overwritten, so the report's start time is that of the first
    // completed cycle.
    if (cycles_ == 0) first_time_ = time;
    cycles_ = cycle;
    last_time_ = time;
    // The marks are copied and then cleared; left standing, they would make a silent block look
    // answered in the next cycle.
    answered_last_ = answered_now_;
    answered_now_.assign(answered_now_.size(), false);
    // last_ has to move to previous_ before it is replaced, because watch_view() compares the new
    // tables with previous_.
    previous_ = last_;
    last_ = tables;
    // Without a report no samples are kept, so a long watch does not grow in memory here.
    if (!s_.keep_series) return time;
    for (std::size_t k = 0; k < tables.size(); ++k) {
        for (const SignalRow& r : tables[k]) {
            const int n = index_of(static_cast<int>(k), r);
            const SignalEntry* e = entry_of(n);
            if (e != nullptr && e->kind == Kind::Measured && !std::isnan(r.value)) series_[n].add(time, r.value);
        }
    }
    return time;
}

std::string FieldRun::watch_view(int cycle, const std::vector<std::vector<SignalRow>>& tables, const Counters& counters,
                                 bool redraw) const {
    const double time = last_time_;
    std::string out = redraw ? "\033[H\033[2J" : "";
    out +=
        "--- watch: cycle " + std::to_string(cycle) + " at " + local_date(time) + " (Ctrl-C ends; > changed since the cycle before) ---\n";
    for (std::size_t k = 0; k < tables.size(); ++k) {
        const BlockCounters& b = counters.blocks()[k];
        std::string stale;
        // The age is counted from the block's last taken reply: a cycle at 1000 s with a reply at
        // 940 s shows 60 s.
        if (!answered_last_[k] && b.last_taken > 0) {
            stale = "  STALE: no reply taken this cycle, values " + stored_number(std::round(time - b.last_taken)) + " s old";
        } else if (!answered_last_[k]) {
            stale = "  STALE: no reply taken yet";
        }
        out += "block " + std::to_string(k) + ", deviceCode " + std::to_string(host_.block(static_cast<int>(k))->deviceCode) + stale + "\n";
        // There are no earlier tables in the first cycle, so nothing is marked as changed then.
        const std::vector<SignalRow>* before = k < previous_.size() ? &previous_[k] : nullptr;
        for (const SignalRow& r : tables[k]) {
            const SignalRow* was = before != nullptr ? find_row(*before, r.number) : nullptr;
            // NaN is unequal to itself, so two unwritten values need their own test or they would
            // be marked in every cycle. A row that was not there before and a flipped disabled
            // flag also count as changes.
            const bool changed =
                before != nullptr && (was == nullptr || !(was->value == r.value || (std::isnan(was->value) && std::isnan(r.value))) ||
                                      was->disabled != r.disabled);
            const int n = index_of(static_cast<int>(k), r);
            const SignalEntry* e = entry_of(n);
            const Label* l = label_of(n);
            char line[160];
            // snprintf cuts the text at 159 characters. The newline is added separately, so a long
            // name or description cannot swallow it.
            std::snprintf(line, sizeof line, "%s %7s %-24s %-20s %s", changed ? ">" : " ", shown(n).c_str(),
                          l != nullptr ? l->name.c_str() : r.id.c_str(),
                          (display_value(r, e) + (l != nullptr && !l->unit.empty() ? " " + l->unit : "")).c_str(),
                          is_alarm_set(r, e) ? "!!"
                          : r.disabled       ? "* "
                                             : "");
            out += line;
            out += "\n";
        }
    }
    return out;
}

// The record's "blocks" must be in the host's block order, as position k also picks the counters
// and the answered mark. A block that has never answered gets a null age.
void FieldRun::annotate_cycle(nlohmann::json& cycle, const Counters& counters) const {
    const double time = last_time_;
    for (std::size_t k = 0; k < cycle["blocks"].size(); ++k) {
        nlohmann::json& b = cycle["blocks"][k];
        const BlockCounters& c = counters.blocks()[k];
        b["stale"] = !answered_last_[k];
        if (!answered_last_[k]) b["stale_s"] = c.last_taken > 0 ? nlohmann::json(std::round(time - c.last_taken)) : nlohmann::json(nullptr);
    }
}

// Folds the blocks into devices. This relies on device numbers rising from 0 with a device's
// blocks side by side, so that the last entry is the one block k belongs to.
std::vector<CheckedDevice> FieldRun::checked(const std::vector<std::vector<SignalRow>>& tables) const {
    std::vector<CheckedDevice> devices;
    for (int k = 0; k < host_.block_count(); ++k) {
        const int d = host_.device_of(k);
        if (static_cast<int>(devices.size()) <= d) devices.push_back({device_code_of_block(k), false, {}});
        CheckedDevice& cd = devices.back();
        // One answering block is enough for the whole device to count as answered.
        cd.answered = cd.answered || answered_last_[static_cast<std::size_t>(k)];
        if (static_cast<std::size_t>(k) >= tables.size()) continue;
        for (const SignalRow& r : tables[static_cast<std::size_t>(k)]) {
            const int n = index_of(k, r);
            const SignalEntry* e = entry_of(n);
            // Measured signals, values not yet written and signals outside the map cannot be
            // judged as alarm or state, so they are left out.
            if (e == nullptr || std::isnan(r.value) || (e->kind != Kind::Alarm && e->kind != Kind::State)) continue;
            cd.signals.push_back({.signal = numbering_.of_host_index(n).number,
                                  .alarm = e->kind == Kind::Alarm,
                                  .state = e->kind == Kind::State,
                                  .set = r.value != 0.0,
                                  .value = r.value,
                                  .disabled = r.disabled,
                                  .description = e->description});
        }
    }
    return devices;
}

// Without a map or a completed cycle the result is UNKNOWN rather than OK, since nothing was
// judged.
CheckResult FieldRun::check(const std::vector<std::vector<SignalRow>>& tables) const {
    if (s_.map == nullptr) return unknown_check("no signal map to tell alarms and states from values (--signal-map FILE)");
    if (cycles_ == 0) return unknown_check("no poll cycle was completed");
    const std::vector<CheckedDevice> devices = checked(tables);
    return check_site(devices, s_.labels, devices.size() > 1);
}

// Combines the stored history with the tables passed in. The charts point into series_, so this
// FieldRun must outlive the returned data.
ReportData FieldRun::report(const std::vector<std::vector<SignalRow>>& tables, const Ending& end) const {
    ReportData d;
    d.title = "hostsim report: " + end.source;
    d.source = end.source;
    d.from = cycles_ > 0 ? local_date(first_time_) : "-";
    d.to = cycles_ > 0 ? local_date(last_time_) : "-";
    d.cycles = cycles_;
    d.check = end.check;
    for (int k = 0; k < host_.block_count(); ++k) {
        const int dev = host_.device_of(k);
        if (static_cast<int>(d.devices.size()) <= dev) {
            const auto it = identifiers_.find(dev);
            d.devices.push_back({device_code_of_block(k), 0, false, it != identifiers_.end() ? it->second : std::vector<std::string>{}});
        }
        d.devices.back().units += 1;
        d.devices.back().answered = d.devices.back().answered || answered_last_[static_cast<std::size_t>(k)];
    }
    d.findings = check(tables).findings;
    for (std::size_t k = 0; k < tables.size(); ++k) {
        for (const SignalRow& r : tables[k]) {
            const int n = index_of(static_cast<int>(k), r);
            const SignalEntry* e = entry_of(n);
            const Label* l = label_of(n);
            d.table.push_back({shown(n), l != nullptr ? l->name : "", l != nullptr ? l->unit : "", display_value(r, e),
                               e != nullptr ? kind_name(e->kind) : "?", e != nullptr ? e->description : "(not in the signal map)",
                               is_alarm_set(r, e)});
        }
    }
    d.sets = end.sets;
    d.line_health = end.line_health;
    for (const auto& [n, series] : series_) {
        const bool asked = std::find(s_.plot.begin(), s_.plot.end(), n) != s_.plot.end();
        // A requested signal is charted even if it stayed constant, but only if it has a series:
        // one that never had a measured value is not reached by this loop.
        if (!series.changed() && !asked) continue;
        const Label* l = label_of(n);
        const SignalEntry* e = entry_of(n);
        d.charts.push_back(
            {shown(n), l != nullptr ? l->name : "", l != nullptr ? l->unit : "", e != nullptr ? e->description : "", &series});
    }
    return d;
}

}  // namespace hostsim
