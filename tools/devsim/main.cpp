// devsim: the site device on a serial line.
//
//   devsim [--pty] [--path-file FILE]        create a pseudo-terminal, print its path, serve it
//   devsim --device /dev/ttyS1 [--baud N]    serve a real serial line
//
// Faults: --fault NAME (the next reply), --fault NAME:COUNT (the next COUNT replies),
// --fault-every NAME:N (every N-th reply), each repeatable and each counted on its own;
// --help lists the names and the order in which they meet the replies. --trace prints every
// request and reply field by field; --address A answers another ADR (-1: every address), given
// more than once a device per address on the one line, each with values of its own; --paced
// keeps the line's pace (10 bit times per character at --baud); --delay-ms N waits before each
// reply; --late-ms N is how late the fault "late" answers (default 1500: after hostsim's
// time-out); --clock "YYYY-MM-DD HH:MM:SS" and --frozen-clock set the device clock (default: the
// local time now, running). Moves make the site change as the host polls it: --drift, --step,
// --raise, --mute by poll cycle (devsim/moves.h), --all-clear a site without alarms. Bad
// arguments: a message naming the argument, exit 2.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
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

#include "cli_checks.h"
#include "devsim/bus.h"
#include "serial/pacer.h"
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
        [count_required](const std::string& v) -> std::string {
            if (fault_arg(v, count_required)) return "";
            return "wants " + std::string(count_required ? "NAME:N" : "NAME[:COUNT]") + " with N at least 1 and NAME one of " +
                   tools::joined(fault_names()) + "; got " + v;
        },
        "");
}

struct Clock {
    int y, mo, d, h, mi, s;
};

// Each number as strtoll reads it (blanks before it and a sign allowed, so the blank between the
// date and the time too); a number too large for an int is not a clock.
std::optional<Clock> clock_arg(const std::string& v) {
    Clock c{};
    const char* at = v.c_str();
    const auto number = [&at](int& out) {
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(at, &end, 10);
        if (end == at || errno != 0 || n < INT_MIN || n > INT_MAX) return false;
        out = static_cast<int>(n);
        at = end;
        return true;
    };
    const auto then = [&at](char separator) {
        if (*at != separator) return false;
        ++at;
        return true;
    };
    if (!(number(c.y) && then('-') && number(c.mo) && then('-') && number(c.d) && number(c.h) && then(':') && number(c.mi) && then(':') &&
          number(c.s) && *at == '\0'))
        return std::nullopt;
    if (c.mo < 1 || c.mo > 12 || c.d < 1 || c.d > 31 || c.h < 0 || c.h > 23 || c.mi < 0 || c.mi > 59 || c.s < 0 || c.s > 59)
        return std::nullopt;
    return c;
}

struct Options {
    std::string device_path, path_file, clock;
    serial::LineSettings line;
    bool pty = false, trace = false, frozen = false, paced = false;
    int delay_ms = 0, late_ms = 1500;
    std::vector<int> addresses;  // empty: the site's own
    std::vector<std::string> faults, faults_every;
    std::vector<devsim::Move> moves;
    bool all_clear = false;
};

// A move option: checked as it is read, kept in the order given.
CLI::Option* add_move_option(CLI::App& app, Options& o, const char* name, devsim::Move::Kind kind, const std::string& help,
                             const char* form) {
    return app
        .add_option_function<std::vector<std::string>>(
            name,
            [&o, kind](const std::vector<std::string>& texts) {
                for (const std::string& t : texts) {
                    std::string why;
                    o.moves.push_back(*devsim::parse_move(kind, t, why));
                }
            },
            help)
        ->type_name(form)
        ->allow_extra_args(false)
        ->check(CLI::Validator(
            [kind](const std::string& v) {
                std::string why;
                return devsim::parse_move(kind, v, why) ? std::string() : why;
            },
            ""));
}

constexpr const char* kFaultOrder =
    "Faults: --fault NAME (the next reply), --fault NAME:COUNT (the next COUNT replies),\n"
    "--fault-every NAME:N (every N-th reply, counted from the first). Each is repeatable and keeps\n"
    "its own count or period; a reply carries one fault at most:\n"
    "  - the --fault faults come first, one after another in the order given;\n"
    "  - a --fault-every whose reply already carries a fault takes the next free reply instead;\n"
    "    several falling due on one reply go out one a reply, in the order given;\n"
    "so every fault is applied as often as asked. With several --address the faults count the\n"
    "replies of the whole line, whichever device sends them.";

// Several devices: distinct addresses, and -1 (every address) only alone.
void check_addresses(const std::vector<int>& addresses) {
    std::vector<int> sorted = addresses;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        throw CLI::ValidationError(
            "--address", "each address once; " + std::to_string(*std::adjacent_find(sorted.begin(), sorted.end())) + " is given twice");
    if (sorted.size() > 1 && sorted.front() == -1) throw CLI::ValidationError("--address", "-1 (every address) stands alone");
}

void add_options(CLI::App& app, Options& o) {
    const std::string names = tools::joined(fault_names());
    app.set_version_flag("--version", "devsim " DRV0960_VERSION);
    app.footer(std::string(kFaultOrder) + "\n\nFault names: " + names);
    auto* pty_opt = app.add_flag("--pty", o.pty, "serve a new pseudo-terminal (the default)");
    app.add_option("--device", o.device_path, "serve this serial line instead")
        ->excludes(pty_opt)
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    app.add_option("--baud", o.line.baud, "baud rate of --device, and the pace of --paced (default 9600)")
        ->type_name("N")
        ->check(tools::kBaud);
    app.add_option("--path-file", o.path_file, "also write the pseudo-terminal's path to FILE")
        ->type_name("FILE")
        ->check(tools::kCreatable);
    app.add_flag("--trace", o.trace, "print every request and reply field by field");
    app.add_option("--fault", o.faults,
                   "NAME or NAME:COUNT: spoil the next reply (the next COUNT replies), after those of an earlier --fault; "
                   "repeatable. Names: " +
                       names)
        ->type_name("NAME[:COUNT]")
        ->allow_extra_args(false)
        ->check(fault_check(false));
    app.add_option("--fault-every", o.faults_every, "NAME:N: spoil every N-th reply from now on, beside any other; repeatable")
        ->type_name("NAME:N")
        ->allow_extra_args(false)
        ->check(fault_check(true));
    app.add_option("--address", o.addresses,
                   "answer this ADR (-1: every address; default: the site's own); repeatable: a device per address on the "
                   "one line, the n-th given with values of its own")
        ->type_name("A")
        ->allow_extra_args(false)
        ->check(CLI::Range(-1, 255).description(""));
    app.add_flag("--paced", o.paced, "take and send each character at the line's pace: 10 bit times at --baud");
    app.add_option("--delay-ms", o.delay_ms, "wait this long before each reply (default 0)")
        ->type_name("N")
        ->check(CLI::Range(0, 600'000).description(""));
    app.add_option("--late-ms", o.late_ms, "how long after the request the fault late answers (default 1500)")
        ->type_name("N")
        ->check(CLI::Range(0, 600'000).description(""));
    app.add_option("--clock", o.clock, "the device clock at the start (default: the local time now)")
        ->type_name("'YYYY-MM-DD HH:MM:SS'")
        ->check(CLI::Validator([](const std::string& v) { return clock_arg(v) ? "" : "wants 'YYYY-MM-DD HH:MM:SS', got " + v; }, ""));
    app.add_flag("--frozen-clock", o.frozen, "keep the device clock still");
    add_move_option(app, o, "--drift", devsim::Move::Kind::Drift,
                    "the raw value behind signal N changes by D every poll cycle from cycle C on (default 1); N counts "
                    "within the device as hostsim numbers it (150 per unit); values that move: " +
                        devsim::movable_values() + "; repeatable",
                    "N:D[@C]");
    add_move_option(app, o, "--step", devsim::Move::Kind::Step, "the raw value behind signal N becomes V at poll cycle C; repeatable",
                    "N@C=V");
    add_move_option(app, o, "--raise", devsim::Move::Kind::Raise,
                    "raise alarm or state N at poll cycle C (and clear it at cycle E); those that can be raised: " +
                        devsim::raisable_signals() + "; repeatable",
                    "N@C[-E]");
    add_move_option(app, o, "--mute", devsim::Move::Kind::Mute, "from poll cycle C on, answer nothing (a device whose replies stop)", "C");
    app.add_flag("--all-clear", o.all_clear,
                 "start with every alarm and state that --raise knows cleared (the realistic site reports some set)");
    app.callback([&o] { check_addresses(o.addresses); });
}

// The devices of the line with their faults and clocks as the options say.
devsim::Bus make_bus(const Options& o) {
    std::vector<int> addresses = o.addresses;
    if (addresses.empty()) addresses.push_back(devsim::Site::realistic().address);
    devsim::Bus bus(addresses);
    for (const auto& f : o.faults) {
        const FaultArg a = *fault_arg(f, false);
        bus.faults().inject(a.fault, a.count);
    }
    for (const auto& f : o.faults_every) {
        const FaultArg a = *fault_arg(f, true);
        bus.faults().inject_every(a.fault, a.count);
    }
    for (const devsim::Move& m : o.moves) bus.add_move(m);
    for (auto& device : bus.devices()) {
        if (o.all_clear) devsim::clear_alarms(device.site());
        for (const devsim::Move& m : o.moves)
            if (const std::string why = devsim::unreached(m, device.site()); !why.empty()) throw CLI::ValidationError("move", why);
        if (!o.clock.empty()) {
            const Clock c = *clock_arg(o.clock);
            device.site().clock = devsim::calendar_seconds(c.y, c.mo, c.d, c.h, c.mi, c.s);
        }
        device.site().clock_running = !o.frozen;
    }
    return bus;
}

// Written whole, then renamed, so that a reader never sees half a path.
bool write_path_file(const std::string& path_file, const std::string& path) {
    const std::string tmp = path_file + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    const bool written = f != nullptr && std::fprintf(f, "%s\n", path.c_str()) > 0;
    if (f != nullptr && std::fclose(f) != 0) f = nullptr;
    if (written && f != nullptr && std::rename(tmp.c_str(), path_file.c_str()) == 0) return true;
    std::fprintf(stderr, "devsim: --path-file %s: %s\n", path_file.c_str(), std::strerror(errno));
    (void)std::remove(tmp.c_str());  // the half-written file, if there is one
    return false;
}

// The line served: a new pseudo-terminal or the serial device named.
struct ServedLine {
    serial::Pty pty;
    serial::Fd real;
    int fd = -1;
};

// Opens the line and says where it is; nullopt after a message when it cannot be served.
std::optional<ServedLine> open_served_line(const Options& o) {
    ServedLine s;
    if (o.device_path.empty()) {
        s.pty = serial::open_pty();
        s.fd = s.pty.master.get();
        std::printf("%s\n", s.pty.slave_path.c_str());
        if (!o.path_file.empty() && !write_path_file(o.path_file, s.pty.slave_path)) return std::nullopt;
    } else {
        try {
            s.real = serial::open_line(o.device_path, o.line);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "devsim: --device %s: not usable as a serial line (%s)\n", o.device_path.c_str(), e.what());
            return std::nullopt;
        }
        s.fd = s.real.get();
        std::printf("serving %s at %s\n", o.device_path.c_str(), serial::describe(o.line).c_str());
    }
    std::fflush(stdout);
    return s;
}

void trace_exchange(const devsim::Bus& bus, std::string_view request, const std::string& reply) {
    std::printf("<- request %s\n%s", devsim::printable(request).c_str(), devsim::annotate(devsim::parse_frame(request), false).c_str());
    const char* fault = devsim::fault_name(bus.last_fault());
    if (reply.empty()) {
        std::printf("-> silence (fault %s)\n\n", fault);
    } else {
        std::printf("-> reply (fault %s) %s\n%s\n", fault, devsim::printable(reply).c_str(),
                    devsim::annotate(devsim::parse_frame(reply), true).c_str());
    }
    std::fflush(stdout);
}

// Answers requests until SIGINT or SIGTERM.
void serve_bus(const Options& o, devsim::Bus& bus, int fd) {
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::optional<serial::Pacer> pacer;
    if (o.paced) pacer.emplace(o.line);
    serial::serve(
        fd,
        [&](std::string_view request) {
            std::string reply = bus.answer(request);
            if (o.trace) trace_exchange(bus, request, reply);
            if (o.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o.delay_ms));
            if (bus.late()) std::this_thread::sleep_for(std::chrono::milliseconds(o.late_ms));
            return reply;
        },
        g_stop, nullptr, pacer ? &*pacer : nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        CLI::App app{
            "devsim: the site device on a serial line. Without --device it creates a pseudo-terminal, prints "
            "its path and serves it.",
            "devsim"};
        add_options(app, options);
        if (const int status = tools::parse_command_line(app, argc, argv); status >= 0) return status;

        std::optional<devsim::Bus> made;
        try {
            made.emplace(make_bus(options));
        } catch (const CLI::ValidationError& e) {
            std::fprintf(stderr, "devsim: %s\n", e.what());
            return kBadArguments;
        }
        devsim::Bus& bus = *made;
        std::optional<ServedLine> line = open_served_line(options);
        if (!line) return kBadArguments;
        serve_bus(options, bus, line->fd);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devsim: %s\n", e.what());
        return 1;
    }
    return 0;
}
