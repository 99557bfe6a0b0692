// What a field engineer's modes keep of a run beside the view: --watch (the table redrawn in
// place with what changed marked, stale blocks with their age), --check (one line and its
// status), --report (the page: hostsim/report.h) and the labels file's names and units in the
// output. Signals are numbered within their device: N alone in a run of one device, CODE:N on a
// bus, CODE the device's first deviceCode.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/check.h"
#include "hostsim/counters.h"
#include "hostsim/host.h"
#include "hostsim/labels.h"
#include "hostsim/numbering.h"
#include "hostsim/report.h"

namespace hostsim {

// A labelled name in an option's text turned into its number: "float-voltage=53.5" -> "17=53.5",
// "200:float-voltage" -> "200:17"; a name labelled for one device gets that device's code. Text
// without a known name is given back as it is.
std::string expand_names(const std::string& text, const Labels* labels);

class FieldRun {
public:
    struct Settings {
        const Catalogue* map = nullptr;
        const Labels* labels = nullptr;
        std::vector<int> plot;     // host signal indexes charted in the report even when unchanged
        bool keep_series = false;  // --report
    };
    FieldRun(Settings settings, Host& host, const Numbering& numbering);

    // Every exchange: replies taken per block in this cycle, the identifier texts.
    void exchange(const Exchange& ex);
    // A cycle has ended: `tables` holds every block's written signals. Its time is that of its
    // last exchange (in a replay the recorded one), else `now`.
    // Returns that time, which the cycle's JSON record and CSV row carry too.
    double cycle_done(int cycle, double now, const std::vector<std::vector<SignalRow>>& tables);

    // A signal as the host's records count it (block k of all x 150 + slot): the index the
    // functions below take. The row's number gives only its slot here.
    static int index_of(int k, const SignalRow& r);
    // The signal as a person reads it: "17" (one device) or "200:17", from a host index.
    std::string shown(int host_index) const;
    int device_code_of_block(int k) const;  // the first deviceCode of its device
    const Label* label_of(int host_index) const;

    // --watch's text: the table with changed values marked and stale blocks named with their
    // age; `redraw` begins with the terminal's "home and clear".
    std::string watch_view(int cycle, const std::vector<std::vector<SignalRow>>& tables, const Counters& counters, bool redraw) const;
    // The age of stale blocks added to a cycle's JSON record.
    void annotate_cycle(nlohmann::json& cycle, const Counters& counters) const;

    // The check of the last cycle.
    CheckResult check(const std::vector<std::vector<SignalRow>>& tables) const;

    struct Ending {
        std::string source, line_health, check;
        std::vector<std::string> sets;
    };
    ReportData report(const std::vector<std::vector<SignalRow>>& tables, const Ending& end) const;

private:
    std::vector<CheckedDevice> checked(const std::vector<std::vector<SignalRow>>& tables) const;
    const SignalEntry* entry_of(int host_index) const;

    Settings s_;
    Host& host_;
    const Numbering& numbering_;
    std::vector<bool> answered_now_, answered_last_;       // per block: a reply taken in this / the last cycle
    std::map<int, std::vector<std::string>> identifiers_;  // per device: the identifier texts, latest
    std::map<int, Series> series_;                         // per host index: measured signals
    std::vector<std::vector<SignalRow>> previous_;         // the tables of the cycle before
    std::vector<std::vector<SignalRow>> last_;
    int cycles_ = 0;
    double first_time_ = 0, last_time_ = 0, last_exchange_ = 0;
};

}  // namespace hostsim
