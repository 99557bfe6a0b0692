/*
 * Judges setpoints against the signal map before they are used, and afterwards reports what became
 * of each set-request. check_setpoint() returns an error for a refused value or a note for one
 * that loses digits on the way out. During the run SetWatch keeps the requests still open in
 * pending_: after() takes out those settled by the exchange it is given, and at_end() reports the
 * rest.
 */
#include "hostsim/set_check.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "hostsim/view.h"

namespace hostsim {

namespace {

// A null entry is allowed: the name then goes without a description.
std::string signal_name(const SignalEntry* e, int device_code, int slot) {
    std::string out = "signal " + std::to_string(slot) + " of deviceCode " + std::to_string(device_code);
    if (e != nullptr) out += " (" + e->description + ")";
    return out;
}

// A decimal number as a person types one: sign, digits, a point, an exponent; nothing else.
std::optional<double> decimal(std::string_view text) {
    // from_chars takes no leading plus, so one is removed here; a second, as in "++5", is refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    // Filtering the characters first keeps out "inf" and "nan", which from_chars would accept.
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+')) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // The whole text must be used up: "1-2" stops at the minus and is refused. "1e999" fails as
    // out of range.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

// The tests run from the most basic to the most specific and the first that fails gives the error,
// so later branches can rely on e and e->set being there. A fixed list of values takes precedence
// over a range.
SetpointCheck check_setpoint(const Catalogue& map, int device_code, int slot, std::string_view text) {
    SetpointCheck c;
    const SignalEntry* e = map.find(device_code, slot);
    const std::string name = signal_name(e, device_code, slot);
    const auto v = decimal(text);
    if (!v) {
        c.error = name + ": \"" + std::string(text) + "\" is not a number (NaN, infinities and hex are not setpoints)";
        return c;
    }
    c.value = *v;
    if (e == nullptr) {
        c.error = "signal " + std::to_string(slot) + " of deviceCode " + std::to_string(device_code) + " is not in the signal map";
    } else if (!e->set) {
        c.error = name + " cannot be set by the host";
    } else if (!e->set->request_file.empty()) {
        c.error = name + " is set through the request file " + e->set->request_file + " (--request " + e->set->request_file +
                  "=SECONDS); its setpoint is not used";
    } else if (!e->set->values.empty()) {
        bool allowed = false;
        std::string list;
        for (const double a : e->set->values) {
            // Matched exactly, without tolerance. The loop goes on after a match because it also
            // builds the list for the message.
            allowed = allowed || a == *v;
            list += (list.empty() ? "" : ", ") + stored_number(a);
        }
        if (!allowed) c.error = name + ": " + stored_number(*v) + " is not one of the values it takes: " + list;
    } else if (const auto r = e->settable_range()) {
        // Both bounds are allowed values. With a read-back the message gives its limits too, since
        // they can explain a refusal of something the command could carry.
        if (*v < r->min || *v > r->max) {
            c.error = name + ": " + stored_number(*v) + " is outside its range " + stored_number(r->min) + " to " + stored_number(r->max);
            if (e->set->read_back)
                c.error += " (its set command carries up to " + stored_number(e->set->range->max) + ", but the read-back shows only " +
                           stored_number(e->set->read_back->min) + " to " + stored_number(e->set->read_back->max) + ")";
        }
    } else {
        c.error = name + ": the signal map gives no range for it (--unchecked-set sends a setpoint unchecked)";
    }
    // No error means that e and e->set are not null, as each of those cases set one above.
    if (c.ok()) {
        // With a multiplier of 10, 21.57 becomes 215.7, is cut to 215 and goes out as 21.5. The
        // two are compared as printed, so a difference that does not show raises no note.
        const double carried = std::trunc(*v * e->set->multiply) / e->set->multiply;
        if (stored_number(carried) != stored_number(*v))
            c.note = name + ": " + stored_number(*v) + " goes out as " + stored_number(carried) + " (the setpoint x " +
                     stored_number(e->set->multiply) + " is truncated)";
    }
    return c;
}

// Looser than decimal(): strtod also takes leading blanks, hex, infinities and NaN. Text left over
// after the number, as in "12x", is still an error.
SetpointCheck parse_unchecked_setpoint(std::string_view text) {
    SetpointCheck c;
    const std::string s(text);
    char* end = nullptr;
    c.value = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0') c.error = "\"" + s + "\" is not a number";
    return c;
}

const char* outcome_name(SetOutcome::What w) {
    switch (w) {
        case SetOutcome::What::Sent: return "sent";
        case SetOutcome::What::Dropped: return "dropped";
        case SetOutcome::What::NeverTaken: return "never-taken";
    }
    return "?";
}

// Signals are numbered across blocks: the quotient gives the block, the remainder the slot within
// it. Without a map, or when the map does not know the command, a matching block is enough;
// otherwise the command must be the one that sets this slot.
bool SetWatch::sends(const Exchange& ex, int signal, Host& host) const {
    if (ex.send_result != 66 || ex.block != signal / DRV0960_SIGNALS_PER_BLOCK) return false;
    if (map_ == nullptr) return true;
    const SignalEntry* e = map_->set_by(host.block(ex.block)->deviceCode, ex.type, ex.serial);
    return e == nullptr || e->number == signal % DRV0960_SIGNALS_PER_BLOCK;
}

// Call it after each exchange, before the next: a request whose flag has been cleared is judged by
// this exchange alone, so a late call would blame the wrong one.
std::vector<SetOutcome> SetWatch::after(const Exchange& ex, Host& host) {
    std::vector<SetOutcome> out;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // A flag still set means that the request is waiting, so it stays in the list.
        if (host.signal(it->signal).setRequest != 0) {
            ++it;
            continue;
        }
        SetOutcome o{it->signal, it->setpoint, SetOutcome::What::Sent, ""};
        char what[160];
        if (sends(ex, it->signal, host)) {
            std::snprintf(what, sizeof what, "set-request of signal %d (setpoint %s): sent as %04X.%02X", it->signal,
                          stored_number(it->setpoint).c_str(), ex.type, ex.serial);
        } else {
            o.what = SetOutcome::What::Dropped;
            std::snprintf(what, sizeof what, "set-request of signal %d (setpoint %s): dropped by the plug-in, nothing was sent for it",
                          it->signal, stored_number(it->setpoint).c_str());
        }
        o.text = what;
        out.push_back(std::move(o));
        // erase() returns the following element, so this path must not advance the iterator
        // itself.
        it = pending_.erase(it);
    }
    return out;
}

std::vector<SetOutcome> SetWatch::at_end() {
    std::vector<SetOutcome> out;
    for (const Pending& p : pending_) {
        out.push_back({p.signal, p.setpoint, SetOutcome::What::NeverTaken,
                       "set-request of signal " + std::to_string(p.signal) + " (setpoint " + stored_number(p.setpoint) +
                           "): still pending, no block took it (a block whose deviceCode ends in 2 to 9 sends nothing)"});
    }
    // Emptied so that a second call reports nothing twice.
    pending_.clear();
    return out;
}

}  // namespace hostsim
