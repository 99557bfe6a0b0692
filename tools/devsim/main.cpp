// devsim: the site device on a serial line.
//
//   devsim [--pty] [--path-file FILE]        create a pseudo-terminal, print its path, serve it
//   devsim --device /dev/ttyS1 [--baud N]    serve a real serial line
//
// Faults: --fault NAME (the next reply), --fault NAME:COUNT (the next COUNT replies),
// --fault-every NAME:N (every N-th reply). Names: bad-checksum, rtn04, stray-byte, trailing-lf,
// lower-case-checksum, spaces-in-info, cut-short, garbage, silence, late (the reply goes out
// --late-ms N after the request, default 1500: after hostsim's time-out).
// --trace prints every request and reply field by field; --address N answers another ADR
// (-1: every address); --delay-ms N waits before each reply; --clock "YYYY-MM-DD HH:MM:SS" and
// --frozen-clock set the device clock (default: the local time now, running).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "devsim/device_model.h"
#include "serial/serial_line.h"

namespace {

std::atomic<bool> g_stop{false};

void on_signal(int) { g_stop.store(true); }

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "devsim: %s\n"
                 "usage: devsim [--pty | --device PATH] [--baud N] [--path-file FILE] [--trace]\n"
                 "              [--fault NAME[:COUNT]] [--fault-every NAME:N] [--address N]\n"
                 "              [--delay-ms N] [--late-ms N] [--clock 'YYYY-MM-DD HH:MM:SS'] [--frozen-clock]\n",
                 why);
    std::exit(2);
}

std::pair<devsim::Fault, unsigned> fault_arg(const std::string& arg, unsigned default_count) {
    const auto colon = arg.find(':');
    const auto fault = devsim::fault_from_name(arg.substr(0, colon));
    if (!fault) usage(("unknown fault " + arg).c_str());
    unsigned count = default_count;
    if (colon != std::string::npos) count = static_cast<unsigned>(std::stoul(arg.substr(colon + 1)));
    if (count == 0) usage("a fault count must be at least 1");
    return {*fault, count};
}

}  // namespace

int main(int argc, char** argv) {
    std::string device_path, path_file;
    serial::LineSettings line;
    bool trace = false, frozen = false;
    int delay_ms = 0, late_ms = 1500;
    devsim::DeviceModel model;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) usage(("missing value after " + a).c_str());
                return argv[++i];
            };
            if (a == "--pty") {
                device_path.clear();
            } else if (a == "--device") {
                device_path = value();
            } else if (a == "--baud") {
                line.baud = static_cast<std::uint32_t>(std::stoul(value()));
            } else if (a == "--path-file") {
                path_file = value();
            } else if (a == "--trace") {
                trace = true;
            } else if (a == "--fault") {
                const auto [f, n] = fault_arg(value(), 1);
                model.inject(f, n);
            } else if (a == "--fault-every") {
                const auto [f, n] = fault_arg(value(), 0);
                model.inject_every(f, n);
            } else if (a == "--address") {
                model.site().address = std::stoi(value());
            } else if (a == "--delay-ms") {
                delay_ms = std::stoi(value());
            } else if (a == "--late-ms") {
                late_ms = std::stoi(value());
            } else if (a == "--clock") {
                int y, mo, d, h, mi, s;
                if (std::sscanf(value().c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
                    usage("--clock wants 'YYYY-MM-DD HH:MM:SS'");
                model.site().clock = devsim::calendar_seconds(y, mo, d, h, mi, s);
            } else if (a == "--frozen-clock") {
                frozen = true;
            } else if (a == "--help" || a == "-h") {
                usage("the site device on a serial line");
            } else {
                usage(("unknown argument " + a).c_str());
            }
        }
        model.site().clock_running = !frozen;

        serial::Pty pty;
        serial::Fd real;
        int fd = -1;
        if (device_path.empty()) {
            pty = serial::open_pty();
            fd = pty.master.get();
            std::printf("%s\n", pty.slave_path.c_str());
            if (!path_file.empty()) {
                const std::string tmp = path_file + ".tmp";
                std::ofstream(tmp) << pty.slave_path << "\n";
                std::rename(tmp.c_str(), path_file.c_str());
            }
        } else {
            real = serial::open_line(device_path, line);
            fd = real.get();
            std::printf("serving %s at %s\n", device_path.c_str(), serial::describe(line).c_str());
        }
        std::fflush(stdout);

        std::signal(SIGINT, on_signal);
        std::signal(SIGTERM, on_signal);
        serial::serve(fd, [&](std::string_view request) {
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
        }, g_stop);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devsim: %s\n", e.what());
        return 1;
    }
    return 0;
}
