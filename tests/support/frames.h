// Test-side frames, from the test side's own reading of the protocol (testkit/frame.h): LENGTH
// (with its LCHKSUM) and CHKSUM written for any header and INFO text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "testkit/frame.h"

namespace support {

// "~" VER ADR CID1 CID2-or-RTN LENGTH INFO CHKSUM "\r"; info_hex is the INFO text as it goes on
// the wire (two characters per byte). The checksum is upper case.
std::string frame(std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2_or_rtn, std::string_view info_hex, std::uint8_t ver = 0x10);

// A reply as the device sends it: RTN 00 unless told otherwise.
inline std::string reply(std::uint8_t cid1, std::string_view info_hex, std::uint8_t rtn = 0x00, std::uint8_t adr = 0x01) {
    return frame(adr, cid1, rtn, info_hex);
}

using testkit::checksum_of;  // CHKSUM of the characters after "~"
using testkit::hex;          // each byte as two upper-case digits
using testkit::hex_byte;     // low 8 bits
using testkit::hex_word;     // low 16 bits, high byte first

}  // namespace support
