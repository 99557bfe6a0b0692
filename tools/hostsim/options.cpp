/*
 * Builds the command line with CLI11, then turns the raw option values into checked run settings.
 * parse registers the options, lets CLI11 store them in Options, notes which were given and calls
 * settle, which pairs up the devices, reads the labels, expands names, plans the set-requests and
 * refuses combinations that do not fit. Options is the state these steps share, so their order
 * counts: later ones read what earlier ones stored. setup_of and take_setup copy settled values to
 * and from a recording, and find_map loads the signal map, which the labels step needs early.
 */
#include "hostsim/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

#include "cli_checks.h"
#include "hostsim/field_run.h"
#include "hostsim/map_location.h"
#include "hostsim/view.h"
#include "testkit/configuration_files.h"
#include "testkit/set_commands.h"

namespace hostsim {

namespace {

// The devices on the line: each --device-code with the --units of the same place, or the one
// --units for all of them.
std::vector<hostsim::DeviceSetup> devices_of(const Options& o) {
    // One --units value stands for all devices, so codes 100 and 200 with --units 3 give two
    // devices of 3 blocks, 6 in all. Any other count must match the codes one for one, because the
    // lists are paired by position and the loop below indexes units with the device's place.
    if (o.units.size() != 1 && o.units.size() != o.device_codes.size())
        throw BadArgument("--units: give it once for every device, or once for all (" + std::to_string(o.device_codes.size()) +
                          " --device-code, " + std::to_string(o.units.size()) + " --units)");
    std::vector<hostsim::DeviceSetup> devices;
    int blocks = 0;
    for (std::size_t d = 0; d < o.device_codes.size(); ++d) {
        const int units = o.units.size() == 1 ? o.units[0] : o.units[d];
        devices.push_back({o.device_codes[d], units});
        blocks += units;
    }
    // The sum over all devices is tested here, which the range check on a single --units value
    // cannot do.
    if (blocks > hostsim::kMaxBlocks)
        throw BadArgument("--units: " + std::to_string(blocks) + " blocks in all, at most " + std::to_string(hostsim::kMaxBlocks));
    // check_devices only returns its reason; the throw here is what stops the run.
    if (const std::string why = hostsim::check_devices(devices); !why.empty()) throw BadArgument(why);
    return devices;
}

// hostsim's options, in the order --help lists them: the plug-in, the line and its devices;
void add_line_options(CLI::App& app, Options& o) {
    // Not marked as required for CLI11, because --signals works without a plug-in or a line;
    // settle tests that once every option is read. Here and below, the empty description on a
    // check keeps CLI11 from adding the validator's own text to the type name in --help.
    app.add_option("--plugin", o.plugin, "the plug-in's shared library (required unless --signals)")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    app.add_option("--line", o.line, "the serial line or pseudo-terminal the device answers on (required unless --signals)")
        ->type_name("TTY");
    app.add_flag("--signals", o.list_signals,
                 "print the signal map (range, allowed values, set command and read-back of each settable signal; JSON Lines "
                 "with --json) and exit");
    app.add_option(
           "--signal-map", o.signal_map,
           std::string("the signal map (default: ") + kSignalMapBesideProgram + " beside the executable, then " + kSystemSignalMap + ")")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    // No default is set here: when the option is absent, o.host keeps the value it had before
    // parsing. The number in the help text therefore has to be kept in step by hand, as with the
    // other options stored in o.host.
    app.add_option("--baud", o.host.line.baud, "baud rate of the line at the start (default 9600)")->type_name("N")->check(tools::kBaud);
    // A vector option would otherwise go on taking the plain arguments that follow it;
    // allow_extra_args(false) holds it to one value each time it is given. The range is wider than
    // what can work, so that a code such as 25600 reaches check_devices, whose message says what
    // to write instead.
    app.add_option("--device-code", o.device_codes,
                   "deviceCode of a device's first block (default 100): its address x 100 plus a units digit of 0 or 1, "
                   "address 1 to 255 (100 to 25501); repeatable: several devices on one line, each on an address of its own, "
                   "polled in turn")
        ->type_name("N")
        ->allow_extra_args(false)
        ->check(CLI::Range(0, 999'999).description(""));
    app.add_option("--units", o.units,
                   "blocks of the device, with deviceCodes N, N+1, ... (1 to 10, default 2); once for all devices or once for "
                   "each --device-code, in their order")
        ->type_name("N")
        ->allow_extra_args(false)
        ->check(CLI::Range(1, 10).description(""));
    // Kept in a variable so that --full-poll can exclude it, which makes CLI11 refuse the two
    // together. settle derives the poll mode from --pinned alone.
    auto* pinned = app.add_flag("--pinned", o.pinned,
                                "fullPoll 0: ask only the identifier list, as a host configured so does (default: the whole poll cycle)");
    app.add_flag("--full-poll", o.full_poll, "fullPoll 1: the whole poll cycle, which is the default")->excludes(pinned);
    // The range applies to a value that was typed, so the initial 0 in Options can still mean that
    // the option was not given.
    app.add_option("--cycles", o.cycles, "poll cycles to run (at least 1, default 1; a replay: until the recording is used up)")
        ->type_name("N")
        ->check(CLI::Range(1, 1'000'000).description(""));
}

// what the run asks of the device;
void add_request_options(CLI::App& app, Options& o) {
    // Kept as text at this point: names and device codes can be resolved only when the labels and
    // the devices are known, which is in settle.
    app.add_option("--set", o.set_args,
                   "raise the set-request of signal N with setpoint V, checked against the signal map before anything is sent; N "
                   "is numbered within the device, CODE:N names the device by its --device-code (N alone: a run of one device); "
                   "one value per signal; an alarm or state whose set command writes a setting is refused (--unchecked-set "
                   "sends it); repeatable")
        ->type_name("[CODE:]N=V")
        ->allow_extra_args(false);
    app.add_option("--unchecked-set", o.unchecked_set_args,
                   "as --set, but unchecked: it can write any value into a live unit (out of range, NaN; no hex), for deliberate "
                   "tests of a device; before the line is opened, standard error tells the value the device will read; repeatable")
        ->type_name("[CODE:]N=V")
        ->allow_extra_args(false);
    // The delimiter splits 17,200:18 into two entries, so signal_list gets one signal at a time.
    app.add_option("--get", o.get_args,
                   "run the poll cycle until signals [CODE:]N,... (or labelled names) are written, then print one \"SIGnnn: "
                   "value\" line each (\"CODE:SIGnnn: value\" on a bus of several devices) on standard output and nothing else "
                   "(the view only with --verbose, on standard error); all: every signal written in the cycles run; exit "
                   "status 1 when one never came")
        ->type_name("[CODE:]N[,...]|all")
        ->delimiter(',');
    app.add_option("--request", o.request_args,
                   std::string("leave the request file NAME (value V; NAME alone: an empty file) in the request folder; ") +
                       testkit::kGivenTimeFile + " also raises signal " + std::to_string(testkit::kClockSet.signal) +
                       "'s set-request; repeatable")
        ->type_name("NAME[=V]")
        ->allow_extra_args(false);
    app.add_option("--request-dir", o.request_dir,
                   "request folder, passed to the plug-in as DRV0960_REQUEST_DIR (default: a private temporary one)")
        ->type_name("DIR")
        ->check(CLI::ExistingDirectory.description(""));
}

// what the run shows and keeps, and how it reads the line.
void add_output_options(CLI::App& app, Options& o) {
    app.add_flag("--trace", o.trace, "annotate every frame field by field");
    app.add_option("--plugin-log", o.plugin_log, "the plug-in's own standard output goes to FILE (\"-\": interleaved; default: discarded)")
        ->type_name("FILE|-")
        ->check(tools::kCreatable);
    app.add_flag("--show-passwords", o.show_passwords, "show passwords in host messages (default: masked as ***)");
    app.add_flag("--json", o.json,
                 "JSON Lines on standard output: one object per exchange, per cycle and a summary; the text view is left out");
    app.add_option("--csv", o.csv,
                   "append one row per cycle to FILE: the time and a column for every signal the map lists for each block, "
                   "named CODE:SIGnnn (an empty cell: not written); a file begun by another layout is refused before anything is sent")
        ->type_name("FILE")
        ->check(tools::kCreatable);
    app.add_option("--timeout-ms", o.host.limits.first_byte_ms,
                   "wait this long for a reply to begin, from the moment the request has left the line (default 1000)")
        ->type_name("N")
        ->check(CLI::Range(1, 600'000).description(""));
    app.add_option("--after-cr-ms", o.host.limits.after_cr_ms,
                   "a reply ends at its CR; take the one byte that follows it within this long (default: two character times at the "
                   "line's speed, at least 1)")
        ->type_name("N")
        ->check(CLI::Range(0, 10'000).description(""));
    app.add_option("--gap-ms", o.host.limits.between_bytes_ms,
                   "a reply without a CR has ended when no character came for this long (default 100)")
        ->type_name("N")
        ->check(CLI::Range(1, 60'000).description(""));
    app.add_option("--retries", o.host.retries, "ask again this often after a missed reply (default 2)")
        ->type_name("N")
        ->check(CLI::Range(0, 100).description(""));
    app.add_option("--record", o.record,
                   "write every exchange of the run to FILE, to be replayed later (with --replay: a capture converted to hostsim's format)")
        ->type_name("FILE")
        ->check(tools::kCreatable);
    app.add_flag("--force", o.force, "with --record: write over a file that exists (without it, such a file is refused)");
    // Kept in a variable because --strict below depends on it: needs(replay) makes CLI11 refuse
    // --strict on its own.
    auto* replay = app.add_option("--replay", o.replay,
                                  "no line: run the plug-in against the replies recorded in FILE (hostsim's own "
                                  "recording, a plain capture or a socat -x -v dump); options a replay cannot honour are "
                                  "refused (--set, --unchecked-set, --request, --request-dir, --baud and the reply timing; with "
                                  "hostsim's own recording also --device-code, --units, --pinned, --full-poll, --retries, --cycles)")
                       ->type_name("FILE")
                       ->check(CLI::ExistingFile.description(""));
    app.add_flag("--strict", o.host.strict,
                 "in a replay, stop with status 3 where the plug-in asks for another request than the recorded one")
        ->needs(replay);
    hostsim::add_field_options(app, o.field);
    app.add_flag("--allow-clock-setting", o.allow_clock,
                 "let the plug-in run the system's own date; without it a stand-in date is put first on PATH "
                 "whenever the first date there is the system's");
}

void add_options(CLI::App& app, Options& o) {
    add_line_options(app, o);
    add_request_options(app, o);
    add_output_options(app, o);
}

// --labels: read before the set-requests, whose names it gives; the map says which signals exist.
void load_labels(Options& o) {
    // Without a labels file the map is not read here. With one it is loaded now and kept in o.map,
    // and a missing map, otherwise only a notice, becomes a bad argument.
    if (o.field.labels.empty()) return;
    o.map = find_map(o);
    if (!o.map) throw BadArgument("--labels " + o.field.labels + ": no signal map to check its signals against (--signal-map FILE)");
    const hostsim::Catalogue& map = *o.map;
    // Only a LabelsError is turned into a BadArgument; any other exception passes through as it
    // is.
    o.labels = or_bad_argument<LabelsError>("--labels ", [&] {
        // A label counts signals within its device, while the map is searched by slot within one
        // block: with 150 signals to a block, 167 is looked up as 17. This tells that the slot
        // exists, not that a device has enough blocks; Numbering::parse tests that later.
        return hostsim::Labels::load(o.field.labels, [&map](int n) {
            for (const hostsim::SignalEntry& e : map.entries())
                if (e.number == n % hostsim::kSignalsPerBlock) return true;
            return false;
        });
    });
}

// --get and --plot: signals by number ([CODE:]N) or by a label's name; --get also takes all.
std::vector<hostsim::SignalRef> signal_list(Options& o, const hostsim::Numbering& numbering, const std::vector<std::string>& given,
                                            const std::string& option) {
    std::vector<hostsim::SignalRef> out;
    for (const std::string& g : given) {
        // The word sets a flag and adds no signal, and the other entries of the list are still
        // collected. For --plot it goes on to the parser like any other text.
        if (g == "all" && option == "--get") {
            o.get_all = true;
            continue;
        }
        out.push_back(numbering.parse(hostsim::expand_names(g, o.labels ? &*o.labels : nullptr), option));
    }
    return out;
}

// What the options give together: the devices, the set-requests on them, the request files, and
// the options a run cannot go without.
void settle(Options& o) {
    // The devices come first, since the numbering, the set-requests and the signal lists below all
    // rest on the list devices_of has checked.
    o.host.devices = devices_of(o);
    o.host.full_poll = !o.pinned;
    load_labels(o);
    const hostsim::Labels* labels = o.labels ? &*o.labels : nullptr;
    // Rewritten in place before plan_sets reads them, so that --set and --unchecked-set take label
    // names alike.
    for (std::vector<std::string>* given : {&o.set_args, &o.unchecked_set_args})
        for (std::string& g : *given) g = hostsim::expand_names(g, labels);
    const hostsim::Numbering numbering(o.host.devices);
    o.planned = hostsim::plan_sets(numbering, o.set_args, o.unchecked_set_args);
    // planned keeps the device and its own signal number; sets keeps the same requests in the same
    // order by host index.
    for (const hostsim::PlannedSet& p : o.planned) o.sets.emplace_back(numbering.host_index(p.signal), p.value);
    o.get = signal_list(o, numbering, o.get_args, "--get");
    for (const hostsim::SignalRef& s : signal_list(o, numbering, o.field.plot, "--plot")) o.plot.push_back(numbering.host_index(s));
    if ((o.field.check || o.field.watch) && o.pinned)
        throw BadArgument(std::string(o.field.check ? "--check" : "--watch") + " reads the whole poll cycle: not with --pinned");
    // Has to follow the assignment from --pinned above, because --get overrides it: a pinned poll
    // asks only the identifier list and might never bring the signal. For --check and --watch the
    // pair was already refused.
    if (!o.get_args.empty() || o.field.check || o.field.watch) o.host.full_poll = true;
    if (o.field.watch && (!o.get_args.empty() || o.field.check)) throw BadArgument("--watch runs until stopped: not with --get or --check");
    if (!o.field.plot.empty() && o.field.report.empty()) throw BadArgument("--plot charts into --report FILE.html: give one");
    for (const std::string& r : o.request_args) {
        o.requests.push_back(hostsim::RunSetup::Request::of(r));
        // The name is to be a file directly in the request folder, so an empty name and one with a
        // slash, such as a/b, are refused. The entry is already in the list by then, but the throw
        // ends the parse.
        if (o.requests.back().name.empty() || o.requests.back().name.find('/') != std::string::npos)
            throw BadArgument("--request " + r + ": not a request file name");
    }
    // --signals only prints the map, so it needs neither a plug-in nor a line.
    if (!o.list_signals) {
        if (o.plugin.empty()) throw BadArgument("--plugin is required");
        // The two tests are equal when both options are missing and also when both are given, so
        // one comparison refuses either case.
        if (o.line.empty() == o.replay.empty()) throw BadArgument("one of --line and --replay is required");
    }
}

}  // namespace

int parse(int argc, char** argv, Options& o) {
    CLI::App app{
        "hostsim: the monitoring unit's host process, reduced to what the plug-in relies on. It loads the "
        "plug-in by path, opens a serial line and runs poll cycles against the device that answers there.",
        "hostsim"};
    // The version is joined to the text at compile time, so DRV0960_VERSION must be a string
    // literal.
    app.set_version_flag("--version", "hostsim " DRV0960_VERSION);
    app.footer(
        "Exit status: 0 when the run took replies and every set-request and request file ended acknowledged; 1 when it "
        "took no reply at all, the line failed or a --get signal never came; 2 for bad arguments, refused before the line is "
        "opened (a --set the map refuses, a second value for one signal, a deviceCode that cannot work, a CSV file of another "
        "layout, an option a replay cannot honour) and for a broken recording; 3 where a --strict replay stops at a request "
        "the recording does not hold; 4 when a set-request or request file ended otherwise than acknowledged (refused by the "
        "device, unconfirmed, unanswered, dropped or never sent); 128 + the signal's number after SIGINT (130) or SIGTERM "
        "(143), also in a replay of a run that ended so; a --watch ends with 0 on SIGINT or SIGTERM. --check exits with the "
        "status of its line instead: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (a bad argument too).");
    add_options(app, o);
    // A status of 0 or more means the command line is already dealt with, as after --help, so
    // settle must not run on half-filled options. -1 is free to mean go on because exit statuses
    // are not negative.
    if (const int status = tools::parse_command_line(app, argc, argv); status >= 0) return status;
    // Taken from CLI11's counts, since the values alone cannot tell an option left out from one
    // given with its default, such as --device-code 100.
    for (const CLI::Option* option : app.get_options())
        if (option->count() > 0) o.given.push_back(option->get_name());
    settle(o);
    return -1;
}

// The options a recording keeps, and back: a replay of hostsim's own recording runs as the
// recorded run was set up.
hostsim::RunSetup setup_of(const Options& o) {
    // Expects options that settle has been through: the devices, the poll mode, the sets and the
    // requests are filled there. Of the reply timing only the wait for the first byte is kept.
    hostsim::RunSetup s;
    hostsim::identify_plugin(s, o.plugin);
    s.line = o.line;
    s.devices = o.host.devices;
    s.full_poll = o.host.full_poll;
    s.baud = o.host.line.baud;
    s.retries = o.host.retries;
    s.timeout_ms = o.host.limits.first_byte_ms;
    s.cycles = o.cycles;
    // getenv gives null when TZ is not set, and a string must not be built from that; s.tz then
    // keeps its initial value.
    if (const char* tz = std::getenv("TZ")) s.tz = tz;
    s.sets = o.sets;
    s.requests = o.requests;
    return s;
}

void take_setup(Options& o, const hostsim::RunSetup& s) {
    // Overwrites what the command line gave for these fields; options not named here keep their
    // values.
    o.line = s.line;
    o.host.devices = s.devices;
    o.host.full_poll = s.full_poll;
    o.host.line.baud = s.baud;
    o.host.retries = s.retries;
    o.host.limits.first_byte_ms = s.timeout_ms;
    o.cycles = s.cycles;
    o.sets = s.sets;
    o.requests = s.requests;
    // Built only after the recorded devices are in place, because the recorded signals are host
    // indexes that make sense only against that list.
    const hostsim::Numbering numbering(o.host.devices);
    o.planned.clear();
    // The recording holds no device for a signal, so it is worked out from the index: with devices
    // of 2 and 1 blocks, 317 becomes signal 17 of the second.
    for (const auto& [n, v] : s.sets) o.planned.push_back({numbering.of_host_index(n), v, false, "the recorded set-request"});
}

// The signal map: the one named, else the first default location that exists. Without one,
// hostsim works without kinds and descriptions and says so once.
std::unique_ptr<hostsim::Catalogue> find_map(const Options& o) {
    // A map named by the user must load, so a failure here is a bad argument rather than a notice.
    if (!o.signal_map.empty())
        return or_bad_argument("--signal-map ", [&o] { return std::make_unique<Catalogue>(Catalogue::load(o.signal_map)); });
    for (const std::string& path : hostsim::signal_map_locations()) {
        // Tests only that the file exists. One that exists but cannot be read goes on to load and
        // is reported, instead of being passed over in silence.
        if (access(path.c_str(), F_OK) != 0) continue;
        try {
            return std::make_unique<hostsim::Catalogue>(hostsim::Catalogue::load(path));
        } catch (const std::exception& e) {
            // A default map that fails to load ends the search: the next location is not tried, so
            // a broken copy beside the program is not hidden by the system's. The run goes on
            // without a map.
            std::fprintf(stderr, "hostsim: the signal map is not used: %s\n", e.what());
            return nullptr;
        }
    }
    std::fprintf(stderr,
                 "hostsim: no signal map found; signals are shown without kinds or descriptions "
                 "(--signal-map FILE names one)\n");
    return nullptr;
}

}  // namespace hostsim
