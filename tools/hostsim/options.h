// hostsim's command line: every option, and what they give together (the devices and their
// numbering, the set-requests with labelled names turned into numbers, the signals of --get and
// --plot), read and checked before anything is opened. A bad argument is a BadArgument (exit
// status 2) that names it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/field_options.h"
#include "hostsim/host.h"
#include "hostsim/labels.h"
#include "hostsim/numbering.h"
#include "hostsim/recording.h"
#include "hostsim/run_checks.h"

namespace hostsim {

struct Options {
    std::string plugin, line, request_dir, plugin_log, signal_map, csv, record, replay;
    hostsim::HostConfig host;
    std::vector<int> device_codes{100}, units{2};  // as given; host.devices pairs them up
    int cycles = 0;                                // 0: not given; one cycle, or in a replay until the recording is used up
    bool trace = false, show_passwords = false, allow_clock = false, list_signals = false, json = false, force = false;
    bool pinned = false, full_poll = false;
    std::vector<std::string> set_args, unchecked_set_args, request_args, get_args;
    std::vector<std::string> given;  // the long names of the options given
    std::vector<hostsim::PlannedSet> planned;
    std::vector<std::pair<int, double>> sets;  // the same as the host's records count signals, for the recording
    std::vector<hostsim::RunSetup::Request> requests;
    std::vector<hostsim::SignalRef> get;  // --get, all aside
    bool get_all = false;
    std::vector<int> plot;  // --plot, as the host's records count signals
    hostsim::FieldOptions field;
    std::shared_ptr<hostsim::Catalogue> map;  // read early when the labels file needs it
    std::optional<hostsim::Labels> labels;
};

// Reads the command line into `o`: -1 when the run is to go on, else the exit status (--help,
// --version, an option CLI11 refuses). Throws BadArgument for options that do not fit together.
int parse(int argc, char** argv, Options& o);

// The options a recording keeps, and back: a replay of hostsim's own recording runs as the
// recorded run was set up.
RunSetup setup_of(const Options& o);
void take_setup(Options& o, const RunSetup& s);

// The signal map: the one named, else the first default location that exists; nullptr (said
// once on standard error) without one.
std::unique_ptr<Catalogue> find_map(const Options& o);

}  // namespace hostsim
