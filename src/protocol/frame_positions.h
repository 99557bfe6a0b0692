// Where things sit in a frame, counted in characters from the "~" at 0.
//
//   ~  10  01  40   42   E002  FF    FD11    CR        request: VER ADR CID1 CID2 LENGTH INFO CHKSUM
//   0  1   3   5    7    9     13    13+2L   17+2L     reply: RTN (two characters) where CID2 stands
//
// Every unit that looks at a frame (the encoder, the intake, the reply reader and the decoders)
// takes these positions from here.
#pragma once

#include <cstdint>

namespace protocol {

inline constexpr char kSoi = '~';
inline constexpr char kEoi = '\r';

inline constexpr std::uint32_t kCid1At = 5;
inline constexpr std::uint32_t kRtnAt = 7;       // a reply's RTN, where a request has its CID2
inline constexpr std::uint32_t kInfoStart = 13;  // first INFO character of every frame
inline constexpr std::uint32_t kTrailer = 5;     // CHKSUM and carriage return
// "~", VER to LENGTH, CHKSUM and CR: the characters of a frame with an empty INFO.
inline constexpr std::uint32_t kFrameOverhead = kInfoStart + kTrailer;

// Receive lengths, in characters: below kShortestFrame there is no frame; from there to below
// kShortestReply a frame without room for its fields.
inline constexpr std::uint32_t kShortestFrame = kInfoStart + 1;
inline constexpr std::uint32_t kShortestReply = kFrameOverhead;
// The station read-back must reach past its fixed fields: longer than this.
inline constexpr std::uint32_t kStationReplyAtLeast = 1024;

static_assert(kRtnAt + 2 + 4 == kInfoStart, "RTN, then LENGTH, then INFO");

}  // namespace protocol
