// devsim: the site device on a serial line.
//
//   devsim [--pty] [--path-file FILE]        create a pseudo-terminal, print its path, serve it
//   devsim --device /dev/ttyS1 [--baud N]    serve a real serial line
//
// Faults: --fault NAME (the next reply), --fault NAME:COUNT (the next COUNT replies),
// --fault-every NAME:N (every N-th reply); --help lists the names. --trace prints every request
// and reply field by field; --address N answers another ADR (-1: every address); --delay-ms N
// waits before each reply; --late-ms N is how late the fault "late" answers (default
// 1500: after hostsim's time-out); --clock "YYYY-MM-DD HH:MM:SS" and --frozen-clock set the device clock
// (default: the local time now, running). Bad arguments: a message naming the argument, exit 2.
#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "devsim/device_model.h"
#include "cli_checks.h"
#include "serial/serial_line.h"

namespace {

constexpr int kBadArguments = 2;

std::atomic<bool> g_stop{false};

void on_signal(int) { g_stop.store(true); }

// Every fault the model knows: the enumeration runs from None up, and each has a name.
std::vector<std::string> fault_names() {
    std::vector<std::string> names;
    for (int f = static_cast<int>(devsim::Fault::None) + 1;; ++f) {
        const char* name = devsim::fault_name(static_cast<devsim::Fault>(f));
        if (std::strcmp(name, "?") == 0) break;
        names.emplace_back(name);
    }
    return names;
}

struct FaultArg {
    devsim::Fault fault;
    unsigned count;
};

// "NAME" or "NAME:COUNT" with COUNT a whole number of at least 1; nullopt otherwise.
std::optional<FaultArg> fault_arg(const std::string& arg, bool count_required) {
    const auto colon = arg.find(':');
    const auto fault = devsim::fault_from_name(arg.substr(0, colon));
    if (!fault) return std::nullopt;
    if (colon == std::string::npos) {
        if (count_required) return std::nullopt;
        return FaultArg{*fault, 1};
    }
    const std::string n = arg.substr(colon + 1);
    char* end = nullptr;
    errno = 0;
    const unsigned long count = std::strtoul(n.c_str(), &end, 10);
    if (n.empty() || n[0] == '-' || *end != '\0' || errno != 0 || count == 0 || count > 1'000'000) return std::nullopt;
    return FaultArg{*fault, static_cast<unsigned>(count)};
}

CLI::Validator fault_check(bool count_required) {
    return CLI::Validator(
        [count_required](std::string& v) -> std::string {
            if (fault_arg(v, count_required)) return "";
            return "wants " + std::string(count_required ? "NAME:N" : "NAME[:COUNT]") + " with N at least 1 and NAME one of " +
                   tools::joined(fault_names()) + "; got " + v;
        },
        "");
}

struct Clock {
    int y, mo, d, h, mi, s;
};
std::optional<Clock> clock_arg(const std::string& v) {
    Clock c{};
    char tail = 0;
    if (std::sscanf(v.c_str(), "%d-%d-%d %d:%d:%d%c", &c.y, &c.mo, &c.d, &c.h, &c.mi, &c.s, &tail) != 6) return std::nullopt;
    if (c.mo < 1 || c.mo > 12 || c.d < 1 || c.d > 31 || c.h < 0 || c.h > 23 || c.mi < 0 || c.mi > 59 || c.s < 0 || c.s > 59)
        return std::nullopt;
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    std::string device_path, path_file, clock;
    serial::LineSettings line;
    bool pty_flag = false, trace = false, frozen = false;
    int delay_ms = 0, late_ms = 1500, address = 0;
    std::vector<std::string> faults, faults_every;

    const std::string names = tools::joined(fault_names());
    CLI::App app{
        "devsim: the site device on a serial line. Without --device it creates a pseudo-terminal, prints "
        "its path and serves it.",
        "devsim"};
    app.set_version_flag("--version", "devsim " DRV0960_VERSION);
    app.footer("Fault names: " + names);
    auto* pty_opt = app.add_flag("--pty", pty_flag, "serve a new pseudo-terminal (the default)");
    app.add_option("--device", device_path, "serve this serial line instead")
        ->excludes(pty_opt)
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    app.add_option("--baud", line.baud, "baud rate of --device (default 9600)")->type_name("N")->check(tools::kBaud);
    app.add_option("--path-file", path_file, "also write the pseudo-terminal's path to FILE")->type_name("FILE")->check(tools::kCreatable);
    app.add_flag("--trace", trace, "print every request and reply field by field");
    app.add_option("--fault", faults, "spoil the next reply (COUNT: the next COUNT replies); repeatable. Names: " + names)
        ->allow_extra_args(false)
        ->check(fault_check(false));
    app.add_option("--fault-every", faults_every, "spoil every N-th reply from now on; repeatable")
        ->allow_extra_args(false)
        ->check(fault_check(true));
    app.add_option("--address", address, "answer this ADR (-1: every address; default: the site's own)")
        ->type_name("N")
        ->check(CLI::Range(-1, 255).description(""));
    app.add_option("--delay-ms", delay_ms, "wait this long before each reply (default 0)")
        ->type_name("N")
        ->check(CLI::Range(0, 600'000).description(""));
    app.add_option("--late-ms", late_ms, "how long after the request the fault late answers (default 1500)")
        ->type_name("N")
        ->check(CLI::Range(0, 600'000).description(""));
    app.add_option("--clock", clock, "the device clock at the start (default: the local time now)")
        ->type_name("'YYYY-MM-DD HH:MM:SS'")
        ->check(CLI::Validator([](std::string& v) { return clock_arg(v) ? "" : "wants 'YYYY-MM-DD HH:MM:SS', got " + v; }, ""));
    app.add_flag("--frozen-clock", frozen, "keep the device clock still");
    if (const int status = tools::parse_command_line(app, argc, argv); status >= 0) return status;

    devsim::DeviceModel model;
    for (const auto& f : faults) {
        const FaultArg a = *fault_arg(f, false);
        model.inject(a.fault, a.count);
    }
    for (const auto& f : faults_every) {
        const FaultArg a = *fault_arg(f, true);
        model.inject_every(a.fault, a.count);
    }
    if (app.count("--address") > 0) model.site().address = address;
    if (!clock.empty()) {
        const Clock c = *clock_arg(clock);
        model.site().clock = devsim::calendar_seconds(c.y, c.mo, c.d, c.h, c.mi, c.s);
    }
    model.site().clock_running = !frozen;

    try {
        serial::Pty pty;
        serial::Fd real;
        int fd = -1;
        if (device_path.empty()) {
            pty = serial::open_pty();
            fd = pty.master.get();
            std::printf("%s\n", pty.slave_path.c_str());
            if (!path_file.empty()) {
                // Written whole, then renamed, so that a reader never sees half a path.
                const std::string tmp = path_file + ".tmp";
                std::FILE* f = std::fopen(tmp.c_str(), "w");
                const bool written = f != nullptr && std::fprintf(f, "%s\n", pty.slave_path.c_str()) > 0;
                if (f != nullptr && std::fclose(f) != 0) f = nullptr;
                if (!written || f == nullptr || std::rename(tmp.c_str(), path_file.c_str()) != 0) {
                    std::fprintf(stderr, "devsim: --path-file %s: %s\n", path_file.c_str(), std::strerror(errno));
                    std::remove(tmp.c_str());
                    return kBadArguments;
                }
            }
        } else {
            try {
                real = serial::open_line(device_path, line);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "devsim: --device %s: not usable as a serial line (%s)\n", device_path.c_str(), e.what());
                return kBadArguments;
            }
            fd = real.get();
            std::printf("serving %s at %s\n", device_path.c_str(), serial::describe(line).c_str());
        }
        std::fflush(stdout);

        std::signal(SIGINT, on_signal);
        std::signal(SIGTERM, on_signal);
        serial::serve(
            fd,
            [&](std::string_view request) {
                std::string reply = model.answer(request);
                if (trace) {
                    std::printf("<- request %s\n%s", devsim::printable(request).c_str(),
                                devsim::annotate(devsim::parse_frame(request), false).c_str());
                    const auto& r = model.received();
                    const char* fault = r.empty() ? "none" : devsim::fault_name(r.back().fault);
                    if (reply.empty()) {
                        std::printf("-> silence (fault %s)\n\n", fault);
                    } else {
                        std::printf("-> reply (fault %s) %s\n%s\n", fault, devsim::printable(reply).c_str(),
                                    devsim::annotate(devsim::parse_frame(reply), true).c_str());
                    }
                    std::fflush(stdout);
                }
                if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                if (model.late()) std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
                return reply;
            },
            g_stop);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devsim: %s\n", e.what());
        return 1;
    }
    return 0;
}
