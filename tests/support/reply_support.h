// What the reply-decoder tests share: one call that puts a request in flight, delivers its reply
// the way the host would and reports what changed; a block primed with values no decoder
// produces; a model of the writes a reply should make (so that a cut reply can be checked to
// have made exactly the ones it holds); random choices; a fake `date` program and a time-zone guard.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Lithium_Battey.h"
#include "support/frames.h"
#include "support/host_records.h"
#include "support/signal_scales.h"
#include "testkit/environment.h"

namespace analyser_test {

using support::hex;
using support::hex_byte;
using support::hex_word;
using support::HostRecords;
using Fields = std::set<std::string>;

// ---- Running a reply ----------------------------------------------------------------------------

struct Outcome {
    int result = -1;
    std::vector<DeviceBlock> before;  // the block with the request in flight, before the call
    Fields changed;                   // support::changed_fields against the block before
    std::string out;                  // standard output of the call
    std::string printed;              // what the decoder printed (after the intake's last line)
    std::string text;                 // resultText afterwards
};

// Puts the request (command type, serial) in flight in the host's block, delivers the frame and
// analyses it. The receive area beyond the frame holds hex digits (kFill), and under
// AddressSanitizer it is unreadable meanwhile: a decoder that reads past the receive length
// either faults or shows it in what it writes.
Outcome analyse(HostRecords& host, std::uint16_t type, std::string_view frame, std::uint8_t serial = 0);

// Character fill of the receive area beyond the frame: 0x99 for a byte, 0x9999 for a word.
inline constexpr char kFill = '9';

// ---- Blocks and their fields --------------------------------------------------------------------

// No decoded value, state or epoch count equals these: every write shows as a change.
inline constexpr double kOldValue = -12345.678;
inline constexpr double kOldEvent = -8765.4321;
// A value a test puts into one signal to see whether a decoder wrote it.
inline constexpr double kUntouched = 4242.0;

// Every signal of the host's first block holds kOldValue and kOldEvent, and is in use.
void prime(HostRecords& host);
// A primed block of this own index and sub-index (deviceCode 100 x own_index + own).
HostRecords primed(unsigned own, unsigned own_index = 1);

// Field names as support::changed_fields gives them.
Fields fields(std::initializer_list<int> values, std::initializer_list<int> states = {}, std::initializer_list<int> disabled = {});

// ---- A model of the writes ----------------------------------------------------------------------

// One write of a decoder, as the model expects it.
struct Write {
    enum Kind { Value, State, Disabled } kind;
    int signal;
    double value;        // Value: the stored value; State: 1.0 or 0.0; Disabled: 1 or 0
    double event = 0.0;  // State: the event value
};
using Writes = std::vector<Write>;

inline Write value(int n, double v) { return {Write::Value, n, v}; }
inline Write state(int n, bool set, double event_if_set = 1.0) { return {Write::State, n, set ? 1.0 : 0.0, set ? event_if_set : 0.0}; }
inline Write disabled(int n, bool out_of_use) { return {Write::Disabled, n, out_of_use ? 1.0 : 0.0}; }

// The block as the model says it is after the first `count` writes (a state write on a signal
// whose disabled byte is 1 changes nothing).
DeviceBlock after_writes(const DeviceBlock& before, const Writes& writes, std::size_t count);

// Empty when `actual` is `before` with all writes applied; else what differs.
Fields differences_from_all(const DeviceBlock& before, const Writes& writes, const DeviceBlock& actual);

// What the plug-in stores for this word of a signal in the block of unit `own`: the word read
// and scaled as the signal map's number decoding of that signal says.
inline double stored(int signal, std::uint16_t word, unsigned own = 0) {
    return support::word_value(100 + static_cast<int>(own), signal, word);
}

// AscToHex as the decoders see bytes that are no hex digits: every non-digit nibble is 0.
std::uint8_t byte_of(char high, char low);

// A reply of one family with what the model says it writes and the resultText it leaves, and for
// each of them the INFO characters the reply must hold for it to be made: a cut reply is checked
// to make exactly the writes and the text its characters hold.
struct ModelCase {
    std::uint16_t type;
    std::string info;
    Writes writes;
    std::vector<std::size_t> needs;  // one per write, in their order (never decreasing)
    std::string text = {};
    // (INFO characters needed, length of the text then written), lengths growing; a cut reply
    // leaves the longest text whose characters it holds, none when it holds too few.
    std::vector<std::pair<std::size_t, std::size_t>> text_needs = {};
};

// The reply whole (in a block of own index whole_index) makes exactly the model's writes and
// text; cut at four random places of its INFO and around each write's and each text's needs (own
// index cut_index) it is still taken and has made exactly the writes and the text it holds.
void expect_whole_and_cut(std::mt19937& rng, std::uint8_t cid1, const ModelCase& c, unsigned own, unsigned whole_index, unsigned cut_index);

// The needs of writes made in order, each after the reads before it: every need is at least the
// ones before it.
std::vector<std::size_t> in_order(std::vector<std::size_t> needs);

// ---- Random choices -----------------------------------------------------------------------------

// Random hex text of n characters (upper case), for the parts of a reply that are not read.
std::string filler(std::mt19937& rng, std::size_t n);
using testkit::below;      // uniform in [0, n)
using testkit::hex_digit;  // one of "0123456789ABCDEF"
using testkit::pick;       // uniform in [lo, hi]
using Random = testkit::Rng;

// ---- The unit's environment ---------------------------------------------------------------------

// A `date` program first and alone on PATH while it lives (testkit/environment.h): one line per
// call, each argument in brackets. The real clock is never touched.
class FakeDate : public testkit::StandInDate {
public:
    FakeDate() : StandInDate(Path::Alone) {}
};

// Sets TZ (and tzset) while it lives, then restores what was there.
using Zone = testkit::TimeZone;

}  // namespace analyser_test
