#include "hostsim/query.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "hostsim/json_output.h"
#include "hostsim/view.h"

namespace hostsim {

namespace {

const SignalRow* row_of(const std::vector<SignalRow>& rows, int signal) {
    for (const SignalRow& r : rows)
        if (r.number == signal) return &r;
    return nullptr;
}

}  // namespace

Query::Query(std::vector<SignalRef> signals, const Numbering& numbering) : signals_(std::move(signals)), numbering_(numbering) {
    std::fflush(stdout);
    saved_stdout_ = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

Query::~Query() {
    if (saved_stdout_ < 0) return;
    std::fflush(stdout);
    dup2(saved_stdout_, STDOUT_FILENO);
    close(saved_stdout_);
}

bool Query::answered(Host& host) const {
    for (const SignalRef& s : signals_)
        if (std::isnan(host.signal(numbering_.host_index(s)).value)) return false;
    return true;
}

int Query::report(Host& host, const Catalogue* map, bool json, int status) {
    std::fflush(stdout);
    std::string out;
    bool missing = false;
    for (const SignalRef& s : signals_) {
        const int k = numbering_.host_index(s) / DRV0960_SIGNALS_PER_BLOCK;
        const std::vector<SignalRow> rows = host.written(k);
        const SignalRow* r = row_of(rows, s.number);
        if (r == nullptr || std::isnan(r->value)) {
            std::fprintf(stderr, "hostsim: --get: signal %s was not written in this run\n", numbering_.label(s).c_str());
            missing = true;
            continue;
        }
        if (json) {
            nlohmann::json j = signal_json(*r, {host.block(k)->deviceCode, numbering_.device_code(s)}, map);
            j["record"] = "signal";
            j["label"] = numbering_.label(s);
            out += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        } else {
            out += (numbering_.one_device() ? r->id : numbering_.device_id(s)) + ": " + stored_number(r->value) + "\n";
        }
    }
    for (std::size_t done = 0; done < out.size();) {
        const ssize_t w = write(saved_stdout_, out.data() + done, out.size() - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    return status != 0 ? status : missing ? 1 : 0;
}

}  // namespace hostsim
