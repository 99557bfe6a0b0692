#include "hostsim/catalogue.h"

#include <climits>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "Lithium_Battey.h"

namespace hostsim {

namespace {

struct KindName {
    Kind kind;
    const char* name;
};
constexpr KindName kKinds[] = {
    {Kind::Measured, "measured"},
    {Kind::State, "state"},
    {Kind::Alarm, "alarm"},
    {Kind::Presence, "presence"},
    {Kind::Acknowledgement, "acknowledgement"},
    {Kind::Clock, "clock"},
};

std::optional<Kind> kind_from(const std::string& s) {
    for (const auto& k : kKinds)
        if (s == k.name) return k.kind;
    return std::nullopt;
}

}  // namespace

const char* kind_name(Kind k) {
    for (const auto& n : kKinds)
        if (n.kind == k) return n.name;
    return "?";
}

bool SignalEntry::applies_to(int device_code) const {
    const bool first = device_code % 10 == 0;
    return blocks == "all" || (blocks == "first" && first) || (blocks == "others" && !first);
}

Catalogue Catalogue::load(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the signal map " + path);
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), path);
}

Catalogue Catalogue::parse(const std::string& text, const std::string& origin) {
    using nlohmann::json;
    Catalogue c;
    c.origin_ = origin;
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw std::runtime_error(origin + ": not JSON");
    if (!doc.is_object() || !doc.contains("format") || doc["format"] != 1)
        throw std::runtime_error(origin + ": not a signal map of format 1");
    if (!doc.contains("signals") || !doc["signals"].is_array()) throw std::runtime_error(origin + ": no \"signals\" array");
    std::size_t index = 0;
    for (const json& s : doc["signals"]) {
        const std::string where = origin + ": signal entry " + std::to_string(index++);
        auto text_field = [&](const char* name) -> std::string {
            if (!s.contains(name) || !s[name].is_string()) throw std::runtime_error(where + ": no text \"" + name + "\"");
            return s[name].get<std::string>();
        };
        if (!s.is_object()) throw std::runtime_error(where + ": not an object");
        if (!s.contains("number") || !s["number"].is_number_integer()) throw std::runtime_error(where + ": no integer \"number\"");
        SignalEntry e;
        e.number = s["number"].get<int>();
        if (e.number < 0 || e.number >= DRV0960_SIGNALS_PER_BLOCK)
            throw std::runtime_error(where + ": number " + std::to_string(e.number) + " is not 0 to " +
                                     std::to_string(DRV0960_SIGNALS_PER_BLOCK - 1));
        e.blocks = text_field("blocks");
        if (e.blocks != "all" && e.blocks != "first" && e.blocks != "others")
            throw std::runtime_error(where + ": blocks \"" + e.blocks + "\" is not all, first or others");
        const std::string kind = text_field("kind");
        const auto k = kind_from(kind);
        if (!k) throw std::runtime_error(where + ": unknown kind \"" + kind + "\"");
        e.kind = *k;
        e.description = text_field("description");
        if (!s.contains("set")) throw std::runtime_error(where + ": no \"set\"");
        e.settable = !s["set"].is_null();
        c.entries_.push_back(std::move(e));
    }
    return c;
}

const SignalEntry* Catalogue::find(int device_code, int number) const {
    for (const SignalEntry& e : entries_)
        if (e.number == number && e.applies_to(device_code)) return &e;
    return nullptr;
}

std::vector<std::string> default_map_locations(const std::string& source_tree_map) {
    std::vector<std::string> out;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<std::size_t>(n));
        dir.erase(dir.rfind('/'));
        out.push_back(dir + "/../share/lithium-battey/signals.json");
    }
    if (!source_tree_map.empty()) out.push_back(source_tree_map);
    return out;
}

std::string format_catalogue(const Catalogue& c) {
    std::string out = "signal  blocks  kind             set  description\n";
    for (const SignalEntry& e : c.entries()) {
        char line[96];
        std::snprintf(line, sizeof line, "%6d  %-6s  %-15s  %-3s  ", e.number, e.blocks.c_str(), kind_name(e.kind),
                      e.settable ? "yes" : "no");
        out += line;
        out += e.description;
        out += "\n";
    }
    return out;
}

}  // namespace hostsim
