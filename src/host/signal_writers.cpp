#include "host/signal_writers.h"

namespace host {

void SIGNAL_value(DeviceBlock* block, int n, double v) { signal(block, n).value = v; }

int ALARM_flag(DeviceBlock* block, int n, std::uint8_t state, double event_value) {
    if (is_disabled(block, n)) return kDisabled;
    SignalRecord& s = signal(block, n);
    s.value = state != 0 ? 1.0 : 0.0;
    s.eventValue = event_value;
    return state != 0 ? kSet : kCleared;
}

namespace {

// Mode 0 raises above the threshold, mode 2 below it; the return band is threshold + difference.
// All comparisons are 32-bit float comparisons; a NaN makes each of them false.
int evaluate(SignalRecord& s, float x, float t, float band, bool above) {
    const bool raise = above ? x > t : x < t;
    const bool beyond_band = above ? band > x : band < x;
    const bool inside_threshold = above ? x <= t : x >= t;
    if (raise) {
        s.value = 1.0;
        return kSet;
    }
    if (beyond_band || (s.value < 0.0 && inside_threshold)) {
        s.value = 0.0;
        return kCleared;
    }
    return kUnchanged;
}

}  // namespace

int Alarm_Value_RST(DeviceBlock* block, int n, float x, std::uint8_t mode) {
    SignalRecord& s = signal(block, n);
    s.eventValue = static_cast<double>(x);
    if (is_disabled(block, n)) return kDisabled;
    if (mode != 0 && mode != 2) return kUnchanged;
    const float t = limit(block, n).threshold;
    const float band = t + config(block, n).returnDifference;
    return evaluate(s, x, t, band, mode == 0);
}

char* SIGNAL_ID(DeviceBlock* block, int n) { return signal_id(block, n); }

}  // namespace host
