// Test-side frame builder, written from the protocol's definition and independent of the codec:
// it writes LENGTH (with its LCHKSUM) and CHKSUM for any header and INFO text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace support {

// "~" VER ADR CID1 CID2-or-RTN LENGTH INFO CHKSUM "\r"; info_hex is the INFO text as it goes on
// the wire (two characters per byte). The checksum is upper case.
std::string frame(std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2_or_rtn, std::string_view info_hex,
                  std::uint8_t ver = 0x10);

// A reply as the device sends it: RTN 00 unless told otherwise.
inline std::string reply(std::uint8_t cid1, std::string_view info_hex, std::uint8_t rtn = 0x00,
                         std::uint8_t adr = 0x01) {
    return frame(adr, cid1, rtn, info_hex);
}

std::string hex(std::string_view bytes);               // each byte as two upper-case digits
std::string hex_byte(unsigned value);                  // low 8 bits
std::string hex_word(unsigned value);                  // low 16 bits, high byte first
std::uint16_t checksum_of(std::string_view text);      // CHKSUM of the characters after "~"

}  // namespace support
