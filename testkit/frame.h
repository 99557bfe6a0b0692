// The frame of the device's serial protocol as the test side reads it: a second reading, written
// from the protocol's definition and never from the plug-in's codec, that the tests, the fuzz
// harness, the benchmarks and the device simulator share.
//
//   ~  VER ADR CID1 CID2|RTN LENGTH  INFO ...  CHKSUM  CR
//   0  1   3   5    7        9       13        13+LENID
//
// LENGTH = LCHKSUM << 12 | LENID, LENID = number of INFO characters (two per byte, 12 bits),
// LCHKSUM = (-(sum of LENID's three nibbles)) & 0xF; CHKSUM = -(sum of the ASCII codes from VER
// to the last INFO character) mod 65536. The fields are written in upper-case hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace testkit {

// Character positions in a frame ("~" at 0). A reply carries RTN where a request has its CID2.
inline constexpr std::size_t kVerAt = 1;
inline constexpr std::size_t kAdrAt = 3;
inline constexpr std::size_t kCid1At = 5;
inline constexpr std::size_t kCid2At = 7;
inline constexpr std::size_t kRtnAt = kCid2At;
inline constexpr std::size_t kLengthAt = 9;
inline constexpr std::size_t kInfoStart = 13;
// "~", the twelve header characters, the four of CHKSUM and the CR: a frame with empty INFO.
inline constexpr std::size_t kFrameOverhead = kInfoStart + 4 + 1;
// The frame position of INFO byte b.
constexpr std::size_t info_position(std::size_t b) { return kInfoStart + 2 * b; }

inline constexpr std::uint8_t kVersion = 0x10;  // VER of every request and reply

// Return codes of a reply.
enum Rtn : std::uint8_t {
    kRtnOk = 0x00,
    kRtnVersion = 0x01,      // VER not understood
    kRtnChecksum = 0x02,     // CHKSUM of the request wrong
    kRtnLength = 0x03,       // LCHKSUM wrong or LENID not the INFO's length
    kRtnUnknown = 0x04,      // CID1/CID2 not served
    kRtnFormat = 0x05,       // INFO of the wrong size for the command
    kRtnInvalidData = 0x06,  // INFO holds a value the device refuses
};
// What a return code means, in a few words ("not a known code" for any other).
const char* rtn_meaning(unsigned rtn);

std::string hex(std::string_view bytes);  // two upper-case digits per byte
int hex_value(char c);                    // 0 to 15 for a hex digit of either case, else -1
// The byte of two reply characters as the device's replies are read: a character that is no hex
// digit counts as 0.
std::uint8_t reply_byte(char high, char low);
std::string hex_byte(unsigned value);               // low 8 bits
std::string hex_word(unsigned value);               // low 16 bits, high byte first
std::uint16_t length_word(std::size_t info_chars);  // LCHKSUM | LENID
std::uint16_t checksum_of(std::string_view text);   // CHKSUM of the characters from VER to INFO

// A whole frame, "~" to CR, from the INFO characters as they go on the wire.
std::string frame_text(std::uint8_t ver, std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2_or_rtn, std::string_view info_chars);

// The frame builders the tests and the fuzz corpus share. "~" VER ADR CID1 CID2-or-RTN LENGTH
// INFO CHKSUM "\r"; info_hex is the INFO text as it goes on the wire (two characters per byte).
inline std::string frame(std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2_or_rtn, std::string_view info_hex,
                         std::uint8_t ver = kVersion) {
    return frame_text(ver, adr, cid1, cid2_or_rtn, info_hex);
}
// A reply as the device sends it: RTN 00 unless told otherwise.
inline std::string reply(std::uint8_t cid1, std::string_view info_hex, std::uint8_t rtn = kRtnOk, std::uint8_t adr = 0x01) {
    return frame(adr, cid1, rtn, info_hex);
}

}  // namespace testkit
