// Replies of every family with random counts and random contents, together with the values of the
// variables the catalogue's positions and conditions use (counts, walking offsets, record starts).
// Where the device model's reply walks only counts its site holds, the reply is the model's, built
// from a random site; the others are built here, with every count random. Written independently
// of the library's decoders.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "signals/catalogue.h"

namespace signal_map {

struct BuiltReply {
    std::string info;         // INFO as it goes on the wire
    Vars vars;                // the family's variables (own and own_index included)
    std::vector<Vars> items;  // per listed identifier, for the identifier texts: i or k, w
};

using Builder = BuiltReply (*)(std::mt19937& rng, unsigned own);

struct Family {
    std::uint16_t type;  // command type of the request in flight
    Builder build;
};

// Every command type the plug-in takes a reply for through its poll cycle and configuration
// requests (acknowledgements of set commands are driven by the set-request test instead).
const std::vector<Family>& families();

// Random identifier text of `length` characters from letters and digits.
std::string identifier(std::mt19937& rng, std::size_t length);

}  // namespace signal_map
