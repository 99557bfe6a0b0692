// The request/reply frame, ASCII hex from "~" to a carriage return (positions: protocol/frame_positions.h).
//
// LENGTH = LCHKSUM << 12 | LENID, LENID = 2 x INFO length, LCHKSUM = (-(sum of LENID's three
// nibbles)) & 0xF. CHKSUM = (-(sum of the ASCII codes from VER to the end of INFO)) mod 65536.
//
// Worked example, the first poll request at unit address 1: INFO = FF, LENID 002, LCHKSUM E,
// text "10014042E002FF" sums to 751, CHKSUM = 65536 - 751 = 0xFD11:
//   "~10014042E002FFFD11\r"  (20 characters)
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/device_block.h"
#include "protocol/frame_positions.h"

namespace codec {

inline constexpr std::uint8_t kVersion = 0x10;
inline constexpr unsigned kMaxInfo = 118;  // the 256-byte encoder keeps the frame length in 8 bits

struct CommandRecord {
    std::uint8_t VER = kVersion;
    std::uint8_t ADR = 0;
    std::uint8_t CID1 = 0;
    std::uint8_t CID2 = 0;
    std::uint32_t infoLength = 0;  // 0..kMaxInfo
    std::uint8_t info[kMaxInfo] = {};
};

// The longest frame: "~", the text of the longest INFO with its CHKSUM, the carriage return.
inline constexpr std::size_t kLongestFrame = 1 + 2 * (6 + kMaxInfo) + 4 + 1;

// Encodes the record (INFO beyond kMaxInfo bytes is not encoded) as a frame into out, which
// holds capacity characters: "~", the hex text with its CHKSUM, the carriage return. Answers the
// frame's length; 0, with out untouched, when the frame does not fit.
std::size_t encode_frame(const CommandRecord& record, char* out, std::size_t capacity);

// Encodes the record into the transmit area (cleared first) and sets the transmit length.
int CMDSend(const CommandRecord* record, PortBuffers* port);

std::uint16_t EnCheckLTH(std::uint8_t info_length);
std::uint8_t Data_Open(std::uint8_t* buffer, std::uint8_t count);
void HexToAsc(std::uint8_t* buffer, std::uint16_t count);
std::uint16_t EnCheckSum(std::uint8_t* buffer, std::uint8_t count);

// 0 when the last four of the n characters are the CHKSUM of the n - 4 before them, in upper-
// or in lower-case hex letters (never mixed); 1 otherwise. text starts after the "~" and n stops
// before the carriage return.
int CheckSum(const char* text, int n);

}  // namespace codec
