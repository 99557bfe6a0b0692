// hostsim: the host stand-in. Loads the plug-in by path, opens a serial line and runs poll
// cycles against whatever answers there (devsim, or a real device).
//
//   hostsim --plugin build/native/src/libLithium_Battey.so --line /dev/pts/7
//           --set 17=53.5 --request set_local_ip=192.168.1.10 --cycles 1
//
//   hostsim --plugin ... --line /dev/pts/7 --record site.rec      (a recording of the line)
//   hostsim --plugin ... --replay site.rec                        (no line: the recorded replies)
//   hostsim --plugin ... --line /dev/pts/7 --device-code 100 --device-code 200   (two devices on one line)
//
// Every option is described by --help. The view shows each exchange, the host messages, the fate
// of every set-request and request file (fates.h) and, after each cycle, the signal table with the
// kinds and descriptions of the signal map; --json turns all of it into JSON Lines, --csv keeps
// one row per cycle. The health counters of every block close the run, also when it is
// interrupted or the line goes away. The exit statuses are listed at the end of --help.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/counters.h"
#include "hostsim/csv_file.h"
#include "hostsim/fates.h"
#include "hostsim/host.h"
#include "hostsim/json_output.h"
#include "hostsim/map_location.h"
#include "hostsim/numbering.h"
#include "hostsim/plugin.h"
#include "hostsim/query.h"
#include "hostsim/recording.h"
#include "hostsim/request_folder.h"
#include "hostsim/run_checks.h"
#include "hostsim/set_check.h"
#include "hostsim/trace.h"
#include "hostsim/view.h"
#include "cli_checks.h"
#include "serial/serial_line.h"
#include "testkit/environment.h"
#include "testkit/frame_reading.h"

namespace {

constexpr int kBadArguments = 2;
constexpr int kFailed = 1;
constexpr int kDiverged = 3;
constexpr int kNotAcknowledged = 4;  // a set-request or request file of the run did not end acknowledged
constexpr int kClockSignal = 2;      // the unit's clock setting raises this set-request with its file
constexpr const char* kClockFile = "set_time_from_sc_setpoint";

void on_stop(int signal) { hostsim::request_stop(signal); }

struct Interrupted {};

// The CSV file could not be written: the run stops, and says why.
struct OutputFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using hostsim::BadArgument;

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
};

// The devices on the line: each --device-code with the --units of the same place, or the one
// --units for all of them.
std::vector<hostsim::DeviceSetup> devices_of(const Options& o) {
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
    if (blocks > hostsim::kMaxBlocks)
        throw BadArgument("--units: " + std::to_string(blocks) + " blocks in all, at most " + std::to_string(hostsim::kMaxBlocks));
    if (const std::string why = hostsim::check_devices(devices); !why.empty()) throw BadArgument(why);
    return devices;
}

// hostsim's options, in the order --help lists them.
void add_options(CLI::App& app, Options& o) {
    app.add_option("--plugin", o.plugin, "the plug-in's shared library (required unless --signals)")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    app.add_option("--line", o.line, "the serial line or pseudo-terminal the device answers on (required unless --signals)")
        ->type_name("TTY");
    app.add_flag("--signals", o.list_signals,
                 "print the signal map (range, allowed values, set command and read-back of each settable signal; JSON Lines "
                 "with --json) and exit");
    app.add_option("--signal-map", o.signal_map,
                   "the signal map (default: ../share/lithium-battey/signals.json beside the executable, then "
                   "/usr/share/lithium-battey/signals.json)")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    app.add_option("--baud", o.host.line.baud, "baud rate of the line at the start (default 9600)")->type_name("N")->check(tools::kBaud);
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
    auto* pinned = app.add_flag("--pinned", o.pinned,
                                "fullPoll 0: ask only the identifier list, as a host configured so does (default: the whole poll cycle)");
    app.add_flag("--full-poll", o.full_poll, "fullPoll 1: the whole poll cycle, which is the default")->excludes(pinned);
    app.add_option("--cycles", o.cycles, "poll cycles to run (at least 1, default 1; a replay: until the recording is used up)")
        ->type_name("N")
        ->check(CLI::Range(1, 1'000'000).description(""));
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
    app.add_option("--get", o.get_args,
                   "run the poll cycle until signals [CODE:]N,... are written, then print one \"SIGnnn: value\" line each "
                   "(\"CODE:SIGnnn: value\" on a bus of several devices) on standard output (the view goes to standard error); "
                   "exit status 1 when one never came")
        ->type_name("[CODE:]N[,...]")
        ->delimiter(',');
    app.add_option("--request", o.request_args,
                   "leave the request file NAME (value V; NAME alone: an empty file) in the request folder; "
                   "set_time_from_sc_setpoint also raises signal 2's set-request; repeatable")
        ->type_name("NAME[=V]")
        ->allow_extra_args(false);
    app.add_option("--request-dir", o.request_dir,
                   "request folder, passed to the plug-in as DRV0960_REQUEST_DIR (default: a private temporary one)")
        ->type_name("DIR")
        ->check(CLI::ExistingDirectory.description(""));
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
    app.add_flag("--allow-clock-setting", o.allow_clock,
                 "let the plug-in run the system's own date; without it a stand-in date is put first on PATH "
                 "whenever the first date there is the system's");
}

// What the options give together: the devices, the set-requests on them, the request files, and
// the options a run cannot go without.
void settle(Options& o) {
    o.host.devices = devices_of(o);
    o.host.full_poll = !o.pinned;
    const hostsim::Numbering numbering(o.host.devices);
    o.planned = hostsim::plan_sets(numbering, o.set_args, o.unchecked_set_args);
    for (const hostsim::PlannedSet& p : o.planned) o.sets.emplace_back(numbering.host_index(p.signal), p.value);
    for (const std::string& g : o.get_args) (void)numbering.parse(g, "--get");
    if (!o.get_args.empty()) o.host.full_poll = true;
    for (const std::string& r : o.request_args) {
        o.requests.push_back(hostsim::RunSetup::Request::of(r));
        if (o.requests.back().name.empty() || o.requests.back().name.find('/') != std::string::npos)
            throw BadArgument("--request " + r + ": not a request file name");
    }
    if (!o.list_signals) {
        if (o.plugin.empty()) throw BadArgument("--plugin is required");
        if (o.line.empty() == o.replay.empty()) throw BadArgument("one of --line and --replay is required");
    }
}

int parse(int argc, char** argv, Options& o) {
    CLI::App app{
        "hostsim: the monitoring unit's host process, reduced to what the plug-in relies on. It loads the "
        "plug-in by path, opens a serial line and runs poll cycles against the device that answers there.",
        "hostsim"};
    app.set_version_flag("--version", "hostsim " DRV0960_VERSION);
    app.footer(
        "Exit status: 0 when the run took replies and every set-request and request file ended acknowledged; 1 when it "
        "took no reply at all, the line failed or a --get signal never came; 2 for bad arguments, refused before the line is "
        "opened (a --set the map refuses, a second value for one signal, a deviceCode that cannot work, a CSV file of another "
        "layout, an option a replay cannot honour) and for a broken recording; 3 where a --strict replay stops at a request "
        "the recording does not hold; 4 when a set-request or request file ended otherwise than acknowledged (refused by the "
        "device, unconfirmed, unanswered, dropped or never sent); 128 + the signal's number after SIGINT (130) or SIGTERM "
        "(143), also in a replay of a run that ended so.");
    add_options(app, o);
    if (const int status = tools::parse_command_line(app, argc, argv); status >= 0) return status;
    for (const CLI::Option* option : app.get_options())
        if (option->count() > 0) o.given.push_back(option->get_name());
    settle(o);
    return -1;
}

// The options a recording keeps, and back: a replay of hostsim's own recording runs as the
// recorded run was set up.
hostsim::RunSetup setup_of(const Options& o) {
    hostsim::RunSetup s;
    hostsim::identify_plugin(s, o.plugin);
    s.line = o.line;
    s.device_code = o.host.devices.front().device_code;
    s.units = o.host.devices.front().units;
    s.more_devices.assign(o.host.devices.begin() + 1, o.host.devices.end());
    s.full_poll = o.host.full_poll;
    s.baud = o.host.line.baud;
    s.retries = o.host.retries;
    s.timeout_ms = o.host.limits.first_byte_ms;
    s.cycles = o.cycles;
    if (const char* tz = std::getenv("TZ")) s.tz = tz;
    s.sets = o.sets;
    s.requests = o.requests;
    return s;
}

void take_setup(Options& o, const hostsim::RunSetup& s) {
    o.line = s.line;
    o.host.devices = {{s.device_code, s.units}};
    o.host.devices.insert(o.host.devices.end(), s.more_devices.begin(), s.more_devices.end());
    o.host.full_poll = s.full_poll;
    o.host.line.baud = s.baud;
    o.host.retries = s.retries;
    o.host.limits.first_byte_ms = s.timeout_ms;
    o.cycles = s.cycles;
    o.sets = s.sets;
    o.requests = s.requests;
    const hostsim::Numbering numbering(o.host.devices);
    o.planned.clear();
    for (const auto& [n, v] : s.sets) o.planned.push_back({numbering.of_host_index(n), v, false, "the recorded set-request"});
}

// The signal map: the one named, else the first default location that exists. Without one,
// hostsim works without kinds and descriptions and says so once.
std::unique_ptr<hostsim::Catalogue> find_map(const Options& o) {
    if (!o.signal_map.empty()) {
        try {
            return std::make_unique<hostsim::Catalogue>(hostsim::Catalogue::load(o.signal_map));
        } catch (const std::exception& e) {
            throw BadArgument(std::string("--signal-map ") + e.what());
        }
    }
    for (const std::string& path : hostsim::signal_map_locations()) {
        if (access(path.c_str(), F_OK) != 0) continue;
        try {
            return std::make_unique<hostsim::Catalogue>(hostsim::Catalogue::load(path));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "hostsim: the signal map is not used: %s\n", e.what());
            return nullptr;
        }
    }
    std::fprintf(stderr,
                 "hostsim: no signal map found; signals are shown without kinds or descriptions "
                 "(--signal-map FILE names one)\n");
    return nullptr;
}

class Run {
public:
    Run(const Options& o, const hostsim::Catalogue* map, hostsim::Host& host, hostsim::RequestFolder& folder,
        std::unique_ptr<hostsim::CsvWriter> csv, const hostsim::Numbering& numbering)
        : o_(o),
          map_(map),
          host_(host),
          folder_(folder),
          counters_(device_codes(host)),
          csv_(std::move(csv)),
          fates_(map, numbering, folder, o.host.retries) {
        for (int k = 0; k < host.block_count(); ++k) tables_.push_back(host.written(k));
        for (const hostsim::PlannedSet& p : o.planned) fates_.raise_set(p.signal, p.value, p.unchecked);
        for (const auto& r : o.requests) fates_.raise_file(r.name, r.value);
    }

    void sending(const hostsim::Exchange& ex) { fates_.sending(ex); }

    // The view of one exchange; the counters; the table's changes.
    void exchange(const hostsim::Exchange& ex) {
        if (ex.sent()) ++number_;
        const hostsim::Verdict verdict = counters_.count(ex);
        const auto k = static_cast<std::size_t>(ex.block);
        std::vector<hostsim::SignalRow> now = host_.written(ex.block);
        const std::vector<hostsim::SignalRow> changed = hostsim::changed_rows(tables_[k], now);
        tables_[k] = std::move(now);
        const std::string message = o_.show_passwords ? ex.message : hostsim::mask_passwords(ex.message);
        if (ex.sent()) {
            if (o_.json) {
                if (!ex.divergence.empty()) std::fprintf(stderr, "%s\n", ex.divergence.c_str());
                nlohmann::json j = hostsim::exchange_json(ex, place(ex.block), verdict, changed, message, map_);
                hostsim::add_line_details(j, ex, verdict);
                emit(j);
            } else {
                show(ex, verdict, message);
            }
        }
        tell(fates_.after(ex, verdict, host_));
        // The writer of SEND_AKEY takes it back once the key is through.
        if (ex.type == hostsim::kKeyForwarding && ex.result == 1 && folder_.exists(hostsim::kKeyFile)) folder_.remove(hostsim::kKeyFile);
        if (hostsim::stop_signal() != 0) throw Interrupted{};
    }

    void cycle_done(int c) {
        const double now = tables_time();
        if (o_.json) {
            std::vector<hostsim::BlockTable> tables;
            for (int k = 0; k < host_.block_count(); ++k) tables.push_back({k, place(k), tables_[static_cast<std::size_t>(k)]});
            emit(hostsim::cycle_json(c, now, tables, counters_, map_));
        } else {
            std::printf("--- signals written by the plug-in after cycle %d (* out of use%s) ---\n", c,
                        map_ != nullptr ? ", !! alarm set" : "");
            for (int k = 0; k < host_.block_count(); ++k) {
                const auto& rows = tables_[static_cast<std::size_t>(k)];
                std::printf("block %d, deviceCode %d:\n%s", k, device_code(k),
                            (map_ != nullptr ? hostsim::format_view(rows, device_code(k), *map_) : hostsim::format_table(rows)).c_str());
            }
            std::fflush(stdout);
        }
        if (csv_) {
            try {
                csv_->row(now, tables_);
            } catch (const std::exception& e) {
                throw OutputFailed(e.what());
            }
        }
    }

    // The set-requests and request files not settled yet, at the end of the run; every fate of the run.
    const std::vector<std::string>& settle_the_rest(bool interrupted, bool replaying) {
        tell(fates_.at_end(interrupted, replaying, host_));
        return fate_texts_;
    }
    bool all_acknowledged() const { return fates_.all_acknowledged(); }

    // The summary: on standard output in the text view, on standard error beside JSON.
    void summary(const std::string& ended_by) {
        std::FILE* out = o_.json ? stderr : stdout;
        std::fprintf(out, "%s", counters_.summary().c_str());
        if (ended_by != "end") std::fprintf(out, "hostsim: the run ended early: %s\n", ended_by.c_str());
        std::fflush(out);
        if (o_.json) emit(hostsim::summary_json(counters_, ended_by));
    }

    bool took_a_reply() const { return counters_.taken_total() > 0; }

private:
    static std::vector<int> device_codes(hostsim::Host& host) {
        std::vector<int> codes;
        for (int k = 0; k < host.block_count(); ++k) codes.push_back(host.block(k)->deviceCode);
        return codes;
    }
    int device_code(int k) { return host_.block(k)->deviceCode; }
    hostsim::BlockPlace place(int k) { return {device_code(k), o_.host.devices[static_cast<std::size_t>(host_.device_of(k))].device_code}; }
    static double tables_time() {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }

    // What became of the set-requests and request files: a line of the view, or a JSON record.
    void tell(const std::vector<hostsim::Settled>& settled) {
        for (const hostsim::Settled& s : settled) {
            fate_texts_.push_back(s.text);
            if (o_.json) {
                emit(hostsim::fate_json(s));
            } else {
                std::printf("      %s\n", s.text.c_str());
            }
        }
    }

    // "  [first byte 4.2 ms, end 49.9 ms]", as far as the times are known.
    static std::string timing_note(const hostsim::ReplyTiming& t) {
        if (t.first_byte_ms < 0 && t.end_ms < 0) return "";
        char part[48];
        std::string note = "  [";
        if (t.first_byte_ms >= 0) {
            std::snprintf(part, sizeof part, "first byte %.1f ms", t.first_byte_ms);
            note += part;
        }
        if (t.end_ms >= 0) {
            std::snprintf(part, sizeof part, "%send %.1f ms", t.first_byte_ms >= 0 ? ", " : "", t.end_ms);
            note += part;
        }
        return note + "]";
    }

    void emit(const nlohmann::json& j) {
        // Device texts need not be UTF-8: such bytes become U+FFFD rather than ending the run.
        std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        std::fflush(stdout);
    }

    void show(const hostsim::Exchange& ex, const hostsim::Verdict& verdict, const std::string& message) {
        std::string note;
        if (ex.attempt > 0) note += " (sent again)";
        if (ex.reply.empty()) note += " (no reply, timeoutCount " + std::to_string(ex.timeout_count) + ")";
        if (ex.discarded > 0) note += " (" + std::to_string(ex.discarded) + " bytes discarded before it)";
        if (verdict.reason == hostsim::Reject::Rtn) {
            char rtn[16];
            std::snprintf(rtn, sizeof rtn, " (RTN %02X)", verdict.rtn);
            note += rtn;
        } else if (verdict.by_design || verdict.reason != hostsim::Reject::None) {
            note += std::string(" (") + hostsim::reject_name(verdict.reason) + ")";
        }
        note += timing_note(ex.timing);
        std::printf("[%3d] block %d  %-7s %-11s %4zu ch -> %4zu ch  %d %s%s\n", number_, ex.block,
                    hostsim::command_on_line(ex.type, ex.serial).c_str(), hostsim::send_result_name(ex.send_result), ex.request.size(),
                    ex.reply.size(), ex.result, verdict.by_design ? "refused by design" : hostsim::analyse_result_name(ex.result),
                    note.c_str());
        if (o_.trace) std::printf("%s", hostsim::format_trace(ex, device_code(ex.block), host_.first_number_of(ex.block), map_).c_str());
        if (!message.empty()) std::printf("      host message: %s\n", message.c_str());
        if (ex.serial_applied) std::printf("      serial settings applied: %s\n", serial::describe(ex.line).c_str());
        if (!ex.divergence.empty()) std::printf("%s\n", ex.divergence.c_str());
        std::fflush(stdout);
    }

    const Options& o_;
    const hostsim::Catalogue* map_;
    hostsim::Host& host_;
    hostsim::RequestFolder& folder_;
    hostsim::Counters counters_;
    std::vector<std::vector<hostsim::SignalRow>> tables_;
    std::unique_ptr<hostsim::CsvWriter> csv_;
    hostsim::FateWatch fates_;
    std::vector<std::string> fate_texts_;
    int number_ = 0;
};

// ---- The steps of a run ----------------------------------------------------------------------

// --replay: the recording, and the run set up as it was recorded.
std::optional<hostsim::Recording> load_replay(Options& o) {
    if (o.replay.empty()) return std::nullopt;
    std::optional<hostsim::Recording> recording;
    try {
        recording = hostsim::RunLine::load(o.replay);
    } catch (const hostsim::RecordingError& e) {
        throw BadArgument(e.what());
    }
    if (const std::string refused = hostsim::refused_in_replay(o.given, recording->setup.has_value()); !refused.empty())
        throw BadArgument("--replay " + o.replay + ": " + refused + " cannot be honoured in a replay (nothing is sent, no line is read" +
                          (recording->setup ? ", and the recording's header sets the run up" : "") + ")");
    if (recording->setup) {
        take_setup(o, *recording->setup);
    } else {
        o.line = o.replay.substr(o.replay.rfind('/') + 1);  // a capture: the view names it as the line
    }
    std::fprintf(stderr, "hostsim: replaying %s, a %s of %zu exchanges\n", o.replay.c_str(), hostsim::kind_name(recording->kind),
                 recording->exchanges.size());
    return recording;
}

// --csv: the file opened and its header checked before anything goes out on the line.
std::unique_ptr<hostsim::CsvWriter> open_csv(const Options& o, const hostsim::Numbering& numbering, const hostsim::Catalogue* map) {
    if (o.csv.empty()) return nullptr;
    try {
        return std::make_unique<hostsim::CsvWriter>(o.csv, hostsim::csv_columns(numbering, map));
    } catch (const std::exception& e) {
        throw BadArgument(e.what());
    }
}

// --record: the file created (an existing one only with --force) before the line is opened.
std::FILE* create_record_file(const Options& o) {
    if (o.record.empty()) return nullptr;
    try {
        return hostsim::create_recording_file(o.record, o.force);
    } catch (const std::exception& e) {
        throw BadArgument("--record " + o.record + ": " + e.what());
    }
}

serial::Fd open_plugin_log(const Options& o) {
    serial::Fd log;
    if (o.plugin_log == "-") {
        log = serial::Fd(dup(o.json ? STDERR_FILENO : STDOUT_FILENO));
    } else if (!o.plugin_log.empty()) {
        log = serial::Fd(open(o.plugin_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!log) throw BadArgument("--plugin-log " + o.plugin_log + ": " + std::strerror(errno));
    }
    return log;
}

std::unique_ptr<hostsim::Plugin> load_plugin(const Options& o) {
    try {
        return std::make_unique<hostsim::Plugin>(o.plugin);
    } catch (const std::exception& e) {
        throw BadArgument("--plugin " + o.plugin + ": " + e.what());
    }
}

// The line as the options ask for it, with the recording attached.
std::unique_ptr<hostsim::RunLine> open_run_line(const Options& o, std::optional<hostsim::Recording> recording,
                                                const hostsim::HostConfig& config, std::FILE* record_file, const hostsim::RunSetup& setup) {
    const bool replaying = recording.has_value();
    std::unique_ptr<hostsim::RunLine> line;
    try {
        line = std::make_unique<hostsim::RunLine>(o.line, std::move(recording), config);
    } catch (const std::exception& e) {
        if (record_file != nullptr) {
            (void)std::fclose(record_file);  // nothing was written to it, and it goes again
            (void)std::remove(o.record.c_str());
        }
        if (replaying) throw;
        throw BadArgument("--line " + o.line + ": not usable as a serial line (" + e.what() + ")");
    }
    if (record_file != nullptr) line->record_to(record_file, o.record, setup);
    return line;
}

void describe_run(std::FILE* info, const Options& o, const hostsim::HostConfig& config, const hostsim::Plugin& plugin,
                  const hostsim::RequestFolder& folder, const hostsim::Catalogue* map) {
    std::fprintf(info, "hostsim: plug-in %s\n", plugin.path().c_str());
    std::string devices;
    for (const auto& d : config.devices)
        devices += (devices.empty() ? "" : ", ") + std::to_string(d.units) + " block(s) from deviceCode " + std::to_string(d.device_code);
    std::fprintf(info, "hostsim: line %s at %s; %s, fullPoll %d\n", o.line.c_str(), serial::describe(config.line).c_str(), devices.c_str(),
                 config.full_poll ? 1 : 0);
    std::fprintf(info, "hostsim: request folder %s\n", folder.path().c_str());
    if (map != nullptr) std::fprintf(info, "hostsim: signal map %s\n", map->origin().c_str());
}

// The set-requests and request files of the command line, raised before the first cycle.
void raise_requests(std::FILE* info, const Options& o, hostsim::Host& host, const hostsim::RequestFolder& folder,
                    const hostsim::Numbering& numbering) {
    for (const hostsim::PlannedSet& p : o.planned) {
        host.request_set(numbering.host_index(p.signal), p.value);
        std::fprintf(info, "hostsim: %sset-request of signal %s, setpoint %s\n", p.unchecked ? "unchecked " : "",
                     numbering.label(p.signal).c_str(), hostsim::stored_number(p.value).c_str());
    }
    for (const auto& r : o.requests) {
        folder.drop(r.name, r.value, r.has_value);
        if (r.name == kClockFile) host.request_set(kClockSignal, r.has_value ? std::strtod(r.value.c_str(), nullptr) : 0.0);
        std::fprintf(info, "hostsim: request file %s%s%s\n", r.name.c_str(), r.has_value ? " = " : " (empty)", r.value.c_str());
    }
}

void catch_stop_signals() {
    struct sigaction stop {};
    stop.sa_handler = on_stop;  // no SA_RESTART: a wait is cut short at once
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
}

struct Ending {
    std::string by = "end";
    int status = 0;
};

// The poll cycles, until --cycles, the end of a replayed recording, a stop or a failure.
Ending poll(std::FILE* info, const Options& o, hostsim::Host& host, hostsim::RunLine& line, Run& view, const hostsim::Query* query) {
    Ending end;
    // A recording that is used up, or not used up, is something to say in a strict replay.
    const bool strict_replay = line.replaying() && o.host.strict && line.replay()->recording().setup;
    try {
        bool used_up = false;
        for (int c = 1; o.cycles == 0 || c <= o.cycles; ++c) {
            if (c > 1 && line.replaying() && line.replay()->remaining() == 0) {
                used_up = true;
                break;
            }
            if (!o.json) std::printf("--- poll cycle %d ---\n", c);
            bool ended = false;
            try {
                host.cycle();
            } catch (const hostsim::RecordingEnded& e) {
                std::fprintf(info, "hostsim: replay: %s\n", e.what());
                ended = used_up = true;
                if (strict_replay) end.status = kDiverged;
            }
            view.cycle_done(c);
            if (hostsim::stop_signal() != 0) throw Interrupted{};
            if (ended || (query != nullptr && query->answered(host))) break;
        }
        if (line.replaying() && line.replay()->remaining() > 0) {
            std::fprintf(info, "hostsim: replay: %zu recorded exchanges were not asked for\n", line.replay()->remaining());
            if (strict_replay) end.status = kDiverged;
        }
        // The recorded run was stopped there: its replay ends as it did.
        const int recorded_stop = line.replaying() ? line.replay()->recording().interrupted : 0;
        if (used_up && recorded_stop != 0) {
            std::fprintf(info, "hostsim: replay: the recorded run was interrupted here (signal %d)\n", recorded_stop);
            end = {"interrupted", 128 + recorded_stop};
        }
    } catch (const hostsim::Diverged& e) {
        std::fprintf(info, "%s\nhostsim: replay: stopped there (--strict)\n", e.what());
        end = {"the replay diverged (--strict)", kDiverged};
    } catch (const Interrupted&) {
        end = {"interrupted", 128 + hostsim::stop_signal()};
    } catch (const hostsim::Stopped&) {
        end = {"interrupted", 128 + hostsim::stop_signal()};
    } catch (const OutputFailed& e) {
        end = {e.what(), kFailed};
    } catch (const std::exception& e) {
        // The line failed under the run (a device unplugged, a simulator stopped): the counters
        // so far still tell what happened.
        end = {std::string("the line failed: ") + e.what(), kFailed};
    }
    return end;
}

int list_signals(const Options& o, const hostsim::Catalogue* map) {
    if (map == nullptr) throw BadArgument("--signals: no signal map to print");
    if (o.json) {
        std::printf("%s", hostsim::catalogue_json_lines(*map).c_str());
    } else {
        std::printf("signal map %s\n%s", map->origin().c_str(), hostsim::format_catalogue(*map).c_str());
    }
    return 0;
}

// The end of a run: the fates not settled yet, the recording closed, the summary and the status.
int finish_run(std::FILE* info, Ending end, hostsim::Host& host, hostsim::RunLine& line, Run& view, hostsim::Query* query,
               const hostsim::Catalogue* map, bool json) {
    const bool interrupted = end.by == "interrupted";
    line.finish(interrupted ? end.status - 128 : 0, view.settle_the_rest(interrupted, line.replaying()));
    const std::string tally = hostsim::format_tally(host.tally());
    if (!tally.empty()) std::fprintf(info, "hostsim: %s\n", tally.c_str());
    view.summary(end.by);
    if (end.status == 0 && !view.took_a_reply()) end.status = kFailed;
    if (end.status == 0 && !view.all_acknowledged()) end.status = kNotAcknowledged;
    if (query != nullptr) end.status = query->report(host, map, json, end.status);
    return end.status;
}

int run(Options& o) {
    std::optional<hostsim::Recording> recording = load_replay(o);
    if (o.cycles == 0 && !recording) o.cycles = 1;
    const std::unique_ptr<hostsim::Catalogue> map = find_map(o);
    if (o.list_signals) return list_signals(o, map.get());
    const hostsim::Numbering numbering(o.host.devices);
    if (!recording) hostsim::check_planned_sets(o.planned, numbering, map.get(), stderr);
    // With --get, standard output carries the answers alone.
    std::vector<hostsim::SignalRef> asked;
    for (const std::string& g : o.get_args) asked.push_back(numbering.parse(g, "--get"));
    std::optional<hostsim::Query> query;
    if (!asked.empty()) query.emplace(asked, numbering);
    std::FILE* info = o.json ? stderr : stdout;
    std::unique_ptr<hostsim::CsvWriter> csv = open_csv(o, numbering, map.get());

    hostsim::RequestFolder folder =
        o.request_dir.empty() ? hostsim::RequestFolder::make_private() : hostsim::RequestFolder::use(o.request_dir);
    std::optional<testkit::StandInDate> stand_in;
    if (!o.allow_clock && hostsim::path_date_is_system()) {
        stand_in.emplace();
        if (!stand_in->ready()) throw std::runtime_error("no stand-in date can be made; --allow-clock-setting runs the system's");
        std::fprintf(info, "hostsim: the system's date is not run; a stand-in reports what the plug-in asks\n");
    }
    const serial::Fd log = open_plugin_log(o);
    hostsim::HostConfig config = o.host;
    config.plugin_output = log ? log.get() : -1;
    const std::unique_ptr<hostsim::Plugin> plugin = load_plugin(o);
    const hostsim::RunSetup setup = setup_of(o);
    if (recording && recording->setup && recording->setup->plugin_hash != setup.plugin_hash)
        std::fprintf(stderr, "hostsim: the recording was made with another build of the plug-in (%s, %llu bytes)\n",
                     recording->setup->plugin.c_str(), static_cast<unsigned long long>(recording->setup->plugin_size));
    const std::unique_ptr<hostsim::RunLine> line = open_run_line(o, std::move(recording), config, create_record_file(o), setup);
    hostsim::Host host(*plugin, line->line(), config);

    describe_run(info, o, config, *plugin, folder, map.get());
    raise_requests(info, o, host, folder, numbering);
    Run view(o, map.get(), host, folder, std::move(csv), numbering);
    host.on_exchange = [&view](const hostsim::Exchange& ex) { view.exchange(ex); };
    host.on_sending = [&view](const hostsim::Exchange& ex) { view.sending(ex); };
    catch_stop_signals();

    const Ending end = poll(info, o, host, *line, view, query ? &*query : nullptr);
    host.on_exchange = nullptr;
    host.on_sending = nullptr;
    return finish_run(info, end, host, *line, view, query ? &*query : nullptr, map.get(), o.json);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    try {
        const int parsed = parse(argc, argv, o);
        if (parsed >= 0) return parsed;
        return run(o);
    } catch (const BadArgument& e) {
        std::fprintf(stderr, "hostsim: %s\n", e.what());
        return kBadArguments;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hostsim: %s\n", e.what());
        return kFailed;
    }
}
