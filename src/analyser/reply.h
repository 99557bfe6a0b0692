// The bounds-aware reader through which every reply decoder reads INFO.
//
//   ~  10 01 46 00 E0C6  <INFO ...>                       CHKSUM  CR
//   0  1  3  5  7  9     13                    length-5   length-1
//
// Decoders count character positions from the "~" at 0; the byte at p is the two characters at
// p and p + 1, the word at p the four from p. A read is answered only when every character it
// needs lies before the frame's CHKSUM (position length - 5); otherwise the reader answers
// "nothing" and never touches the bytes. A decoder that gets "nothing" stops where it stands: what
// it wrote before stays, and the reply counts as taken.
//
// The configuration read-back reads differently (zero_padded_byte): a byte whose characters are
// not both below the receive length counts as 0, as the cleared receive area would hold there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "codec/info_decode.h"
#include "protocol/frame_positions.h"

namespace analyser {

class Reply {
public:
    // text: the receive area after intake; length: the receive length (at most the area's size).
    Reply(const char* text, std::uint32_t length) : text_(text), length_(length) {}

    std::uint32_t length() const { return length_; }

    // True when the width characters from p lie before the CHKSUM.
    bool holds(std::size_t p, std::size_t width) const {
        const std::size_t end = length_ >= protocol::kTrailer ? length_ - protocol::kTrailer : 0;
        return p <= end && width <= end - p;
    }

    std::optional<std::uint8_t> byte_at(std::size_t p) const {
        if (!holds(p, 2)) return std::nullopt;
        return codec::AscToHex(text_ + p);
    }

    // A 16-bit word through one of the number decoders (codec::UINT2_FLOAT and its kin).
    using NumberDecoder = float (*)(const char*, int);
    std::optional<float> word_at(std::size_t p, NumberDecoder decode, int scale) const {
        if (!holds(p, 4)) return std::nullopt;
        return decode(text_ + p, scale);
    }

    // The text of the `bytes` bytes from p: the characters before the first zero byte (all of
    // them when none is zero), then a terminating zero; out holds bytes + 1. False, with out
    // untouched, when the frame does not hold all of the bytes before its CHKSUM.
    bool text_at(std::size_t p, std::size_t bytes, char* out) const {
        if (!holds(p, 2 * bytes)) return false;
        std::size_t n = 0;
        for (const char* c = text_ + p; n < bytes; ++n, c += 2) {
            const std::uint8_t b = codec::AscToHex(c);
            if (b == 0) break;
            out[n] = static_cast<char>(b);
        }
        out[n] = '\0';
        return true;
    }

    // The read-back rule: 0 for a byte that is not wholly below the receive length.
    std::uint8_t zero_padded_byte(std::size_t p) const {
        if (p >= length_ || length_ - p < 2) return 0;
        return codec::AscToHex(text_ + p);
    }

    // The read-back rule for a text of `bytes` bytes from p: its characters up to the first zero
    // byte, where a byte not wholly below the receive length counts as 0; then a terminating
    // zero (out holds bytes + 1).
    void zero_padded_text(std::size_t p, std::size_t bytes, char* out) const {
        std::size_t n = 0;
        for (; n < bytes; ++n) {
            const std::uint8_t b = zero_padded_byte(p + 2 * n);
            if (b == 0) break;
            out[n] = static_cast<char>(b);
        }
        out[n] = '\0';
    }

private:
    const char* text_;
    std::uint32_t length_;
};

}  // namespace analyser
