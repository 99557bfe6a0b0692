// What hostsim checks before the line is opened, beyond each option's own form: the set-requests
// of the command line (one value per signal, each checked against the signal map unless it is an
// unchecked one, which is told what it will write) and the options a replay cannot honour. Every
// refusal is a BadArgument (exit status 2) that says why.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/numbering.h"

namespace hostsim {

struct PlannedSet {
    SignalRef signal;
    double value = 0;
    bool unchecked = false;
    std::string given;  // as the command line gave it: "--set 17=5"
};

// --set and --unchecked-set ("[CODE:]N=VALUE") by the run's numbering. A signal given a value twice
// is refused, whichever options gave them.
std::vector<PlannedSet> plan_sets(const Numbering& numbering, const std::vector<std::string>& checked,
                                  const std::vector<std::string>& unchecked);

// Each --set checked against the map (its value as the map allows it); each --unchecked-set told
// on `err`, with the value the device will read.
void check_planned_sets(std::vector<PlannedSet>& sets, const Numbering& numbering, const Catalogue* map, std::FILE* err);

// The options of `given` (long names, "--set") that a replay cannot honour, joined with ", ";
// empty when there are none. own_recording: hostsim's own recording, whose header sets up the run.
std::string refused_in_replay(const std::vector<std::string>& given, bool own_recording);

}  // namespace hostsim
