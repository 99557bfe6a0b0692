/*
 * Turns one exchange into readable text: both frames annotated and, when there is a signal map, a
 * table of the INFO fields with their raw characters, their decoded value and what they fill. For
 * a reply, a Dissection gathers fields and notes in stages that share one set of variables; counts
 * and walked records come first because later position expressions may use them. A set-request
 * takes a shorter path that decodes its bytes with carried_value. Both paths end in table, which
 * sorts the fields by position. Positions are characters counted from "~", two to a byte.
 */
#include "hostsim/trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "testkit/commands.h"
#include "testkit/frame.h"
#include "testkit/frame_reading.h"
#include "testkit/map_expression.h"
#include "hostsim/set_check.h"
#include "hostsim/trace_walk.h"
#include "hostsim/view.h"

namespace hostsim {

namespace {

using Vars = testkit::MapVariables;
using testkit::evaluate;

// ---- The reply's characters -----------------------------------------------------------------

// The frame from its "~": positions count from there.
std::string_view from_soi(std::string_view wire) {
    // Without a "~" the view is empty; info_end is then 0 and no field can be placed.
    const auto soi = wire.find('~');
    return soi == std::string_view::npos ? std::string_view() : wire.substr(soi);
}

// End of INFO: the frame's CHKSUM begins 5 characters before the CR.
std::size_t info_end(std::string_view frame) {
    const auto cr = frame.find('\r');
    const std::size_t end = cr == std::string_view::npos ? frame.size() : cr;
    // The result is exclusive: with the CR at index 20 it is 16, so characters 16 to 19 lie
    // outside INFO. Without a CR the end of the frame takes its place, and a frame too short gives
    // 0.
    return end >= 5 ? end - 4 : 0;
}

// A byte at a character position, as the plug-in reads it (a space counts as "0").
std::optional<unsigned> byte_at(std::string_view frame, long long pos) {
    // The position is signed so that an expression giving a negative one is refused before the
    // cast to an unsigned index. Both characters of the byte must lie inside INFO.
    if (pos < static_cast<long long>(testkit::kInfoStart) || static_cast<std::size_t>(pos) + 2 > info_end(frame)) return std::nullopt;
    unsigned v = 0;
    for (int k = 0; k < 2; ++k) {
        const char c = frame[static_cast<std::size_t>(pos) + static_cast<std::size_t>(k)];
        const int d = c == ' ' ? 0 : testkit::hex_value(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return v;
}

// The bytes must not be empty. An array or a word rule looks at the first byte alone, while "any"
// looks through the whole field. A rule of another form, null included, matches nothing.
bool rule_matches(const nlohmann::json& rule, const std::vector<unsigned>& bytes) {
    if (rule.is_array()) return std::find(rule.begin(), rule.end(), bytes.front()) != rule.end();
    if (rule.is_object() && rule.contains("any"))
        return std::any_of(bytes.begin(), bytes.end(),
                           [&](unsigned b) { return std::find(rule["any"].begin(), rule["any"].end(), b) != rule["any"].end(); });
    if (rule == "nonzero") return bytes.front() != 0;
    if (rule == "zero") return bytes.front() == 0;
    return false;
}

// What the decoding makes of the field's characters.
std::string decode(std::string_view field, const std::vector<unsigned>& bytes, const nlohmann::json& d) {
    const std::string type = d.value("type", "");
    if (type == "number" && bytes.size() >= 2) {
        // A character up to '/', such as a space, makes the number's word 0, although byte_at
        // counts a space as a single zero digit. For "01 C" the missing test below still sees
        // 0x010C, while number_value gets 0.
        const bool low_character = std::any_of(field.begin(), field.begin() + 4, [](char c) { return c <= '/'; });
        const auto word = static_cast<std::uint16_t>(bytes[0] * 256 + bytes[1]);
        if (const auto missing = testkit::map::missing_value(d, word)) return stored_number(*missing) + " (reported missing)";
        return stored_number(testkit::map::number_value(d, low_character ? 0 : word));
    }
    if (type == "code" && d.contains("values")) {
        // JSON object keys are text, so the code is looked up in decimal: byte 0x0A is sought as
        // "10". The exact code goes before "other"; with neither, the signal keeps its value.
        const std::string key = std::to_string(bytes.front());
        if (d["values"].contains(key)) return d["values"][key].dump() + " (code " + key + ")";
        if (d["values"].contains("other")) return d["values"]["other"].dump() + " (code " + key + ", another code)";
        return "unchanged (code " + key + ")";
    }
    if (type == "flag") {
        // Set is tested before clear, so a byte that matches both shows as set. A rule left out is
        // null and matches nothing, which leads to "unchanged".
        if (rule_matches(d.value("set", nlohmann::json()), bytes)) return "set";
        if (d.value("clear", nlohmann::json()) == "other" || rule_matches(d.value("clear", nlohmann::json()), bytes)) return "clear";
        return "unchanged";
    }
    if (type == "clock" && bytes.size() >= 7) {
        char s[40];
        // The year takes two bytes: 07 E8 is 7 x 256 + 232 = 2024. The numbers are printed as
        // received, with no calendar check.
        std::snprintf(s, sizeof s, "%04u-%02u-%02u %02u:%02u:%02u", bytes[0] * 256 + bytes[1], bytes[2], bytes[3], bytes[4], bytes[5],
                      bytes[6]);
        return s;
    }
    return "?";
}

// A text quoted, with '?' for a character that does not print; numbers as they are.
std::string text_value(const std::vector<unsigned>& bytes, const std::string& kind) {
    const std::optional<std::string> v = testkit::map::piece_value(kind, bytes);
    if (!v) return "?";
    if (kind != "text" && kind != "trimmed") return *v;
    std::string out;
    // Bytes from 0x80 up fail this test whether char is signed or not, so they also become '?'.
    for (const char c : *v) out += c >= 0x20 && c < 0x7F ? c : '?';
    return "\"" + out + "\"";
}

std::string table(std::vector<TracedField> fields, const std::vector<std::string>& notes) {
    // The sort is stable, so fields that share a position, such as several signals read from the
    // same characters, stay in the order they were added.
    std::stable_sort(fields.begin(), fields.end(), [](const TracedField& a, const TracedField& b) { return a.position < b.position; });
    std::string out = "  INFO fields (character positions from ~ = 0):\n    pos  bytes  raw           decoded                  fills\n";
    for (const TracedField& f : fields) {
        char line[512];
        std::snprintf(line, sizeof line, "    %3lld  %5d  %-12s  %-23s  %s\n", f.position, f.width, f.raw.c_str(), f.decoded.c_str(),
                      f.fills.c_str());
        out += line;
    }
    for (const std::string& n : notes) out += "    " + n + "\n";
    return out;
}

// The starting variables for the position expressions; counts and derived values are added to them
// later.
Vars block_vars(int device_code) {
    const testkit::BlockCode b{device_code};
    return {{"own", b.sub_index()}, {"own_index", b.own_index()}};
}

// One reply's INFO laid out field by field, step by step: the layout's counts first, for the
// positions that follow them.
struct Dissection {
    // Only a view of the reply is held, so the reply's characters must outlive this object.
    Dissection(std::string_view reply_frame, int device_code) : frame(reply_frame), vars(block_vars(device_code)) {}

    // The field's characters, when it lies inside INFO; else nothing, and a note that `what`
    // lies beyond the reply.
    std::optional<std::string> raw_of(long long pos, int width, const std::string& what) {
        const std::size_t n = 2 * static_cast<std::size_t>(width);
        if (pos >= static_cast<long long>(testkit::kInfoStart) && static_cast<std::size_t>(pos) + n <= info_end(frame))
            return std::string(frame.substr(static_cast<std::size_t>(pos), n));
        notes.push_back("(" + what + " at " + std::to_string(pos) + ": beyond the reply)");
        return std::nullopt;
    }
    // Always returns width bytes, with 0 for one that cannot be read. Callers check the bounds
    // through raw_of first, so a 0 put in here stands for characters that are not hex.
    std::vector<unsigned> bytes_of(long long pos, int width) const {
        std::vector<unsigned> bytes;
        for (int k = 0; k < width; ++k) bytes.push_back(byte_at(frame, pos + 2 * k).value_or(0));
        return bytes;
    }

    // The layout's one-byte counts and the variables derived from them. A read may wait for a
    // derived variable (unit 1's counts follow unit 0's record): take what can be taken until
    // nothing more can.
    void take_counts(const ReplyLayout& l) {
        std::vector<bool> read_done(l.reads.size()), derived_done(l.derived.size());
        // Suppose B's position needs D, and D is derived from A. The first pass reads A and
        // derives D, the second reads B, and the third finds nothing new and ends the loop.
        // Entries that wait for each other end it the same way, since a pass without progress
        // stops.
        for (bool progress = true; progress;) {
            progress = false;
            for (std::size_t i = 0; i < l.reads.size(); ++i) {
                if (read_done[i]) continue;
                const auto& [name, position] = l.reads[i];
                const std::optional<long long> pos = evaluate(position, vars);
                if (!pos) continue;
                // Marked done before the byte is looked at, so a count beyond the reply is noted
                // once and not tried again. Its variable stays unset.
                read_done[i] = progress = true;
                const auto b = byte_at(frame, *pos);
                if (!b) {
                    notes.push_back("(" + name + " at " + std::to_string(*pos) + ": not in the reply)");
                    continue;
                }
                vars[name] = *b;
                const auto it = l.variables.find(name);
                // raw_of can be dereferenced here because byte_at has just passed the same bounds
                // for one byte.
                fields.push_back({*pos, 1, *raw_of(*pos, 1, name), name + " = " + std::to_string(*b),
                                  "count " + name + (it != l.variables.end() ? ": " + it->second : "")});
            }
            for (std::size_t i = 0; i < l.derived.size(); ++i) {
                if (derived_done[i]) continue;
                const std::optional<long long> v = evaluate(l.derived[i].second, vars);
                if (!v) continue;
                derived_done[i] = progress = true;
                vars[l.derived[i].first] = *v;
            }
        }
    }

    // The signals this reply writes in the block; those at positions the map gives in words only
    // are kept for one note.
    void place_signals(const Catalogue& map, std::uint16_t type, int device_code, const SignalNaming& names) {
        for (const SignalEntry& e : map.entries()) {
            if (!e.applies_to(device_code)) continue;
            for (const SignalWrite& w : e.writes) {
                if (w.command != type) continue;
                if (!w.when.empty()) {
                    const auto holds = evaluate(w.when, vars);
                    // Only a condition known to be 0 drops the write. One that cannot be evaluated
                    // lets it through, so the signal is still listed.
                    if (holds && *holds == 0) continue;
                }
                const auto pos = evaluate(w.position, vars);
                if (!pos) {
                    unplaced.push_back(names.name(e.number));
                    continue;
                }
                const auto raw = raw_of(*pos, w.width, "signal " + names.name(e.number));
                if (!raw) continue;
                fields.push_back({*pos, w.width, *raw, decode(*raw, bytes_of(*pos, w.width), w.decoding),
                                  "signal " + names.name(e.number) + ": " + e.description});
            }
        }
    }

    // The pieces of the reply's host message, passwords masked.
    void place_pieces(const std::vector<TextPiece>& pieces) {
        for (const TextPiece& p : pieces) {
            const auto raw = raw_of(p.position, p.width, p.key);
            if (!raw) continue;
            // The raw characters are masked as well as the decoded text, since their hex digits
            // spell out the password.
            std::string shown = p.password ? "***" : *raw;
            // Nine characters and three points make 12, the width of the raw column.
            if (shown.size() > 12) shown.replace(9, std::string::npos, "...");
            fields.push_back(
                {p.position, p.width, shown, p.password ? "***" : text_value(bytes_of(p.position, p.width), p.value), "text " + p.key});
        }
    }

    // Items are listed as many as the reply's count says (N identifiers, M units).
    void place_items(const TextItem& item) {
        // N is preferred when both counts are known; with neither, no items are listed.
        const auto count = vars.count("N") ? vars["N"] : vars.count("M") ? vars["M"] : 0;
        // The limit of 256 bounds the table whatever count the reply gives.
        for (long long k = 0; k < count && k < 256; ++k) {
            // A copy for each item, so that k and i do not stay behind in the shared variables.
            Vars at = vars;
            at["k"] = at["i"] = k;
            const auto pos = evaluate(item.position, at);
            if (!pos) {
                notes.push_back("(" + item.text +
                                ": the items' positions follow the reply's walking offsets, which the map gives in words only)");
                // The items share one position expression, so the first failure ends the list with
                // a single note. A field beyond the reply ends it in the same way below.
                break;
            }
            const auto raw = raw_of(*pos, item.width, item.text + " " + std::to_string(k));
            if (!raw) break;
            fields.push_back({*pos, item.width, raw->substr(0, 9) + "...", text_value(bytes_of(*pos, item.width), "text"),
                              "text " + item.text + ", item " + std::to_string(k)});
        }
    }

    // A walking reply: its records, and the own record's variables for the positions after them.
    void take_walk(std::uint16_t type, int device_code) {
        for (TracedField& f : trace_walk(frame, type, device_code, vars, notes)) fields.push_back(std::move(f));
    }

    // Gathers the unplaced signals into one note, so it must run after place_signals has filled
    // the list.
    void note_unplaced() {
        if (unplaced.empty()) return;
        std::string list;
        for (const auto& n : unplaced) list += (list.empty() ? "" : ", ") + n;
        notes.push_back("(signals " + list + ": their positions follow the reply's walking offsets, which the map gives in words only)");
    }

    std::string_view frame;
    Vars vars;
    std::vector<TracedField> fields;
    std::vector<std::string> notes;
    std::vector<std::string> unplaced;
};

// The name of a reply's return code ("00 ok", "04 CID1/CID2 not served", ...).
std::string rtn_name(unsigned rtn) { return testkit::hex_byte(rtn) + " " + testkit::rtn_meaning(rtn); }

}  // namespace

// With first 101 and device "2", slot 3 is named "2:104"; without a device it is "104".
std::string SignalNaming::name(int slot) const { return (device.empty() ? "" : device + ":") + std::to_string(first + slot); }

std::string trace_reply_fields(std::string_view reply, std::uint16_t type, int device_code, const SignalNaming& names,
                               const Catalogue& map) {
    Dissection d(from_soi(reply), device_code);
    // The order of these steps matters: the counts give the walk its variables, and signals and
    // items evaluate their positions with what both have left. A type without a layout merely
    // starts with fewer variables.
    if (const ReplyLayout* l = map.layout(type)) d.take_counts(*l);
    d.take_walk(type, device_code);
    d.place_signals(map, type, device_code, names);
    d.place_pieces(map.pieces(type));
    if (const TextItem* item = map.item(type)) d.place_items(*item);
    d.note_unplaced();
    // Nothing to show gives an empty text rather than a table heading without rows.
    if (d.fields.empty() && d.notes.empty()) return "";
    return table(std::move(d.fields), d.notes);
}

std::string trace_set_fields(std::string_view request, std::uint16_t tag_type, std::uint8_t serial, int device_code,
                             const SignalNaming& names, const Catalogue& map) {
    const SignalEntry* e = map.set_by(device_code, tag_type, serial);
    if (e == nullptr) return "";
    const std::string_view frame = from_soi(request);
    const SetRule& s = *e->set;
    std::vector<TracedField> fields;
    std::vector<unsigned> bytes;
    for (std::size_t i = 0; i < s.info.size(); ++i) {
        const auto pos = static_cast<long long>(testkit::info_position(i));
        const auto b = byte_at(frame, pos);
        // Stopping at the first unreadable byte keeps the list in step with the INFO positions, so
        // value_at still points at the right byte. If the list ends too early, carried_value
        // returns nothing and the note below says so.
        if (!b) break;
        bytes.push_back(*b);
        // The decoded column shows the rule's own expression for the byte, not a value.
        fields.push_back({pos, 1, testkit::hex_byte(*b), s.info[i], "signal " + names.name(e->number) + ": " + e->description});
    }
    std::vector<std::string> notes;
    if (s.value_at >= 0) {
        const std::optional<double> v = carried_value(s, bytes);
        // For a byte pair 01 2C with multiply 10 the note gives 300 / 10 = 30, along with the
        // encoding and where the pair starts.
        notes.push_back(v ? "setpoint carried: " + stored_number(*v) + " (" + s.encoding + " from INFO byte " + std::to_string(s.value_at) +
                                (s.multiply != 1 ? ", ÷" + stored_number(s.multiply) : "") + ")"
                          : "setpoint carried: outside what the command carries (" + s.encoding + ")");
    }
    return table(std::move(fields), notes);
}

std::string format_trace(const Exchange& ex, int device_code, const SignalNaming& names, const Catalogue* map) {
    std::string out = "  request " + testkit::printable(ex.request) + "\n" + testkit::annotate(testkit::parse_frame(ex.request), false);
    if (map != nullptr && ex.send_result == 66) out += trace_set_fields(ex.request, ex.type, ex.serial, device_code, names, *map);
    // Without a reply the text ends here, after the request and its set fields.
    if (ex.reply.empty()) return out + "  reply: none\n";
    const testkit::ParsedFrame reply = testkit::parse_frame(ex.reply);
    std::string fields = testkit::annotate(reply, true);
    if (reply.cid2) {
        // The return code by its name.
        char plain[16];
        // This must equal the line annotate writes, character for character; if it is not found,
        // the annotated text stays as it is.
        std::snprintf(plain, sizeof plain, "  RTN    %02X\n", *reply.cid2);
        if (const auto at = fields.find(plain); at != std::string::npos)
            fields.replace(at, std::strlen(plain), "  RTN    " + rtn_name(*reply.cid2) + "\n");
    }
    out += "  reply " + testkit::printable(ex.reply) + "\n" + fields;
    // The reply's INFO is laid out only when its return code is ok and the exchange's result is 1;
    // otherwise the annotated frame is all that is shown.
    if (map != nullptr && reply.cid2 == testkit::kRtnOk && ex.result == 1)
        out += trace_reply_fields(ex.reply, ex.type, device_code, names, *map);
    return out;
}

}  // namespace hostsim
