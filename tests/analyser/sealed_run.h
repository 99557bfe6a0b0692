// Runs one reply through DataAnalyse_0960 the way the host would, with the receive area beyond
// the receive length filled with hex digits (and poisoned under AddressSanitizer): a decoder that
// reads past the length either faults or shows it in what it writes.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "support/host_records.h"

namespace analyser_test {

struct Outcome {
    int result = -1;
    std::string printed;             // what the decoder printed (after the intake's last line)
    std::set<std::string> changed;   // support::changed_fields of the block
    std::string text;                // resultText
};

// The request cid1/cid2/serial is put in flight, the frame received, the reply analysed.
Outcome run(support::HostRecords& host, std::uint8_t cid1, std::uint8_t cid2, std::string_view frame,
            std::uint8_t serial = 0);

// Character fill of the receive area beyond the frame: 0x99 for a byte, 0x9999 for a word.
inline constexpr char kFill = '9';

// AscToHex as the read-back sees bytes that are no hex digits: every non-digit nibble is 0.
std::uint8_t byte_of(char high, char low);

// Reproducible random choices for the randomized tests.
class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    unsigned below(unsigned n) { return static_cast<unsigned>(engine_() % n); }  // n > 0
    char hex_digit() { return "0123456789ABCDEF"[below(16)]; }

private:
    std::mt19937 engine_;
};

}  // namespace analyser_test
