// Queries in the manner of the field's client tools: `hostsim --get 17,60` runs the poll cycle
// until each named signal has been written and answers one "SIG017: 53.5" line per signal on
// standard output ("200:SIG017: 53.5" on a bus of several devices), which then carries nothing
// else; `--get all` answers every signal written in the cycles run. The run's own view is not
// shown, unless --verbose puts it on standard error. A labelled signal's answer carries its name
// and unit: "SIG017 float-voltage: 53.5 V".
#pragma once

#include <string>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/field_run.h"
#include "hostsim/host.h"
#include "hostsim/numbering.h"
#include "hostsim/plugin.h"

namespace hostsim {

class Query {
public:
    // Moves standard output aside until report(): everything the run prints goes to standard
    // error with `verbose`, else nowhere. `all`: every written signal, `signals` unused.
    Query(std::vector<SignalRef> signals, bool all, bool verbose, const Numbering& numbering);

    // Every signal asked for has been written (never for all, nor for none: every cycle asked
    // for is run).
    bool answered(Host& host) const;
    // The answers on the real standard output, one line per signal written (JSON Lines with
    // `json`); the signals never written named on standard error. Gives the run's status, or 1
    // when a signal never came. `names` gives the labels (may be nullptr).
    int report(Host& host, const Catalogue* map, bool json, int status, const FieldRun* names);
    // Text on the real standard output (--check's line).
    void answer(const std::string& text) const;

private:
    std::vector<SignalRef> signals_;
    bool all_ = false;
    const Numbering& numbering_;
    PluginOutput aside_;
};

}  // namespace hostsim
