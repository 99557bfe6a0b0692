// What the plug-in's intake does with one reply, read by the test side from the reply's bytes and
// the command catalogue (testkit/commands.h): taken, or why not, in the order in which the
// intake looks at a frame. hostsim's health counters and the fuzz harness judge replies by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "testkit/commands.h"

namespace testkit {

// A received reply the intake forgives one byte of: one before "~", one after the CR. Below
// this many characters (after the repairs) it is no frame at all.
inline constexpr std::size_t kShortestFrame = 14;

enum class Refusal : std::uint8_t {
    None,       // taken
    NoFrame,    // no "~" first, no CR last, or fewer than kShortestFrame characters
    Length,     // a frame too short for its LENGTH and CHKSUM fields
    Checksum,   // CHKSUM does not match (upper or lower case)
    Rtn,        // RTN not 00
    NoDecoder,  // a command type whose replies nothing takes
    Cid1,       // the reply shows another CID1 than the one the command expects
    Gate,       // the command's gate is shut for this block
    Other,      // never read_reply's answer: a refusal by the plug-in of a frame this reading takes
};

struct ReplyReading {
    Refusal refusal = Refusal::None;
    std::uint8_t rtn = 0;             // RTN as received (Refusal::Rtn; 0xFF when not hex)
    bool length_field_wrong = false;  // LCHKSUM or LENID wrong in a frame that passed anyway
};

// The intake's reading of a non-empty reply to a request of `type` in flight for `block` (whose
// tag is its own: a reply under another block's tag is not this block's, result 0).
ReplyReading read_reply(std::string_view reply, std::uint16_t type, BlockCode block);

// The result DataAnalyse gives for it: 1 taken, 3 no frame, 2 refused otherwise.
constexpr int analysis_result(Refusal r) {
    if (r == Refusal::None) return 1;
    return r == Refusal::NoFrame ? 3 : 2;
}

}  // namespace testkit
