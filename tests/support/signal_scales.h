// How the signal map (docs/signals.json) says a signal's word becomes its value: the scale and
// signedness of its one number write. The tests take a signal's scale from here rather than
// writing it again, so a changed scale is one edit of the map on this side.
#pragma once

#include <cstdint>

namespace support {

struct NumberDecoding {
    float scale = 1;
    bool is_signed = false;
};

// The number decoding of slot `signal` in a block with this deviceCode. A signal without exactly
// one number write is a test failure and gives scale 1, unsigned.
NumberDecoding number_decoding(int device_code, int signal);

inline float scale_of(int device_code, int signal) { return number_decoding(device_code, signal).scale; }

// What the plug-in stores for this word of the signal: the word as the map's signedness reads it,
// over its scale in 32-bit float, widened; a word the map names as "no reading" gives its value.
double word_value(int device_code, int signal, std::uint16_t word);

}  // namespace support
