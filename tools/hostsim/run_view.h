// What a run shows as it goes: one line per exchange (or a JSON record), the fate of every
// set-request and request file once settled, the table after each cycle (or --watch's view),
// the CSV row, and the health counters' summary at the end.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/counters.h"
#include "hostsim/csv_file.h"
#include "hostsim/fates.h"
#include "hostsim/field_run.h"
#include "hostsim/host.h"
#include "hostsim/json_output.h"
#include "hostsim/numbering.h"
#include "hostsim/options.h"
#include "hostsim/request_folder.h"

namespace hostsim {

// The CSV file could not be written: the run stops, and says why.
struct OutputFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Run {
public:
    Run(const Options& o, const Catalogue* map, Host& host, RequestFolder& folder, std::unique_ptr<CsvWriter> csv,
        const Numbering& numbering, FieldRun& field);

    void sending(const Exchange& ex) { fates_.sending(ex); }
    // The view of one exchange; the counters; the table's changes. Throws Stopped after a stop.
    void exchange(const Exchange& ex);
    // After cycle c: the table, the watch's view or the cycle's JSON record, and the CSV row.
    void cycle_done(int c);

    // The set-requests and request files not settled yet, at the end of the run; every fate of the run.
    const std::vector<std::string>& settle_the_rest(bool interrupted, bool replaying);
    bool all_acknowledged() const { return fates_.all_acknowledged(); }
    const std::vector<std::string>& fate_texts() const { return fate_texts_; }

    // The summary: on standard output in the text view, on standard error beside JSON.
    void summary(const std::string& ended_by);

    bool took_a_reply() const { return counters_.taken_total() > 0; }
    const std::vector<std::vector<SignalRow>>& tables() const { return tables_; }
    const Counters& counters() const { return counters_; }

private:
    int device_code(int k) { return host_.block(k)->deviceCode; }
    BlockPlace place(int k) { return {device_code(k), o_.host.devices[static_cast<std::size_t>(host_.device_of(k))].device_code}; }
    // The label of a row of block k.
    std::function<const Label*(const SignalRow&)> labels_of(int k) const {
        return [this, k](const SignalRow& r) { return field_.label_of(FieldRun::index_of(k, r)); };
    }
    void table_view(int c);
    // What became of the set-requests and request files: a line of the view, or a JSON record.
    void tell(const std::vector<Settled>& settled);
    void emit(const nlohmann::json& j);
    void show(const Exchange& ex, const Verdict& verdict, const std::string& message);

    const Options& o_;
    const Catalogue* map_;
    Host& host_;
    RequestFolder& folder_;
    Counters counters_;
    std::vector<std::vector<SignalRow>> tables_;
    std::unique_ptr<CsvWriter> csv_;
    FateWatch fates_;
    std::vector<std::string> fate_texts_;
    FieldRun& field_;
    int number_ = 0;
};

}  // namespace hostsim
