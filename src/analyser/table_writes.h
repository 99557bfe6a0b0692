// The two ways a reply decoder writes a signal: a decoded value, or a state with its event value.
#pragma once

#include "analyser/decoder.h"
#include "host/signal_writers.h"

namespace analyser {

// signal n := v, the decoded 32-bit float widened to 64 bits.
inline void store(ReplyContext& context, int n, float v) {
    host::SIGNAL_value(context.block, n, static_cast<double>(v));
}

// A fixed number (4.0, 252.0, ...) or an integer, converted to 64 bits directly.
inline void store_exact(ReplyContext& context, int n, double v) { host::SIGNAL_value(context.block, n, v); }

// Sets (state 1) or clears (state 0) signal n with the event value of that case.
inline void flag(ReplyContext& context, int n, bool set, double event_if_set = 1.0, double event_if_clear = 0.0) {
    host::ALARM_flag(context.block, n, set ? 1 : 0, set ? event_if_set : event_if_clear);
}

}  // namespace analyser
