/*
 * Turns the JSON signal map into a Catalogue and answers lookups on it by signal number, command
 * type or set tag. Catalogue::load reads the text and parse builds the entries: a fault in a
 * signal's required fields throws with the entry's index, while replies and texts without a usable
 * command are passed over. Each write keeps its decoding as raw JSON, which number_value,
 * missing_value and describe_decoding interpret later. The lookups return pointers or references
 * into the catalogue, so it has to outlive them.
 */
#include "testkit/signal_map.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <unistd.h>

#include "Lithium_Battey.h"
#include "testkit/environment.h"

namespace testkit::map {

using nlohmann::json;

namespace {

struct KindName {
    Kind kind;
    const char* name;
};
// Read in both directions, by kind_from when parsing and by kind_name when printing, so a kind
// without a row here cannot be loaded and prints as "?".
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

// A range needs both bounds as numbers; with one missing there is no range at all, not a half-open
// one.
std::optional<Range> range_of(const json& r) {
    if (!r.is_object() || !r.contains("min") || !r.contains("max") || !r["min"].is_number() || !r["max"].is_number()) return std::nullopt;
    return Range{r["min"].get<double>(), r["max"].get<double>()};
}

// A byte rule of a flag decoding, as the device's codes behind it.
std::string rule_text(const json& rule) {
    // An array lists the codes themselves: [1, 2] reads "code 1 or 2".
    if (rule.is_array()) {
        std::string out = "code ";
        for (std::size_t i = 0; i < rule.size(); ++i) out += (i == 0 ? "" : " or ") + rule[i].dump();
        return out;
    }
    if (rule.is_object() && rule.contains("any")) {
        std::string out = "a byte ";
        for (std::size_t i = 0; i < rule["any"].size(); ++i) out += (i == 0 ? "" : " or ") + rule["any"][i].dump();
        return out;
    }
    // Comparing with a string is simply false for JSON of another type, so null, which
    // describe_decoding passes for an absent rule, ends at "any other code".
    if (rule == "nonzero") return "code not 0";
    if (rule == "zero") return "code 0";
    return "any other code";
}

// What each value of a state stands for, read from the decoding of its first write.
std::map<double, std::string> meanings_of(const json& decoding) {
    std::map<double, std::string> out;
    if (!decoding.is_object()) return out;
    const std::string type = decoding.value("type", "");
    if (type == "code" && decoding.contains("values") && decoding["values"].is_object()) {
        // The map gives code to value, and this turns it round so that codes sharing a value are
        // described together. With {"0": 0, "1": 1, "2": 1, "other": 1}, 0 becomes "code 0" and 1
        // becomes "code 1 or 2 or any other".
        std::map<double, std::vector<std::string>> codes;
        for (const auto& [code, value] : decoding["values"].items())
            if (value.is_number()) codes[value.get<double>()].push_back(code);
        for (auto& [value, list] : codes) {
            std::string text;
            // "other" is taken out of the list before joining, so that it comes last in the text
            // wherever the key order put it.
            const bool other = std::find(list.begin(), list.end(), "other") != list.end();
            list.erase(std::remove(list.begin(), list.end(), "other"), list.end());
            if (!list.empty()) text = "code ";
            for (std::size_t i = 0; i < list.size(); ++i) text += (i == 0 ? "" : " or ") + list[i];
            if (other) text += list.empty() ? "any other code" : " or any other";
            out[value] = text;
        }
    } else if (type == "flag" && decoding.contains("set") && decoding.contains("clear")) {
        out[1.0] = rule_text(decoding["set"]);
        out[0.0] = rule_text(decoding["clear"]);
    }
    return out;
}

// Reads leniently: a field that is absent leaves the SetRule default in place, and a rule that is
// no object gives the defaults alone.
SetRule set_of(const json& s) {
    SetRule rule;
    if (!s.is_object()) return rule;
    if (const auto c = s.contains("command") ? map_number(s["command"]) : std::nullopt) rule.command = static_cast<std::uint16_t>(*c);
    // The command has to be read before this line, because the tag type falls back on it unless
    // the map names its own.
    rule.tag_type = rule.command;
    if (const auto t = s.contains("tag_type") ? map_number(s["tag_type"]) : std::nullopt) rule.tag_type = static_cast<std::uint16_t>(*t);
    if (const auto n = s.contains("serial") ? map_number(s["serial"]) : std::nullopt) rule.serial = static_cast<std::uint8_t>(*n);
    if (s.contains("multiply") && s["multiply"].is_number()) rule.multiply = s["multiply"].get<double>();
    rule.wrap16 = s.value("wrap16", false);
    // A range object may list discrete values, give min and max, or both; the two are kept apart
    // because set_writes_another_setting looks only at the list.
    if (s.contains("range") && s["range"].is_object()) {
        const json& r = s["range"];
        if (r.contains("values") && r["values"].is_array())
            for (const json& v : r["values"])
                if (v.is_number()) rule.values.push_back(v.get<double>());
        rule.range = range_of(r);
    }
    if (s.contains("read_back")) rule.read_back = range_of(s["read_back"]);
    if (s.contains("value") && s["value"].is_object()) {
        rule.encoding = s["value"].value("encoding", "");
        rule.value_at = s["value"].value("at", -1);
    }
    if (s.contains("info") && s["info"].is_array())
        for (const json& b : s["info"])
            if (b.is_string()) rule.info.push_back(b.get<std::string>());
    rule.request_file = s.value("request_file", "");
    rule.acknowledged = s.value("acknowledged", false);
    return rule;
}

// No "writes" gives an empty list, but a write whose command type cannot be read throws, since
// nothing could tie it to a reply.
std::vector<SignalWrite> writes_of(const json& s, const std::string& where) {
    std::vector<SignalWrite> out;
    if (!s.contains("writes")) return out;
    if (!s["writes"].is_array()) throw std::runtime_error(where + ": \"writes\" is not an array");
    for (const json& w : s["writes"]) {
        SignalWrite write;
        const auto command = w.is_object() && w.contains("command") ? map_number(w["command"]) : std::nullopt;
        if (!command) throw std::runtime_error(where + ": a write without a command type");
        write.command = static_cast<std::uint16_t>(*command);
        write.position = w.contains("position") && w["position"].is_string() ? w["position"].get<std::string>() : "";
        // value() falls back only when the key is absent; a width of another JSON type, such as a
        // string, makes the library throw its type_error.
        write.width = w.value("width", 0);
        // The fallback is an empty object and not null, because number_value calls value() on it,
        // which throws on null. An empty object then reads as an unsigned word with scale 1.
        write.decoding = w.value("decoding", json::object());
        write.when = w.contains("when") && w["when"].is_string() ? w["when"].get<std::string>() : "";
        out.push_back(std::move(write));
    }
    return out;
}

void read_layouts(const json& doc, std::vector<ReplyLayout>& layouts, std::map<std::uint16_t, std::vector<TextPiece>>& pieces,
                  std::map<std::uint16_t, TextItem>& items) {
    if (doc.contains("replies") && doc["replies"].is_array()) {
        for (const json& r : doc["replies"]) {
            const auto command = r.is_object() && r.contains("command") ? map_number(r["command"]) : std::nullopt;
            if (!command) continue;
            ReplyLayout l;
            l.command = static_cast<std::uint16_t>(*command);
            for (const char* key : {"reads", "derived"}) {
                if (!r.contains(key) || !r[key].is_object()) continue;
                // Both members must have the same type for the conditional to name the member
                // itself and not a copy. The names arrive in the sorted key order of the JSON
                // object, not in the order they were written.
                for (const auto& [name, e] : r[key].items())
                    if (e.is_string()) (std::string(key) == "reads" ? l.reads : l.derived).emplace_back(name, e.get<std::string>());
            }
            if (r.contains("variables") && r["variables"].is_object())
                for (const auto& [name, e] : r["variables"].items())
                    if (e.is_string()) l.variables[name] = e.get<std::string>();
            layouts.push_back(std::move(l));
        }
    }
    if (doc.contains("texts") && doc["texts"].is_array()) {
        for (const json& t : doc["texts"]) {
            if (!t.is_object() || !t.contains("commands")) continue;
            if (t.contains("item") && t["item"].is_object() && t["item"].contains("id") && t["item"]["id"].is_object()) {
                const json& id = t["item"]["id"];
                // One text may serve several commands, and each gets its own copy of the item. A
                // later text for the same command replaces the item.
                for (const json& c : t["commands"]) {
                    if (const auto command = map_number(c); command && id.contains("position") && id["position"].is_string())
                        items[static_cast<std::uint16_t>(*command)] = {t.value("name", ""), id["position"].get<std::string>(),
                                                                       id.value("width", 0)};
                }
            }
            if (!t.contains("pieces")) continue;
            for (const json& c : t["commands"]) {
                const auto command = map_number(c);
                if (!command) continue;
                // Pieces accumulate, unlike items: two texts naming the same command add to one
                // list, in document order.
                auto& list = pieces[static_cast<std::uint16_t>(*command)];
                for (const json& p : t["pieces"])
                    list.push_back({p.value("key", ""), p.value("value", ""), p.value("position", 0), p.value("width", 0),
                                    p.value("password", false)});
            }
        }
    }
}

}  // namespace

std::string shortest(double v) {
    // The shortest form that reads back as the same double takes at most 24 characters. to_chars
    // writes no terminating zero, so the length comes from r.ptr.
    char s[32];
    const auto r = std::to_chars(s, s + sizeof s, v);
    return std::string(s, r.ptr);
}

const char* kind_name(Kind k) {
    for (const auto& n : kKinds)
        if (n.kind == k) return n.name;
    return "?";
}

// Accepts a JSON integer or a string in decimal or 0x form: "0xD843" gives 55363. A fractional
// number, or any other JSON type, gives nullopt.
std::optional<long> map_number(const json& v) {
    if (v.is_number_integer()) return v.get<long>();
    if (!v.is_string()) return std::nullopt;
    const std::string s = v.get<std::string>();
    // from_chars does not take a 0x prefix, so it is skipped here. A bare "0x" is too short to
    // count as hex, is tried as decimal, stops at the x and is refused.
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* first = s.data() + (hex ? 2 : 0);
    long out = 0;
    const auto r = std::from_chars(first, s.data() + s.size(), out, hex ? 16 : 10);
    // The whole string has to be consumed, so "12a" is refused and not read as 12.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || first == s.data() + s.size()) return std::nullopt;
    return out;
}

std::optional<double> missing_value(const json& decoding, std::uint16_t word) {
    // The raw mark is compared with the unsigned word even when the decoding is signed: 0xFFFF
    // matches "0xFFFF" or 65535, but not -1. An absent "raw" becomes null, which matches no word.
    if (!decoding.contains("missing") || map_number(decoding["missing"].value("raw", json())) != long{word}) return std::nullopt;
    return decoding["missing"].value("value", 0.0);
}

double number_value(const json& decoding, std::uint16_t word) {
    // The missing mark is tested before sign and scale, so its substitute value comes back as the
    // map gives it, undivided.
    if (const auto missing = missing_value(decoding, word)) return *missing;
    // With "signed", 0xFF9C is -100, and a scale of 10 makes it -10; without it the same word
    // counts as 65436.
    const float integer = decoding.value("signed", false) ? static_cast<float>(static_cast<std::int16_t>(word)) : static_cast<float>(word);
    // The division is done in single precision and then widened, so 1 with scale 10 gives 0.1F,
    // which is not equal to the double 0.1. Comparisons with the result have to allow for that.
    return static_cast<double>(integer / decoding.value("scale", 1.0F));
}

// Too few bytes for a numeric form, or an unknown form, falls through to nullopt.
std::optional<std::string> piece_value(const std::string& value, const std::vector<unsigned>& bytes) {
    if (value == "ipv4" && bytes.size() >= 4)
        return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
    // High byte first: 0x01 0xF4 gives "500".
    if (value == "word" && bytes.size() >= 2) return std::to_string(bytes[0] * 256 + bytes[1]);
    if (value == "byte" && !bytes.empty()) return std::to_string(bytes[0]);
    if (value != "text" && value != "trimmed") return std::nullopt;
    std::string out;
    for (const unsigned b : bytes) {
        // "text" ends at the first zero byte. "trimmed" instead skips zero bytes wherever they
        // stand and drops "0" characters until something has been kept: "007", a zero byte and "0"
        // give "70", and a field of only "0" characters gives an empty string.
        if (b == 0 && value == "text") break;
        if (b == 0 || (value == "trimmed" && out.empty() && b == '0')) continue;
        out += static_cast<char>(b);
    }
    return out;
}

bool SignalEntry::set_writes_another_setting() const {
    // A command of 0 counts as no command, here and in set_by.
    if (!set || set->command == 0) return false;
    // A state is told apart by its set rule: one that lists discrete values gives false, while one
    // with only a min and max, or no range, gives true.
    return kind == Kind::Alarm || (kind == Kind::State && set->values.empty());
}

bool SignalEntry::applies_to(int device_code) const {
    // A device code ending in 0 is a first block: 20 takes the "first" entries, 21 the "others".
    const bool first = device_code % 10 == 0;
    return blocks == "all" || (blocks == "first" && first) || (blocks == "others" && !first);
}

std::optional<Range> SignalEntry::settable_range() const {
    if (!set || !set->range) return std::nullopt;
    // The result is the overlap of what may be set and what can be read back: 0 to 100 with a
    // read-back of 10 to 60 gives 10 to 60. Ranges that do not meet come out with min above max.
    Range r = *set->range;
    if (set->read_back) {
        r.min = std::max(r.min, set->read_back->min);
        r.max = std::min(r.max, set->read_back->max);
    }
    return r;
}

Catalogue Catalogue::load(const std::string& path) {
    const std::optional<std::string> text = read_text(path);
    if (!text) throw std::runtime_error("cannot read the signal map " + path);
    return parse(*text, path);
}

Catalogue Catalogue::parse(const std::string& text, const std::string& origin) {
    Catalogue c;
    c.origin_ = origin;
    // The last argument turns parse exceptions off, so a syntax error comes back as a discarded
    // value and is reported below with the origin's name.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw std::runtime_error(origin + ": not JSON");
    if (!doc.is_object() || !doc.contains("format") || doc["format"] != 1)
        throw std::runtime_error(origin + ": not a signal map of format 1");
    if (!doc.contains("signals") || !doc["signals"].is_array()) throw std::runtime_error(origin + ": no \"signals\" array");
    std::size_t index = 0;
    for (const json& s : doc["signals"]) {
        // Entries are named by their index from 0, since the number itself may be what is wrong.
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
        // The key has to be present even for a signal that cannot be set, which says so with null;
        // a forgotten "set" is thus an error and not a silent read-only signal.
        if (!s.contains("set")) throw std::runtime_error(where + ": no \"set\"");
        e.settable = !s["set"].is_null();
        if (e.settable) e.set = set_of(s["set"]);
        e.writes = writes_of(s, where);
        // Needs the writes to be read first, and the check for none guards front(), which is
        // undefined on an empty vector.
        if (e.kind == Kind::State && !e.writes.empty()) e.meanings = meanings_of(e.writes.front().decoding);
        c.entries_.push_back(std::move(e));
    }
    read_layouts(doc, c.layouts_, c.pieces_, c.items_);
    return c;
}

const SignalEntry* Catalogue::find(int device_code, int number) const {
    // A number may occur more than once, say for "first" and for "others" blocks, so the block has
    // to match too. If several entries fit, the first in document order is taken.
    for (const SignalEntry& e : entries_)
        if (e.number == number && e.applies_to(device_code)) return &e;
    return nullptr;
}

const ReplyLayout* Catalogue::layout(std::uint16_t command) const {
    for (const ReplyLayout& l : layouts_)
        if (l.command == command) return &l;
    return nullptr;
}

const std::vector<TextPiece>& Catalogue::pieces(std::uint16_t command) const {
    // A shared empty list gives the reference something lasting to name when the command has no
    // pieces.
    static const std::vector<TextPiece> none;
    const auto it = pieces_.find(command);
    return it == pieces_.end() ? none : it->second;
}

const TextItem* Catalogue::item(std::uint16_t command) const {
    const auto it = items_.find(command);
    return it == items_.end() ? nullptr : &it->second;
}

const SignalEntry* Catalogue::set_by(int device_code, std::uint16_t tag_type, std::uint8_t serial) const {
    // The match is on the tag type, not on the command sent; the two differ where the map gives a
    // "tag_type" of its own. The device code then picks between entries for different blocks.
    for (const SignalEntry& e : entries_)
        if (e.set && e.set->command != 0 && e.set->tag_type == tag_type && e.set->serial == serial && e.applies_to(device_code)) return &e;
    return nullptr;
}

std::string describe_decoding(const json& d) {
    const std::string type = d.is_object() ? d.value("type", "") : "";
    if (type == "number") {
        std::string out = std::string(d.value("signed", false) ? "signed" : "unsigned") + " 16-bit";
        const double scale = d.value("scale", 1.0);
        if (scale != 1.0) out += " ÷" + shortest(scale);
        return out;
    }
    if (type == "code") {
        std::string out = "code";
        if (d.contains("values") && d["values"].is_object()) {
            // The separator changes after the first pair: {"0": 0, "1": 1} gives "code: 0 → 0, 1 →
            // 1".
            const char* sep = ": ";
            for (const auto& [code, value] : d["values"].items()) {
                out += sep + code + " → " + value.dump();
                sep = ", ";
            }
        }
        return out;
    }
    if (type == "flag") return "set when " + rule_text(d.value("set", json())) + ", clear when " + rule_text(d.value("clear", json()));
    if (type == "clock") return "date and time";
    // A type without a description of its own is shown by its name, and "?" stands for a decoding
    // that is no object or has no type.
    return type.empty() ? "?" : type;
}

}  // namespace testkit::map
