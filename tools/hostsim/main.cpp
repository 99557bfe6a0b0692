// hostsim: the host stand-in. Loads the plug-in by path, opens a serial line and runs poll
// cycles against whatever answers there (devsim, or a real device).
//
//   hostsim --plugin build/native/src/libLithium_Battey.so --line /dev/pts/7 --full-poll
//           --set 17=53.5 --request set_local_ip=192.168.1.10 --cycles 1
//
// --set N=V          raise the set-request of signal N (counted across the blocks) with setpoint V
// --request NAME=V   leave the request file NAME (value V) in the request folder; NAME alone
//                    leaves an empty file. set_time_from_sc_setpoint also raises signal 2's
//                    set-request, as the unit's clock setting does; SEND_AKEY is removed again
//                    once the device has acknowledged the key.
// --request-dir DIR  use DIR as the request folder (default: a private temporary folder,
//                    removed at the end); the plug-in is told through DRV0960_REQUEST_DIR
// --device-code N    deviceCode of the first block (default 100); --units K blocks in all
//                    (default 2), with codes N, N+1, ...
// --full-poll        fullPoll 1: walk the whole poll cycle (default: pinned to the identifier read)
// --cycles N         poll cycles to run (default 1)
// --trace            every frame annotated field by field
// --plugin-log FILE  the plug-in's own standard output goes to FILE ("-": interleaved here);
//                    default: discarded
// --show-passwords   show passwords in host messages (default: masked as ***)
// --baud N, --timeout-ms N, --retries N
// --allow-clock-setting  let the plug-in run the system's own date; without it, a stand-in date
//                    is put first on PATH whenever the first date on PATH is the system's.
// --record FILE      write every exchange to FILE (docs/recordings.md)
// --replay FILE      no line: the plug-in meets the replies recorded in FILE (hostsim's own
//                    recording, a plain capture or a socat -x -v dump); --strict stops with
//                    status 3 where it sends another request than the recorded one
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "devsim/frame.h"
#include "hostsim/host.h"
#include "hostsim/plugin.h"
#include "hostsim/recording.h"
#include "hostsim/request_folder.h"
#include "serial/serial_line.h"

namespace {

[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr,
                 "hostsim: %s\n"
                 "usage: hostsim --plugin LIB.so --line TTY [--baud N] [--device-code N] [--units K]\n"
                 "               [--full-poll] [--cycles N] [--set N=V]... [--request NAME[=V]]...\n"
                 "               [--request-dir DIR] [--trace] [--plugin-log FILE|-] [--show-passwords]\n"
                 "               [--timeout-ms N] [--retries N] [--allow-clock-setting]\n"
                 "               [--record FILE] [--replay FILE [--strict]]\n",
                 why.c_str());
    std::exit(2);
}

struct Options {
    std::string plugin, line, request_dir, plugin_log, record, replay;
    hostsim::HostConfig host;
    int cycles = 0;  // 0: one; in a replay, until the recording is used up
    bool trace = false, show_passwords = false, allow_clock = false;
    std::vector<std::pair<int, double>> sets;
    struct Request {
        std::string name, value;
        bool has_value;
    };
    std::vector<Request> requests;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage("missing value after " + a);
            return argv[++i];
        };
        auto number = [&]() -> int {
            const std::string v = value();
            try {
                return std::stoi(v);
            } catch (const std::exception&) {
                usage("not a number after " + a + ": " + v);
            }
        };
        if (a == "--plugin") {
            o.plugin = value();
        } else if (a == "--line") {
            o.line = value();
        } else if (a == "--baud") {
            o.host.line.baud = static_cast<std::uint32_t>(number());
        } else if (a == "--device-code") {
            o.host.device_code = number();
        } else if (a == "--units") {
            o.host.units = number();
        } else if (a == "--full-poll") {
            o.host.full_poll = true;
        } else if (a == "--cycles") {
            o.cycles = number();
        } else if (a == "--set") {
            const std::string v = value();
            const auto eq = v.find('=');
            if (eq == std::string::npos) usage("--set wants N=VALUE");
            try {
                o.sets.emplace_back(std::stoi(v.substr(0, eq)), std::stod(v.substr(eq + 1)));
            } catch (const std::exception&) {
                usage("--set wants N=VALUE: " + v);
            }
        } else if (a == "--request") {
            const std::string v = value();
            const auto eq = v.find('=');
            if (eq == std::string::npos) {
                o.requests.push_back({v, "", false});
            } else {
                o.requests.push_back({v.substr(0, eq), v.substr(eq + 1), true});
            }
        } else if (a == "--request-dir") {
            o.request_dir = value();
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--plugin-log") {
            o.plugin_log = value();
        } else if (a == "--show-passwords") {
            o.show_passwords = true;
        } else if (a == "--timeout-ms") {
            o.host.limits.first_byte_ms = number();
        } else if (a == "--retries") {
            o.host.retries = number();
        } else if (a == "--record") {
            o.record = value();
        } else if (a == "--replay") {
            o.replay = value();
        } else if (a == "--strict") {
            o.host.strict = true;
        } else if (a == "--allow-clock-setting") {
            o.allow_clock = true;
        } else if (a == "--help" || a == "-h") {
            usage("the host stand-in");
        } else {
            usage("unknown argument " + a);
        }
    }
    if (o.plugin.empty()) usage("--plugin is required");
    if (o.line.empty() == o.replay.empty()) usage("one of --line and --replay is required");
    if (o.host.units < 1 || o.host.units > 10) usage("--units must be 1 to 10");
    for (const auto& [n, v] : o.sets)
        if (n < 0 || n >= o.host.units * DRV0960_SIGNALS_PER_BLOCK) usage("--set: no signal " + std::to_string(n));
    return o;
}

void show(const hostsim::Exchange& ex, int number, const Options& o) {
    if (ex.send_result != 1 && ex.send_result != 66) return;  // a block that does not transmit
    std::string note;
    if (ex.attempt > 0) note += " (sent again)";
    if (ex.reply.empty()) note += " (no reply, timeoutCount " + std::to_string(ex.timeout_count) + ")";
    if (ex.discarded > 0) note += " (" + std::to_string(ex.discarded) + " bytes discarded before it)";
    std::printf("[%3d] block %d  %04X.%02X %-11s %4zu ch -> %4zu ch  %d %s%s\n", number, ex.block, ex.type, ex.serial,
                hostsim::send_result_name(ex.send_result), ex.request.size(), ex.reply.size(), ex.result,
                hostsim::analyse_result_name(ex.result), note.c_str());
    if (o.trace) {
        std::printf("  request %s\n%s", devsim::printable(ex.request).c_str(),
                    devsim::annotate(devsim::parse_frame(ex.request), false).c_str());
        if (ex.reply.empty()) {
            std::printf("  reply: none\n");
        } else {
            std::printf("  reply %s\n%s", devsim::printable(ex.reply).c_str(),
                        devsim::annotate(devsim::parse_frame(ex.reply), true).c_str());
        }
    }
    if (!ex.message.empty())
        std::printf("      host message: %s\n",
                    (o.show_passwords ? ex.message : hostsim::mask_passwords(ex.message)).c_str());
    if (ex.serial_applied) std::printf("      serial settings applied: %s\n", serial::describe(ex.line).c_str());
    if (!ex.divergence.empty()) std::printf("%s\n", ex.divergence.c_str());
    std::fflush(stdout);
}

// The options a recording keeps, and back: a replay of hostsim's own recording runs as the
// recorded run was set up.
hostsim::RunSetup setup_of(const Options& o) {
    hostsim::RunSetup s;
    hostsim::identify_plugin(s, o.plugin);
    s.line = o.line;
    s.device_code = o.host.device_code;
    s.units = o.host.units;
    s.full_poll = o.host.full_poll;
    s.baud = o.host.line.baud;
    s.retries = o.host.retries;
    s.timeout_ms = o.host.limits.first_byte_ms;
    s.cycles = o.cycles;
    if (const char* tz = std::getenv("TZ")) s.tz = tz;
    s.sets = o.sets;
    for (const auto& r : o.requests) s.requests.push_back({r.name, r.value, r.has_value});
    return s;
}

void take_setup(Options& o, const hostsim::RunSetup& s) {
    o.line = s.line;
    o.host.device_code = s.device_code;
    o.host.units = s.units;
    o.host.full_poll = s.full_poll;
    o.host.line.baud = s.baud;
    o.host.retries = s.retries;
    o.host.limits.first_byte_ms = s.timeout_ms;
    o.cycles = s.cycles;
    o.sets = s.sets;
    o.requests.clear();
    for (const auto& r : s.requests) o.requests.push_back({r.name, r.value, r.has_value});
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    std::optional<hostsim::Recording> recording;
    if (!o.replay.empty()) {
        try {
            recording = hostsim::RunLine::load(o.replay);
        } catch (const hostsim::RecordingError& e) {
            std::fprintf(stderr, "hostsim: %s\n", e.what());
            return 2;
        }
        if (recording->setup) {
            take_setup(o, *recording->setup);
        } else {
            o.line = o.replay.substr(o.replay.rfind('/') + 1);  // a capture: the view names it as the line
        }
        std::fprintf(stderr, "hostsim: replaying %s, a %s of %zu exchanges\n", o.replay.c_str(),
                     hostsim::kind_name(recording->kind), recording->exchanges.size());
    }
    // Cycles 0: a replay goes on until the recording is used up.
    if (o.cycles == 0 && !recording) o.cycles = 1;
    int status = 0;
    try {
        hostsim::RequestFolder folder =
            o.request_dir.empty() ? hostsim::RequestFolder::make_private() : hostsim::RequestFolder::use(o.request_dir);
        std::string stand_in;
        if (!o.allow_clock && hostsim::path_date_is_system()) {
            stand_in = folder.path() + "/.bin";
            mkdir(stand_in.c_str(), 0700);
            hostsim::prepend_to_path(hostsim::write_date_stand_in(stand_in));
            std::printf("hostsim: the system's date is not run; a stand-in reports what the plug-in asks\n");
        }

        int log_fd = -1;
        if (o.plugin_log == "-") {
            log_fd = dup(STDOUT_FILENO);
        } else if (!o.plugin_log.empty()) {
            log_fd = open(o.plugin_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (log_fd < 0) throw std::runtime_error("cannot open " + o.plugin_log);
        }
        hostsim::HostConfig config = o.host;
        config.plugin_output = log_fd;

        hostsim::Plugin plugin(o.plugin);
        const hostsim::RunSetup setup = setup_of(o);
        if (recording && recording->setup && recording->setup->plugin_hash != setup.plugin_hash)
            std::fprintf(stderr, "hostsim: the recording was made with another build of the plug-in (%s, %llu bytes)\n",
                         recording->setup->plugin.c_str(), static_cast<unsigned long long>(recording->setup->plugin_size));
        hostsim::RunLine line(o.line, o.record, std::move(recording), config, setup);
        hostsim::Host host(plugin, line.line(), config);

        std::printf("hostsim: plug-in %s\n", plugin.path().c_str());
        std::printf("hostsim: line %s at %s; %d block(s) from deviceCode %d, fullPoll %d\n", o.line.c_str(),
                    serial::describe(config.line).c_str(), config.units, config.device_code, config.full_poll ? 1 : 0);
        std::printf("hostsim: request folder %s\n", folder.path().c_str());
        for (const auto& [n, v] : o.sets) {
            host.request_set(n, v);
            std::printf("hostsim: set-request of signal %d, setpoint %g\n", n, v);
        }
        for (const auto& r : o.requests) {
            folder.drop(r.name, r.value, r.has_value);
            if (r.name == "set_time_from_sc_setpoint") host.request_set(2, r.has_value ? std::atof(r.value.c_str()) : 0.0);
            std::printf("hostsim: request file %s%s%s\n", r.name.c_str(), r.has_value ? " = " : " (empty)",
                        r.value.c_str());
        }

        int number = 0;
        host.on_exchange = [&](const hostsim::Exchange& ex) {
            if (ex.send_result == 1 || ex.send_result == 66) ++number;
            show(ex, number, o);
            // The writer of SEND_AKEY takes it back once the key is through.
            if (ex.type == 0xD049 && ex.result == 1 && folder.exists("SEND_AKEY")) folder.remove("SEND_AKEY");
        };
        for (int c = 1; o.cycles == 0 || c <= o.cycles; ++c) {
            if (c > 1 && line.replaying() && line.replay()->remaining() == 0) break;
            std::printf("--- poll cycle %d ---\n", c);
            bool ended = false;
            try {
                host.cycle();
            } catch (const hostsim::RecordingEnded& e) {
                std::printf("hostsim: replay: %s\n", e.what());
                ended = true;
                if (o.host.strict && line.replay()->recording().setup) status = 3;
            }
            std::printf("--- signals written by the plug-in after cycle %d (* out of use) ---\n", c);
            for (int k = 0; k < host.block_count(); ++k) {
                std::printf("block %d, deviceCode %d:\n%s", k, host.block(k)->deviceCode,
                            hostsim::format_table(host.written(k)).c_str());
            }
            std::fflush(stdout);
            if (ended) break;
        }
        if (line.replaying() && line.replay()->remaining() > 0) {
            std::printf("hostsim: replay: %zu recorded exchanges were not asked for\n", line.replay()->remaining());
            if (o.host.strict && line.replay()->recording().setup) status = 3;
        }
        std::printf("hostsim: %s\n", hostsim::format_counters(host.counters()).c_str());
        line.finish();
        for (const auto& r : o.requests)
            if (folder.exists(r.name)) std::printf("hostsim: request file %s is still waiting\n", r.name.c_str());
        if (log_fd >= 0) close(log_fd);
    } catch (const hostsim::Diverged& e) {
        std::printf("%s\nhostsim: replay: stopped there (--strict)\n", e.what());
        return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hostsim: %s\n", e.what());
        return 1;
    }
    return status;
}
