// Argument checks shared by the stand-ins' command lines (CLI11 validators): each names what it
// wanted, and CLI11 puts the option's name in front.
#pragma once

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tools {

// The rates a serial line of these boards runs at.
inline constexpr unsigned long kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// "a, b, c".
inline std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
    return out;
}

inline std::string baud_list() {
    std::vector<std::string> rates;
    for (const unsigned long b : kBaudRates) rates.push_back(std::to_string(b));
    return joined(rates);
}

inline const CLI::Validator kBaud(
    [](std::string& v) -> std::string {
        char* end = nullptr;
        errno = 0;
        const unsigned long b = std::strtoul(v.c_str(), &end, 10);
        const bool digits = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
        if (digits && errno == 0 && *end == '\0')
            for (const unsigned long r : kBaudRates)
                if (b == r) return "";
        return v + " is not a baud rate (" + baud_list() + ")";
    },
    "");

// A file that can be created: its folder exists ("-" passes, for standard output).
inline const CLI::Validator kCreatable(
    [](std::string& path) -> std::string {
        if (path == "-") return "";
        const auto slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0) return path + ": folder " + folder + " does not exist";
        if (!S_ISDIR(st.st_mode)) return path + ": " + folder + " is not a folder";
        return "";
    },
    "");

// Parses a stand-in's command line. Returns -1 when the program goes on; otherwise the exit
// status: 0 after --help or --version (printed on standard output), 2 for a bad argument
// (named on standard error, with a hint at --help). An argument that names nothing is a bad
// argument beside --help and --version too: CLI11 answers those before it looks for extras, but
// it has read the whole line by then and keeps what it could not place.
inline int parse_command_line(CLI::App& app, int argc, char** argv) {
    const auto bad = [&app](const std::string& what) {
        std::fprintf(stderr, "%s: %s\nRun with --help for more information.\n", app.get_name().c_str(), what.c_str());
        return 2;
    };
    const auto answered = [&](const CLI::Error& e) {
        const std::vector<std::string> extras = app.remaining();
        if (!extras.empty()) return bad(CLI::ExtrasError(extras).what());
        return app.exit(e);
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return answered(e);
    } catch (const CLI::CallForAllHelp& e) {
        return answered(e);
    } catch (const CLI::CallForVersion& e) {
        return answered(e);
    } catch (const CLI::ParseError& e) {
        return bad(e.what());
    }
    return -1;
}

}  // namespace tools
