// Queries in the manner of the field's client tools: `hostsim --get 17,60` runs the poll cycle
// until each named signal has been written and answers one "SIG017: 53.5" line per signal on
// standard output ("200:SIG017: 53.5" on a bus of several devices), which then carries nothing
// else; the run's own view goes to standard error.
#pragma once

#include <string>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/host.h"
#include "hostsim/numbering.h"

namespace hostsim {

class Query {
public:
    // Moves standard output aside until report(): everything the run prints goes to standard error.
    Query(std::vector<SignalRef> signals, const Numbering& numbering);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Every signal asked for has been written.
    bool answered(Host& host) const;
    // The answers on the real standard output, one line per signal written (JSON Lines with
    // `json`); the signals never written named on standard error. Gives the run's status, or 1
    // when a signal never came.
    int report(Host& host, const Catalogue* map, bool json, int status);

private:
    std::vector<SignalRef> signals_;
    const Numbering& numbering_;
    int saved_stdout_ = -1;
};

}  // namespace hostsim
