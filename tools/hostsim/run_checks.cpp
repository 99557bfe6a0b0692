/*
 * Decides what is refused or noted before a run begins. plan_sets() turns the option texts into
 * signals and values and must come first; check_planned_sets() then goes over that list, testing
 * it against the map and replacing values in place. refused_in_replay() is independent of both and
 * only names the options, leaving the refusal to its caller.
 */
#include "hostsim/run_checks.h"

#include <algorithm>

#include "hostsim/set_check.h"

namespace hostsim {

std::vector<PlannedSet> plan_sets(const Numbering& numbering, const std::vector<std::string>& checked,
                                  const std::vector<std::string>& unchecked) {
    std::vector<PlannedSet> out;
    // Both option lists go through one loop into one result, checked ones first, so the duplicate
    // test below also catches --set 17=5 together with --unchecked-set 17=6.
    for (const bool is_unchecked : {false, true}) {
        const std::string option = is_unchecked ? "--unchecked-set" : "--set";
        for (const std::string& text : is_unchecked ? unchecked : checked) {
            const std::size_t eq = text.find('=');
            if (eq == std::string::npos) throw BadArgument(option + " " + text + ": wants [CODE:]N=VALUE");
            PlannedSet p{numbering.parse(text.substr(0, eq), option + " " + text + ":"), 0, is_unchecked, option + " " + text};
            // The value is only parsed here, for --set too; the map's limits are applied later by
            // check_planned_sets().
            const SetpointCheck v = parse_unchecked_setpoint(text.substr(eq + 1));
            if (!v.ok()) throw BadArgument(p.given + ": " + v.error);
            p.value = v.value;
            for (const PlannedSet& other : out) {
                if (other.signal.device == p.signal.device && other.signal.number == p.signal.number)
                    throw BadArgument(p.given + ": signal " + numbering.label(p.signal) + " already has a value (" + other.given +
                                      "); one value per signal and run, nothing was sent");
            }
            out.push_back(std::move(p));
        }
    }
    return out;
}

void check_planned_sets(std::vector<PlannedSet>& sets, const Numbering& numbering, const Catalogue* map, std::FILE* err) {
    for (PlannedSet& p : sets) {
        const int code = numbering.block_code(p.signal);
        // block_code() gives the block's code and the remainder the place within the block, so
        // numbers DRV0960_SIGNALS_PER_BLOCK apart share a slot.
        const int slot = p.signal.number % DRV0960_SIGNALS_PER_BLOCK;
        // The signal part was split off at the first '=' and the option names have none, so the
        // first '=' in given is again the one before the value: "--set 17=5" gives "5".
        const std::string value = p.given.substr(p.given.find('=') + 1);
        if (p.unchecked) {
            std::fprintf(err, "hostsim: %s: %s\n", p.given.c_str(), unchecked_note(map, code, slot, p.value).c_str());
            continue;
        }
        if (map == nullptr) throw BadArgument(p.given + ": no signal map to check it against (--unchecked-set sends it unchecked)");
        const SetpointCheck c = check_setpoint(*map, code, slot, value);
        if (!c.ok()) throw BadArgument(p.given + ": refused before sending: " + c.error);
        // The check may hand back another value than the one parsed; from here on the map's value
        // counts.
        p.value = c.value;
        if (!c.note.empty()) std::fprintf(err, "hostsim: %s: %s\n", p.given.c_str(), c.note.c_str());
    }
}

std::string refused_in_replay(const std::vector<std::string>& given, bool own_recording) {
    // Nothing is sent in a replay, and no line is read: what would be sent or how a line is read has no effect.
    static const char* const kNever[] = {"--set",  "--unchecked-set", "--request",     "--request-dir",
                                         "--baud", "--timeout-ms",    "--after-cr-ms", "--gap-ms"};
    // hostsim's own recording sets the run up from its header.
    static const char* const kOwn[] = {"--device-code", "--units", "--pinned", "--full-poll", "--retries", "--cycles"};
    std::string out;
    // Names must match exactly and are listed in the order given, repeats included: --set,
    // --cycles, --set give "--set, --cycles, --set" for an own recording and "--set, --set" for
    // another capture.
    for (const std::string& g : given) {
        const bool never = std::find(std::begin(kNever), std::end(kNever), g) != std::end(kNever);
        const bool own = own_recording && std::find(std::begin(kOwn), std::end(kOwn), g) != std::end(kOwn);
        if (never || own) out += (out.empty() ? "" : ", ") + g;
    }
    return out;
}

}  // namespace hostsim
