#include "support/frames.h"

#include <cstdio>

namespace support {

std::string hex_byte(unsigned value) {
    char out[3];
    std::snprintf(out, sizeof out, "%02X", value & 0xFFu);
    return out;
}

std::string hex_word(unsigned value) { return hex_byte(value >> 8) + hex_byte(value); }

std::string hex(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) out += hex_byte(static_cast<unsigned char>(c));
    return out;
}

std::uint16_t checksum_of(std::string_view text) {
    unsigned sum = 0;
    for (const char c : text) sum += static_cast<unsigned char>(c);
    return static_cast<std::uint16_t>((65536u - sum % 65536u) % 65536u);
}

std::string frame(std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2_or_rtn, std::string_view info_hex,
                  std::uint8_t ver) {
    const unsigned lenid = static_cast<unsigned>(info_hex.size()) & 0xFFFu;
    const unsigned lchksum = (16u - ((lenid >> 8) + ((lenid >> 4) & 0xFu) + (lenid & 0xFu)) % 16u) % 16u;
    std::string text = hex_byte(ver) + hex_byte(adr) + hex_byte(cid1) + hex_byte(cid2_or_rtn) +
                       hex_word(lchksum << 12 | lenid) + std::string(info_hex);
    return "~" + text + hex_word(checksum_of(text)) + "\r";
}

}  // namespace support
