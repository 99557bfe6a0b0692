// The ways a reply decoder writes its results: a decoded value, a fixed number, a state with its
// event value, a signal's use mark, or the acknowledgement of a set command's signal.
#pragma once

#include "analyser/decoder.h"
#include "host/signal_writers.h"

namespace analyser {

// signal n := v, the decoded 32-bit float widened to 64 bits.
inline void store(const ReplyContext& context, int n, float v) { host::SIGNAL_value(context.block, n, static_cast<double>(v)); }

// A fixed number (4.0, 252.0, ...) or an integer, converted to 64 bits directly.
inline void store_exact(const ReplyContext& context, int n, double v) { host::SIGNAL_value(context.block, n, v); }

// Sets (state 1) or clears (state 0) signal n with the event value of that case.
inline void flag(const ReplyContext& context, int n, bool set, double event_if_set = 1.0, double event_if_clear = 0.0) {
    host::ALARM_flag(context.block, n, set ? 1 : 0, set ? event_if_set : event_if_clear);
}

// Marks signal n out of use (disabled byte 1) or in use again (0).
inline void out_of_use(const ReplyContext& context, int n, bool out) { host::set_disabled(context.block, n, out); }

// resultText := "Setok:1;" and signal n's identifier. The identifier is a 12-byte field: the bound
// holds even when the host left it unended.
inline void acknowledge(const ReplyContext& context, int n) {
    context.text.assign("Setok:%d;%.*s", 1, DRV0960_SIGNAL_ID_SIZE, host::SIGNAL_ID(context.block, n));
}

}  // namespace analyser
