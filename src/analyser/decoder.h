// What a reply decoder gets from the intake, and what it answers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analyser/reply.h"
#include "analyser/result_text.h"
#include "host/device_block.h"
#include "protocol/commands.h"

namespace analyser {

// What DataAnalyse_0960 answers; the values are the host's.
enum class Analysis : int {
    NotOurs = 0,         // the reply belongs to another block
    Taken = 1,           // decoded (as far as the reply reaches)
    Rejected = 2,        // length, checksum, RTN, CID1 or gate refused it, or no route takes it
    NoFrame = 3,         // no "~" ... CR frame in the receive area
    SerialFallback = 4,  // too many missed replies: the serial settings were reset
};

// The widest date text a clock reply gives: a year of 65535 and 255 in every other field.
inline constexpr std::size_t kDateTextSize = sizeof "65535-255-255 255:255:255";

// What a reply asks of this unit beyond its signal table and resultText, carried out by the
// exchange (src/exchange.h) once the analyser is done.
struct Effects {
    char unit_clock[kDateTextSize];  // the date the unit's clock is set to; empty: left alone
};

struct ReplyContext {
    const Reply& reply;         // the frame after intake, read only through its bounds
    DeviceBlock* block;         // the signal table the decoder writes
    std::uint8_t own_sub;       // ownSubIndex: this block's unit within a multi-unit reply
    std::uint8_t own_index;     // hundreds digit of deviceCode
    std::uint8_t serial;        // command serial of the request in flight
    protocol::Command command;  // the request in flight
    TextBuilder& text;          // resultText, empty on entry
    Effects& effects;           // none on entry
};

// A decoder runs after the intake has checked framing, length, checksum, RTN and the route's CID1
// and gate, and never refuses a reply: it writes what the reply holds, as far as it reaches, and
// the reply counts as taken.
using Decode = void (*)(const ReplyContext&);

// The decoder of a reply that is taken with nothing to decode.
inline void nothing_to_decode(const ReplyContext&) {}

// A further condition for a reply to be taken, beyond its CID1 (which blocks take it).
using Gate = bool (*)(const ReplyContext&);

struct Decoder {
    Decode decode;
    Gate gate = nullptr;  // nullptr: every block takes the reply
};

// A decoder bound to the family of replies it reads, named by the CID1 they show; kAnyCid1 for
// one that reads nothing of a family's layout (an acknowledgement, nothing at all). Each command's
// decoder is declared from its catalogue row with the CID1 of that row (analyser/families.h), so
// a family file that defines a decoder of another family than the row says does not compile.
template <std::int16_t ReplyCid1>
struct FamilyDecoder : Decoder {};

}  // namespace analyser
