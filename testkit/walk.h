// The walking replies as the test side reads them: 0x4042 and 0x4044 (modules of items), 0x4242
// and 0x8042 (units of counted word or byte lists). Where a record begins depends on the counts
// of every record before it, so the positions of the block's own record are found by walking
// the reply from its first record, as the device lays them out:
//
//   0x4042  ~ ... M(15) [P(17+w) [item: 78 + 8k characters, k at item offset 76] x P] x M
//   0x4044  ~ ... M(15) [P [item: 2 (x + y + 6) characters, x at 8, y at 10 + 2x] x P  z z-bytes] x M
//   0x4242  ~ ... M(15) 00 [unit from 19: 4 (a + b + 5) - 2 characters, a at 33 + w, b at 35 + w + 4a] x M
//   0x8042  ~ ... M(15) [unit from 17: 2 (n + 3) characters, n at 21 + w] x M
//
// The walk gives the variables the signal map's positions use for the own record (w, and P, S,
// T, z for the module replies) and every record it passed. devsim's builders lay their records
// out by the same lengths (record_chars below), and hostsim's trace shows the records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/map_expression.h"

namespace testkit {

// The length in characters of one record of a walking reply, from its counts.
constexpr long long item_4042_chars(unsigned k) { return 78 + 8LL * k; }
constexpr long long item_4044_chars(unsigned x, unsigned y) { return 2LL * (x + y + 6); }
constexpr long long trailer_4044_chars(unsigned z) { return 2LL * (z + 1); }
constexpr long long unit_4242_chars(unsigned a, unsigned b) { return 4LL * (a + b + 5) - 2; }
constexpr long long unit_8042_chars(unsigned n) { return 2LL * (n + 3); }

struct WalkedRecord {
    unsigned index = 0;    // module or unit
    int item = -1;         // the item within a module; -1 for a unit, a module's count or its trailer
    bool trailer = false;  // 0x4044: the module's trailer (count z and its bytes)
    long long start = 0;   // character position from "~"
    long long chars = 0;
    std::string counts;  // "k = 2", "x = 2, y = 1", "a = 2, b = 1", "n = 2"
};

struct Walk {
    std::vector<WalkedRecord> records;  // in the order walked
    unsigned count = 0;                 // M
    bool own_reached = false;
    MapVariables own;     // the own record's variables: w, and P, S, T, z where the family has them
    std::string stopped;  // why the walk ended before record M - 1, or empty
};

// True for the four walking families.
bool is_walking(std::uint16_t type);

// The walk over a reply frame (its characters from "~") for the block of unit `own`; nullopt
// for a type that does not walk. A count that points past INFO ends the walk (`stopped`).
std::optional<Walk> walk_reply(std::uint16_t type, std::string_view frame, unsigned own);

}  // namespace testkit
