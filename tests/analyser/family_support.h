// What the reply-family tests share: a block primed with values no decoder produces, one call
// that puts a request in flight, delivers its reply and reports what changed, a model of the
// writes a reply should make (so that a cut reply can be checked to have made a prefix of them),
// a fake `date` program, and a time-zone guard.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Lithium_Battey.h"
#include "support/host_records.h"

namespace family {

// No decoded value, state or epoch count equals these: every write shows as a change.
inline constexpr double kOldValue = -12345.678;
inline constexpr double kOldEvent = -8765.4321;

void prime(support::HostRecords& host);

struct Outcome {
    int result = 0;
    std::vector<DeviceBlock> before;  // the block with the request in flight, before the call
    std::set<std::string> changed;  // support::changed_fields against the block before
    std::string out;                // standard output of the call
    std::string text;               // resultText afterwards
};

// Puts the request (type, serial) in flight in the host's block, delivers the frame and
// analyses it. Under AddressSanitizer the receive area past the frame is unreadable meanwhile.
Outcome analyse(support::HostRecords& host, std::uint16_t type, const std::string& frame, std::uint8_t serial = 0);

// Field names as support::changed_fields gives them.
std::set<std::string> fields(std::initializer_list<int> values, std::initializer_list<int> states = {},
                             std::initializer_list<int> disabled = {});

// One write of a decoder, as the model expects it.
struct Write {
    enum Kind { Value, State, Disabled } kind;
    int signal;
    double value;        // Value: the stored value; State: 1.0 or 0.0; Disabled: 1 or 0
    double event = 0.0;  // State: the event value
};
using Writes = std::vector<Write>;

inline Write value(int n, double v) { return {Write::Value, n, v}; }
inline Write state(int n, bool set, double event_if_set = 1.0) {
    return {Write::State, n, set ? 1.0 : 0.0, set ? event_if_set : 0.0};
}
inline Write disabled(int n, bool out_of_use) { return {Write::Disabled, n, out_of_use ? 1.0 : 0.0}; }

// The block as the model says it is after the first `count` writes (a state write on a signal
// whose disabled byte is 1 changes nothing).
DeviceBlock after_writes(const DeviceBlock& before, const Writes& writes, std::size_t count);

// Empty when `actual` is `before` with all writes applied; else what differs.
std::set<std::string> differences_from_all(const DeviceBlock& before, const Writes& writes, const DeviceBlock& actual);
// True when `actual` is `before` with some prefix of the writes applied.
bool is_after_a_prefix(const DeviceBlock& before, const Writes& writes, const DeviceBlock& actual);

// A decoded word as the device's number decoders give it: a 32-bit quotient, widened.
inline double scaled(std::int32_t integer, int scale) {
    return static_cast<double>(static_cast<float>(integer) / static_cast<float>(scale));
}

// Random hex text of n characters (upper case), for the parts of a reply that are not read.
std::string filler(std::mt19937& rng, std::size_t n);
unsigned pick(std::mt19937& rng, unsigned lo, unsigned hi);  // uniform in [lo, hi]

// A `date` program first (and alone) on PATH while it lives: it appends one line per call,
// each argument in brackets. The real clock is never touched.
class FakeDate {
public:
    FakeDate();
    ~FakeDate();
    FakeDate(const FakeDate&) = delete;
    FakeDate& operator=(const FakeDate&) = delete;
    std::vector<std::string> calls() const;  // e.g. "[-s][2024-12-31 23:59:59]"

private:
    std::string dir_;
    std::string saved_path_;
    bool had_path_ = false;
};

// Sets TZ (and tzset) while it lives, then restores what was there.
class Zone {
public:
    explicit Zone(const char* tz);
    ~Zone();
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

private:
    std::string saved_;
    bool had_ = false;
};

}  // namespace family
