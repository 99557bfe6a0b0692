/*
 * Turns an executable's path into an ordered list of candidate files, trying the one relative to
 * the program's folder before the fixed system path.
 */
#include "hostsim/map_location.h"

#include <climits>
#include <unistd.h>

namespace hostsim {

std::vector<std::string> signal_map_locations(const std::string& program) {
    std::vector<std::string> out;
    const auto slash = program.rfind('/');
    if (slash != std::string::npos) out.push_back(program.substr(0, slash + 1) + kSignalMapBesideProgram);
    out.emplace_back(kSystemSignalMap);
    return out;
}

std::vector<std::string> signal_map_locations() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink adds no terminating NUL, so its returned length bounds the string; an empty path
    // leaves only the system candidate.
    return signal_map_locations(n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string());
}

}  // namespace hostsim
