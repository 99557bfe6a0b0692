// devsim's moves: a simulated site that changes over time, so that a host watching it has
// something to see. A move names a signal as hostsim numbers it within the device (block k's
// signal n is 150 k + n, the block of unit k reading record k of each reply) and a poll cycle:
//
//   drift   N:D[@C]     the raw word behind signal N changes by D every cycle from cycle C on (1)
//   step    N@C=V       the raw word behind signal N becomes V at cycle C
//   raise   N@C[-E]     alarm or state N is raised at cycle C (and cleared at cycle E)
//   mute    C           the device answers nothing from cycle C on
//
// Values are raw, as they travel on the wire; what the plug-in makes of them (a scale) is the
// signal map's to say. A device counts its cycles itself: cycle 1 begins with the first request
// for the module values (the poll cycle's first step), and each later one with the first such
// request after a request of another kind, so the blocks of one device, asked in turn, share a
// cycle. A host that is pinned to the identifier list never asks it, and the site stands still.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/site.h"

namespace devsim {

struct Move {
    enum class Kind { Drift, Step, Raise, Mute };
    Kind kind = Kind::Step;
    int signal = 0;  // within the device: 150 * unit + slot
    int from = 1;    // the cycle it begins (drift, step, raise, mute)
    int until = 0;   // raise: the cycle it is cleared at (0: never)
    long value = 0;  // drift: change per cycle; step: the new raw value
};

// "N:D[@C]", "N@C=V", "N@C[-E]", "C" as the option of each kind gives them; nullopt with `why`
// set when the text is no such move or the signal cannot move that way.
std::optional<Move> parse_move(Move::Kind kind, std::string_view text, std::string& why);

// The signals a move can reach, for --help: "5 6 7 8 9 13" and so on.
std::string movable_values();
std::string raisable_signals();

// Why the move reaches nothing in this site (a unit it does not report), or "".
std::string unreached(const Move& m, Site site);

// Every alarm and state a move can raise, cleared in every unit: a site with nothing to report.
void clear_alarms(Site& site);

// A device's cycle count and the moves applied to its site as the cycles come.
class MoveSchedule {
public:
    void add(const Move& m) { moves_.push_back(m); }
    bool empty() const { return moves_.empty(); }

    // Called with every request the device is about to answer (its command type: CID1 << 8 |
    // CID2); applies what falls due at a new cycle. False: the device stays silent (muted).
    bool before_reply(std::uint16_t type, Site& site);
    int cycle() const { return cycle_; }

private:
    void apply(Site& site) const;

    std::vector<Move> moves_;
    int cycle_ = 0;
    std::uint16_t last_type_ = 0;
};

}  // namespace devsim
