// devsim's faults: the ways a reply can be spoilt, their names, and the schedule that says which
// reply gets which.
//
//   devsim::FaultSchedule faults;
//   faults.inject(devsim::Fault::BadChecksum);       // spoil the next reply
//   faults.inject_every(devsim::Fault::Silence, 5);  // every fifth reply is missed
//   reply = devsim::apply_fault(faults.next(), reply);
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

enum class Fault {
    None,
    BadChecksum,        // last CHKSUM digit wrong
    Rtn04,              // well-formed reply with RTN 04 and no INFO
    StrayByte,          // one byte before "~"
    TrailingLineFeed,   // a line feed after the CR
    LowerCaseChecksum,  // CHKSUM letters in lower case (still correct)
    SpacesInInfo,       // every "0" of INFO sent as a space; CHKSUM over the spaces
    CutShort,           // only the first half of the frame, no CR
    Garbage,            // bytes that hold no "~", ended by a CR
    Silence,            // no reply at all
    Late,               // the right reply, sent after the host has given up on it (late())
    WrongCid1,          // CID1 not the request's; otherwise well formed, CHKSUM right
    WrongLength,        // LENID two characters off (LCHKSUM fits it); CHKSUM right
    OtherAdr,           // the next ADR up; otherwise well formed, CHKSUM right
    OtherVer,           // VER 0x10 higher; otherwise well formed, CHKSUM right
};

const char* fault_name(Fault f);
std::optional<Fault> fault_from_name(std::string_view name);  // "bad-checksum", "rtn04", ...

// Spoils a well-formed reply frame the way the fault says.
std::string apply_fault(Fault f, const std::string& reply);

// Which fault each reply gets; a reply carries one fault at most, and every fault asked for is
// applied as often as asked:
// - inject: the next `count` replies, queued behind the injections before it;
// - inject_every: every n-th reply from now on, counted from the next one (n = 1: every reply)
//   until clear, beside the other periods;
// - the injected ones go first. A period whose reply already carries a fault takes the next free
//   reply instead; periods due on the same reply go out one a reply, in the order they were given.
class FaultSchedule {
public:
    void inject(Fault f, unsigned count = 1);
    void inject_every(Fault f, unsigned n);
    void clear();

    // The fault of the reply about to go out; advances the schedule by one reply.
    Fault next();

private:
    struct Run {
        Fault fault;
        unsigned left;
    };
    struct Period {
        Fault fault;
        unsigned n;
        unsigned counter;
    };
    std::deque<Run> runs_;
    std::vector<Period> periods_;
    std::deque<Fault> owed_;  // periods that fell due, oldest first
};

}  // namespace devsim
