#include "scheduler/setpoint.h"

namespace scheduler {

namespace {

constexpr double kTwoTo31 = 2147483648.0;

double factor_of(Scale scale) {
    switch (scale) {
        case Scale::Ten: return 10.0;
        case Scale::Hundred: return 100.0;
        case Scale::One: break;
    }
    return 1.0;
}

}  // namespace

std::int32_t truncate_to_int32(double x) {
    // A plain conversion is undefined outside the range and differs between targets: decide
    // NaN and both limits first, convert only what is known to fit.
    if (__builtin_isnan(x)) return 0;
    if (x >= kTwoTo31) return INT32_MAX;
    if (x <= -kTwoTo31) return INT32_MIN;
    return static_cast<std::int32_t>(x);
}

std::int32_t derive(double setpoint, Derivation way) {
    const std::int32_t v = truncate_to_int32(setpoint * factor_of(way.scale));
    return way.wrap16 ? wrap_16(v) : v;
}

std::int32_t wrap_16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

}  // namespace scheduler
