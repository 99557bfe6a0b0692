// Where hostsim looks for the signal map when --signal-map names none: in the layout it is
// installed in, never in a folder of the build that made it.
//
//   <prefix>/bin/hostsim
//   <prefix>/share/lithium-battey/signals.json     found relative to the executable
//   /usr/share/lithium-battey/signals.json         the system's copy, from the plug-in's package
//
// The build tree copies the map to the same place relative to its own hostsim, so a hostsim run
// from the build folder, one copied with its share/ folder and one installed all find it alike.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

inline constexpr const char* kSignalMapBesideProgram = "../share/lithium-battey/signals.json";
inline constexpr const char* kSystemSignalMap = "/usr/share/lithium-battey/signals.json";

// The candidates for an executable at `program` (an absolute path), in the order they are tried.
std::vector<std::string> signal_map_locations(const std::string& program);

// The candidates for the running executable (/proc/self/exe); the system's copy alone when that
// cannot be read.
std::vector<std::string> signal_map_locations();

}  // namespace hostsim
