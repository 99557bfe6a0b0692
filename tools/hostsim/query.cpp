/*
 * Answers --get from the values the host holds, on the real standard output that aside_ keeps
 * while the run prints elsewhere. answered() tells whether the run has what it needs, and report()
 * gathers the answers into one string before answer() writes it. Each signal passes through the
 * Numbering to a host index, which leads to its block.
 */
#include "hostsim/query.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "hostsim/json_output.h"
#include "hostsim/view.h"

namespace hostsim {

Query::Query(std::vector<SignalRef> signals, bool all, bool verbose, const Numbering& numbering)
    : signals_(std::move(signals)), all_(all), numbering_(numbering), aside_(verbose ? STDERR_FILENO : -1) {}

bool Query::answered(Host& host) const {
    if (all_ || signals_.empty()) return false;
    for (const SignalRef& s : signals_)
        if (std::isnan(host.signal(numbering_.host_index(s)).value)) return false;
    return true;
}

int Query::report(Host& host, const Catalogue* map, bool json, int status, const FieldRun* names) {
    std::fflush(stdout);
    std::string out;
    bool missing = false;
    std::vector<SignalRef> asked = signals_;
    if (all_)
        for (int k = 0; k < host.block_count(); ++k)
            for (const SignalRow& r : host.written(k)) asked.push_back(numbering_.of_host_index(FieldRun::index_of(k, r)));
    for (const SignalRef& s : asked) {
        const int n = numbering_.host_index(s);
        // The host index runs through the blocks in turn, so the division gives the block;
        // s.number then finds the row in it.
        const int k = n / DRV0960_SIGNALS_PER_BLOCK;
        const std::vector<SignalRow> rows = host.written(k);
        const SignalRow* r = find_row(rows, s.number);
        if (r == nullptr || std::isnan(r->value)) {
            std::fprintf(stderr, "hostsim: --get: signal %s was not written in this run\n", numbering_.label(s).c_str());
            missing = true;
            continue;
        }
        const Label* l = names != nullptr ? names->label_of(n) : nullptr;
        if (json) {
            nlohmann::json j = signal_json(*r, {host.block(k)->deviceCode, numbering_.device_code(s)}, map, l);
            j["record"] = "signal";
            j["label"] = numbering_.label(s);
            // Bytes that are not valid UTF-8 are replaced, where dump() would otherwise throw.
            out += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        } else {
            out += (numbering_.one_device() ? r->id : numbering_.device_id(s)) + (l != nullptr ? " " + l->name : "") + ": " +
                   stored_number(r->value) + (l != nullptr && !l->unit.empty() ? " " + l->unit : "") + "\n";
        }
    }
    answer(out);
    // A failing run keeps its own status; status 0 becomes 1 when a signal was missing.
    return status != 0 ? status : missing ? 1 : 0;
}

void Query::answer(const std::string& out) const {
    std::fflush(stdout);
    // write() may take only part of the text, so each turn sends what is left from done on.
    for (std::size_t done = 0; done < out.size();) {
        const ssize_t w = write(aside_.saved(), out.data() + done, out.size() - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
}

}  // namespace hostsim
