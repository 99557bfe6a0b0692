// The options of a field engineer's modes (--watch, --check, --labels, --report, --plot,
// --verbose), registered with hostsim's others; hostsim/field_run.h does what they ask.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace hostsim {

// Exit status of --check: the monitoring-plugin convention (hostsim/check.h).
struct FieldOptions {
    bool watch = false, check = false, verbose = false;
    int pause_ms = 0;
    std::string labels, report;
    std::vector<std::string> plot;  // [CODE:]N or a label's name
};

void add_field_options(CLI::App& app, FieldOptions& f);

// Writes the page to `path` whole (a temporary file renamed over it); false with `why` set when
// it cannot be written.
bool write_whole_file(const std::string& path, const std::string& text, std::string& why);

}  // namespace hostsim
