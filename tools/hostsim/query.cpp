#include "hostsim/query.h"

#include <cmath>
#include <cstdio>
#include <fcntl.h>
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

std::string Query::check(const std::vector<int>& signals, int units) {
    for (const int n : signals)
        if (n < 0 || n >= units * DRV0960_SIGNALS_PER_BLOCK)
            return "--get " + std::to_string(n) + ": no signal " + std::to_string(n) + " in " + std::to_string(units) + " block(s)";
    return "";
}

Query::Query(std::vector<int> signals, bool all, bool verbose) : signals_(std::move(signals)), all_(all) {
    std::fflush(stdout);
    saved_stdout_ = dup(STDOUT_FILENO);
    const int aside = verbose ? STDERR_FILENO : open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(aside, STDOUT_FILENO);
    if (!verbose && aside >= 0) close(aside);
}

Query::~Query() {
    if (saved_stdout_ < 0) return;
    std::fflush(stdout);
    dup2(saved_stdout_, STDOUT_FILENO);
    close(saved_stdout_);
}

bool Query::answered(Host& host) const {
    if (all_ || signals_.empty()) return false;  // every cycle asked for is run
    for (const int n : signals_)
        if (std::isnan(host.signal(n).value)) return false;
    return true;
}

int Query::report(Host& host, const Catalogue* map, bool json, int status, const FieldRun* names) {
    std::fflush(stdout);
    std::string out;
    bool missing = false;
    std::vector<int> asked = signals_;
    if (all_)
        for (int k = 0; k < host.block_count(); ++k)
            for (const SignalRow& r : host.written(k)) asked.push_back(FieldRun::index_of(k, r));
    for (const int n : asked) {
        const int k = n / DRV0960_SIGNALS_PER_BLOCK;
        const std::vector<SignalRow> rows = host.written(k);
        const SignalRow* r = row_of(rows, n);
        if (r == nullptr || std::isnan(r->value)) {
            std::fprintf(stderr, "hostsim: --get: signal %d was not written in this run\n", n);
            missing = true;
            continue;
        }
        if (json) {
            nlohmann::json j = signal_json(*r, host.block(k)->deviceCode, map);
            j["record"] = "signal";
            if (const Label* l = names != nullptr ? names->label_of(n) : nullptr) {
                j["name"] = l->name;
                if (!l->unit.empty()) j["unit"] = l->unit;
            }
            out += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        } else {
            const Label* l = names != nullptr ? names->label_of(n) : nullptr;
            out += r->id + (l != nullptr ? " " + l->name : "") + ": " + stored_number(r->value) +
                   (l != nullptr && !l->unit.empty() ? " " + l->unit : "") + "\n";
        }
    }
    answer(out);
    return status != 0 ? status : missing ? 1 : 0;
}

void Query::answer(const std::string& out) const {
    std::fflush(stdout);
    for (std::size_t done = 0; done < out.size();) {
        const ssize_t w = write(saved_stdout_, out.data() + done, out.size() - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
}

}  // namespace hostsim
