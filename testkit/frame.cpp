/*
 * Turns numbers and bytes into hex characters and back, works out the two check values, and joins
 * everything into a frame. frame_text computes the checksum last, because it covers the header and
 * INFO but neither the leading ~ nor itself.
 */
#include "testkit/frame.h"

namespace testkit {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::uint8_t reply_byte(char high, char low) {
    const int h = hex_value(high), l = hex_value(low);
    return static_cast<std::uint8_t>((h < 0 ? 0 : h) << 4 | (l < 0 ? 0 : l));
}

std::string hex_byte(unsigned value) { return {kDigits[(value >> 4) & 0xFu], kDigits[value & 0xFu]}; }

std::string hex_word(unsigned value) { return hex_byte(value >> 8) + hex_byte(value); }

std::string hex(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) out += hex_byte(static_cast<unsigned char>(c));
    return out;
}

// For 20 characters LENID is 014, the nibble sum 5 and the check digit 16 - 5 = B, giving B014.
// The outer % 16 turns 16 into 0, so an empty INFO gives 0000. Counts above 4095 lose their high
// bits.
std::uint16_t length_word(std::size_t info_chars) {
    const unsigned lenid = static_cast<unsigned>(info_chars) & 0xFFFu;
    const unsigned sum = (lenid >> 8) + ((lenid >> 4) & 0xFu) + (lenid & 0xFu);
    return static_cast<std::uint16_t>(((16u - sum % 16u) % 16u) << 12 | lenid);
}

std::uint16_t checksum_of(std::string_view text) {
    unsigned sum = 0;
    // Where char is signed, a byte above 0x7F would lower the sum without the cast.
    for (const char c : text) sum += static_cast<unsigned char>(c);
    return static_cast<std::uint16_t>((65536u - sum % 65536u) % 65536u);
}

std::string frame_text(std::uint8_t ver, std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2_or_rtn, std::string_view info_chars) {
    std::string text = hex_byte(ver) + hex_byte(adr) + hex_byte(cid1) + hex_byte(cid2_or_rtn) + hex_word(length_word(info_chars.size()));
    text += info_chars;
    return "~" + text + hex_word(checksum_of(text)) + "\r";
}

}  // namespace testkit
