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
// interrupted or the line goes away. The field engineer's modes (--watch, --check, --labels,
// --report) are field_run.h's. The exit statuses are listed at the end of --help.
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
#include "hostsim/field_options.h"
#include "hostsim/field_run.h"
#include "hostsim/host.h"
#include "hostsim/json_output.h"
#include "hostsim/labels.h"
#include "hostsim/map_location.h"
#include "hostsim/options.h"
#include "hostsim/numbering.h"
#include "hostsim/plugin.h"
#include "hostsim/query.h"
#include "hostsim/recording.h"
#include "hostsim/request_folder.h"
#include "hostsim/run_checks.h"
#include "hostsim/run_view.h"
#include "hostsim/set_check.h"
#include "hostsim/trace.h"
#include "hostsim/view.h"
#include "cli_checks.h"
#include "serial/serial_line.h"
#include "testkit/configuration_files.h"
#include "testkit/environment.h"
#include "testkit/frame_reading.h"
#include "testkit/set_commands.h"

namespace {

constexpr int kBadArguments = 2;
constexpr int kFailed = 1;
constexpr int kDiverged = 3;
constexpr int kNotAcknowledged = 4;  // a set-request or request file of the run did not end acknowledged

void on_stop(int signal) { hostsim::request_stop(signal); }

using hostsim::BadArgument;
using hostsim::Options;
using hostsim::OutputFailed;
using hostsim::Run;

// --replay: the recording, and the run set up as it was recorded.
std::optional<hostsim::Recording> load_replay(Options& o) {
    if (o.replay.empty()) return std::nullopt;
    std::optional<hostsim::Recording> recording =
        hostsim::or_bad_argument<hostsim::RecordingError>("", [&o] { return hostsim::RunLine::load(o.replay); });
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
    std::vector<hostsim::CsvColumn> columns = hostsim::csv_columns(numbering, map);
    // A labelled signal's column is named with its name and unit beside its number.
    if (o.labels) {
        for (hostsim::CsvColumn& c : columns) {
            const hostsim::SignalRef s = numbering.of_host_index(c.block * hostsim::kSignalsPerBlock + c.slot);
            const hostsim::Label* l = o.labels->find(numbering.device_code(s), s.number);
            if (l != nullptr) c.name = hostsim::labelled(l, c.name);
        }
    }
    return hostsim::or_bad_argument("", [&] { return std::make_unique<hostsim::CsvWriter>(o.csv, std::move(columns)); });
}

// --record: the file created (an existing one only with --force) before the line is opened.
std::FILE* create_record_file(const Options& o) {
    if (o.record.empty()) return nullptr;
    return hostsim::or_bad_argument("--record " + o.record + ": ", [&o] { return hostsim::create_recording_file(o.record, o.force); });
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
    return hostsim::or_bad_argument("--plugin " + o.plugin + ": ", [&o] { return std::make_unique<hostsim::Plugin>(o.plugin); });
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
        if (r.name == testkit::kGivenTimeFile)
            host.request_set(testkit::kClockSet.signal, r.has_value ? std::strtod(r.value.c_str(), nullptr) : 0.0);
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

// --pause-ms: a wait that a stop cuts short (the handler has no SA_RESTART).
void pause(int ms) {
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
    if (nanosleep(&t, &t) != 0 && hostsim::stop_signal() == 0) return;
    if (hostsim::stop_signal() != 0) throw hostsim::Stopped{};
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
            if (!o.json && !o.field.watch) std::printf("--- poll cycle %d ---\n", c);
            bool ended = false;
            try {
                host.cycle();
            } catch (const hostsim::RecordingEnded& e) {
                std::fprintf(info, "hostsim: replay: %s\n", e.what());
                ended = used_up = true;
                if (strict_replay) end.status = kDiverged;
            }
            view.cycle_done(c);
            if (hostsim::stop_signal() != 0) throw hostsim::Stopped{};
            if (ended || (query != nullptr && query->answered(host))) break;
            if (o.field.watch && o.field.pause_ms > 0) pause(o.field.pause_ms);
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

// --check's answer: the site's health, or UNKNOWN where the run could not tell it.
hostsim::CheckResult check_of(const hostsim::FieldRun& field, const Run& view, const Ending& end) {
    if (end.by == "interrupted") return hostsim::unknown_check("the run was interrupted");
    if (end.by != "end" && !view.took_a_reply()) return hostsim::unknown_check(end.by);
    return field.check(view.tables());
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

// What a run leaves to its end.
struct RunParts {
    hostsim::Host& host;
    hostsim::RunLine& line;
    Run& view;
    hostsim::FieldRun& field;
};

// --report: the page written whole; a page that cannot be written fails a run that went well.
void write_report(const Options& o, const RunParts& run, const std::string& tally, const std::string& check, Ending& end) {
    const hostsim::FieldRun::Ending ending{o.replay.empty() ? o.line : o.replay,
                                           run.view.counters().summary() + (tally.empty() ? "" : tally + "\n"), check,
                                           run.view.fate_texts()};
    std::string why;
    if (hostsim::write_whole_file(o.field.report, hostsim::render_report(run.field.report(run.view.tables(), ending)), why)) return;
    std::fprintf(stderr, "hostsim: --report %s\n", why.c_str());
    if (end.status == 0) end.status = kFailed;
}

// The end of a run: the fates not settled yet, the recording closed, the summary, the report and
// the status (--check's: its line's).
int finish_run(std::FILE* info, const Options& o, Ending end, const RunParts& run, hostsim::Query* query, const hostsim::Catalogue* map) {
    const bool interrupted = end.by == "interrupted";
    run.line.finish(interrupted ? end.status - 128 : 0, run.view.settle_the_rest(interrupted, run.line.replaying()));
    const std::string tally = hostsim::format_tally(run.host.tally());
    if (!tally.empty()) std::fprintf(info, "hostsim: %s\n", tally.c_str());
    run.view.summary(end.by);
    if (o.field.watch && interrupted) end.status = 0;  // how a watch ends
    if (end.status == 0 && !run.view.took_a_reply()) end.status = kFailed;
    if (end.status == 0 && !run.view.all_acknowledged()) end.status = kNotAcknowledged;
    const hostsim::CheckResult health = check_of(run.field, run.view, end);
    if (!o.field.report.empty()) write_report(o, run, tally, health.line, end);
    if (o.field.check) {
        query->answer(health.line + "\n");
        return static_cast<int>(health.health);
    }
    if (query != nullptr) end.status = query->report(run.host, map, o.json, end.status, &run.field);
    return end.status;
}

int run(Options& o) {
    std::optional<hostsim::Recording> recording = load_replay(o);
    if (o.cycles == 0 && !recording && !o.field.watch) o.cycles = 1;
    const std::shared_ptr<hostsim::Catalogue> map = o.map ? o.map : std::shared_ptr<hostsim::Catalogue>(find_map(o));
    if (o.list_signals) return list_signals(o, map.get());
    const hostsim::Numbering numbering(o.host.devices);
    if (!recording) hostsim::check_planned_sets(o.planned, numbering, map.get(), stderr);
    // With --get and --check, standard output carries the answers alone.
    std::optional<hostsim::Query> query;
    if (!o.get.empty() || o.get_all || o.field.check) query.emplace(o.get, o.get_all, o.field.verbose, numbering);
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
    hostsim::FieldRun field({map.get(), o.labels ? &*o.labels : nullptr, o.plot, !o.field.report.empty()}, host, numbering);
    Run view(o, map.get(), host, folder, std::move(csv), numbering, field);
    host.on_exchange = [&view](const hostsim::Exchange& ex) { view.exchange(ex); };
    host.on_sending = [&view](const hostsim::Exchange& ex) { view.sending(ex); };
    catch_stop_signals();

    const Ending end = poll(info, o, host, *line, view, query ? &*query : nullptr);
    host.on_exchange = nullptr;
    host.on_sending = nullptr;
    return finish_run(info, o, end, {host, *line, view, field}, query ? &*query : nullptr, map.get());
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    try {
        const int parsed = parse(argc, argv, o);
        if (parsed >= 0) return parsed;
        return run(o);
    } catch (const BadArgument& e) {
        if (o.field.check) {  // a monitoring system reads the status: a check not made is UNKNOWN
            std::printf("%s\n", hostsim::unknown_check(e.what()).line.c_str());
            return static_cast<int>(hostsim::Health::Unknown);
        }
        std::fprintf(stderr, "hostsim: %s\n", e.what());
        return kBadArguments;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hostsim: %s\n", e.what());
        return kFailed;
    }
}
