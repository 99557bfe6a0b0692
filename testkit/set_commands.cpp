/*
 * Linear lookups over kSetRungs, from a signal to its rung and from a command type and serial back
 * to the signal. The walk order is built once, on first use, and has_set_rung searches that list.
 */
#include "testkit/set_commands.h"

#include <algorithm>

namespace testkit {

const std::vector<int>& set_request_signals() {
    static const std::vector<int> signals = [] {
        std::vector<int> s;
        // Units run outermost: 137, 17, 29 and so on for unit 0, then 138, 18, 30.
        for (int u = 0; u < kSetUnits; ++u)
            for (const SetRung& r : kSetRungs)
                if (r.units == kSetUnits) s.push_back(r.first_signal + u);
        for (const SetRung& r : kSetRungs)
            if (r.units == 1) s.push_back(r.first_signal);
        return s;
    }();
    return signals;
}

bool has_set_rung(int n) {
    const std::vector<int>& s = set_request_signals();
    return std::find(s.begin(), s.end(), n) != s.end();
}

RungOf rung_of(int n) {
    for (const SetRung& r : kSetRungs)
        if (n >= r.first_signal && n < r.first_signal + r.units) return {&r, n - r.first_signal};
    return {nullptr, 0};
}

int acknowledged_signal(std::uint16_t type, std::uint8_t serial) {
    if (type == kClockSet.type) return kClockSet.signal;
    if (!is_set_acknowledgement(type)) return -1;
    // Type 0xD849 with serial 0x83 gives 137 + 0x83 - 0x81 = 139.
    for (const SetRung& r : kSetRungs)
        if (r.type == type && serial >= r.first_serial && serial < r.first_serial + r.units)
            return r.first_signal + serial - r.first_serial;
    return -1;
}

}  // namespace testkit
