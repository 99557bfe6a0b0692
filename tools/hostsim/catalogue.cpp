/*
 * Renders the signal catalogue in two forms: an aligned text table for people and one JSON object
 * per line for programs. Both walk the catalogue's entries in order and only build strings from
 * them. The table puts set and read-back lines under a signal only if it has a set rule, while the
 * JSON gives each signal a record of the same shape, with null for a missing rule.
 */
#include "hostsim/catalogue.h"
#include "testkit/frame.h"

#include <cstdio>

namespace hostsim {

using nlohmann::json;
using testkit::map::shortest;

namespace {

std::string hex_type(std::uint16_t t) { return "0x" + testkit::hex_word(t); }

std::string range_text(const Range& r) { return shortest(r.min) + " to " + shortest(r.max); }

// Needs an entry that has a set rule; format_catalogue skips the others first. The first case that
// fits wins: no command, request file, listed values, range. A signal with both values and a range
// thus shows only its values: 41, 43 and 54 give ", values 41, 43, 54".
std::string set_line(const SignalEntry& e) {
    const SetRule& s = *e.set;
    std::string out = "set: ";
    if (s.command == 0) return out + "by the host (the map gives no command)";
    out += hex_type(s.command) + " serial 0x" + testkit::hex_byte(s.serial);
    if (!s.request_file.empty()) return out + ", through the request file " + s.request_file + " (the setpoint is not used)";
    if (!s.values.empty()) {
        out += ", values";
        for (std::size_t i = 0; i < s.values.size(); ++i) out += (i == 0 ? " " : ", ") + shortest(s.values[i]);
    } else if (const auto r = e.settable_range()) {
        out += ", range " + range_text(*r);
        if (s.read_back) out += " (the command carries " + range_text(*s.range) + ", the read-back shows " + range_text(*s.read_back) + ")";
    } else {
        out += ", no range in the map";
    }
    return out;
}

std::string read_back_line(const SignalEntry& e) {
    if (e.writes.empty()) return "read back: never (only acknowledged)";
    std::string out = "read back: ";
    // An alarm or a state whose set command writes a setting: what is read is the signal, never the setting.
    if (e.set_writes_another_setting())
        out = std::string("read back: never, the setting its set command writes is only acknowledged (--set refuses it, ") +
              "--unchecked-set sends it); the " + kind_name(e.kind) + " itself is written by ";
    // The writes are appended to whichever opening was chosen above, so both must end where a list
    // can follow.
    for (std::size_t i = 0; i < e.writes.size(); ++i) {
        const SignalWrite& w = e.writes[i];
        out += (i == 0 ? "" : "; ") + hex_type(w.command) + " at " + w.position + " (" + describe_decoding(w.decoding) + ")";
    }
    return out;
}

json set_json(const SignalEntry& e) {
    if (!e.set) return nullptr;
    const SetRule& s = *e.set;
    json j = json::object();
    // Command 0 means the map gives none, so both keys are left out rather than written as zero.
    if (s.command != 0) {
        j["command"] = hex_type(s.command);
        j["serial"] = "0x" + testkit::hex_byte(s.serial);
    }
    if (!s.request_file.empty()) j["request_file"] = s.request_file;
    if (!s.values.empty()) j["values"] = s.values;
    // Unlike the text line, this does not choose: values and range both appear when the entry has
    // both.
    if (const auto r = e.settable_range()) j["range"] = {{"min", r->min}, {"max", r->max}};
    if (s.range && s.read_back) {
        j["command_range"] = {{"min", s.range->min}, {"max", s.range->max}};
        j["read_back_range"] = {{"min", s.read_back->min}, {"max", s.read_back->max}};
    }
    j["acknowledged"] = s.acknowledged;
    // The set command writes a setting, not the alarm or state the signal shows.
    j["writes_another_setting"] = e.set_writes_another_setting();
    return j;
}

}  // namespace

std::string format_catalogue(const Catalogue& c) {
    std::string out = "signal  blocks  kind             description\n";
    for (const SignalEntry& e : c.entries()) {
        // Holds only the fixed columns, 33 characters when nothing overflows its width, which is
        // where the description starts. The description is appended outside the buffer, so its
        // length is not limited by it.
        char line[64];
        std::snprintf(line, sizeof line, "%6d  %-6s  %-15s  ", e.number, e.blocks.c_str(), kind_name(e.kind));
        out += line + e.description + "\n";
        if (!e.set) continue;
        out += "                                 " + set_line(e) + "\n";
        out += "                                 " + read_back_line(e) + "\n";
    }
    return out;
}

std::string catalogue_json_lines(const Catalogue& c) {
    std::string out;
    for (const SignalEntry& e : c.entries()) {
        json reads = json::array();
        for (const SignalWrite& w : e.writes) {
            reads.push_back({{"command", hex_type(w.command)},
                             {"position", w.position},
                             {"width", w.width},
                             {"decoding", describe_decoding(w.decoding)}});
        }
        json j = {{"record", "signal"},           {"signal", e.number},     {"blocks", e.blocks}, {"kind", kind_name(e.kind)},
                  {"description", e.description}, {"settable", e.settable}, {"set", set_json(e)}, {"written_by", std::move(reads)}};
        // Indent -1 keeps the record on one line, and replace substitutes invalid UTF-8 where the
        // default handler would throw.
        out += j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    }
    return out;
}

}  // namespace hostsim
