// The signal map as hostsim reads it: what fills each signal of a block, its kind, a short
// description and whether the host can set it. The map is a JSON file:
//
//   {"format": 1, "signals": [{"number": 17, "blocks": "all", "kind": "measured",
//                              "description": "...", "set": null | {...}}, ...]}
//
// "number" is the signal within its block (0 to 149); "blocks" is "all", "first" (the block of
// unit 0, deviceCode ending in 0) or "others"; "kind" is one of the Kind names below. Fields
// not named here are ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hostsim {

enum class Kind { Measured, State, Alarm, Presence, Acknowledgement, Clock };

const char* kind_name(Kind k);

struct SignalEntry {
    int number = 0;
    std::string blocks;  // "all", "first", "others"
    Kind kind = Kind::Measured;
    std::string description;
    bool settable = false;
    bool applies_to(int device_code) const;
};

class Catalogue {
public:
    // Throws std::runtime_error naming the file and, where it can, the entry.
    static Catalogue load(const std::string& path);
    static Catalogue parse(const std::string& text, const std::string& origin);

    // The entry for slot `number` of the block with this deviceCode, or nullptr.
    const SignalEntry* find(int device_code, int number) const;
    const std::vector<SignalEntry>& entries() const { return entries_; }
    const std::string& origin() const { return origin_; }

private:
    std::vector<SignalEntry> entries_;
    std::string origin_;
};

// Where hostsim looks for the map when --signal-map is not given: next to the installed
// executable (../share/lithium-battey/signals.json), then the source tree's copy.
std::vector<std::string> default_map_locations(const std::string& source_tree_map);

// The catalogue as a reference table, one signal per line.
std::string format_catalogue(const Catalogue& c);

}  // namespace hostsim
