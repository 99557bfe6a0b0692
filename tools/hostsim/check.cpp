/*
 * Turns the readings of a run's devices into one status line and the list of findings behind it.
 * check_site walks the devices in order: a silent one becomes a critical finding, and each signal
 * of the others goes to judge, which returns a finding or nothing. The overall health is the worst
 * finding's, and the findings are then sorted worst first and joined into the line. No state is
 * kept between calls.
 */
#include "hostsim/check.h"

#include <algorithm>

#include "hostsim/view.h"

namespace hostsim {

namespace {

struct Finding {
    Health health;
    std::string text;
};

// A description's first clause: what the signal is, without the notes after it.
std::string short_description(const std::string& d) {
    // Without either character find_first_of gives npos and substr keeps the whole text. "Own
    // module (bit 3)" is cut to "Own module ", and the loop below drops the space left before the
    // bracket.
    const auto cut = d.find_first_of("(;");
    std::string s = d.substr(0, cut);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// What a signal adds to the check, if anything.
std::optional<Finding> judge(const CheckedSignal& s, const Label* label, const std::string& shown) {
    if (s.disabled) return std::nullopt;
    const Severity given = label != nullptr ? label->severity : Severity::Unset;
    if (given == Severity::Ignore) return std::nullopt;
    // A class given in the labels file wins over the default for both kinds of finding; Unset
    // falls through to the default the caller passes.
    const auto health = [given](Health fallback) {
        if (given == Severity::Warning) return Health::Warning;
        if (given == Severity::Critical) return Health::Critical;
        return fallback;
    };
    // The map's description stands in only where there is no label at all.
    const std::string what = labelled(label, shown) + (label == nullptr ? " (" + short_description(s.description) + ")" : "");
    if (s.alarm && s.set) return Finding{health(Health::Critical), "alarm " + what + " set"};
    // The comparison is exact, without tolerance, so a stored 1 against a normal of 0 is a
    // finding.
    if (s.state && label != nullptr && label->normal && s.value != *label->normal)
        return Finding{health(Health::Warning),
                       "state " + what + " is " + stored_number(s.value) + ", normal " + stored_number(*label->normal)};
    return std::nullopt;
}

}  // namespace

const char* health_name(Health h) {
    switch (h) {
        case Health::Ok: return "OK";
        case Health::Warning: return "WARNING";
        case Health::Critical: return "CRITICAL";
        case Health::Unknown: return "UNKNOWN";
    }
    return "UNKNOWN";
}

CheckResult check_site(const std::vector<CheckedDevice>& devices, const Labels* labels, bool numbered) {
    std::vector<Finding> findings;
    std::size_t answered = 0;
    for (const CheckedDevice& d : devices) {
        if (!d.answered) {
            findings.push_back({Health::Critical, "deviceCode " + std::to_string(d.device_code) + " did not answer"});
            continue;
        }
        ++answered;
        for (const CheckedSignal& s : d.signals) {
            const Label* label = labels != nullptr ? labels->find(d.device_code, s.signal) : nullptr;
            const std::string shown = (numbered ? std::to_string(d.device_code) + ":" : "") + std::to_string(s.signal);
            if (auto f = judge(s, label, shown)) findings.push_back(std::move(*f));
        }
    }
    CheckResult r;
    // Relies on the numeric order of Health, Ok below Warning below Critical. judge and the loop
    // above produce only the last two, so Unknown cannot arise here.
    for (const Finding& f : findings) r.health = std::max(r.health, f.health);
    const std::string devices_said = std::to_string(answered) + " of " + std::to_string(devices.size()) + " device(s) answered";
    if (findings.empty()) {
        r.line = "OK - " + devices_said + ", no alarm set, no state off normal";
        return r;
    }
    // The worst first, in the order found within each class.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) { return a.health > b.health; });
    r.line = std::string(health_name(r.health)) + " - ";
    for (std::size_t k = 0; k < findings.size(); ++k) r.line += (k ? "; " : "") + findings[k].text;
    r.line += "; " + devices_said;
    for (const Finding& f : findings) r.findings.push_back(f.text);
    return r;
}

CheckResult unknown_check(const std::string& why) { return {Health::Unknown, "UNKNOWN - " + why, {}}; }

}  // namespace hostsim
