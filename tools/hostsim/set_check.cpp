/*
 * Decides whether a setpoint typed for a signal may go out, and works out what the device would
 * read from the INFO bytes that carry it. check_setpoint tries its refusals in a fixed order and
 * keeps the first that applies; a setpoint that passes may still get a note about truncation. The
 * unchecked path parses more loosely and describes the outcome instead of refusing. Both rely on
 * carried_setpoint, which converts the setpoint, evaluates the rule's INFO expressions and decodes
 * the bytes again with carried_value. Nothing is kept between calls.
 */
#include "hostsim/set_check.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "hostsim/fates.h"
#include "hostsim/view.h"
#include "testkit/map_expression.h"
#include "testkit/commands.h"
#include "testkit/frame.h"

namespace hostsim {

namespace {

std::string signal_name(const SignalEntry* e, int device_code, int slot) {
    std::string out = "signal " + std::to_string(slot) + " of deviceCode " + std::to_string(device_code);
    if (e != nullptr) out += " (" + e->description + ")";
    return out;
}

// A decimal number as a person types one: sign, digits, a point, an exponent; nothing else.
std::optional<double> decimal(std::string_view text) {
    // from_chars takes no leading plus, so one is removed here first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    // The character filter keeps out "inf" and "nan", which from_chars would otherwise accept.
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+')) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // The whole text must be used up: "1.2.3" stops at the second point and is refused, as is
    // "1e999", which is out of range for a double.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string info_hex(const std::vector<unsigned>& info) {
    std::string out;
    for (const unsigned b : info) out += (out.empty() ? "" : " ") + testkit::hex_byte(b);
    return out;
}

// The caller must have found e.set, since it is dereferenced here. The message shows the command,
// the bytes and the value that would be written, leaving out the parts carried_setpoint could not
// work out.
std::string another_kind_error(const SignalEntry& e, const std::string& name, int device_code, int slot, double v) {
    const Carried c = carried_setpoint(*e.set, v, testkit::BlockCode{device_code}.own_index());
    std::string out = name + " is " + (e.kind == Kind::Alarm ? "an alarm" : "a state") + " in the view, but its set command does not " +
                      "write it: it would send " + command_on_line(e.set->tag_type, e.set->serial);
    if (!c.info.empty()) out += " with INFO " + info_hex(c.info);
    if (c.value) out += ", writing " + stored_number(*c.value) + " into a setting";
    return out + " (--unchecked-set " + std::to_string(slot) + "=" + stored_number(v) + " sends it deliberately)";
}

}  // namespace

SetpointCheck check_setpoint(const Catalogue& map, int device_code, int slot, std::string_view text) {
    SetpointCheck c;
    const SignalEntry* e = map.find(device_code, slot);
    const std::string name = signal_name(e, device_code, slot);
    const auto v = decimal(text);
    if (!v) {
        c.error = name + ": \"" + std::string(text) + "\" is not a number (NaN, infinities and hex are not setpoints)";
        return c;
    }
    // Set before the remaining checks, so a setpoint refused further down still reports the number
    // that was parsed.
    c.value = *v;
    if (e == nullptr) {
        c.error = "signal " + std::to_string(slot) + " of deviceCode " + std::to_string(device_code) + " is not in the signal map";
        return c;
    }
    if (!e->set) {
        c.error = name + " cannot be set by the host";
        return c;
    }
    // A request file rules out a setpoint altogether, so it is tested before the list of values
    // and the range.
    if (!e->set->request_file.empty()) {
        c.error = name + " is set through the request file " + e->set->request_file + " (--request " + e->set->request_file +
                  "=SECONDS); its setpoint is not used";
    } else if (e->set_writes_another_setting()) {
        c.error = another_kind_error(*e, name, device_code, slot, *v);
    } else if (!e->set->values.empty()) {
        // The loop runs on after a match because it also builds the list for the error text. The
        // comparison is exact, with no tolerance.
        bool allowed = false;
        std::string list;
        for (const double a : e->set->values) {
            allowed = allowed || a == *v;
            list += (list.empty() ? "" : ", ") + stored_number(a);
        }
        if (!allowed) c.error = name + ": " + stored_number(*v) + " is not one of the values it takes: " + list;
    } else if (const auto r = e->settable_range()) {
        // Both ends of the range are allowed.
        if (*v < r->min || *v > r->max) {
            c.error = name + ": " + stored_number(*v) + " is outside its range " + stored_number(r->min) + " to " + stored_number(r->max);
            if (e->set->read_back)
                c.error += " (its set command carries up to " + stored_number(e->set->range->max) + ", but the read-back shows only " +
                           stored_number(e->set->read_back->min) + " to " + stored_number(e->set->read_back->max) + ")";
        }
    } else {
        c.error = name + ": the signal map gives no range for it (--unchecked-set sends a setpoint unchecked)";
    }
    if (c.ok()) {
        // Shows what truncation does to an accepted setpoint: 23.47 with multiply 10 becomes 234
        // and goes out as 23.4. The two are compared as stored_number texts, so a difference that
        // does not show in print gives no note.
        const double carried = std::trunc(*v * e->set->multiply) / e->set->multiply;
        if (stored_number(carried) != stored_number(*v))
            c.note = name + ": " + stored_number(*v) + " goes out as " + stored_number(carried) + " (the setpoint x " +
                     stored_number(e->set->multiply) + " is truncated)";
    }
    return c;
}

SetpointCheck parse_unchecked_setpoint(std::string_view text) {
    SetpointCheck c;
    // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
    const std::string s(text);
    char* end = nullptr;
    c.value = std::strtod(s.c_str(), &end);
    const bool hex = s.find_first_of("xX") != std::string::npos;
    // On empty text strtod stops at once on the terminator and returns 0, so emptiness needs its
    // own test. The search for x is needed because strtod would read "0x10" as 16.
    if (s.empty() || *end != '\0' || hex) c.error = "\"" + s + "\" is not a decimal number (hex is not a setpoint)";
    return c;
}

namespace {

// The plug-in's conversion: setpoint x multiply truncated toward zero, saturating, NaN as 0.
long long converted(const SetRule& rule, double setpoint) {
    const double x = std::trunc(setpoint * rule.multiply);
    long long v = 0;
    // NaN fails both limit comparisons below and would reach the integer cast, whose result is
    // then undefined, so it is handled first.
    if (std::isnan(x)) {
        v = 0;
    } else if (x >= 2147483647.0) {
        v = 2147483647;
    } else if (x <= -2147483648.0) {
        v = -2147483648LL;
    } else {
        v = static_cast<long long>(x);
    }
    // Keeps the low 16 bits and reads them as signed: 40000 becomes -25536. This comes after
    // saturation, so a saturated 2147483647 becomes -1.
    if (rule.wrap16) v = static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
    return v;
}

}  // namespace

std::optional<double> carried_value(const SetRule& s, const std::vector<unsigned>& bytes) {
    if (s.value_at < 0) return std::nullopt;
    const auto at = static_cast<std::size_t>(s.value_at);
    // Each encoding takes two bytes, so the one after value_at must exist too.
    if (at + 1 >= bytes.size()) return std::nullopt;
    double v = 0;
    if (s.encoding == "byte pair") {
        // With multiply 10, the bytes 01 2C are 1 x 256 + 44 = 300, read as 30.
        v = bytes[at] * 256.0 + bytes[at + 1];
    } else if (s.encoding == "decimal pair") {
        // Here each byte counts as two decimal digits: 12 and 34 make 1234, or 12.34 with multiply
        // 100.
        v = bytes[at] * 100.0 + bytes[at + 1];
    } else if (s.encoding == "zero and byte" && bytes[at] == 0) {
        v = bytes[at + 1];
    } else {
        return std::nullopt;
    }
    return v / s.multiply;
}

Carried carried_setpoint(const SetRule& rule, double setpoint, unsigned own_index) {
    Carried c;
    const testkit::MapVariables vars{{"v", converted(rule, setpoint)}, {"own_index", own_index}};
    for (const std::string& b : rule.info) {
        const auto byte = testkit::evaluate(b, vars);
        // One expression that cannot be evaluated discards the whole result, so a caller does not
        // see INFO with bytes left out.
        if (!byte) return {};
        c.info.push_back(static_cast<unsigned>(*byte) & 0xFFu);
    }
    c.value = carried_value(rule, c.info);
    return c;
}

std::string unchecked_note(const Catalogue* map, int device_code, int slot, double setpoint) {
    const SignalEntry* e = map != nullptr ? map->find(device_code, slot) : nullptr;
    const std::string given = stored_number(setpoint);
    if (e == nullptr || !e->set) return "not checked; the signal map gives no set command for it, so what the device reads is not known";
    // For a command with listed values the answer depends on the list alone. NaN equals nothing,
    // so it ends in the second message.
    if (!e->set->values.empty()) {
        for (const double v : e->set->values)
            if (v == setpoint) return "not checked; " + given + " is one of the values its set command sends";
        return "not checked; its set command sends only the values the map lists, so the plug-in will drop " + given;
    }
    const Carried c = carried_setpoint(*e->set, setpoint, testkit::BlockCode{device_code}.own_index());
    if (!c.value) return "not checked; the map does not say how the device reads the value it carries";
    const std::string info = info_hex(c.info);
    return "not checked; the device will read " + stored_number(*c.value) + (stored_number(*c.value) == given ? "" : ", not " + given) +
           " (INFO " + info + ", " + e->set->encoding + ")";
}

}  // namespace hostsim
